// Test main: every test program runs with a fresh HOME so that nothing touches
// the real user's files, and with JUCE's message manager on the main thread.
#include "support/TestSupport.h"
#include "support/XServerSetup.h"

#include <cstdlib>
#include <gtest/gtest.h>

int main (int argc, char** argv)
{
    char templ[] = "/tmp/tamborix-home-XXXXXX";
    const char* home = ::mkdtemp (templ);
    if (home == nullptr)
        return 2;
    ::setenv ("HOME", home, 1);
    ::unsetenv ("XDG_CONFIG_HOME");
    ::unsetenv ("XDG_DATA_HOME");
    ::unsetenv ("XDG_DOCUMENTS_DIR");

    const tamborix::test::XServerSetup xServer;
    testing::InitGoogleTest (&argc, argv);
    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juceInit;
        result = RUN_ALL_TESTS();
        tamborix::test::flushMessages();
    }
    juce::File (home).deleteRecursively();
    return result;
}
