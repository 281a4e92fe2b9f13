/*
 * Helpers shared by engine tests. EndRecorder turns a component's end signals into a JobEnd
 * through a local event loop. The decode helpers run ffmpeg::AudioDecoder over a file to count
 * samples, read the rate and channels, or collect interleaved bytes. The tag helpers write seven
 * fixed tags and check them back with TagLib; WavData walks RIFF chunks, and Leftovers lists
 * ".part" files.
 */
#include "support/EngineEvents.h"

#include "engines/ffmpeg/AudioDecoder.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QTimer>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <taglib/fileref.h>
#include <taglib/infotag.h>
#include <taglib/tag.h>
#include <taglib/wavfile.h>

extern "C" {
#include <libavutil/frame.h>
}

namespace fixtures {

// quit has no effect while the loop is not running, which is why Wait checks ends first.
void EndRecorder::end(const QString &what)
{
    m_out.end = what;
    ++m_out.ends;
    m_loop.quit();
}

// Skips the loop when an end already came; on timeout, end stays empty. The 30 ms wait lets a
// second end show as ends > 1.
JobEnd EndRecorder::Wait(int timeoutMs)
{
    if (m_out.ends == 0) {
        QTimer::singleShot(timeoutMs, &m_loop, &QEventLoop::quit);
        m_loop.exec();
    }
    QTest::qWait(30);
    return m_out;
}

qint64 DecodedSamples(const QString &path)
{
    auto dec = ffmpeg::AudioDecoder::Open(path);
    if (!dec)
        return -1;
    AVFrame *frame = av_frame_alloc();
    qint64 total = 0, first = 0;
    while (dec->Next(frame, &first) == 1) {
        total += frame->nb_samples;
        av_frame_unref(frame);
    }
    av_frame_free(&frame);
    return total;
}

AudioShape DecodedShape(const QString &path)
{
    auto dec = ffmpeg::AudioDecoder::Open(path);
    return dec ? AudioShape{dec->SampleRate(), dec->Channels()} : AudioShape{};
}

QByteArray DecodedBytes(const QString &path)
{
    auto decoder = ffmpeg::AudioDecoder::Open(path);
    qint64 first = -1;
    return decoder ? DecodedFrom(*decoder, &first) : QByteArray();
}

// next is the index after the last sample given, and the first frame is always decoded. For a
// frame at 0 with 1024 samples and until 1000, next is 1024 and the loop stops.
QByteArray DecodedFrom(ffmpeg::AudioDecoder &decoder, qint64 *first, qint64 until)
{
    QByteArray all;
    *first = -1;
    AVFrame *frame = av_frame_alloc();
    qint64 at = 0, next = 0;
    while ((until < 0 || *first < 0 || next < until) && decoder.Next(frame, &at) > 0) {
        if (*first < 0)
            *first = at;
        next = at + frame->nb_samples;
        const int channels = frame->ch_layout.nb_channels;
        const auto format = AVSampleFormat(frame->format);
        const int bytes = av_get_bytes_per_sample(format);
        // Packed formats hold all channels in data[0]; planar ones hold one plane per channel,
        // interleaved here sample by sample.
        if (!av_sample_fmt_is_planar(format)) {
            all.append(reinterpret_cast<const char *>(frame->data[0]), frame->nb_samples * channels * bytes);
        } else {
            for (int i = 0; i < frame->nb_samples; ++i)
                for (int c = 0; c < channels; ++c)
                    all.append(reinterpret_cast<const char *>(frame->extended_data[c]) + i * bytes, bytes);
        }
        av_frame_unref(frame);
    }
    av_frame_free(&frame);
    return all;
}

void SetTestTags(JobOutputSettings &e)
{
    e.SetTagAlbum(QStringLiteral("Album Ä"));
    e.SetTagArtist(QStringLiteral("Artist Ø"));
    e.SetTagComment(QStringLiteral("Comment ü €"));
    e.SetTagGenre(QStringLiteral("Jazz"));
    e.SetTagTitle(QStringLiteral("Title ñ 日本"));
    e.SetTagTrack(QStringLiteral("7"));
    e.SetTagYear(QStringLiteral("2021"));
}

namespace {

QString fromTagLib(const TagLib::String &s)
{
    // to8Bit(true) gives UTF-8, so the texts beyond Latin-1 compare exactly.
    return QString::fromStdString(s.to8Bit(true));
}

void expectTags(const TagLib::Tag *tag)
{
    ASSERT_TRUE(tag);
    EXPECT_EQ(fromTagLib(tag->title()), QStringLiteral("Title ñ 日本"));
    EXPECT_EQ(fromTagLib(tag->artist()), QStringLiteral("Artist Ø"));
    EXPECT_EQ(fromTagLib(tag->album()), QStringLiteral("Album Ä"));
    EXPECT_EQ(fromTagLib(tag->comment()), QStringLiteral("Comment ü €"));
    EXPECT_EQ(fromTagLib(tag->genre()), QStringLiteral("Jazz"));
    EXPECT_EQ(tag->year(), 2021u);
    EXPECT_EQ(tag->track(), 7u);
}

} // namespace

void ExpectTestTags(const QString &path)
{
    SCOPED_TRACE(path.toStdString());
    // A WAV file is opened as one so that its RIFF INFO tag is read; false skips reading audio
    // properties.
    if (path.endsWith(QLatin1String(".wav"))) {
        TagLib::RIFF::WAV::File wav(QFile::encodeName(path).constData(), false);
        ASSERT_TRUE(wav.isValid() && wav.hasInfoTag());
        expectTags(wav.InfoTag());
        return;
    }
    TagLib::FileRef ref(QFile::encodeName(path).constData());
    ASSERT_FALSE(ref.isNull());
    expectTags(ref.tag());
}

// Each chunk has a 4-byte id and a little-endian 32-bit size, with odd sizes padded by one byte. A
// 16-byte chunk at 12 puts the next chunk at 36.
QByteArray WavData(const QString &path)
{
    const QByteArray b = testenv::ReadFile(path);
    const auto u32 = [&b](qsizetype at) {
        return quint32(uchar(b[at])) | quint32(uchar(b[at + 1])) << 8 | quint32(uchar(b[at + 2])) << 16
            | quint32(uchar(b[at + 3])) << 24;
    };
    if (!b.startsWith("RIFF") || b.mid(8, 4) != "WAVE")
        return {};
    for (qsizetype at = 12; at + 8 <= b.size();) {
        const quint32 size = u32(at + 4);
        if (b.mid(at, 4) == "data")
            return b.mid(at + 8, size);
        at += 8 + qsizetype(size) + (size & 1);
    }
    return {};
}

// Matches ".part" anywhere in a name, case-sensitively; Hidden includes names that begin with a
// dot.
QStringList Leftovers(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral(".part"));
}

} // namespace fixtures
