#pragma once
#include <QtGlobal>
#include <cstddef>

// The settings records a job hands to its audio component once per run (converter, CD reader and
// joiner take the same layouts). Flags are 16-bit truth values: -1 true, 0 false. Every field,
// the reserved ones included, starts at 0.

// Output format codes of OutputFormat.
enum DestinationFormatCode : qint32 {
    DestWav = 1,
    DestAcm = 2,
    DestMp3 = 3,
    DestWma = 4,
    DestOgg = 5,
    DestApe = 6,
};

struct WavDestinationFormat {
    qint32 SampleRate = 0; // Hz; 0 keeps the source's
    qint16 Channels = 0;   // 1 mono, 2 stereo; 0 keeps the source's
    qint16 Bits = 0;       // bits per sample
};

struct Mp3DestinationFormat {
    qint32 AbrBitrate = 0; // kbit/s
    qint32 Bitrate = 0;    // kbit/s
    qint16 Copyright = 0;
    qint16 ErrorProtection = 0;
    qint32 Mode = 0; // 0 stereo, 1 joint stereo, 2 dual channel, 3 mono, 4 not set, 5 forced joint stereo
    qint16 Original = 0;
    qint16 Reserved1 = 0;
    qint32 SampleRate = 0; // Hz
    qint32 Quality = 0;    // 0 (best) to 9
    qint16 StrictIso = 0;
    qint16 Reserved2 = 0;
    qint32 VbrMethod = 0; // 0 constant bitrate, 3 average bitrate, 4 variable bitrate
    qint16 VbrForceMinBitrate = 0;
    qint16 Reserved3 = 0;
    qint32 MinBitrateIndex = 0; // positions in Mp3BitrateList
    qint32 MaxBitrateIndex = 0;
    qint32 VbrQualityIndex = 0; // 0 (best) to 9
    qint16 WriteVbrTag = 0;
};

struct WmaDestinationFormat {
    qint32 CodecIndex = 0;  // position in the WMA codec list
    qint32 FormatIndex = 0; // position in that codec's format list
};

struct OggDestinationFormat {
    qint32 Mode = 0;           // 2 nominal bitrate, otherwise quality
    qint32 NominalBitrate = 0; // kbit/s
    qint32 Quality = 0;        // 0 to 100
};

// The bitrates (kbit/s) that MinBitrateIndex and MaxBitrateIndex point into.
inline constexpr qint32 Mp3BitrateList[] = {8,   16,  24,  32,  40,  48,  56,  64,  80, 96,
                                            112, 128, 144, 160, 176, 192, 224, 256, 320};

static_assert(offsetof(WavDestinationFormat, Channels) == 4 && offsetof(WavDestinationFormat, Bits) == 6);
static_assert(offsetof(Mp3DestinationFormat, Copyright) == 8 && offsetof(Mp3DestinationFormat, Mode) == 12);
static_assert(offsetof(Mp3DestinationFormat, SampleRate) == 20 && offsetof(Mp3DestinationFormat, StrictIso) == 28);
static_assert(offsetof(Mp3DestinationFormat, VbrMethod) == 32 && offsetof(Mp3DestinationFormat, MinBitrateIndex) == 40);
static_assert(offsetof(Mp3DestinationFormat, VbrQualityIndex) == 48
              && offsetof(Mp3DestinationFormat, WriteVbrTag) == 52);
static_assert(offsetof(OggDestinationFormat, Quality) == 8 && offsetof(WmaDestinationFormat, FormatIndex) == 4);
