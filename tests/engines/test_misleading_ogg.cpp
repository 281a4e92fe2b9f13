// Ogg files whose granule positions mislead: a stream's one page of sound stating a position its
// packets cannot reach, a last page with no position, a last position that falls below the page
// before. The length a row shows is counted from the packets, as long as what the conversion
// writes, and the file converts.
#include "engines/ConverterEngine.h"
#include "engines/Engines.h"
#include "engines/PlayerEngine.h"
#include "engines/ffmpeg/AudioDecoder.h"
#include "engines/sdl/SdlEditorEngine.h"
#include "support/EditorHarness.h"
#include "support/EngineEvents.h"
#include "support/FfmpegShapes.h"
#include "support/HostileFiles.h"
#include "support/ProcessReads.h"
#include "support/TestEnv.h"

#include <QFile>
#include <QtEndian>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <memory>
#include <thread>

#include <unistd.h>

using ffmpegshapes::OggEncoding;
using fixtures::EndRecorder;
using fixtures::JobEnd;

namespace {

// a saw: every sample differs from its neighbours
const QString kSaw = QStringLiteral("aevalsrc=exprs='0.9*(2*mod(50*t,1)-1)'");
// pages of a fifth of a second; without it the ffmpeg program's muxer closes one a second
const QStringList kPages = {QStringLiteral("-page_duration"), QStringLiteral("200000")};

QByteArray encoded(const char *codec, double seconds, int rate, const QStringList &muxer = kPages)
{
    OggEncoding e;
    e.codec = codec;
    e.source = kSaw;
    e.seconds = seconds;
    e.rate = rate;
    e.channels = codec == QByteArrayLiteral("libspeex") ? 1 : 2;
    e.muxer = muxer;
    return ffmpegshapes::EncodedOgg(e);
}

// The granule position of the file's page `fromEnd` pages before its last.
qint64 granuleOf(const QByteArray &ogg, int fromEnd)
{
    const QList<QByteArray> pages = hostile::OggPagesOf(ogg);
    return pages.size() > fromEnd ? qFromLittleEndian<qint64>(pages[pages.size() - 1 - fromEnd].constData() + 6) : 0;
}

// The converter to 16-bit WAV at the source's rate and channels.
JobEnd convertToWav(const QString &source, const QString &dest)
{
    std::unique_ptr<ConverterEngine> e(Engines::NewConverterEngine(nullptr));
    e->SetOutputFormat(DestWav);
    e->SetWavFormat({0, 0, 16});
    EndRecorder rec(*e, &ConverterEngine::Done);
    e->SetSourceFile(source);
    e->SetDestinationFile(dest);
    e->StartConversion();
    return rec.Wait();
}

} // namespace

TEST(MisleadingOgg, TheRowIsWhatTheConversionWritesAndTheFileConverts)
{
    const struct {
        const char *codec;
        int rate;
    } codecs[] = {{"libvorbis", 44100}, {"libopus", 48000}, {"flac", 44100}, {"libspeex", 16000}};
    for (const auto &codec : codecs) {
        SCOPED_TRACE(codec.codec);
        const QByteArray plain = encoded(codec.codec, 1.5, codec.rate);
        // 0.3 s on the one page the muxer closes a second after the start
        const QByteArray onePage = encoded(codec.codec, 0.3, codec.rate, {});
        ASSERT_FALSE(plain.isEmpty() || onePage.isEmpty());
        const QList<QByteArray> pages = hostile::OggPagesOf(onePage);
        ASSERT_EQ(
            std::count_if(pages.begin(), pages.end(),
                          [](const QByteArray &page) { return qFromLittleEndian<qint64>(page.constData() + 6) > 0; }),
            1);
        const QByteArray impossible = hostile::OggWithLastGranule(onePage, granuleOf(onePage, 0) * 1000);
        const QByteArray unstated = hostile::OggWithLastGranule(plain, -1);
        const QByteArray fallen = hostile::OggWithLastGranule(plain, granuleOf(plain, 1) - 1000);
        const auto second = [](const QByteArray &link) { return hostile::OggWithSerial(link, 4242); };
        const struct {
            const char *name;
            QByteArray bytes;
            double seconds; // what its links hold, at the least
        } cases[] = {
            {"one page of sound, a position 1000 times what it holds", impossible, 0.3},
            {"... as link 2", plain + second(impossible), 1.8},
            {"a last page without a position", unstated, 1.5},
            {"... in link 1 of 2", unstated + second(plain), 3.0},
            {"... in link 2 of 2", plain + second(unstated), 3.0},
            {"a last position fallen below the page before", fallen, 1.5},
            {"... in link 1 of 2", fallen + second(plain), 3.0},
        };
        for (const auto &c : cases) {
            SCOPED_TRACE(c.name);
            const QString dir = testenv::NewFolder(QStringLiteral("misleading"));
            const QString path = testenv::WriteFile(dir + "odd.ogg", c.bytes);
            const auto decoder = ffmpeg::AudioDecoder::Open(path);
            ASSERT_TRUE(decoder);
            const qint64 row = decoder->DurationSamples();
            const JobEnd end = convertToWav(path, dir + "odd.wav");
            ASSERT_EQ(end.end, "Done") << end.text.toStdString();
            const fixtures::AudioShape shape = fixtures::DecodedShape(dir + "odd.wav");
            ASSERT_EQ(shape.rate, codec.rate);
            const qint64 written = fixtures::WavData(dir + "odd.wav").size() / (2 * shape.channels);
            EXPECT_EQ(row, written);
            // no length the positions made up; nothing of the sound lost but, of Opus, a last page
            // (a fifth of a second) that FFmpeg's reader cannot time and drops
            EXPECT_GE(written, qint64((c.seconds - 0.25) * codec.rate));
            EXPECT_LE(written, qint64((c.seconds + 0.05) * codec.rate));
        }
    }
}

