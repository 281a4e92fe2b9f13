/*
 * Builds the ACM WAV and WMA choices once, on first use, and keeps each list in a function-local
 * static, so every later call returns the same list in the same order. ACM tags and WMA codecs
 * whose named encoder this FFmpeg does not have are dropped at that point. PCM names no encoder
 * and is always kept. Each format entry carries its display text together with the numbers that
 * text was made from.
 */
#include "engines/ffmpeg/TargetCatalog.h"
#include "engines/ffmpeg/Av.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace ffmpeg {

namespace {

QString channelText(int channels)
{
    // Any count other than 1 reads as Stereo.
    return channels == 1 ? QStringLiteral("Mono") : QStringLiteral("Stereo");
}

AcmFormat sampleFormat(int rate, int bits, int channels)
{
    // Sample formats carry no bitrate; for example sampleFormat(8000, 4, 1) gives "8000 Hz, 4 Bit,
    // Mono".
    return {QStringLiteral("%1 Hz, %2 Bit, %3").arg(rate).arg(bits).arg(channelText(channels)), rate, channels, bits,
            0};
}

// The rate is the outer loop, then the bits, then mono before stereo; for example 4 ADPCM rates
// with one bit depth give 8 entries: 8000 Mono, 8000 Stereo, 11025 Mono, and so on.
QList<AcmFormat> sampleFormats(const QList<int> &rates, const QList<int> &bits)
{
    QList<AcmFormat> list;
    for (int rate : rates)
        for (int b : bits)
            for (int ch : {1, 2})
                list.append(sampleFormat(rate, b, ch));
    return list;
}

QList<AcmFormat> mp3Formats()
{
    struct Row {
        int rate;
        QList<int> bitrates;
    };
    // Bitrates each MPEG version allows at its rates.
    const QList<Row> rows = {{8000, {8, 16, 24, 32}},
                             {11025, {8, 16, 24, 32}},
                             {22050, {32, 48, 64, 96}},
                             {44100, {64, 96, 128, 160, 192, 256, 320}},
                             {48000, {64, 96, 128, 160, 192, 256, 320}}};
    QList<AcmFormat> list;
    // Within each rate, all the mono bitrates come first and then all the stereo ones; bits stays
    // 0 because MP3 entries are chosen by bitrate.
    for (const Row &row : rows)
        for (int ch : {1, 2})
            for (int kbps : row.bitrates)
                list.append({QStringLiteral("%1 kBit/s, %2 Hz, %3").arg(kbps).arg(row.rate).arg(channelText(ch)),
                             row.rate, ch, 0, kbps});
    return list;
}

// Asks the FFmpeg that is loaded at run time, so the result depends on how that library was built.
bool hasEncoder(const char *name)
{
    return ::ffmpeg::Av().avcodec_find_encoder_by_name(name) != nullptr;
}

QList<AcmTag> buildAcmTags()
{
    const QList<int> adpcmRates = {8000, 11025, 22050, 44100};
    QList<AcmTag> all = {
        {QStringLiteral("PCM"), nullptr, sampleFormats({8000, 11025, 16000, 22050, 32000, 44100, 48000}, {8, 16})},
        {QStringLiteral("Microsoft ADPCM"), "adpcm_ms", sampleFormats(adpcmRates, {4})},
        {QStringLiteral("IMA ADPCM"), "adpcm_ima_wav", sampleFormats(adpcmRates, {4})},
        {QStringLiteral("CCITT A-Law"), "pcm_alaw", sampleFormats(adpcmRates, {8})},
        {QStringLiteral("CCITT u-Law"), "pcm_mulaw", sampleFormats(adpcmRates, {8})},
        // libgsm encodes 8 kHz mono only
        {QStringLiteral("GSM 6.10"), "libgsm_ms", {{QStringLiteral("8000 Hz, Mono"), 8000, 1, 0, 0}}},
        {QStringLiteral("MPEG Layer-3"), "libmp3lame", mp3Formats()},
    };
    QList<AcmTag> offered;
    for (const AcmTag &tag : all)
        if (!tag.encoder || hasEncoder(tag.encoder))
            offered.append(tag);
    return offered;
}

QList<WmaFormat> buildWmaFormats()
{
    struct Row {
        int rate;
        int channels;
        QList<int> bitrates;
    };
    // Each row fixes its own channel count, unlike the ACM lists, which repeat every rate in mono
    // and stereo.
    const QList<Row> rows = {{44100, 2, {192, 160, 128, 96, 80, 64, 48}},
                             {48000, 2, {192, 160, 128}},
                             {32000, 2, {48, 40, 32}},
                             {44100, 1, {64, 48, 32}},
                             {22050, 1, {32, 24}}};
    QList<WmaFormat> list;
    for (const Row &row : rows)
        for (int kbps : row.bitrates)
            list.append({QStringLiteral("%1 kBit/s, %2 Hz, %3").arg(kbps).arg(row.rate).arg(channelText(row.channels)),
                         kbps, row.rate, row.channels});
    return list;
}

QList<WmaCodec> buildWmaCodecs()
{
    QList<WmaCodec> list;
    // WMA 2 is listed before WMA 1, so index 0 is WMA 2 whenever both encoders exist.
    for (const WmaCodec &codec : {WmaCodec{QStringLiteral("Windows Media Audio 2"), "wmav2"},
                                  WmaCodec{QStringLiteral("Windows Media Audio 1"), "wmav1"}})
        if (hasEncoder(codec.encoder))
            list.append(codec);
    return list;
}

} // namespace

const QList<AcmTag> &AcmTags()
{
    // The static is initialised on the first call, and only once even when threads race, so the
    // encoder lookups happen then and not again.
    static const QList<AcmTag> tags = buildAcmTags();
    return tags;
}

const AcmTag *FindAcmTag(const QString &name)
{
    // Returns the first tag with that name; the pointer points into the static list and stays
    // valid for the life of the program.
    for (const AcmTag &tag : AcmTags())
        if (tag.name == name)
            return &tag;
    return nullptr;
}

const QList<WmaCodec> &WmaCodecs()
{
    static const QList<WmaCodec> codecs = buildWmaCodecs();
    return codecs;
}

const QList<WmaFormat> &WmaFormats()
{
    static const QList<WmaFormat> formats = buildWmaFormats();
    return formats;
}

} // namespace ffmpeg
