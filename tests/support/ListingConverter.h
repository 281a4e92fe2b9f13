#pragma once
#include "support/FakeConverterEngine.h"

#include <QList>
#include <QMap>
#include <QStringList>

namespace fixtures {

// A converter with a small, fixed codec catalogue that records what a window asks of it: the
// enumerations, the files it opens (which all have the shape given here) and the tags whose formats
// it lists.
class ListingConverter : public FakeConverterEngine
{
public:
    using FakeConverterEngine::FakeConverterEngine;

    struct Enumeration {
        qint32 tag, rate, channels, bits, flags;
    };
    static inline QList<Enumeration> enumerations;
    static inline QStringList opened;
    static inline int released = 0;
    // the tags and formats it offers, and the ones it offers for a 22050 Hz mono source
    static inline QMap<QString, QStringList> catalogue = {
        {"PCM", {"44100 Hz, 16 Bit, Stereo", "22050 Hz, 16 Bit, Mono"}},
        {"IMA ADPCM", {"22050 Hz, 4 Bit, Mono", "44100 Hz, 4 Bit, Stereo"}},
        {"GSM 6.10", {"8000 Hz, Mono"}},
        {"MPEG Layer-3", {"32 kBit/s, 22050 Hz, Mono"}},
    };
    static inline QStringList convertibleFromSource = {"MPEG Layer-3", "IMA ADPCM"};
    static inline QStringList wmaCodecs = {"Windows Media Audio 2", "Windows Media Audio 1"};
    static inline qint32 rate = 22050, channels = 1, bits = 16;
    static inline QStringList formatRequests;

    static void Reset()
    {
        enumerations.clear();
        opened.clear();
        formatRequests.clear();
        released = 0;
        convertibleFromSource = {"MPEG Layer-3", "IMA ADPCM"};
        rate = 22050;
        channels = 1;
        bits = 16;
    }

    qint32 OpenFile(const QString &path) override
    {
        opened << path;
        return 0;
    }
    qint32 SampleRate() const override { return rate; }
    qint32 Channels() const override { return channels; }
    qint32 BitsPerSample() const override { return bits; }
    void Release() override { ++released; }

    void EnumAcmFormats(qint32 tag, qint32 rate, qint32 channels, qint32 bits, qint32 flags) override
    {
        enumerations.append({tag, rate, channels, bits, flags});
        // reported in the component's own order, not sorted
        for (const QString &name : {QStringLiteral("PCM"), QStringLiteral("MPEG Layer-3"), QStringLiteral("GSM 6.10"),
                                    QStringLiteral("IMA ADPCM")})
            if (!(flags & AcmConvertibleOnly) || convertibleFromSource.contains(name))
                emit AcmTagFound(name);
    }
    void EnumAcmTagFormats(const QString &tag) override
    {
        formatRequests << tag;
        for (const QString &f : catalogue.value(tag))
            emit AcmFormatFound(f);
    }
    qint32 WmaCodecCount() override { return qint32(wmaCodecs.size()); }
    QString WmaCodecName(qint32 i) override { return wmaCodecs.value(i); }
    qint32 WmaFormatCount(qint32 codec) override { return codec == 0 ? 3 : 2; }
    QString WmaFormatName(qint32 codec, qint32 i) override
    {
        return QStringLiteral("codec %1 format %2").arg(codec).arg(i);
    }
};

} // namespace fixtures
