/*
 * Checks that a zib::File keeps its two public members, file and url, in step: both empty without
 * a path, both naming one item otherwise. The tests build references from nothing, a path string
 * or a juce::File, then pass one through copies and moves. Nothing needs to exist on disk for a
 * reference to be valid.
 */
#include "foundation/zib_File.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

// URLs are compared through their text: juce::URL's own comparison hands memcmp a
// null pointer for an empty body, which the sanitizer build stops on.

TEST (File, DefaultReferenceIsTheAbsenceOfAFile)
{
    const zib::File none;
    EXPECT_TRUE (none.file.getFullPathName().isEmpty());
    EXPECT_TRUE (none.url.isEmpty());
    EXPECT_FALSE (none.file.exists());

    // The braces matter: with juce::String() this line would declare a function instead of an
    // object.
    const zib::File fromEmptyPath (juce::String {});
    EXPECT_TRUE (fromEmptyPath.file.getFullPathName().isEmpty());
    EXPECT_TRUE (fromEmptyPath.url.isEmpty());
}

TEST (File, PathAndUrlNameTheSameItem)
{
    tamborix::test::TempDir tmp;
    // A space and a # need escaping in a URL; a bare # would start a fragment and cut the path to
    // "Kick 01 ".
    const auto existing = tmp / "Kick 01 #1.wav";
    ASSERT_TRUE (existing.replaceWithText ("x"));

    const juce::File cases[] = { existing, tmp / "missing folder/Snare.wav", tmp.dir };
    for (const auto& f : cases)
    {
        for (const auto& ref : { zib::File (f), zib::File (f.getFullPathName()) })
        {
            EXPECT_EQ (ref.file, f);
            EXPECT_TRUE (ref.url.isLocalFile()) << ref.url.toString (false);
            EXPECT_EQ (ref.url.getLocalFile(), f) << ref.url.toString (false);
            EXPECT_EQ (ref.url.toString (true), juce::URL (f).toString (true));
        }
    }
    EXPECT_TRUE (zib::File (existing).file.existsAsFile());
}

TEST (File, CopiesAndMovesCarryBothMembers)
{
    tamborix::test::TempDir tmp;
    const zib::File original (tmp / "a.wav");

    zib::File copy (original);
    zib::File other (tmp / "b.wav");
    other = copy;
    copy = other; // and back again
    EXPECT_EQ (copy.file, original.file);
    EXPECT_EQ (copy.url.toString (true), original.url.toString (true));

    zib::File moved (std::move (copy));
    EXPECT_EQ (moved.file, original.file);
    EXPECT_EQ (moved.url.toString (true), original.url.toString (true));

    // Starts empty, so the move assignment has to fill both members.
    zib::File target;
    target = std::move (moved);
    EXPECT_EQ (target.file, original.file);
    EXPECT_EQ (target.url.toString (true), original.url.toString (true));
}
