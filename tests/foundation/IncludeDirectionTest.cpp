// The layers of source/ (see docs/ARCHITECTURE.md): a folder includes only its own
// layer and the ones below it. A lower layer that needs a higher one gets a small
// interface handed down instead, so no include cycle can form between folders.
// Inside ui/ the same holds for its floors (kit, panels, editor), and no panel folder
// includes another.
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

// The floors inside ui/, lowest first: the kit, the panels, the editor that composes
// them. Unlike the layers, the folders of one floor do not include each other.
const std::map<juce::String, int>& uiFloors()
{
    static const std::map<juce::String, int> table {
        { "kit", 0 }, { "sequencer", 1 }, { "library", 1 }, { "fx", 1 }, { "performance", 1 }, { "editor", 2 },
    };
    return table;
}

// The folder under ui/ of a path relative to source/, or empty outside ui/.
juce::String uiFolderOf (const juce::String& relativePath)
{
    if (! relativePath.startsWith ("ui/"))
        return {};
    return relativePath.substring (3).upToFirstOccurrenceOf ("/", false, false);
}

// Whether a file of ui/ may not include another of ui/: a higher floor, another folder
// of its own floor, or a folder the floors do not name.
bool goesUpOrAcrossInUi (const juce::String& from, const juce::String& to)
{
    const auto own = uiFolderOf (from), theirs = uiFolderOf (to);
    if (own.isEmpty() || theirs.isEmpty() || own == theirs)
        return false;
    const auto a = uiFloors().find (own), b = uiFloors().find (theirs);
    if (a == uiFloors().end() || b == uiFloors().end())
        return true;
    return b->second >= a->second;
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
            if (theirs > own || (theirs == own && goesUpOrAcrossInUi (relative, target)))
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
        ADD_FAILURE() << v.where << " includes \"" << v.included << "\" from a higher layer or another panel";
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
    root.getChildFile ("ui/kit/C.h")
        .replaceWithText ("#include \"manager/D.h\"\n#include \"plugin/F.h\"\n#include \"ui/sequencer/H.h\"\n");
    // Inside ui/: a panel includes the kit, neither another panel nor the editor above;
    // the editor includes them all.
    root.getChildFile ("ui/sequencer/H.cpp").create();
    root.getChildFile ("ui/sequencer/H.cpp")
        .replaceWithText ("#include \"ui/fx/I.h\"\n#include \"ui/kit/C.h\"\n#include \"ui/editor/J.h\"\n"
                          "#include \"ui/sequencer/H.h\"\n#include \"ui/other/K.h\"\n");
    root.getChildFile ("ui/editor/J.cpp").create();
    root.getChildFile ("ui/editor/J.cpp")
        .replaceWithText ("#include \"ui/fx/I.h\"\n#include \"ui/kit/C.h\"\n#include \"ui/sequencer/H.h\"\n");
    // The library sits below the manager that owns it.
    root.getChildFile ("library/G.cpp").create();
    root.getChildFile ("library/G.cpp").replaceWithText ("#include \"manager/D.h\"\n#include \"model/A.h\"\n");

    auto found = upwardIncludes (root);
    std::sort (found.begin(), found.end(), [] (const auto& a, const auto& b) { return a.where < b.where; });
    root.deleteRecursively();

    ASSERT_EQ (found.size(), 9u);
    EXPECT_EQ (found[0].where, "foundation/B.h:1");
    EXPECT_EQ (found[0].included, "sound/E.h");
    EXPECT_EQ (found[1].where, "library/G.cpp:1");
    EXPECT_EQ (found[1].included, "manager/D.h");
    EXPECT_EQ (found[2].where, "model/A.cpp:4");
    EXPECT_EQ (found[2].included, "ui/kit/C.h");
    EXPECT_EQ (found[3].where, "model/A.cpp:5");
    EXPECT_EQ (found[4].where, "ui/kit/C.h:2");
    EXPECT_EQ (found[4].included, "plugin/F.h");
    EXPECT_EQ (found[5].where, "ui/kit/C.h:3");
    EXPECT_EQ (found[5].included, "ui/sequencer/H.h");
    EXPECT_EQ (found[6].where, "ui/sequencer/H.cpp:1");
    EXPECT_EQ (found[6].included, "ui/fx/I.h");
    EXPECT_EQ (found[7].where, "ui/sequencer/H.cpp:3");
    EXPECT_EQ (found[7].included, "ui/editor/J.h");
    EXPECT_EQ (found[8].where, "ui/sequencer/H.cpp:5");
    EXPECT_EQ (found[8].included, "ui/other/K.h");
}
