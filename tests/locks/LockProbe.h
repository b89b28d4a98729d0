#pragma once

// Watches, per thread, whether chosen locks are held, and which files are looked at
// while they are. This program puts its own pthread mutex and file functions in front
// of the C library's (see LockProbe.cpp), which is why these tests are a program of
// their own.

#include <string>
#include <vector>

namespace lockprobe
{
// The mutexes to watch: a juce::CriticalSection's address is its pthread mutex's.
// Up to two; nullptr stops watching.
void watch (const void* first, const void* second = nullptr);

// How deep the calling thread holds the watched mutex `which` (0 or 1).
int heldHere (int which);

// Starts a fresh log of the files opened or looked up by a thread that held the
// first watched mutex at the time.
void clearFileLog();
std::vector<std::string> filesTouchedUnderLock();
// Every file path opened or looked up since clearFileLog, on any thread.
std::vector<std::string> filesTouched();

// Makes every open of a path containing `fragment` take `ms` milliseconds longer,
// as a slow disk would (an empty fragment stops it).
void slowDownOpening (const std::string& fragment, int ms);
} // namespace lockprobe
