// The layers of source/ (see docs/ARCHITECTURE.md): a folder includes only its own
// layer and the ones below it. A lower layer that needs a higher one gets a small
// interface handed down instead, so no include cycle can form between folders.
#include <JuceHeader.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace
{
// Lowest first; folders on one level may include each other.
const std::map<juce::String, int>& layers()
{
    static const std::map<juce::String, int> table {
        { "foundation", 0 }, { "sound", 1 }, { "model", 2 },      { "library", 3 }, { "manager", 4 },
        { "engine", 5 },     { "ui", 6 },    { "standalone", 7 }, { "plugin", 7 },
    };
    return table;
}

// The layer of a path relative to source/ (its first folder), or -1 outside the table.
int layerOf (const juce::String& relativePath)
{
    const auto folder = relativePath.upToFirstOccurrenceOf ("/", false, false);
    const auto it = layers().find (folder);
    return it == layers().end() ? -1 : it->second;
}

struct Violation
{
    std::string where; // "model/BWTrack.cpp:4"
    std::string included;
};

// Every quoted include under `root` that reaches a higher layer.
std::vector<Violation> upwardIncludes (const juce::File& root)
{
    std::vector<Violation> found;
    for (const auto& entry : juce::RangedDirectoryIterator (root, true, "*.h;*.cpp", juce::File::findFiles))
    {
        const auto file = entry.getFile();
        const auto relative = file.getRelativePathFrom (root).replaceCharacter ('\\', '/');
        const int own = layerOf (relative);
        if (own < 0)
            continue;
        juce::StringArray lines;
        file.readLines (lines);
        for (int i = 0; i < lines.size(); ++i)
        {
            const auto line = lines[i].trimStart();
            if (! line.startsWith ("#"))
                continue;
            const auto directive = line.substring (1).trimStart();
            if (! directive.startsWith ("include"))
                continue;
            const auto rest = directive.substring (7).trimStart();
            if (! rest.startsWith ("\""))
                continue;
            const auto included = rest.substring (1).upToFirstOccurrenceOf ("\"", false, false);
            // A name without a folder is found next to the including file first.
            auto target = included;
            if (! included.containsChar ('/') || file.getParentDirectory().getChildFile (included).existsAsFile())
                target = file.getParentDirectory().getChildFile (included).getRelativePathFrom (root).replaceCharacter (
                    '\\', '/');
            const int theirs = layerOf (target);
            if (theirs > own)
                found.push_back ({ (relative + ":" + juce::String (i + 1)).toStdString(), included.toStdString() });
        }
    }
    return found;
}

juce::File sourceRoot() { return juce::File (TAMBORIX_SOURCE_DIR); }

} // namespace

TEST (IncludeDirection, NoFileIncludesAHigherLayer)
{
    ASSERT_TRUE (sourceRoot().getChildFile ("foundation").isDirectory()) << sourceRoot().getFullPathName();
    for (const auto& v : upwardIncludes (sourceRoot()))
        ADD_FAILURE() << v.where << " includes \"" << v.included << "\" from a higher layer";
}

// The check itself: a small tree with one include of each kind.
TEST (IncludeDirection, TheCheckNamesUpwardIncludesOnlyWithFileAndLine)
{
    const auto root = juce::File::createTempFile ("layers");
    ASSERT_TRUE (root.createDirectory());
    root.getChildFile ("model/A.h").create();
    root.getChildFile ("model/A.h").replaceWithText ("#pragma once\n#include \"foundation/B.h\"\n#include <vector>\n");
    root.getChildFile ("model/A.cpp").create();
    root.getChildFile ("model/A.cpp")
        .replaceWithText ("#include \"model/A.h\"\n#include \"A.h\"\n\n  #  include \"ui/kit/C.h\"\n"
                          "#include \"manager/D.h\"\n#include \"BWGenerated.h\"\n");
    root.getChildFile ("foundation/B.h").create();
    root.getChildFile ("foundation/B.h").replaceWithText ("#include \"sound/E.h\"\n");
    root.getChildFile ("ui/kit/C.h").create();
    root.getChildFile ("ui/kit/C.h").replaceWithText ("#include \"manager/D.h\"\n#include \"plugin/F.h\"\n");
    // The library sits below the manager that owns it.
    root.getChildFile ("library/G.cpp").create();
    root.getChildFile ("library/G.cpp").replaceWithText ("#include \"manager/D.h\"\n#include \"model/A.h\"\n");

    auto found = upwardIncludes (root);
    std::sort (found.begin(), found.end(), [] (const auto& a, const auto& b) { return a.where < b.where; });
    root.deleteRecursively();

    ASSERT_EQ (found.size(), 5u);
    EXPECT_EQ (found[0].where, "foundation/B.h:1");
    EXPECT_EQ (found[0].included, "sound/E.h");
    EXPECT_EQ (found[1].where, "library/G.cpp:1");
    EXPECT_EQ (found[1].included, "manager/D.h");
    EXPECT_EQ (found[2].where, "model/A.cpp:4");
    EXPECT_EQ (found[2].included, "ui/kit/C.h");
    EXPECT_EQ (found[3].where, "model/A.cpp:5");
    EXPECT_EQ (found[4].where, "ui/kit/C.h:2");
    EXPECT_EQ (found[4].included, "plugin/F.h");
}
