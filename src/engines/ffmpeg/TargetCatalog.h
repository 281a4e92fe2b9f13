#pragma once
#include <QList>
#include <QString>

namespace ffmpeg {

// The fixed choices the converter offers for ACM WAV and WMA output. Their texts are stored in the
// settings and handed back, so they and their order never change between runs; entries whose
// encoder this FFmpeg lacks are left out.

struct AcmFormat {
    QString text;
    int sampleRate = 0;
    int channels = 0;
    int bits = 0;    // bits per sample as the WAV header states it
    int bitrate = 0; // kbit/s, MPEG Layer-3 only
};

struct AcmTag {
    QString name;
    const char *encoder = nullptr; // FFmpeg encoder; PCM picks it by the bits
    QList<AcmFormat> formats;
};

const QList<AcmTag> &AcmTags();
// nullptr when no tag of that name is offered.
const AcmTag *FindAcmTag(const QString &name);

struct WmaFormat {
    QString text;
    int bitrate = 0; // kbit/s
    int sampleRate = 0;
    int channels = 0;
};

struct WmaCodec {
    QString name;
    const char *encoder = nullptr;
};

const QList<WmaCodec> &WmaCodecs();
const QList<WmaFormat> &WmaFormats(); // the same for every codec

} // namespace ffmpeg
