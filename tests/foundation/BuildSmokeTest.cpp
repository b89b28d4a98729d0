#include "support/TestSupport.h"
#include <gtest/gtest.h>

// The test environment must never touch the real user's folders.
TEST (TestEnvironment, HomeIsAFreshTemporaryFolder)
{
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    EXPECT_TRUE (home.getFullPathName().startsWith ("/tmp/tamborix-home-"));
    EXPECT_TRUE (home.isDirectory());
    tamborix::test::TempDir t;
    EXPECT_TRUE (t.dir.isAChildOf (home));
}
