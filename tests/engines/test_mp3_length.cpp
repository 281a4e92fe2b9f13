// An MP3 file is as long as its sound decodes, also where its first frame cannot speak for the
// rest (files joined end to end, variable bitrate without a header): measured by its frames off the
// window's thread, and left unknown on it rather than guessed.
#include "engines/ConverterEngine.h"
#include "engines/Engines.h"
#include "engines/ffmpeg/AudioDecoder.h"
#include "engines/taggate/MpegSound.h"
#include "support/EngineEvents.h"
#include "support/Mp3Fixture.h"
#include "support/ProcessReads.h"
#include "support/TestEnv.h"

#include <QFile>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <thread>
#include <tuple>
#include <unistd.h>

namespace {

// A frame of MPEG-1 layer III, the longest the files hold.
constexpr qint64 kFrame = 1152;

struct Measured {
    qint64 samples = -1;
    qint32 ms = 0;
    qint64 bitRate = 0;
};

// What a worker of the list's measurer gets: the decoder's length, and the converter's.
Measured onAWorker(const QString &path)
{
    Measured m;
    std::thread worker([&] {
        if (const auto dec = ffmpeg::AudioDecoder::Open(path)) {
            m.samples = dec->DurationSamples();
            m.bitRate = dec->BitRate();
        }
        const std::unique_ptr<ConverterEngine> e(Engines::NewConverterEngine(nullptr));
        if (e->OpenFile(path) == 0)
            m.ms = e->DurationMs();
    });
    worker.join();
    return m;
}

// The bits a second of the file's frames, each as long as its own header says.
double framesBitRate(const QByteArray &bytes)
{
    static constexpr int kRates[4][3] = {{11025, 12000, 8000}, {0, 0, 0}, {22050, 24000, 16000}, {44100, 48000, 32000}};
    const auto *b = reinterpret_cast<const uchar *>(bytes.constData());
    double seconds = 0, bits = 0;
    for (const auto &[at, length] : fixtures::Mp3Frames(bytes)) {
        const int version = b[at + 1] >> 3 & 3;
        seconds += (version == 3 ? 1152.0 : 576.0) / kRates[version][b[at + 2] >> 2 & 3];
        bits += 8.0 * length;
    }
    return seconds > 0 ? bits / seconds : 0;
}

} // namespace

// Each shape's row (the converter on a worker), the decoder's length and the decoded samples agree
// within a frame, and its bitrate is the whole file's; a look from the window's thread knows the
// same length or none.
TEST(Mp3Length, AFileMeasuredByItsFramesIsAsLongAsItsSoundDecodes)
{
    const QString dir = testenv::NewFolder(QStringLiteral("mp3length"));
    QList<fixtures::Mp3Shape> shapes = fixtures::MisleadingMp3s();
    // and files whose first frame speaks for them, known on the window's thread too
    const QByteArray plain = fixtures::NoiseMp3({"-ac", "2", "-b:a", "128k", "-write_xing", "0"}, 2.0);
    const QByteArray vbr = fixtures::NoiseMp3({"-ac", "2", "-q:a", "3"}, 2.0);
    shapes += {{QStringLiteral("CBR without a header"), plain}, {QStringLiteral("VBR with an Info header"), vbr}};
    for (int i = 0; i < shapes.size(); ++i) {
        SCOPED_TRACE(shapes[i].name.toStdString());
        ASSERT_FALSE(shapes[i].bytes.isEmpty());
        const QString path = testenv::WriteFile(dir + QStringLiteral("%1.mp3").arg(i), shapes[i].bytes);
        const qint64 decoded = fixtures::DecodedSamples(path);
        const int rate = fixtures::DecodedShape(path).rate;
        ASSERT_GT(decoded, 0);
        const Measured row = onAWorker(path);
        EXPECT_NEAR(row.samples, decoded, kFrame);
        EXPECT_NEAR(row.ms, decoded * 1000 / rate, kFrame * 1000 / rate + 1);
        // the bitrate, what the file's frames take a second, not the first frame's
        const double bitRate = framesBitRate(shapes[i].bytes);
        EXPECT_NEAR(double(row.bitRate), bitRate, bitRate * 0.05);

        const auto look = ffmpeg::AudioDecoder::Open(path, nullptr, ffmpeg::AudioDecoder::Uncounted::Unknown);
        ASSERT_TRUE(look);
        // (the worker's walk is kept, and taken)
        if (i >= shapes.size() - 2 || look->DurationSamples() >= 0) {
            EXPECT_NEAR(look->DurationSamples(), decoded, kFrame);
        }
    }
}

