#pragma once
#include <QString>
#include <QtGlobal>

// How each output format is written, for the whole program. Only the output-format dialog
// (g_frmAudioProp::GetOptions) fills it; every job's format hand-over reads it.

struct WavOutputSettings {
    qint32 SampleRate = 0;     // Hz
    qint32 Bits = 0;           // bits per sample
    qint32 ChannelsIndex = -1; // 0 mono, 1 stereo, -1 none chosen
};

struct AcmOutputSettings {
    QString TagName;    // the codec's format-tag name
    QString FormatName; // the format description within that tag
};

struct Mp3OutputSettings {
    qint32 Bitrate = 0;    // kbit/s
    qint32 Quality = 0;    // 0 to 9
    qint32 SampleRate = 0; // Hz
    qint32 Mode = 0;       // position in the mode list, 0 to 5
    bool ErrorProtection = false;
    bool Original = false;
    bool Copyright = false;
    bool StrictIso = false;
    qint32 VbrQualityIndex = 0; // position 0 to 9
    qint32 MinBitrateIndex = 0; // position in the 19 bitrates, not kbit/s
    qint32 MaxBitrateIndex = 0;
    bool WriteVbrTag = false;
    bool VbrForceMinBitrate = false;
    bool Abr = false;
    qint32 AbrBitrate = 0; // kbit/s
};

struct WmaOutputSettings {
    qint32 CodecIndex = 0;  // position in the component's codec list
    qint32 FormatIndex = 0; // position in that codec's formats
};

struct OggOutputSettings {
    qint32 Quality = 0;        // 0 to 100
    bool BitrateMode = false;  // the "Bitrate:" option is chosen
    qint32 NominalBitrate = 0; // kbit/s
};

struct ApeOutputSettings {
    qint32 Level = 0; // 0 "Fast" to 4 "Slow"
};

struct OutputFormatSettings {
    WavOutputSettings WavSettings;
    AcmOutputSettings AcmSettings;
    Mp3OutputSettings Mp3Settings;
    WmaOutputSettings WmaSettings;
    OggOutputSettings OggSettings;
    ApeOutputSettings ApeSettings;
};

extern OutputFormatSettings AudioOutputSettings;
