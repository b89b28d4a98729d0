#pragma once

// Loads a whole "bwst" stream into memory as a tree, lets string and
// fixed-size byte values be replaced, and writes the tree back with fresh
// lengths and check bytes. Used to rewrite values inside existing files
// without knowing their whole content.
//
// Nested elements are parsed only when asked for; whatever is never asked for
// is written back byte for byte. Parsed regions keep their elements in stream
// order, so a rewrite without edits reproduces the stream exactly (apart from
// repeated ids in one region, of which only the first is kept).

#include "foundation/zib_Serialization.h"

#include <memory>
#include <unordered_map>
#include <vector>

namespace zib
{
namespace SerializationV2Detail
{
class TreeBackend
{
public:
    class Node
    {
    public:
        uint32_t getId() const noexcept { return id; }
        ElementType getType() const noexcept { return type; }
        ValueKind getKind() const noexcept { return kind; }
        bool isParsed() const noexcept { return parsed; }
        // Raw payload of an element that is not a parsed nested element.
        const juce::MemoryBlock& getPayload() const noexcept { return payload; }
        // Payload bytes as they will be written (after updateSizesAndChecks for nested ones).
        uint64_t getPayloadSize() const noexcept;

        // The elements of this (nested) node's region in stream order, parsed on first use.
        const std::vector<std::unique_ptr<Node>>& getChildren()
        {
            parse();
            return children;
        }
        // Any element of this (nested) node's region by id, or nullptr.
        Node* findChild (uint32_t childId);
        // A nested child, parsed (and its check bytes verified) on first use.
        Node& getChild (uint32_t childId);
        Node& getChildAtPath (const ElementPath& path);

        // Replace the payload of an existing sizedValue of kind trivial / string.
        void setTrivial (uint32_t childId, const void* bytes, size_t size);
        void setTrivial (uint32_t childId, const std::array<uint8_t, 3>& bytes)
        {
            setTrivial (childId, bytes.data(), bytes.size());
        }
        void setString (uint32_t childId, const juce::String& value);

        // Recomputes lengths and check bytes of this node and every parsed node below.
        void updateSizesAndChecks();
        // Writes this element: header, size descriptor, then its payload or children.
        void writeTo (juce::OutputStream& out) const;

    private:
        friend class TreeBackend;
        void parse();
        size_t headerBytes() const noexcept;

        uint32_t id = 0;
        ElementType type = ElementType::nested;
        ValueKind kind = ValueKind::boolean;
        uint8_t check = 0;
        uint64_t length = 0; // nested: payload length as last computed or read
        juce::MemoryBlock payload;
        bool parsed = false;
        std::vector<std::unique_ptr<Node>> children; // stream order
        std::unordered_map<uint32_t, Node*> byId;
    };

    // Reads the whole stream from its magic: checks the magic, root type and
    // root check byte, then parses the root region (SerializationFormatError on damage).
    explicit TreeBackend (juce::InputStream& in);

    Node& getRoot() noexcept { return root; }
    Node& getChild (uint32_t id) { return root.getChild (id); }
    Node& getChildAtPath (const ElementPath& path) { return root.getChildAtPath (path); }
    void setTrivial (uint32_t id, const std::array<uint8_t, 3>& bytes) { root.setTrivial (id, bytes); }
    void setString (uint32_t id, const juce::String& value) { root.setString (id, value); }
    void updateSizesAndChecks() { root.updateSizesAndChecks(); }
    // The root element only; the caller writes the magic first.
    void writeTo (juce::OutputStream& out) const { root.writeTo (out); }

    // Magic, fresh sizes and checks, root: a complete stream.
    void writeStream (juce::OutputStream& out);

private:
    Node root;
};
} // namespace SerializationV2Detail

using TreeReader = SerializationV2Detail::TreeBackend;
} // namespace zib