namespace {

struct Converted {
    QString end, text;
    qint64 samples = -1; // the samples of one channel written
};

// The file converted to WAV of its own shape, as a conversion job does it.
Converted toWav(const QString &source, const QString &dest)
{
    const std::unique_ptr<ConverterEngine> e(Engines::NewConverterEngine(nullptr));
    e->SetOutputFormat(DestWav);
    e->SetWavFormat({0, 0, 16});
    fixtures::EndRecorder rec(*e, &ConverterEngine::Done);
    e->SetSourceFile(source);
    e->SetDestinationFile(dest);
    e->StartConversion();
    const fixtures::JobEnd end = rec.Wait();
    const int channels = fixtures::DecodedShape(dest).channels;
    return {end.end, end.text, channels > 0 ? fixtures::WavData(dest).size() / (2 * channels) : -1};
}

} // namespace

// Frames beside junk: the conversion writes at least what FFmpeg decodes of the file (a long
// stretch may cost it a frame), and the row is what the conversion writes, within a frame.
TEST(Mp3Length, FramesBesideJunkConvertAtLeastAsFFmpegDecodesThem)
{
    const QString dir = testenv::NewFolder(QStringLiteral("mp3junk"));
    const QList<fixtures::Mp3Shape> shapes = fixtures::JunkMp3s();
    for (int i = 0; i < shapes.size(); ++i) {
        SCOPED_TRACE(shapes[i].name.toStdString());
        ASSERT_FALSE(shapes[i].bytes.isEmpty());
        const QString path = testenv::WriteFile(dir + QStringLiteral("%1.mp3").arg(i), shapes[i].bytes);
        const qint64 ffmpeg = fixtures::FfmpegDecodedSamples(path);
        ASSERT_GT(ffmpeg, 0);
        const Converted wav = toWav(path, dir + QStringLiteral("%1.wav").arg(i));
        EXPECT_EQ(wav.end, QStringLiteral("Done")) << wav.text.toStdString();
        EXPECT_GE(wav.samples, ffmpeg - kFrame);
        EXPECT_NEAR(onAWorker(path).samples, wav.samples, kFrame);
    }
}

// A header frame counts where FFmpeg takes it for one, at the head of the frames only, with the
// encoder's delay and padding cut as FFmpeg cuts them, never below what it decodes: the row is
// FFmpeg's decode, and so is the conversion.
TEST(Mp3Length, AHeaderFrameCountsWhereFFmpegTakesIt)
{
    const QString dir = testenv::NewFolder(QStringLiteral("mp3header"));
    const QList<fixtures::Mp3Shape> shapes = fixtures::HeaderMp3s();
    for (int i = 0; i < shapes.size(); ++i) {
        SCOPED_TRACE(shapes[i].name.toStdString());
        ASSERT_FALSE(shapes[i].bytes.isEmpty());
        const QString path = testenv::WriteFile(dir + QStringLiteral("%1.mp3").arg(i), shapes[i].bytes);
        const qint64 ffmpeg = fixtures::FfmpegDecodedSamples(path);
        ASSERT_GT(ffmpeg, 0);
        EXPECT_EQ(onAWorker(path).samples, ffmpeg);
        const Converted wav = toWav(path, dir + QStringLiteral("%1.wav").arg(i));
        EXPECT_EQ(wav.end, QStringLiteral("Done")) << wav.text.toStdString();
        EXPECT_EQ(wav.samples, ffmpeg);
    }

    // A header its frames do not bear out is not believed, and the frames are whole: one promising
    // 72,000 frames of half a second, and one counting the bytes of a file with a stray byte after
    // every 5th frame (within a frame of them)
    QByteArray promising = fixtures::NoiseMp3({"-ac", "1", "-b:a", "64k", "-id3v2_version", "0"}, 0.5, 44100, 21);
    const int tag = promising.indexOf("Info");
    ASSERT_GT(tag, 0);
    qToBigEndian(quint32(72000), promising.data() + tag + 8);
    const QByteArray vbr = fixtures::NoiseMp3({"-ac", "2", "-q:a", "4", "-id3v2_version", "0"}, 3.0, 44100, 25);
    const QList<QPair<int, int>> frames = fixtures::Mp3Frames(vbr);
    ASSERT_GT(frames.size(), 10);
    QByteArray stray;
    for (int k = 0; k < frames.size(); ++k)
        stray += vbr.mid(frames[k].first, frames[k].second) + (k % 5 == 4 ? QByteArray("\x5A", 1) : QByteArray());
    const int info = stray.indexOf("Xing");
    ASSERT_GT(info, 0);
    qToBigEndian(quint32(stray.size() - 100), stray.data() + info + 12);
    const QString clean = testenv::WriteFile(dir + QStringLiteral("clean.mp3"), vbr);
    for (const auto &[name, bytes, whole] : {std::tuple<const char *, QByteArray, qint64>{"promising", promising, -1},
                                             {"stray", stray, fixtures::DecodedSamples(clean)}}) {
        SCOPED_TRACE(name);
        const QString path = testenv::WriteFile(dir + QStringLiteral("%1.mp3").arg(QLatin1String(name)), bytes);
        const Converted wav = toWav(path, dir + QStringLiteral("%1.wav").arg(QLatin1String(name)));
        EXPECT_EQ(wav.end, QStringLiteral("Done")) << wav.text.toStdString();
        EXPECT_EQ(onAWorker(path).samples, wav.samples);
        if (whole >= 0) {
            EXPECT_EQ(wav.samples, whole);
        }
    }
}

