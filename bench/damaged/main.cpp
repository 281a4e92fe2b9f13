// What a user's work with one file costs, as a whole process per path: adding it (the converter
// component's OpenFile, DurationMs, ReadTags and CloseFile, as adding and loading a list ask), a
// probe (the player component's OpenFile, as selecting its row and the item properties ask) and
// a decode to its end (as converting does), each a child run, every file in turn for --rounds
// rounds (default 5). The files are hostile ones against a plain file of each format. Damaged WAV
// files whose tag list claims about 4 GB (one entry 1 GB): a 615-byte GSM 6.10 file, the same list
// behind an RF64 header (615 bytes), and behind 4,100 empty chunks (32 KB). Files that claim much
// or hold millions of tiny pieces: an MP3 whose title frame is compressed from 64 MiB (about
// 70 KB), an MP3 whose tag holds a million 3-byte frames (13 MB), a WAV of a million empty chunks
// before its sound (8 MB). The tag shapes of tests/support/HostileFiles at the sizes that cost
// seconds to minutes: ID3v2 tags in WMA attributes, CTOC frames whose child entries never end,
// sync junk and 1.67 million empty tags before an MP3's sound, Ogg comments of one key (alone,
// twelve streams side by side, twelve links), and real files that must be read: a 30 MB Ogg
// Vorbis file, covers of 12.5 to 17 MB, chained Ogg files of 1,100 links and of 600 links of 100
// comments, a UTF-16 title of 110,000 characters. Then the shapes that cost FFmpeg minutes where
// it parsed tags (tests/support/FfmpegShapes) at --scale (default 8: junk of 8 MB before an Ogg
// file, 8,000 empty "ID3" attributes, PNG covers that decode to 4 GB, four chained links of 6.7 MB
// together, and so on), rows named "-xN". Then the shapes that cost the sound view's own walks
// (tests/support/ViewShapes: heads of a million empty pages and of 100,000 false ones, a setup
// packet of 24 MB, 63 streams side by side with covers, a comment over 65,800 pages, ASF headers of
// 100,000 objects and of 120 streams, an ID3v1 tag behind "APE", streams begun amid the sound),
// rows named "-view"; those that hold more than any real file are refused, within the bound.
// Prints per file and path the medians of wall time, peak memory and the bytes read, the ratios of
// time and memory (file / the plain file of its format), whether it is within 10 times the plain
// file's time plus 0.5 s and 150 MB, and for a decode the length decoded (a chained file's links
// all decoded: "full"). Aim: every row within that bound, and a long file read at its head and its
// end only. Then the MP3 tag editor's reading of the ID3v2 tags (the compressed title, the million
// frames, and the million frames behind a first frame of size 0 or under an ID of its writer's
// own, which other readers stop at), against the silent MP3.
// Usage: bench_damaged [--rounds N] [--scale N] [--only TEXT]; bench_damaged --add FILE, --probe
// FILE, --decode FILE (each of which prints what it read and the length it found) and --edit FILE
// are one child run.
#include "app/mdlMain.h"
#include "engines/ConverterEngine.h"
#include "engines/Engines.h"
#include "engines/PlayerEngine.h"
#include "engines/ffmpeg/AudioDecoder.h"
#include "engines/ffmpeg/Av.h"
#include "tags/ID3Error.h"
#include "tags/cMP3ID3v2.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtEndian>

#include <array>
#include <cstdio>
#include <functional>
#include <iterator>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "../common/BenchCommon.h"
#include "support/FfmpegShapes.h"
#include "support/HostileFiles.h"
#include "support/ProcessReads.h"
#include "support/ViewShapes.h"

extern char **environ;

