#pragma once

// Starts a JACK server on the dummy driver (48 kHz, 256-sample periods) under its
// own name, in a session of its own and with its output dropped: nothing else on
// the machine is touched. Returns the child's pid (-1 when fork failed); stop it
// with SIGTERM and wait for it.
#include <JuceHeader.h>

#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

namespace tamborix::test
{
inline pid_t startDummyJackServer (const juce::String& jackd, const juce::String& name)
{
    const pid_t pid = fork();
    if (pid == 0)
    {
        setsid();
        const auto log = ::open ("/dev/null", O_WRONLY);
        dup2 (log, 1);
        dup2 (log, 2);
        execl (jackd.toRawUTF8(), "jackd", "--no-realtime", "-n", name.toRawUTF8(), "-d", "dummy", "-r", "48000", "-p",
               "256", (char*) nullptr);
        _exit (127);
    }
    return pid;
}
} // namespace tamborix::test