// A file walked once is not walked again for another open of it, by another name (a hard link),
// or for a look from the window's thread, which then knows its length; a file rewritten is.
TEST(Mp3Length, AFileIsWalkedOnceWhateverOpensItAndByWhateverName)
{
    const QString dir = testenv::NewFolder(QStringLiteral("mp3walks"));
    const QByteArray bytes = fixtures::NoiseMp3({"-ac", "2", "-q:a", "0", "-write_xing", "0"}, 90.0, 44100, 31);
    ASSERT_GT(bytes.size(), 1000000);
    const QString path = testenv::WriteFile(dir + QStringLiteral("walked.mp3"), bytes);
    const QString link = dir + QStringLiteral("link.mp3");
    ASSERT_EQ(::link(QFile::encodeName(path).constData(), QFile::encodeName(link).constData()), 0);
    const qint64 before = testenv::BytesRead();
    const Measured first = onAWorker(path);
    EXPECT_GT(testenv::BytesRead() - before, bytes.size());

    const qint64 again = testenv::BytesRead();
    EXPECT_EQ(onAWorker(link).samples, first.samples);
    const auto look = ffmpeg::AudioDecoder::Open(link, nullptr, ffmpeg::AudioDecoder::Uncounted::Unknown);
    ASSERT_TRUE(look);
    EXPECT_EQ(look->DurationSamples(), first.samples);
    EXPECT_LT(testenv::BytesRead() - again, bytes.size() / 4);
    EXPECT_NEAR(first.samples, fixtures::DecodedSamples(path), kFrame);

    // rewritten in place
    const QByteArray other = fixtures::NoiseMp3({"-ac", "2", "-q:a", "0", "-write_xing", "0"}, 60.0, 44100, 32);
    testenv::WriteFile(path, other);
    EXPECT_NEAR(onAWorker(link).samples, fixtures::DecodedSamples(path), kFrame);
}

namespace {

// An ID3v2.3 tag of `size` bytes, its title `text` and zero padding after it; with `claimed` >
// 0 its header claims that size whatever it holds.
QByteArray id3v2Tag(int size, const QByteArray &text, int claimed = 0)
{
    QByteArray frame("TIT2");
    frame += QByteArray(4, '\0');
    qToBigEndian(quint32(text.size() + 1), frame.data() + 4);
    frame += QByteArray(2, '\0') + '\0' + text;
    const int body = qMax(int(frame.size()), size - 10), says = claimed > 0 ? claimed : body;
    QByteArray tag("ID3\x03\x00\x00", 6);
    for (int shift : {21, 14, 7, 0})
        tag += char((says >> shift) & 0x7F);
    return tag + frame + QByteArray(body - frame.size(), '\0');
}

QByteArray apeTag()
{
    QByteArray item(8, '\0');
    item[0] = 1; // a value of one byte, little-endian
    item += QByteArray("Title\0x", 7);
    QByteArray footer("APETAGEX");
    for (quint32 v : {2000u, quint32(item.size() + 32), 1u, 0u, 0u, 0u})
        footer += QByteArray(reinterpret_cast<const char *>(&v), 4); // (little-endian machines)
    return item + footer;
}

// The bytes a file's frames decode to (the program's decoder, as a conversion reads it), in blocks
// of a frame's samples: how many differ between two decodes of equal length.
int blocksApart(const QByteArray &a, const QByteArray &b, qint64 blockBytes)
{
    int apart = 0;
    for (qint64 at = 0; at < a.size(); at += blockBytes)
        apart += std::memcmp(a.constData() + at, b.constData() + at, size_t(qMin(blockBytes, a.size() - at))) != 0;
    return apart;
}

} // namespace