namespace {

void put32(QByteArray &b, quint32 v)
{
    char c[4];
    qToLittleEndian(v, c);
    b.append(c, 4);
}

// RIFF header, format chunk, then what follows, padded to 615 bytes unless it is longer.
QByteArray wav(const QByteArray &format, const QByteArray &rest)
{
    QByteArray b("RIFF");
    put32(b, 0);
    b.append("WAVEfmt ");
    put32(b, quint32(format.size()));
    b += format + rest;
    if (b.size() < 615)
        b.append(615 - b.size(), '\0');
    qToLittleEndian<quint32>(quint32(b.size() - 8), b.data() + 4);
    return b;
}

QByteArray hugeList()
{
    QByteArray list("LIST");
    put32(list, 0xFFFFFFF0u);
    list.append("INFOINAM");
    put32(list, 0x40000000u);
    list.append("A title");
    return list;
}

// GSM 6.10, 8 kHz mono, 65-byte blocks of 320 samples
const QByteArray kGsm = QByteArray::fromHex("31000100401f0000590600004100000002004001");
// 8-bit PCM, 8 kHz mono
const QByteArray kPcm = QByteArray::fromHex("01000100401f0000401f000001000800");

QByteArray damaged()
{
    return wav(kGsm, hugeList());
}

// The same list in an RF64 file: its sizes in a ds64 chunk, which states none.
QByteArray damagedRf64()
{
    QByteArray b("RF64");
    put32(b, 0xFFFFFFFFu);
    b.append("WAVEds64");
    put32(b, 28);
    b.append(28, '\0');
    b.append("fmt ");
    put32(b, quint32(kPcm.size()));
    b += kPcm + hugeList();
    b.append(615 - b.size(), '\0');
    return b;
}

// The same list behind 4,100 empty chunks.
QByteArray damagedBehindChunks()
{
    return wav(kGsm, QByteArray("JUNK\0\0\0\0", 8).repeated(4100) + hugeList());
}

// An ID3v2.4 tag of the frames, then 1.04 seconds of silent MPEG audio.
QByteArray mp3(const QByteArray &frames)
{
    return (frames.isEmpty() ? QByteArray() : hostile::Id3Tag(frames)) + hostile::PlainMp3();
}

// A title of 64 MiB in a zlib-compressed frame, its data length given.
QByteArray compressedTitle()
{
    const QByteArray title = '\x03' + QByteArray(64 << 20, 'A');
    return mp3(
        hostile::Id3Frame("TIT2", hostile::Synchsafe(quint32(title.size())) + qCompress(title, 9).mid(4), 4, 0x0009));
}

QByteArray millionFrames()
{
    return mp3(hostile::Id3Frame("TIT2", QByteArray("\0ab", 3)).repeated(1000000));
}

// The same behind a frame of size 0, and behind one under an ID of its writer's own.
QByteArray millionFramesBehindEmpty()
{
    return mp3(hostile::Id3Frame("TXXX", QByteArray())
               + hostile::Id3Frame("TIT2", QByteArray("\0ab", 3)).repeated(1000000));
}

QByteArray millionFramesBehindOwnId()
{
    return mp3(hostile::Id3Frame("Txxx", QByteArray("\0own", 4))
               + hostile::Id3Frame("TIT2", QByteArray("\0ab", 3)).repeated(1000000));
}

// A million empty chunks between the format and the sound.
QByteArray millionChunks()
{
    QByteArray data("data");
    put32(data, 571);
    data.append(571, char(128));
    return wav(kPcm, QByteArray("JUNK\0\0\0\0", 8).repeated(1000000) + data);
}

QByteArray sound()
{
    // 571 samples of a slow ramp fill the rest
    QByteArray data("data");
    put32(data, 571);
    for (int i = 0; i < 571; ++i)
        data.append(char(128 + (i % 64) - 32));
    return wav(kPcm, data);
}

QByteArray oneKeyOgg()
{
    // 4,090 comments of 253 bytes: within every limit of one stream
    return hostile::OggWithComments(hostile::Comments(4090, true, 245));
}

// A chained Ogg file of `links` links, the first with a title and an artist before its
// `comments` other comments.
QByteArray chained(int links, int comments)
{
    QList<QByteArray> files(links, hostile::OggWithComments(hostile::Comments(comments, false, 20)));
    files[0] = hostile::OggWithComments(QList<QByteArray>{"TITLE=Real title", "ARTIST=Real artist"}
                                        + hostile::Comments(qMax(comments - 2, 0), false, 20));
    return hostile::OggChained(files);
}

QByteArray utf16Title()
{
    QString title;
    while (title.size() < 110000)
        title += QStringLiteral("A title of a real length, %1; ").arg(title.size());
    title.truncate(110000);
    return hostile::Mp3WithUtf16Title(title, "Real artist");
}

// The files, by name: the plain file of each format first (kReferences of them), the ratios'
// reference for the files of its format.
struct File {
    QString name;
    std::function<QByteArray()> bytes;
};
constexpr int kReferences = 5;

QList<File> files(int scale)
{
    QList<File> list{
        {"sound.wav", sound},
        {"silent.mp3", [] { return mp3(QByteArray()); }},
        {"plain.ogg", hostile::PlainOgg},
        {"plain.wma", hostile::PlainWma},
        {"plain.opus", [] { return hostile::OpusWithComments({}); }},
        {"damaged.wav", damaged},
        {"rf64.wav", damagedRf64},
        {"junk4100.wav", damagedBehindChunks},
        {"inflating.mp3", compressedTitle},
        {"frames.mp3", millionFrames},
        {"frames-behind-empty.mp3", millionFramesBehindEmpty},
        {"frames-behind-own.mp3", millionFramesBehindOwnId},
        {"chunks.wav", millionChunks},
    };
    for (const hostile::Shape &shape : hostile::Shapes())
        list.append({QString::fromLatin1(shape.name), shape.bytes});
    list += QList<File>{
        {"wma-id3-1x3300.wma", [] { return hostile::WmaWithId3Values(1, 3300); }},
        {"wma-id3-8x3300.wma", [] { return hostile::WmaWithId3Values(8, 3300); }},
        {"wma-id3-real.wma", [] { return hostile::WmaWithId3Values(1, 20, "Real title", "Real artist"); }},
        {"tocs-16m.mp3", [] { return hostile::Mp3WithEndlessTocs(16 << 20); }},
        {"sync-junk-2m.mp3", [] { return hostile::Mp3AfterSyncJunk(1 << 20); }},
        {"sync-junk-4m.mp3", [] { return hostile::Mp3AfterSyncJunk(2 << 20); }},
        {"sync-junk-15m.mp3", [] { return hostile::Mp3AfterSyncJunk((15 << 20) / 2); }},
        {"one-key-1m.ogg", oneKeyOgg},
        {"one-key-1m.opus", [] { return hostile::OpusWithComments(hostile::Comments(4090, true, 245)); }},
        {"one-key-12-streams.ogg", [] { return hostile::OggSideBySide(QList<QByteArray>(12, oneKeyOgg())); }},
        {"one-key-12-links.ogg", [] { return hostile::OggChained(QList<QByteArray>(12, oneKeyOgg())); }},
        {"empty-tags-16m.mp3", [] { return hostile::Mp3AfterEmptyTags(1670000, "Title"); }},
        {"long-30m.ogg", [] { return hostile::LongOgg(30 << 20); }},
        {"cover-12.5m.ogg", [] { return hostile::OggWithCover(25 << 19, "Real title", "Real artist"); }},
        {"cover-13m.ogg", [] { return hostile::OggWithCover(13 << 20, "Real title", "Real artist"); }},
        {"cover-16m.ogg", [] { return hostile::OggWithCover((16 << 20) - 4096, "Real title", "Real artist"); }},
        {"apic-15m.mp3", [] { return hostile::Mp3WithCover(15 << 20, "Real title", "Real artist"); }},
        {"apic-17m.mp3", [] { return hostile::Mp3WithCover(17 << 20, "Real title", "Real artist"); }},
        {"links-1100.ogg", [] { return chained(1100, 0); }},
        {"links-600x100.ogg", [] { return chained(600, 100); }},
        {"utf16-title.mp3", utf16Title},
    };
    // the shapes at the sizes that cost FFmpeg minutes, named apart from the tests' own
    const QString mark = QStringLiteral("-x%1.").arg(scale);
    for (const ffmpegshapes::Shape &shape : ffmpegshapes::Shapes(scale)) {
        QString name = shape.name;
        name.replace(name.lastIndexOf(QLatin1Char('.')), 1, mark);
        list.append({name, shape.bytes});
    }
    // those that cost the sound view's own walks, at the sizes of their tables
    for (const viewshapes::Shape &shape : viewshapes::Shapes(8)) {
        QString name = shape.name;
        name.replace(name.lastIndexOf(QLatin1Char('.')), 1, QStringLiteral("-view."));
        list.append({name, shape.bytes});
    }
    return list;
}

// One child run of this program with the arguments given: its wall seconds, peak memory in MB and
// what it printed; false when it failed.
bool measure(const QString &self, const QStringList &args, double *seconds, double *mb, QByteArray *printed = nullptr)
{
    QList<QByteArray> texts{QFile::encodeName(self)};
    for (const QString &arg : args)
        texts.append(QFile::encodeName(arg));
    std::vector<char *> argv;
    for (QByteArray &text : texts)
        argv.push_back(text.data());
    argv.push_back(nullptr);
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    QElapsedTimer timer;
    timer.start();
    pid_t pid = 0;
    const bool started = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    // a few lines at most: read to the end before waiting
    QByteArray text;
    char buffer[256];
    for (ssize_t got; started && (got = ::read(out[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, got);
    ::close(out[0]);
    int status = 0;
    rusage usage{};
    if (!started || ::wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return false;
    *seconds = timer.nsecsElapsed() / 1e9;
    *mb = usage.ru_maxrss / 1024.0;
    if (printed)
        *printed = text;
    return true;
}

// The tag editor's read of the MP3 files with ID3v2 tags, against its read of the silent MP3 (the
// first) in the same round.
int editorTable(const QString &self, const QTemporaryDir &dir, int rounds)
{
    const QStringList names{"silent.mp3", "inflating.mp3", "frames.mp3", "frames-behind-empty.mp3",
                            "frames-behind-own.mp3"};
    const qsizetype count = names.size();
    std::vector<std::vector<double>> secs(count), mb(count), secsRatio(count), mbRatio(count);
    for (int round = 0; round < rounds; ++round) {
        std::vector<double> s(count), m(count);
        for (qsizetype i = 0; i < count; ++i) {
            if (!measure(self, {QStringLiteral("--edit"), dir.filePath(names[i])}, &s[i], &m[i])) {
                std::fprintf(stderr, "a child run failed\n");
                return 1;
            }
            secs[i].push_back(s[i]);
            mb[i].push_back(m[i]);
            secsRatio[i].push_back(s[i] / s[0]);
            mbRatio[i].push_back(m[i] / m[0]);
        }
    }
    std::printf("\nthe MP3 tag editor's read; ratios are file / silent.mp3\n");
    for (qsizetype i = 0; i < count; ++i) {
        std::printf("%-23s %9lld bytes  %.3f s  %7.1f MB", qPrintable(names[i]),
                    QFileInfo(dir.filePath(names[i])).size(), bench::Median(secs[i]), bench::Median(mb[i]));
        if (i > 0)
            std::printf("  ratio: time %.2f, memory %.2f", bench::Median(secsRatio[i]), bench::Median(mbRatio[i]));
        std::printf("\n");
    }
    return 0;
}

// The links of an Ogg file: runs of first pages of streams, each after pages of sound (streams side
// by side make one link). Pages are walked by their sizes, so pages inside another's body, or
// inside junk that a walk steps over, are not counted.
int oggLinks(const QByteArray &b)
{
    int links = 0;
    bool inHead = false;
    for (qsizetype at = b.indexOf("OggS"); at >= 0 && at + 27 <= b.size();) {
        const int segments = uchar(b.at(at + 26));
        qsizetype size = 27 + segments;
        for (int i = 0; i < segments && at + 27 + i < b.size(); ++i)
            size += uchar(b.at(at + 27 + i));
        // FFmpeg reads pages of version 0 alone
        if (b.at(at + 4) == 0) {
            const bool first = b.at(at + 5) & 2;
            if (first && !inHead)
                ++links;
            inHead = first;
        }
        const qsizetype next = at + size;
        at = b.mid(next, 4) == "OggS" ? next : b.indexOf("OggS", next);
    }
    return links;
}

// What a child run printed: the bytes it read and the length it found, in ms (-1: none).
struct Printed {
    double readMb = 0;
    double lengthMs = -1;
};

Printed parse(const QByteArray &text)
{
    const QList<QByteArray> parts = text.simplified().split(' ');
    return {parts.value(0).toLongLong() / 1048576.0, parts.value(1, "-1").toDouble()};
}

} // namespace

int main(int argc, char *argv[])
{
    // each child's work as the program does it
    mdlMain::TuneHeap();
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const auto print = [](qint64 before, double lengthMs) {
        std::printf("%lld %.0f\n", static_cast<long long>(testenv::BytesRead() - before), lengthMs);
    };
    if (args.size() == 3 && args[1] == QLatin1String("--add")) {
        // what adding a file, or loading it with its list, asks of the converter component
        ConverterEngine *engine = Engines::NewConverterEngine(&app);
        const qint64 before = testenv::BytesRead();
        double ms = -1;
        if (engine->OpenFile(args[2]) == 0) {
            ms = engine->DurationMs();
            engine->ReadTags(args[2]);
            engine->CloseFile();
        }
        print(before, ms);
        engine->Release();
        return 0;
    }
    if (args.size() == 3 && args[1] == QLatin1String("--probe")) {
        // what selecting its row and the item properties ask of the player component
        PlayerEngine *player = Engines::NewPlayerEngine(&app);
        const qint64 before = testenv::BytesRead();
        const double ms = player->OpenFile(args[2]) == 0 ? player->LengthSeconds() * 1000 : -1;
        print(before, ms);
        player->Release();
        return 0;
    }
    if (args.size() == 3 && args[1] == QLatin1String("--decode")) {
        // what converting it decodes: every frame to the end
        const qint64 before = testenv::BytesRead();
        double ms = -1;
        if (const std::unique_ptr<ffmpeg::AudioDecoder> decoder = ffmpeg::AudioDecoder::Open(args[2])) {
            AVFrame *frame = ffmpeg::Av().av_frame_alloc();
            qint64 samples = 0, first = 0;
            while (frame && decoder->Next(frame, &first) > 0)
                samples += frame->nb_samples;
            ffmpeg::Av().av_frame_free(&frame);
            ms = samples * 1000.0 / decoder->SampleRate();
        }
        print(before, ms);
        return 0;
    }
    if (args.size() == 3 && args[1] == QLatin1String("--edit")) {
        // what choosing a file in the MP3 tag editor reads
        cMP3ID3v2 tag;
        try {
            tag.SetMP3File(args[2]);
        } catch (const ID3Error &) {
        }
        return 0;
    }
    const qsizetype scaleAt = args.indexOf(QStringLiteral("--scale"));
    const int scale = scaleAt > 0 && scaleAt + 1 < args.size() ? qMax(1, args[scaleAt + 1].toInt()) : 8;
    if (args.size() == 4 && args[1] == QLatin1String("--write")) {
        // each file, and the links of the chained Ogg files ("name links" lines)
        for (const File &f : files(args[3].toInt())) {
            QFile out(QDir(args[2]).filePath(f.name));
            const QByteArray bytes = f.bytes();
            if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
                return 1;
            const int links =
                f.name.endsWith(QLatin1String(".ogg")) || f.name.endsWith(QLatin1String(".opus")) ? oggLinks(bytes) : 0;
            if (links > 1)
                std::printf("%s %d\n", qPrintable(f.name), links);
        }
        return 0;
    }
    const int rounds = bench::RoundsOption(args, 5);
    const qsizetype onlyAt = args.indexOf(QStringLiteral("--only"));
    const QString only = onlyAt > 0 && onlyAt + 1 < args.size() ? args[onlyAt + 1] : QString();

    // A child writes the files and counts the links of the chained ones: a child's peak counts the most
    // memory its parent ever held, so the parent never holds a file.
    QTemporaryDir dir;
    const QString self = app.applicationFilePath();
    double ignored = 0;
    QByteArray chained;
    if (!measure(self, {QStringLiteral("--write"), dir.path(), QString::number(scale)}, &ignored, &ignored, &chained)) {
        std::fprintf(stderr, "the files could not be written\n");
        return 1;
    }
    QList<File> list = files(scale);
    // the plain files stay: they are every row's reference
    for (qsizetype i = list.size() - 1; i >= kReferences && !only.isEmpty(); --i)
        if (!list[i].name.contains(only))
            list.removeAt(i);
    const int count = int(list.size());
    QStringList paths;
    std::vector<int> reference(count, 0), links(count, 0);
    for (int i = 0; i < count; ++i) {
        paths.append(dir.filePath(list[i].name));
        const QString format = QFileInfo(list[i].name).suffix();
        for (int r = 0; r < kReferences; ++r)
            if (QFileInfo(list[r].name).suffix() == format)
                reference[i] = r;
        for (const QByteArray &line : chained.split('\n'))
            if (line.startsWith(QFile::encodeName(list[i].name) + ' '))
                links[i] = line.mid(line.indexOf(' ') + 1).toInt();
    }

    // per file and path: seconds, MB, MB read, length found, and the ratios to the plain file's run
    // of the same round
    const QString flags[] = {QStringLiteral("--add"), QStringLiteral("--probe"), QStringLiteral("--decode")};
    constexpr int kPaths = 3;
    struct Series {
        std::vector<double> secs, mb, read, length, secsRatio, mbRatio;
    };
    std::vector<std::array<Series, kPaths>> series(count);
    for (int round = 0; round < rounds; ++round) {
        std::vector<std::array<double, kPaths>> s(count), m(count);
        for (int i = 0; i < count; ++i) {
            for (int p = 0; p < kPaths; ++p) {
                QByteArray printed;
                if (!measure(self, {flags[p], paths[i]}, &s[i][p], &m[i][p], &printed)) {
                    std::fprintf(stderr, "a child run failed: %s %s\n", qPrintable(flags[p]), qPrintable(list[i].name));
                    return 1;
                }
                const Printed got = parse(printed);
                series[i][p].secs.push_back(s[i][p]);
                series[i][p].mb.push_back(m[i][p]);
                series[i][p].read.push_back(got.readMb);
                series[i][p].length.push_back(got.lengthMs);
            }
        }
        for (int i = 0; i < count; ++i) {
            for (int p = 0; p < kPaths; ++p) {
                series[i][p].secsRatio.push_back(s[i][p] / s[reference[i]][p]);
                series[i][p].mbRatio.push_back(m[i][p] / m[reference[i]][p]);
            }
        }
    }
    std::printf("medians of %d rounds; ratios are file / the plain file of its format; bound: 10 times the plain "
                "file's time plus 0.5 s, and 150 MB\n",
                rounds);
    std::printf("%-30s %8s %-7s %8s %8s %9s %6s %6s  %-6s %s\n", "file", "MB", "path", "time s", "peak MB", "read MB",
                "time x", "mem x", "bound", "length");
    int over = 0;
    const int plainOgg = 2;
    for (int i = 0; i < count; ++i) {
        for (int p = 0; p < kPaths; ++p) {
            const Series &row = series[i][p];
            const double secs = bench::Median(row.secs), mb = bench::Median(row.mb), ms = bench::Median(row.length);
            const bool within = secs <= 10 * bench::Median(series[reference[i]][p].secs) + 0.5 && mb <= 150;
            over += within ? 0 : 1;
            std::printf("%-30s %8.2f %-7s %8.3f %8.1f %9.2f", qPrintable(list[i].name),
                        QFileInfo(paths[i]).size() / 1048576.0, qPrintable(flags[p].mid(2)), secs, mb,
                        bench::Median(row.read));
            if (i >= kReferences)
                std::printf(" %6.2f %6.2f  %-6s", bench::Median(row.secsRatio), bench::Median(row.mbRatio),
                            within ? "within" : "OVER");
            else
                std::printf(" %6s %6s  %-6s", "", "", "");
            std::printf(" %s", ms < 0 ? "none" : qPrintable(QString::number(ms / 1000, 'f', 3) + QStringLiteral(" s")));
            // a chained file decodes all its links, each of the plain Ogg file's sound (as long as
            // its pages say; a decoder gives a little more at each link's end)
            if (p == 2 && links[i] > 1 && ms >= 0) {
                const double full = links[i] * bench::Median(series[plainOgg][0].length);
                std::printf(" of %d links, %.3f s: %s", links[i], full / 1000, ms >= 0.99 * full ? "full" : "SHORT");
            }
            std::printf("\n");
        }
    }
    std::printf("rows and paths over the bound: %d\n", over);
    std::fflush(stdout);
    return editorTable(self, dir, rounds);
}