namespace {

// The samples a file's conversion to 16-bit WAV writes, and the row its decoder shows.
struct Measured {
    qint64 row = -2, written = -1;
};
Measured rowAndConversion(const QByteArray &bytes, const QString &name)
{
    Measured m;
    const QString dir = testenv::NewFolder(name);
    const QString path = testenv::WriteFile(dir + "odd.ogg", bytes);
    if (const auto decoder = ffmpeg::AudioDecoder::Open(path))
        m.row = decoder->DurationSamples();
    const JobEnd end = convertToWav(path, dir + "odd.wav");
    EXPECT_EQ(end.end, "Done") << end.text.toStdString();
    const fixtures::AudioShape shape = fixtures::DecodedShape(dir + "odd.wav");
    if (shape.channels > 0)
        m.written = fixtures::WavData(dir + "odd.wav").size() / (2 * shape.channels);
    return m;
}

struct Case {
    const char *name;
    QByteArray bytes;
};
// Each file's row is what its conversion writes, more than `least` samples.
void expectRowsAsConversions(const QList<Case> &cases, qint64 least)
{
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.bytes.isEmpty());
        const Measured m = rowAndConversion(c.bytes, QStringLiteral("rows"));
        EXPECT_EQ(m.row, m.written);
        EXPECT_GT(m.written, least);
    }
}

// The file made of its packets again, the one of that index changed as given, its last position
// fallen below the page before (the stream is counted).
QByteArray withPacket(const QByteArray &ogg, int index, const std::function<void(QByteArray &)> &change)
{
    QList<ffmpegshapes::OggPacket> packets = ffmpegshapes::OggPackets(ogg);
    if (packets.size() <= index)
        return QByteArray();
    change(packets[index].data);
    const QByteArray bytes = ffmpegshapes::OggOf(packets);
    return hostile::OggWithLastGranule(bytes, granuleOf(bytes, 1) - 1000);
}

} // namespace

// A packet the decoder refuses (one FFmpeg's reader cannot time, a frame header of a reserved
// code) gives nothing, and the count passes over it as the decoder does: the row is what the
// conversion writes, and no file is decoded to measure it.
TEST(MisleadingOgg, APacketTheDecoderRefusesIsCountedAsNothing)
{
    const QByteArray vorbis = encoded("libvorbis", 1.5, 44100), flac = encoded("flac", 1.5, 44100);
    expectRowsAsConversions(
        {
            {"an empty Vorbis packet", withPacket(vorbis, 9, [](QByteArray &p) { p.clear(); })},
            {"a Vorbis packet of an odd first byte",
             withPacket(vorbis, 9, [](QByteArray &p) { p[0] = char(p[0] | 1); })},
            {"a FLAC frame of the reserved block size code",
             withPacket(flac, 5, [](QByteArray &p) { p[2] = char(p[2] & 0x0F); })},
            {"a FLAC frame whose header's checksum fails",
             withPacket(flac, 5, [](QByteArray &p) { p[5] = char(~p[5]); })},
        },
        44100);
}

