// What adding one small file costs (opened for its length, its tags read), as a whole process:
// hostile files against a sound 615-byte PCM file, all in turn for --rounds rounds (default 5).
// Damaged WAV files whose tag list claims about 4 GB (one entry 1 GB): a 615-byte GSM 6.10 file,
// the same list behind an RF64 header (615 bytes), and behind 4,100 empty chunks (32 KB). Files
// that claim much or hold millions of tiny pieces: an MP3 whose title frame is compressed from
// 64 MiB (about 70 KB), an MP3 whose tag holds a million 3-byte frames (13 MB), a WAV of a million
// empty chunks before its sound (8 MB); a silent MP3 without a tag stands beside them. Then the
// tag shapes of tests/support/HostileFiles at the sizes that cost seconds to minutes: ID3v2 tags in
// WMA attributes, CTOC frames whose child entries never end, sync junk and 1.67 million empty tags
// before an MP3's sound, Ogg comments of one key (alone, twelve streams side by side, twelve
// links), and real files that must be read: a 30 MB Ogg Vorbis file, covers of 12.5 to 17 MB,
// chained Ogg files of 1,100 links and of 600 links of 100 comments, a UTF-16 title of 110,000
// characters. Prints the medians of wall time, peak memory and the bytes the adding read, and the
// ratios of time and memory (file / the plain file of its format). Aim: time and memory near 1,
// and a long file read at its head and its end only. Then the same for the MP3 tag editor's
// reading of the ID3v2 tags (the compressed title, the million frames, and the million frames
// behind a first frame of size 0 or under an ID of its writer's own, which other readers stop
// at), against the silent MP3.
// Usage: bench_damaged [--rounds N]; bench_damaged --add FILE (which prints the bytes it read)
// and --edit FILE are one child run.
#include "engines/ConverterEngine.h"
#include "engines/Engines.h"
#include "tags/ID3Error.h"
#include "tags/cMP3ID3v2.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtEndian>

#include <cstdio>
#include <iterator>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "../common/BenchCommon.h"
#include "support/HostileFiles.h"
#include "support/ProcessReads.h"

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
    QByteArray (*bytes)();
};
constexpr int kReferences = 5;

QList<File> files()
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
    return list;
}

// One child run of this program with the arguments given: its wall seconds, peak memory in MB and
// what it printed; false when it failed.
bool measure(const QString &self, const QByteArray &flag, const QString &file, double *seconds, double *mb,
             QByteArray *printed = nullptr)
{
    const QByteArray program = QFile::encodeName(self), path = QFile::encodeName(file);
    char *argv[] = {const_cast<char *>(program.constData()), const_cast<char *>(flag.constData()),
                    const_cast<char *>(path.constData()), nullptr};
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    QElapsedTimer timer;
    timer.start();
    pid_t pid = 0;
    const bool started = posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ) == 0;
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
            if (!measure(self, "--edit", dir.filePath(names[i]), &s[i], &m[i])) {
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

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 3 && args[1] == QLatin1String("--add")) {
        // what adding a file asks of the converter component
        ConverterEngine *engine = Engines::NewConverterEngine(&app);
        const qint64 before = testenv::BytesRead();
        if (engine->OpenFile(args[2]) == 0) {
            engine->DurationMs();
            engine->ReadTags(args[2]);
        }
        std::printf("%lld\n", static_cast<long long>(testenv::BytesRead() - before));
        engine->Release();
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
    if (args.size() == 3 && args[1] == QLatin1String("--write")) {
        for (const File &f : files()) {
            QFile out(QDir(args[2]).filePath(f.name));
            const QByteArray bytes = f.bytes();
            if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
                return 1;
        }
        return 0;
    }
    int rounds = 5;
    const int at = args.indexOf(QStringLiteral("--rounds"));
    if (at > 0 && at + 1 < args.size())
        rounds = qMax(1, args[at + 1].toInt());

    // A child writes the files: a child's peak counts the memory its parent held when it started.
    QTemporaryDir dir;
    double ignored = 0;
    if (!measure(app.applicationFilePath(), "--write", dir.path(), &ignored, &ignored)) {
        std::fprintf(stderr, "the files could not be written\n");
        return 1;
    }
    const QList<File> list = files();
    const int count = int(list.size());
    QStringList paths;
    std::vector<int> reference(count, 0);
    for (int i = 0; i < count; ++i) {
        paths.append(dir.filePath(list[i].name));
        const QString format = QFileInfo(list[i].name).suffix();
        for (int r = 0; r < kReferences; ++r)
            if (QFileInfo(list[r].name).suffix() == format)
                reference[i] = r;
    }

    // per file: seconds, MB, MB read, and their ratios to the sound file's run of the same round
    std::vector<std::vector<double>> secs(count), mb(count), read(count), secsRatio(count), mbRatio(count);
    for (int round = 0; round < rounds; ++round) {
        std::vector<double> s(count), m(count);
        for (int i = 0; i < count; ++i) {
            QByteArray printed;
            if (!measure(app.applicationFilePath(), "--add", paths[i], &s[i], &m[i], &printed)) {
                std::fprintf(stderr, "a child run failed\n");
                return 1;
            }
            secs[i].push_back(s[i]);
            mb[i].push_back(m[i]);
            read[i].push_back(printed.trimmed().toLongLong() / 1048576.0);
        }
        for (int i = 0; i < count; ++i) {
            secsRatio[i].push_back(s[i] / s[reference[i]]);
            mbRatio[i].push_back(m[i] / m[reference[i]]);
        }
    }
    std::printf("medians of %d rounds; ratios are file / the plain file of its format\n", rounds);
    for (int i = 0; i < count; ++i) {
        std::printf("%-34s %9lld bytes  %.3f s  %7.1f MB  read %7.1f MB", qPrintable(list[i].name),
                    QFileInfo(paths[i]).size(), bench::Median(secs[i]), bench::Median(mb[i]), bench::Median(read[i]));
        if (i >= kReferences)
            std::printf("  ratio: time %.2f, memory %.2f", bench::Median(secsRatio[i]), bench::Median(mbRatio[i]));
        std::printf("\n");
    }
    return editorTable(app.applicationFilePath(), dir, rounds);
}
