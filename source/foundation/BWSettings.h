#pragma once

#include <JuceHeader.h>

#include <atomic>

// The machine's interface preferences, kept in "settings.bwx" in the data
// folder: the extra font height and whether remix edits are saved into the
// current snapshot. One process-wide record, loaded from disk on first use;
// its flags are atomics because the audio thread reads them.
class BWSettings
{
public:
    // The record of this program, loaded on the first call.
    static BWSettings& getInstance();

    // A record kept in another file (tests); nothing is read until load().
    explicit BWSettings (const juce::File& file) : settingsFile (file) {}

    // The settings file is a few hundred bytes; anything beyond this is no settings file.
    static constexpr size_t maxFileBytes = 1 << 20;

    // Reads the file; a missing, unreadable, oversized, deeply nested or malformed
    // file (or anything but a regular file) keeps the defaults, values out of range
    // are clamped.
    void load();
    // Writes the record through a temporary file in the same folder. On failure
    // the old file stays, the values stay in effect, and the reason is returned.
    juce::Result save() const;
    // The views' edits: the value takes effect now and the record is saved; a
    // failed save keeps the value for this run and returns why.
    juce::Result setExtraFontHeight (int percent);
    juce::Result setAutosaveRemix (bool on);

    // The file's exact bytes for these values (the store address only when set).
    static juce::String toFileText (int extraFontHeight, bool autosaveRemix, const juce::String& packStoreUrl = {});

    // The page of further packs that "Browse More Packs" opens; empty unless the
    // file names one. Any thread.
    juce::String getPackStoreUrl() const;
    void setPackStoreUrl (const juce::String& url);

    juce::File settingsFile;
    // Extra height of every interface font in percent: 0, 10 or 20 from the
    // selector, 0 .. 20 accepted from the file.
    std::atomic<int> extraFontHeight { 0 };
    // An edit made while a snapshot is current is saved into that snapshot.
    std::atomic<bool> autosaveRemix { false };

private:
    mutable juce::SpinLock textLock;
    juce::String packStoreUrl;

    JUCE_DECLARE_NON_COPYABLE (BWSettings)
};