// Speex decodes to as many frames a packet as its header says, or to none of a packet where the
// decoder refuses one of them: the encoder's last packet, of fewer frames, and a damaged one. The
// row is what the conversion writes, of every rate and frames a packet, mono and stereo, with the
// last position stated or not, and of a chain.
TEST(MisleadingOgg, SpeexIsCountedAsItDecodes)
{
    const auto speex = [](int rate, int channels, const QStringList &args, double seconds = 1.0) {
        OggEncoding e;
        e.codec = "libspeex";
        e.source = kSaw;
        e.seconds = seconds;
        e.rate = rate;
        e.channels = channels;
        e.muxer = args;
        return ffmpegshapes::EncodedOgg(e);
    };
    const QByteArray four = speex(16000, 1, {"-frames_per_packet", "4"});
    const QByteArray damaged = [&] {
        QList<ffmpegshapes::OggPacket> packets = ffmpegshapes::OggPackets(four);
        // a frame of the terminator's mode, which no decoder takes for sound
        if (packets.size() > 6)
            packets[6].data[0] = char(0x7F);
        return ffmpegshapes::OggOf(packets);
    }();
    expectRowsAsConversions(
        {
            {"4 frames a packet, 16 kHz", four},
            {"... its last position unstated", hostile::OggWithLastGranule(four, -1)},
            {"... a packet damaged", damaged},
            {"... a chain of two",
             four + hostile::OggWithSerial(speex(16000, 1, {"-frames_per_packet", "4"}, 1.3), 77)},
            {"3 frames a packet, 8 kHz stereo", speex(8000, 2, {"-frames_per_packet", "3"}, 1.1)},
            {"2 frames a packet, 32 kHz, of variable bitrate",
             speex(32000, 1, {"-frames_per_packet", "2", "-q:a", "8"})},
            {"1 frame a packet, 16 kHz", speex(16000, 1, {}, 1.01)},
        },
        0);
}

// A look from the window's thread (a row's select, an item's properties) reads no whole file: a
// file whose positions mislead, too long to be walked for a look, shows no length until the list's
// measurer (a worker) has read it, and then shows what that reading found; either look reads no
// more than the same look at the file with true positions.
TEST(MisleadingOgg, ALookFromTheWindowsThreadReadsNoWholeFile)
{
    const QByteArray plain = encoded("libvorbis", 60, 44100);
    // past the size a look walks whole (half a megabyte)
    ASSERT_GT(plain.size(), 512 * 1024);
    const QString dir = testenv::NewFolder(QStringLiteral("window-look"));
    const QString truePath = testenv::WriteFile(dir + "plain.ogg", plain);
    const QString path =
        testenv::WriteFile(dir + "odd.ogg", hostile::OggWithLastGranule(plain, granuleOf(plain, 1) - 1000));
    std::unique_ptr<PlayerEngine> player(Engines::NewPlayerEngine(nullptr));
    std::unique_ptr<ConverterEngine> window(Engines::NewConverterEngine(nullptr));
    // the bytes read by a row's select and by the item's properties
    const auto looks = [&](const QString &file, double *seconds, qint32 *ms) {
        const qint64 before = testenv::BytesRead();
        EXPECT_EQ(player->OpenFile(file), 0);
        *seconds = player->LengthSeconds();
        EXPECT_EQ(window->OpenFile(file), 0);
        *ms = window->DurationMs();
        window->CloseFile();
        return testenv::BytesRead() - before;
    };
    double seconds = 0;
    qint32 ms = 0;
    const qint64 plainBytes = looks(truePath, &seconds, &ms);
    EXPECT_NEAR(seconds, 60.0, 0.1);
    EXPECT_LE(looks(path, &seconds, &ms), plainBytes);
    EXPECT_EQ(seconds, 0.0);
    EXPECT_EQ(ms, 0);

    // a worker's converter, as the list's measurer makes one
    qint32 workerMs = -1;
    std::thread worker([&] {
        const std::unique_ptr<ConverterEngine> own(window->NewProbeInstance());
        if (own && own->OpenFile(path) == 0)
            workerMs = own->DurationMs();
    });
    worker.join();
    EXPECT_NEAR(workerMs, 60000, 100);
    EXPECT_LE(looks(path, &seconds, &ms), plainBytes);
    EXPECT_EQ(ms, workerMs);
    EXPECT_NEAR(seconds * 1000, workerMs, 1);
    // as the conversion writes it
    const JobEnd end = convertToWav(path, dir + "odd.wav");
    ASSERT_EQ(end.end, "Done") << end.text.toStdString();
    EXPECT_NEAR(workerMs, 1000.0 * double(fixtures::WavData(dir + "odd.wav").size() / 4) / 44100, 1.0);
}

