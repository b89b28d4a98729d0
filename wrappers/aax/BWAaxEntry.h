#pragma once

// The C interface of the AAX build entry on Linux. There is no AAX SDK here, so this
// small library plays the AAX wrapper's part: it describes the plug-in as the wrapper
// registers it with a host and creates and runs instances through the same creation
// hook, with the AAX wrapper type. AAX hosts cannot load it.

#include <stdint.h>

#ifdef __cplusplus
extern "C"
{
#endif

#define BWAAX_API __attribute__ ((visibility ("default")))

    enum
    {
        bwaax_maxComponents = 16,
        bwaax_maxAuxOutputs = 16,
        bwaax_nameLength = 64
    };

    // One accepted pair of main input and main output layouts (channel counts; 0 = none).
    typedef struct
    {
        int32_t inputChannels;
        int32_t outputChannels;
    } BWAaxComponent;

    typedef struct
    {
        char name[bwaax_nameLength];
        char packageDescription[bwaax_nameLength];
        char packageName[bwaax_nameLength];
        char manufacturerName[bwaax_nameLength];
        char manufacturerCode[5];
        char productCode[5];
        uint32_t category;
        char midiInputNodeName[bwaax_nameLength];
        uint16_t midiInputChannelMask;
        char midiOutputNodeName[bwaax_nameLength];
        uint16_t midiOutputChannelMask;
        uint32_t packageVersion;
        char parameterChunkName[bwaax_nameLength];
        int32_t numComponents;
        BWAaxComponent components[bwaax_maxComponents];
        int32_t numAuxOutputs;
        char auxOutputNames[bwaax_maxAuxOutputs][bwaax_nameLength];
        int32_t auxOutputChannels[bwaax_maxAuxOutputs];
    } BWAaxDescription;

    typedef struct
    {
        int32_t samplePosition;
        uint8_t size;
        uint8_t bytes[3];
    } BWAaxMidiEvent;

    typedef struct BWAaxInstance BWAaxInstance;

    // Fills the description from a temporary processor; 0 when none could be built.
    BWAAX_API int32_t bwaax_describe (BWAaxDescription* description);

    // A new instance, or null when the processor could not be built.
    BWAAX_API BWAaxInstance* bwaax_create (void);
    BWAAX_API void bwaax_destroy (BWAaxInstance* instance);

    // The wrapper type the instance's processor was built with (5 = AAX), and whether
    // its tracks' notes go to the host.
    BWAAX_API int32_t bwaax_wrapper_type (BWAaxInstance* instance);

    // Chooses the main output layout (1 or 2 channels; the track outputs stay stereo)
    // and prepares the processor. 0 when the processor refuses the layout.
    BWAAX_API int32_t bwaax_prepare (BWAaxInstance* instance, double sampleRate, int32_t maxBlockSize,
                                     int32_t mainOutputChannels);

    // The host transport the next blocks see.
    BWAAX_API void bwaax_set_transport (BWAaxInstance* instance, int32_t playing, double bpm, int64_t samplePosition);

    // Runs one block over `numChannels` output channels (main, then each track output).
    // Returns the number of MIDI events written to midiOut (at most midiOutCapacity).
    BWAAX_API int32_t bwaax_process (BWAaxInstance* instance, float* const* outputs, int32_t numChannels,
                                     int32_t numSamples, const BWAaxMidiEvent* midiIn, int32_t numMidiIn,
                                     BWAaxMidiEvent* midiOut, int32_t midiOutCapacity);

    // The state chunk: its size, then a copy into `destination` (returns bytes copied).
    BWAAX_API int64_t bwaax_get_chunk_size (BWAaxInstance* instance);
    BWAAX_API int64_t bwaax_get_chunk (BWAaxInstance* instance, void* destination, int64_t capacity);
    BWAAX_API void bwaax_set_chunk (BWAaxInstance* instance, const void* data, int64_t size);

#ifdef __cplusplus
}
#endif