// Junk put between the frames of a stream after encoding (stray bytes, tags, zeros, false frames,
// headers of other kinds) costs no frame: the conversion's decode is the file without the junk,
// block for block, and the row is what is converted.
TEST(Mp3Length, FramesBesideJunkDecodeAsTheFileWithoutIt)
{
    const QString dir = testenv::NewFolder(QStringLiteral("mp3clean"));
    struct Stream {
        QString name;
        QByteArray bytes;
        int frameSamples;
    };
    const QList<Stream> streams{
        {QStringLiteral("MPEG-1 44.1 kHz CBR"),
         fixtures::NoiseMp3({"-ac", "2", "-b:a", "128k", "-write_xing", "0", "-id3v2_version", "0"}, 3.0, 44100, 41),
         1152},
        {QStringLiteral("MPEG-1 44.1 kHz VBR without a header"),
         fixtures::NoiseMp3({"-ac", "2", "-q:a", "2", "-write_xing", "0", "-id3v2_version", "0"}, 3.0, 44100, 42),
         1152},
        {QStringLiteral("MPEG-2 22.05 kHz with an Info header"),
         fixtures::NoiseMp3({"-ac", "1", "-q:a", "4", "-id3v2_version", "0"}, 3.0, 22050, 43), 576},
        {QStringLiteral("MPEG-2.5 8 kHz with an Info header"),
         fixtures::NoiseMp3({"-ac", "1", "-b:a", "16k", "-id3v2_version", "0"}, 3.0, 8000, 44), 576},
    };
    std::minstd_rand random(2);
    const auto noise = [&](int n, bool zeros = true) {
        QByteArray out(n, '\0');
        for (char &c : out)
            do
                c = char(random() % 256);
            while (!zeros && (c == 0 || c == char(0xFF)));
        return out;
    };
    // headers of two other kinds in turn, each one's frame ending on a header of the other (16 kHz
    // layer III of 36 bytes, 32 kHz layer II of 252)
    const QByteArray otherKinds = QByteArray::fromHex("fff318c4fffd3804").repeated(300);
    // each shape: what stands after frame k of n (from the third on)
    using Junk = std::function<QByteArray(const QByteArray &frame, int k, int n)>;
    const QList<QPair<QString, Junk>> shapes{
        {QStringLiteral("a stray byte after every 5th frame"),
         [&](const QByteArray &, int k, int) { return k % 5 == 0 ? noise(1, false) : QByteArray(); }},
        {QStringLiteral("3 stray bytes after every frame"), [&](const QByteArray &, int, int) { return noise(3); }},
        {QStringLiteral("100 random bytes after every 5th frame"),
         [&](const QByteArray &, int k, int) { return k % 5 == 0 ? noise(100) : QByteArray(); }},
        {QStringLiteral("1 to 40 random bytes after every 5th frame"),
         [&](const QByteArray &, int k, int) { return k % 5 == 0 ? noise(1 + int(random() % 40)) : QByteArray(); }},
        {QStringLiteral("a 216-byte ID3v2 tag, zero padded, after every 5th frame"),
         [](const QByteArray &, int k, int) { return k % 5 == 0 ? id3v2Tag(216, "amid") : QByteArray(); }},
        {QStringLiteral("an ID3v2 tag without padding, ID3v1 and APE tags, once each"),
         [](const QByteArray &, int k, int n) {
             return k == n / 4    ? id3v2Tag(0, "once")
                 : k == n / 2     ? "TAG" + QByteArray(125, ' ')
                 : k == 3 * n / 4 ? apeTag()
                                  : QByteArray();
         }},
        {QStringLiteral("a tag claiming 10,000 bytes for 113"),
         [](const QByteArray &, int k, int n) { return k == n / 3 ? id3v2Tag(113, "short", 10000) : QByteArray(); }},
        {QStringLiteral("64 KB + 3 and 64 KB - 3 zeros, 64 KB + 3 random bytes"),
         [&](const QByteArray &, int k, int n) {
             return k == n / 4    ? QByteArray(65539, '\0')
                 : k == n / 2     ? QByteArray(65533, '\0')
                 : k == 3 * n / 4 ? noise(65539)
                                  : QByteArray();
         }},
        {QStringLiteral("false frame pairs"),
         [&](const QByteArray &, int k, int n) {
             QByteArray pairs;
             for (int i = 0; k == n / 2 && i < 20; ++i)
                 pairs += QByteArray::fromHex("fffb9064") + noise(413) + QByteArray::fromHex("fffb9064") + noise(413)
                     + QByteArray(4, '\0');
             return pairs;
         }},
        {QStringLiteral("headers of other kinds"),
         [&](const QByteArray &, int k, int n) { return k == n / 2 ? otherKinds : QByteArray(); }},
        {QStringLiteral("a frame's header and 200 random bytes every 20 frames"),
         [&](const QByteArray &frame, int k, int) { return k % 20 == 10 ? frame.left(4) + noise(200) : QByteArray(); }},
    };
    int index = 0;
    for (const Stream &stream : streams) {
        ASSERT_FALSE(stream.bytes.isEmpty()) << stream.name.toStdString();
        const QList<QPair<int, int>> frames = fixtures::Mp3Frames(stream.bytes);
        const QString cleanPath = testenv::WriteFile(dir + QStringLiteral("clean%1.mp3").arg(index), stream.bytes);
        const QByteArray clean = fixtures::DecodedBytes(cleanPath);
        const qint64 cleanSamples = fixtures::DecodedSamples(cleanPath);
        ASSERT_GT(cleanSamples, 0);
        const qint64 blockBytes = clean.size() / cleanSamples * stream.frameSamples;
        for (const auto &[name, junk] : shapes) {
            SCOPED_TRACE((stream.name + QStringLiteral(", ") + name).toStdString());
            QByteArray bytes = stream.bytes.left(frames.front().first);
            for (int k = 0; k < frames.size(); ++k) {
                const QByteArray frame = stream.bytes.mid(frames[k].first, frames[k].second);
                bytes += frame + (k < 2 || k == frames.size() - 1 ? QByteArray() : junk(frame, k, int(frames.size())));
            }
            const QString path = testenv::WriteFile(dir + QStringLiteral("%1.mp3").arg(++index), bytes);
            const QByteArray decoded = fixtures::DecodedBytes(path);
            const Converted wav = toWav(path, dir + QStringLiteral("%1.wav").arg(index));
            EXPECT_EQ(wav.end, QStringLiteral("Done")) << wav.text.toStdString();
            EXPECT_EQ(onAWorker(path).samples, wav.samples);
            if (name.startsWith(QLatin1String("false")) || name.startsWith(QLatin1String("a frame's header"))) {
                // a false frame whose side information is an encoder's may be taken for one: heard
                // and counted alike, never at the cost of a frame of the stream's
                EXPECT_GE(wav.samples, cleanSamples);
                EXPECT_LE(wav.samples, cleanSamples + 2 * stream.frameSamples);
                continue;
            }
            ASSERT_EQ(decoded.size(), clean.size());
            EXPECT_EQ(blocksApart(decoded, clean, blockBytes), 0);
            EXPECT_EQ(wav.samples, cleanSamples);
        }
    }
}

