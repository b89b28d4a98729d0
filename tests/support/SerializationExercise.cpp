/*
 * Drives the stream readers over arbitrary bytes, damaged ones included, and counts the
 * serialization errors they raise. The bytes go through Reader once per indexing mode, then
 * through TreeReader, whose tree is edited, written out and read by Reader again. Typed reads run
 * in guards of their own, so one that fails does not keep the next from running. The values are
 * discarded, since only the way a read ends matters, and one counter is passed by reference
 * through all the recursion.
 */
#include "support/SerializationExercise.h"

#include "foundation/zib_Reader.h"
#include "foundation/zib_TreeReader.h"

#include <array>

namespace tamborix::test
{
namespace
{
using zib::ElementType;
using zib::Reader;

// Adds one for a call that throws, however much of fn was left to run. Guards nest: an error
// caught by an inner one is counted there and never reaches the outer, so it is not counted twice.
// Other exception types pass through to the caller.
template <typename Fn>
void expectingDamage (int& errors, Fn&& fn)
{
    try
    {
        fn();
    }
    catch (const zib::SerializationError&)
    {
        ++errors;
    }
}

void readEverything (Reader& reader, int depth, int& errors)
{
    // The root is depth 0, so levels 0 to 32 are read and anything deeper is skipped without an
    // error. This bounds the recursion when the input nests very deeply.
    if (depth > 32)
        return;

    reader.forEachElement ([&] (const Reader::ElementInfo& e) {
        const auto id = e.id;
        switch (e.type)
        {
            case ElementType::nested:
                // Takes errors from opening the child and from walking its elements, so the
                // siblings after a broken child are still read.
                expectingDamage (errors, [&] {
                    if (auto child = reader.tryGetChild (id))
                        readEverything (*child, depth + 1, errors);
                });
                break;
            case ElementType::smallValue:
                // The same element is tried as several types, whatever it was written as, so
                // mismatched reads are exercised too and may add to the count.
                expectingDamage (errors, [&] { reader.readUInt8 (id); });
                expectingDamage (errors, [&] { reader.readUInt8OrDefault (id, 0); });
                expectingDamage (errors, [&] { reader.readUInt16 (id, 0); });
                expectingDamage (errors, [&] { reader.readInt (id, 0); });
                expectingDamage (errors, [&] { reader.readBool (id, false); });
                expectingDamage (errors, [&] { reader.readEnumValue (id, 0); });
                break;
            case ElementType::sizedValue:
            {
                expectingDamage (errors, [&] { reader.readString (id, {}); });
                expectingDamage (errors, [&] { reader.readFloat (id, 0.0f); });
                expectingDamage (errors, [&] { reader.readDouble (id, 0.0); });
                expectingDamage (errors, [&] { reader.readRangeElement (id, {}); });
                std::vector<juce::String> items;
                expectingDamage (errors, [&] { reader.readStringArray (id, items); });
                std::set<juce::String> set;
                expectingDamage (errors, [&] { reader.readStringSet (id, set); });
                std::array<uint8_t, 3> three {};
                expectingDamage (errors, [&] { reader.tryReadTrivial (id, three); });
                expectingDamage (errors, [&] { reader.readFixedArray (id, std::array<uint8_t, 16> {}); });
                break;
            }
            case ElementType::list:
                expectingDamage (errors, [&] { reader.readStringList (id, [] (uint64_t, const juce::String&) {}); });
                // The template arguments are the types each entry is decoded as. They vary the
                // entry's layout, from two single bytes to a string followed by sixteen bytes
                // (eight uint16_t), while the callbacks drop the result.
                expectingDamage (errors,
                                 [&] { reader.readList<juce::String, uint8_t> (id, [] (uint64_t, const auto&) {}); });
                expectingDamage (errors,
                                 [&] { reader.readList<uint8_t, uint8_t> (id, [] (uint64_t, const auto&) {}); });
                expectingDamage (errors, [&] {
                    reader.readList<juce::String, std::array<uint16_t, 8>> (id, [] (uint64_t, const auto&) {});
                });
                expectingDamage (errors, [&] {
                    reader.readList<uint16_t, uint8_t, bool, bool> (id, [] (uint64_t, const auto&) {});
                });
                break;
            case ElementType::recordArray:
                expectingDamage (errors, [&] {
                    reader.readRecordArray (id, [&] (uint64_t, const Reader::RecordFields& fields) {
                        // These ids are tried without asking whether the record has them. Each
                        // field read has its own guard, so a bad field stops neither the other
                        // fields nor the following records; the outer guard takes errors from
                        // walking the array itself.
                        for (uint32_t fieldId : { 0u, 1u, 7u, zib::elementId ("name") })
                        {
                            expectingDamage (errors, [&] { fields.readString (fieldId); });
                            expectingDamage (errors, [&] { fields.readStringArray (fieldId); });
                            expectingDamage (errors, [&] { fields.readStringSet (fieldId); });
                            expectingDamage (errors, [&] { fields.readBool (fieldId, false); });
                            expectingDamage (errors, [&] { fields.readUInt16 (fieldId, 0); });
                            expectingDamage (errors, [&] { fields.readInt (fieldId, 0); });
                            expectingDamage (errors, [&] { fields.readDouble (fieldId, 0); });
                        }
                    });
                });
                break;
            case ElementType::longValue: break;
        }
    });
}

// Edits the tree in place so that the later rewrite carries changed values. Nested nodes are
// fetched again through getChild, which exercises the lookup by id as well as the child list.
void parseTree (zib::TreeReader::Node& node, int depth, int& errors)
{
    if (depth > 32)
        return;
    for (const auto& child : node.getChildren())
    {
        const auto id = child->getId();
        if (child->getType() == ElementType::nested)
            expectingDamage (errors, [&] { parseTree (node.getChild (id), depth + 1, errors); });
        else if (child->getKind() == zib::ValueKind::string)
            expectingDamage (errors, [&] { node.setString (id, "renamed"); });
        else if (child->getKind() == zib::ValueKind::trivial)
            expectingDamage (errors, [&] { node.setTrivial (id, std::array<uint8_t, 3> { 1, 2, 3 }); });
    }
}
} // namespace

int exerciseSerializationReaders (const uint8_t* data, size_t size)
{
    int errors = 0;
    for (auto indexing : { Reader::Indexing::indexed, Reader::Indexing::unindexed })
    {
        juce::MemoryInputStream in (data, size, false);
        // The Reader is built inside the guard: if the constructor itself throws, that counts as
        // one error and the other indexing mode still gets its turn on a fresh stream.
        expectingDamage (errors, [&] {
            Reader reader (in, indexing);
            readEverything (reader, 0, errors);
        });
    }

    juce::MemoryInputStream in (data, size, false);
    // One guard spans the parse, the edits, the rewrite and the second reading. If the tree cannot
    // be built, nothing is written and this part adds a single error. The total does not tell
    // errors in the input from errors in the rewritten stream.
    expectingDamage (errors, [&] {
        zib::TreeReader tree (in);
        parseTree (tree.getRoot(), 0, errors);
        juce::MemoryOutputStream out;
        tree.writeStream (out);
        // What the tree writes back must read again.
        juce::MemoryInputStream again (out.getData(), out.getDataSize(), false);
        Reader reader (again);
        readEverything (reader, 0, errors);
    });
    return errors;
}
} // namespace tamborix::test