// The waveform editor opens a file on the window's thread too: there a file whose positions
// mislead opens of no length (its opening reads no whole file), its reading on the editor's own
// thread tells the length, and the whole file ends up shown and selected as the conversion
// writes it.
TEST(MisleadingOgg, TheEditorOpensAFileToBeCountedWithoutCountingItOnTheWindowsThread)
{
    const QByteArray plain = encoded("libvorbis", 60, 44100);
    ASSERT_GT(plain.size(), 512 * 1024);
    const QString dir = testenv::NewFolder(QStringLiteral("editor-look"));
    const QString truePath = testenv::WriteFile(dir + "plain.ogg", plain);
    const QString path =
        testenv::WriteFile(dir + "odd.ogg", hostile::OggWithLastGranule(plain, granuleOf(plain, 1) - 1000));
    qint64 shown = -1;
    for (const QString &file : {truePath, path}) {
        SCOPED_TRACE(file.toStdString());
        fixtures::Editor ed;
        const auto *sdl = static_cast<SdlEditorEngine *>(ed.engine.get());
        ed.engine->OpenFile(file);
        // what the window's thread knew as the call returned: the stated length, or none
        EXPECT_EQ(sdl->ViewFrames() > 1, file == truePath);
        ASSERT_TRUE(QTest::qWaitFor([&] { return ed.events.contains(QStringLiteral("OpenDone")); }, 20000));
        EXPECT_EQ(sdl->ViewFrames(), ed.info.total);
        EXPECT_EQ(sdl->SelectionEnd(), ed.info.total);
        shown = ed.info.total;
    }
    // (converted last: the conversion's count is kept for the file's later opens)
    const JobEnd end = convertToWav(path, dir + "odd.wav");
    ASSERT_EQ(end.end, "Done") << end.text.toStdString();
    EXPECT_EQ(shown, fixtures::WavData(dir + "odd.wav").size() / 4);
}

// Pages of 255 packets of one byte (Opus in a long silence of discontinuous transmission): the
// count comes to what the conversion writes (and takes each packet once: bench/lists --misleading).
TEST(MisleadingOgg, PagesOfManyPacketsAreCountedAsTheyDecode)
{
    const auto ofOneByte = [](const QByteArray &ogg, int headers, qint64 step) {
        QList<ffmpegshapes::OggPacket> packets = ffmpegshapes::OggPackets(ogg);
        // every packet of sound as long as the stream's first, of its first byte alone
        QList<ffmpegshapes::OggPacket> out = packets.mid(0, headers);
        const ffmpegshapes::OggPacket sound = packets.value(headers);
        for (int i = 0; i < 2000; ++i) {
            ffmpegshapes::OggPacket p = sound;
            p.data = sound.data.left(1);
            p.granule = step * (i + 1);
            p.last = i == 1999;
            out += p;
        }
        const QByteArray bytes = ffmpegshapes::OggOf(out);
        return hostile::OggWithLastGranule(bytes, granuleOf(bytes, 1) - 1000);
    };
    // of its TOC byte alone: a frame of 20 ms
    expectRowsAsConversions({{"Opus", ofOneByte(encoded("libopus", 1.0, 48000), 2, 960)}}, 48000);
}

// A file that only a walk of every page measures is walked once, however many workers measure it
// at once (rows of hard links of it, of one file): the others wait for that walk.
TEST(MisleadingOgg, WorkersAtOneFileAtOnceWalkItOnce)
{
    const QByteArray plain = encoded("libvorbis", 60, 44100);
    const QString dir = testenv::NewFolder(QStringLiteral("walked-once"));
    const QString path =
        testenv::WriteFile(dir + "odd.ogg", hostile::OggWithLastGranule(plain, granuleOf(plain, 1) - 1000));
    QStringList links{path};
    for (int i = 1; i < 4; ++i) {
        links << dir + QStringLiteral("link%1.ogg").arg(i);
        ASSERT_EQ(::link(QFile::encodeName(path).constData(), QFile::encodeName(links.last()).constData()), 0);
    }
    std::unique_ptr<ConverterEngine> converter(Engines::NewConverterEngine(nullptr));
    std::vector<qint32> ms(size_t(links.size()), -1);
    // the files measured at once, each on a worker of its own; the bytes read
    const auto measured = [&](const QStringList &files) {
        const qint64 before = testenv::BytesRead();
        std::vector<std::thread> workers;
        for (int i = 0; i < files.size(); ++i)
            workers.emplace_back([&, i] {
                const std::unique_ptr<ConverterEngine> own(converter->NewProbeInstance());
                if (own && own->OpenFile(files[i]) == 0)
                    ms[size_t(i)] = own->DurationMs();
            });
        for (std::thread &w : workers)
            w.join();
        return testenv::BytesRead() - before;
    };
    // what an open reads besides the walk: of the file with true positions
    const qint64 open = measured({testenv::WriteFile(dir + "plain.ogg", plain)});
    EXPECT_LT(measured(links), plain.size() + links.size() * open + plain.size() / 2);
    for (const qint32 m : ms)
        EXPECT_NEAR(m, 60000, 100);
}