// Two songs as common taggers leave them (an ID3v2 tag with zero padding before, ID3v1 after),
// joined with `cat`: both decode whole, as their frames joined without the tags; and a file of a
// stray byte after every one of more stretches than any bound keeps its length.
TEST(Mp3Length, TaggedSongsJoinedAndCountlessStretchesDecodeWhole)
{
    const QString dir = testenv::NewFolder(QStringLiteral("mp3seam"));
    const QByteArray a = fixtures::NoiseMp3({"-ac", "2", "-b:a", "128k", "-id3v2_version", "0"}, 2.0, 44100, 51);
    const QByteArray b = fixtures::NoiseMp3({"-ac", "2", "-q:a", "3", "-id3v2_version", "0"}, 2.0, 44100, 52);
    ASSERT_FALSE(a.isEmpty() || b.isEmpty());
    const QByteArray v1 = "TAG" + QByteArray(125, ' ');
    const QString joined = testenv::WriteFile(dir + QStringLiteral("joined.mp3"),
                                              id3v2Tag(4096, "first") + a + v1 + id3v2Tag(2048, "second") + b + v1);
    const QString clean = testenv::WriteFile(dir + QStringLiteral("clean.mp3"), a + b);
    const QByteArray decoded = fixtures::DecodedBytes(joined);
    const QByteArray cleanDecoded = fixtures::DecodedBytes(clean);
    ASSERT_GT(cleanDecoded.size(), 0);
    EXPECT_EQ(decoded.size(), cleanDecoded.size());
    EXPECT_TRUE(decoded == cleanDecoded);
    const qint64 cleanSamples = fixtures::DecodedSamples(clean);
    EXPECT_EQ(onAWorker(joined).samples, cleanSamples);
    EXPECT_EQ(toWav(joined, dir + QStringLiteral("joined.wav")).samples, cleanSamples);

    // 70,000 frames of 8 kHz (the frames of a few seconds over and over), a stray byte after each
    const QByteArray low =
        fixtures::NoiseMp3({"-ac", "1", "-b:a", "8k", "-write_xing", "0", "-id3v2_version", "0"}, 4.0, 8000, 53);
    const QList<QPair<int, int>> frames = fixtures::Mp3Frames(low);
    ASSERT_GT(frames.size(), 10);
    QByteArray many, plain;
    for (int k = 0; k < 70000; ++k) {
        const QByteArray frame = low.mid(frames[k % frames.size()].first, frames[k % frames.size()].second);
        plain += frame;
        many += frame + '\x5A';
    }
    const QString manyPath = testenv::WriteFile(dir + QStringLiteral("many.mp3"), many);
    const qint64 samples = fixtures::DecodedSamples(testenv::WriteFile(dir + QStringLiteral("plain.mp3"), plain));
    EXPECT_EQ(samples, 70000 * 576);
    EXPECT_EQ(onAWorker(manyPath).samples, samples);
    EXPECT_EQ(fixtures::DecodedSamples(manyPath), samples);
}

