#include "foundation/BWSettings.h"

#include "foundation/BWLibraryConstants.h"
#include "foundation/zib_SafeFile.h"

BWSettings& BWSettings::getInstance()
{
    // Never destroyed: fonts and the undo manager may ask for it until the very end.
    static BWSettings* const settings = [] {
        auto* s = new BWSettings (appDataFolder.getChildFile ("settings.bwx"));
        s->load();
        return s;
    }();
    return *settings;
}

void BWSettings::load()
{
    // A FIFO, a device, a huge or deeply nested file in its place is no settings
    // file: the defaults stay.
    auto xml = zib::readXmlFile (settingsFile, maxFileBytes);
    if (xml == nullptr)
        return;
    // Any root name is read; missing attributes count as 0 and false.
    extraFontHeight = juce::jlimit (0, 20, xml->getIntAttribute ("extraFontHeight", 0));
    autosaveRemix = xml->getBoolAttribute ("autosaveRemix", false);
    setPackStoreUrl (xml->getStringAttribute ("packStoreUrl").substring (0, 2048));
}

juce::String BWSettings::getPackStoreUrl() const
{
    const juce::SpinLock::ScopedLockType sl (textLock);
    return packStoreUrl;
}

void BWSettings::setPackStoreUrl (const juce::String& url)
{
    const juce::SpinLock::ScopedLockType sl (textLock);
    packStoreUrl = url;
}

juce::String BWSettings::toFileText (int extra, bool autosave, const juce::String& storeUrl)
{
    const auto escaped =
        storeUrl.replace ("&", "&amp;").replace ("\"", "&quot;").replace ("<", "&lt;").replace (">", "&gt;");
    const auto store = storeUrl.isEmpty() ? juce::String() : " packStoreUrl=\"" + escaped + "\"";
    return juce::String ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<TamborixSettings extraFontHeight=\"")
        + juce::String (extra) + "\" autosaveRemix=\"" + (autosave ? "1" : "0") + "\"" + store + "/>\r\n";
}

juce::Result BWSettings::setExtraFontHeight (int percent)
{
    extraFontHeight = percent;
    return save();
}

juce::Result BWSettings::setAutosaveRemix (bool on)
{
    autosaveRemix = on;
    return save();
}

juce::Result BWSettings::save() const
{
    if (settingsFile.getFullPathName().isEmpty())
        return juce::Result::fail ("No settings file");
    const auto folder = settingsFile.getParentDirectory();
    if (! folder.createDirectory())
        return juce::Result::fail ("Cannot create " + folder.getFullPathName());

    // The old file is replaced only once the new one is complete; a folder in
    // its place is removed only when empty (rmdir: a folder with anything in it
    // stays and the save fails).
    if (settingsFile.isDirectory() && ! settingsFile.deleteFile())
        return juce::Result::fail ("Cannot replace " + settingsFile.getFullPathName());
    const auto text = toFileText (extraFontHeight.load(), autosaveRemix.load(), getPackStoreUrl());
    if (! zib::writeFileSafely (settingsFile, text.toRawUTF8(), text.getNumBytesAsUTF8()))
        return juce::Result::fail ("Cannot write " + settingsFile.getFullPathName());
    return juce::Result::ok();
}
