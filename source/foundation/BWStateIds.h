#pragma once

#include "foundation/zib_Serialization.h"

#include <cstdint>
#include <string>

// The element ids of the stored records, declared once for every file that writes or
// reads them: the live state, undo and snapshot images, presets and converted legacy
// presets. The ids are part of the file formats; a changed name orphans saved data.
namespace BWStateIds
{
using namespace zib::literals;

// One track's element ("track-0" .. "track-7").
inline uint32_t trackElement (int index) { return zib::fnv1a32 ("track-" + std::to_string (index)); }

namespace track
{
constexpr uint32_t sample = "sample"_id;
constexpr uint32_t mute = "mute"_id;
constexpr uint32_t solo = "solo"_id;
constexpr uint32_t lockTrack = "lockTrack"_id;
constexpr uint32_t quantization = "quantization"_id;
constexpr uint32_t shuffle = "shuffle"_id;
constexpr uint32_t volume = "volume"_id;
constexpr uint32_t pan = "pan"_id;
constexpr uint32_t linearGroup = "linearGroup"_id;
constexpr uint32_t delay = "delay"_id;
constexpr uint32_t transpose = "transpose"_id;
constexpr uint32_t chokeGroup = "chokeGroup"_id;
constexpr uint32_t filterActive = "filterActive"_id;
constexpr uint32_t filterFrequency = "filterFrequency"_id;
constexpr uint32_t filterResonance = "filterResonance"_id;
constexpr uint32_t filterType = "filterType"_id;
constexpr uint32_t effects = "Effects"_id;
constexpr uint32_t lockSampleParams = "lockSampleParams"_id;
constexpr uint32_t infinity = "infinity"_id;
constexpr uint32_t infinityTimes = "infinity-times"_id;
constexpr uint32_t bypassDensity = "bypassDensity"_id;
constexpr uint32_t bypassPan = "bypassPan"_id;
constexpr uint32_t iconName = "iconName"_id;
constexpr uint32_t colour = "colour"_id;
constexpr uint32_t startPosition = "start-position"_id;
constexpr uint32_t endPosition = "end-position"_id;
constexpr uint32_t fadeIn = "fadeIn"_id;
constexpr uint32_t fadeOut = "fadeOut"_id;
constexpr uint32_t reverse = "reverse"_id;
constexpr uint32_t start = "start"_id;
constexpr uint32_t end = "end"_id;
// A fixed id, not the hash of a name, in track elements and in undo and snapshot
// images alike.
constexpr uint32_t beatDivisions = 0xF6A14F22u;
constexpr uint32_t pattern = "pattern"_id;
constexpr uint32_t dice = "dice"_id;
} // namespace track

// The "steps" record array of a stored pattern and its record fields.
namespace step
{
constexpr uint32_t steps = "steps"_id;
constexpr uint32_t active = "active"_id;
constexpr uint32_t density = "density"_id;
constexpr uint32_t pitch = "pitch"_id;
constexpr uint32_t flam = "flam"_id;
constexpr uint32_t volume = "volume"_id;
constexpr uint32_t pan = "pan"_id;
constexpr uint32_t lock = "lock"_id;
constexpr uint32_t joinStart = "joinStart"_id;
constexpr uint32_t joinEnd = "joinEnd"_id;
} // namespace step

namespace dice
{
constexpr uint32_t lockSteps = "lockSteps"_id;
constexpr uint32_t lockDensity = "lockDensity"_id;
constexpr uint32_t lockPitch = "lockPitch"_id;
constexpr uint32_t lockVolume = "lockVolume"_id;
constexpr uint32_t lockPan = "lockPan"_id;
constexpr uint32_t scaleRoot = "scaleRoot"_id;
constexpr uint32_t pitchScaleId = "pitchScaleId"_id;
constexpr uint32_t fixedValueStepsActive = "fixedValueStepsActive"_id;
constexpr uint32_t fixedValueDensityActive = "fixedValueDensityActive"_id;
constexpr uint32_t fixedValuePitchActive = "fixedValuePitchActive"_id;
constexpr uint32_t fixedValueVolumeActive = "fixedValueVolumeActive"_id;
constexpr uint32_t fixedValuePanActive = "fixedValuePanActive"_id;
constexpr uint32_t fixedValueSteps = "fixedValueSteps"_id;
constexpr uint32_t fixedValueDensity = "fixedValueDensity"_id;
constexpr uint32_t fixedValuePitch = "fixedValuePitch"_id;
constexpr uint32_t fixedValueVolume = "fixedValueVolume"_id;
constexpr uint32_t fixedValuePan = "fixedValuePan"_id;
constexpr uint32_t fixedPitchRangeActive = "fixedPitchRangeActive"_id;
constexpr uint32_t fixedPitchRange = "fixedPitchRange"_id;

static_assert (lockSteps == 0xF91D85E9 && lockDensity == 0x06004226 && lockPitch == 0x15E06E80);
static_assert (lockVolume == 0xC1C42804 && lockPan == 0x7BC69121);
static_assert (scaleRoot == 0x29944119 && pitchScaleId == 0x4AF0C580);
static_assert (fixedValueStepsActive == 0x13EFCD6F && fixedValueDensityActive == 0x16A3E984);
static_assert (fixedValuePitchActive == 0x4F921256 && fixedValueVolumeActive == 0x139244B2);
static_assert (fixedValuePanActive == 0xA039D4DF);
static_assert (fixedValueSteps == 0x00121325 && fixedValueDensity == 0x9C2D8882 && fixedValuePitch == 0x9E476814);
static_assert (fixedValueVolume == 0xD58EEE98 && fixedValuePan == 0x88899395);
static_assert (fixedPitchRangeActive == 0x7FF1E614 && fixedPitchRange == 0xD75C6752);
} // namespace dice

// The instance's root element (host form and preset form) and the preset files' extras.
namespace instance
{
constexpr uint32_t masterEffects = "MasterEffects"_id;
constexpr uint32_t performance = "performance"_id;
constexpr uint32_t performanceMode = "performance-mode"_id;
constexpr uint32_t snapshots = "snapshots"_id;
constexpr uint32_t masterVolume = "master-Volume"_id;
constexpr uint32_t complexity = "global-complexity-percentage"_id;
constexpr uint32_t lockMidiOutNotes = "lockMidiOutNotes"_id;
constexpr uint32_t isSync = "isSync"_id;
constexpr uint32_t tempo = "tempo"_id;
constexpr uint32_t editorHeight = "editor-height"_id;
constexpr uint32_t editorWidth = "editor-width"_id;
constexpr uint32_t selectedTrack = "selected-track"_id;
constexpr uint32_t sequencerMode = "sequencer-mode"_id;
constexpr uint32_t aiActive = "ai-active"_id;
constexpr uint32_t loadedPreset = "loaded-preset"_id;
constexpr uint32_t diceMode = "dice-mode"_id;
constexpr uint32_t generationSelection = "generation-selection"_id;
constexpr uint32_t fxPanelVisible = "fx-panel-visible"_id;
constexpr uint32_t selectedGenres = "selectedGenreRandomTags"_id;
constexpr uint32_t midi = "midi"_id;
constexpr uint32_t plugin = "plugin"_id;
constexpr uint32_t stateVersion = "stateVersion"_id;
constexpr uint32_t pluginVersion = "pluginVersion"_id;
// Preset files only: their genre tags and complexity.
constexpr uint32_t genreTags = "genreTags"_id;
constexpr uint32_t presetComplexity = "complexity"_id;
} // namespace instance
} // namespace BWStateIds