namespace {

// The file with the granule position of its page of that index (from the end where negative) set
// to `granule`, the page summed anew.
QByteArray withGranule(const QByteArray &ogg, qsizetype index, qint64 granule)
{
    QList<QByteArray> pages = hostile::OggPagesOf(ogg);
    QByteArray &page = pages[index < 0 ? pages.size() + index : index];
    qToLittleEndian<qint64>(granule, page.data() + 6);
    qToLittleEndian<quint32>(0, page.data() + 22);
    qToLittleEndian<quint32>(hostile::OggChecksum(page), page.data() + 22);
    return pages.join();
}

} // namespace

// A position near either end of the 64-bit range on one page (the first of sound, one amid it, the
// one before the last, the last), in files walked page by page and in one searched at a few places
// (more than half a megabyte): no sum of positions overflows (the sanitizer build tells), the
// position is not believed, and the row is what the conversion writes.
TEST(MisleadingOgg, APositionNearTheEndsOfTheRangeIsNotBelieved)
{
    const struct {
        const char *codec;
        int rate;
        double seconds;
        QStringList muxer;
    } files[] = {{"libvorbis", 44100, 1.5, kPages},
                 {"libopus", 48000, 1.5, kPages},
                 {"libspeex", 16000, 1.5, kPages},
                 // 40 s of 256 kbit/s: past what is walked page by page
                 {"libopus", 48000, 40, kPages + QStringList{"-b:a", "256k"}}};
    const qint64 positions[] = {std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::min(),
                                std::numeric_limits<qint64>::max() - 960, (qint64(1) << 62) + 1, -2};
    for (const auto &f : files) {
        SCOPED_TRACE(QStringLiteral("%1, %2 s").arg(f.codec).arg(f.seconds).toStdString());
        const QByteArray plain = encoded(f.codec, f.seconds, f.rate, f.muxer);
        ASSERT_FALSE(plain.isEmpty());
        qsizetype sound = 0;
        const QList<QByteArray> pages = hostile::OggPagesOf(plain);
        while (sound < pages.size() && qFromLittleEndian<qint64>(pages[sound].constData() + 6) <= 0)
            ++sound;
        for (const qsizetype page : {sound, (sound + pages.size()) / 2, pages.size() - 2, pages.size() - 1})
            for (const qint64 position : positions) {
                SCOPED_TRACE(
                    QStringLiteral("page %1 of %2 at %3").arg(page).arg(pages.size()).arg(position).toStdString());
                const QString dir = testenv::NewFolder(QStringLiteral("ends"));
                const QString path = testenv::WriteFile(dir + "odd.ogg", withGranule(plain, page, position));
                const auto decoder = ffmpeg::AudioDecoder::Open(path);
                const JobEnd end = convertToWav(path, dir + "odd.wav");
                if (f.rate == 48000 && !decoder) {
                    // FFmpeg's Opus reader stops at a packet it cannot time: on the first page of
                    // sound, before any
                    EXPECT_EQ(end.end, "Error");
                    EXPECT_FALSE(end.text.isEmpty());
                    continue;
                }
                ASSERT_TRUE(decoder);
                if (f.seconds > 10 && end.end == "Error") {
                    // a page the search of a long file does not read, where FFmpeg's Opus reader
                    // stops: the conversion says it ended short of its row
                    EXPECT_TRUE(end.text.contains("is damaged or cut short: it ends at")) << end.text.toStdString();
                    continue;
                }
                ASSERT_EQ(end.end, "Done") << end.text.toStdString();
                EXPECT_EQ(decoder->DurationSamples(),
                          fixtures::WavData(dir + "odd.wav").size() / (2 * decoder->Channels()));
                // ... elsewhere there (Vorbis and Speex read on)
                if (f.rate != 48000) {
                    EXPECT_GT(decoder->DurationSamples(), qint64((f.seconds - 0.5) * f.rate));
                }
            }
    }
}