// A file taken for MP3 whose bytes hold no frame that can be read says so in words, not with a
// system error's text; one whose every frame has stray bytes after it decodes.
TEST(Mp3Length, AFileWithoutReadableFramesSaysSo)
{
    const QString dir = testenv::NewFolder(QStringLiteral("mp3none"));
    std::minstd_rand random(9);
    QByteArray junk = QByteArray::fromHex("fffb9064");
    for (int i = 0; i < 5000; ++i)
        junk += char(random() % 255);
    for (const QByteArray &bytes : {junk, QByteArray::fromHex("fffb9064") + QByteArray(3000, '\0')}) {
        const QString path = testenv::WriteFile(dir + QStringLiteral("none.mp3"), bytes);
        QString error;
        EXPECT_FALSE(ffmpeg::AudioDecoder::Open(path, &error));
        EXPECT_TRUE(error.contains(QLatin1String("MP3"))) << error.toStdString();
        const Converted wav = toWav(path, dir + QStringLiteral("none.wav"));
        EXPECT_EQ(wav.end, QStringLiteral("Error"));
        EXPECT_FALSE(wav.text.contains(QLatin1String("argument"))) << wav.text.toStdString();
    }
}

// The stretches of junk a walk keeps grow past the heap's arrays into mapped ones, each on a huge
// page's boundary: what was put stays put as the list grows, is copied and is let go.
TEST(Mp3Length, AListOfMillionsOfStretchesHoldsWhatWasPut)
{
    taggate::MpegStretches stretches;
    constexpr qint64 kCount = 1500000; // 24 MB
    for (qint64 i = 0; i < kCount; ++i)
        stretches.emplace_back(i * 7, i * 7 + 3);
    EXPECT_EQ(reinterpret_cast<quintptr>(stretches.data()) % (quintptr(2) << 20), 0u);
    taggate::MpegStretches copy = stretches;
    stretches.clear();
    stretches.shrink_to_fit();
    ASSERT_EQ(qint64(copy.size()), kCount);
    for (qint64 i = 0; i < kCount; i += 4999)
        ASSERT_EQ(copy[size_t(i)], std::make_pair(i * 7, i * 7 + 3));
    EXPECT_EQ(copy.back(), std::make_pair((kCount - 1) * 7, (kCount - 1) * 7 + 3));
}
