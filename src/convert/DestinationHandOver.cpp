/*
 * Turns the program's per-format output settings into the records and codes the audio component
 * takes, and gives the log line for a code. Boolean options become flags, -1 for on and 0 for off.
 * A choice of options becomes an MP3 VBR method or an Ogg mode. A target-format text becomes a
 * format code by adding one to its index in the supported-destination list.
 */
#include "convert/DestinationHandOver.h"

#include "app/mdlSupportedDestination.h"

namespace DestinationHandOver {

namespace {
qint16 flag(bool value)
{
    return value ? -1 : 0;
}
} // namespace

WavDestinationFormat WavDestination(const WavOutputSettings &settings)
{
    WavDestinationFormat f;
    f.SampleRate = settings.SampleRate;
    // The channel choice is a zero-based list position, so 0 (mono) gives 1 channel and 1 (stereo)
    // gives 2; the unchosen -1 gives 0.
    f.Channels = qint16(settings.ChannelsIndex + 1);
    f.Bits = qint16(settings.Bits);
    return f;
}

Mp3DestinationFormat Mp3Destination(const Mp3OutputSettings &settings)
{
    Mp3DestinationFormat f;
    f.AbrBitrate = settings.AbrBitrate;
    f.Bitrate = settings.Bitrate;
    f.Copyright = flag(settings.Copyright);
    f.ErrorProtection = flag(settings.ErrorProtection);
    f.Mode = settings.Mode;
    f.Original = flag(settings.Original);
    f.SampleRate = settings.SampleRate;
    f.Quality = settings.Quality;
    f.StrictIso = flag(settings.StrictIso);
    f.VbrForceMinBitrate = flag(settings.VbrForceMinBitrate);
    f.MinBitrateIndex = settings.MinBitrateIndex;
    f.MaxBitrateIndex = settings.MaxBitrateIndex;
    f.VbrQualityIndex = settings.VbrQualityIndex;
    // "Write VBR Tag" asks for variable bitrate; "ABR" then wins over it
    if (settings.WriteVbrTag) {
        f.VbrMethod = 4;
        f.WriteVbrTag = -1;
    }
    // Checked after the VBR tag, so with both ticked VbrMethod ends at 3 while WriteVbrTag stays
    // -1.
    if (settings.Abr)
        f.VbrMethod = 3;
    return f;
}

WmaDestinationFormat WmaDestination(const WmaOutputSettings &settings)
{
    WmaDestinationFormat f;
    f.CodecIndex = settings.CodecIndex;
    f.FormatIndex = settings.FormatIndex;
    return f;
}

OggDestinationFormat OggDestination(const OggOutputSettings &settings)
{
    OggDestinationFormat f;
    // Only the chosen mode's value is copied; the other field keeps the record's default.
    if (settings.BitrateMode) {
        f.Mode = 2;
        f.NominalBitrate = settings.NominalBitrate;
    } else {
        f.Mode = 0;
        f.Quality = settings.Quality;
    }
    return f;
}

qint32 DestinationCode(const QString &targetText)
{
    return mdlSupportedDestination::TargetFormatIndex(targetText) + 1;
}

qint32 NamedDestinationCode(const QString &targetText)
{
    // A text naming no format has index -1 and so code 0, which SetNamedDestination takes as
    // nothing to set.
    return mdlSupportedDestination::NamedTargetFormatIndex(targetText) + 1;
}

QString LogText(qint32 code)
{
    switch (code) {
    case DestAcm: return QStringLiteral("Destination format: ACM WAV");
    case DestMp3: return QStringLiteral("Destination format: MP3");
    case DestWma: return QStringLiteral("Destination format: WMA");
    case DestOgg: return QStringLiteral("Destination format: OGG");
    case DestApe: return QStringLiteral("Destination format: APE");
    // Code 1 and any unknown code log as WAV, matching HandOver's default branch.
    default: return QStringLiteral("Destination format: WAV");
    }
}

} // namespace DestinationHandOver
