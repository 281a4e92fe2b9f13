// Writes the same ID3v2.3 tag (title, artist, album, year, comment, track, genre) into the same
// MP3 file as the tag editor does it (read, set the fields, Update) and as TagLib does it (open,
// set the fields, save), on a 10 MB and a 200 MB file, for a tag that fits the file's padding and
// for one that outgrows it, into a 10 MB file without a tag, and into a tag of one frame and
// 200 MB of padding, which ours keeps (writing its zeros again) and TagLib's first write cuts down
// to a kilobyte. Then reads a tagless file and tags of many frames with both (see readTable).
// Each round writes once with each side, in alternating order, into a file of its own that starts
// from the same bytes; the ratio is the median of the rounds' ratios (ours / TagLib). A tag that
// outgrows its padding finds a freshly made file each round (made and flushed to disk before the
// clock starts); one that fits is written again and again, in place. The files are made in a
// temporary folder (--dir FOLDER to choose its place) and removed at the end; --reads measures
// the reads alone.
#include "tags/ID3Error.h"
#include "tags/cMP3ID3v2.h"
#include "../common/BenchCommon.h"

#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <stdexcept>
#include <unistd.h>

namespace {

QByteArray syncSafe(qint64 v)
{
    QByteArray b;
    for (int i = 3; i >= 0; --i)
        b += char((v >> (7 * i)) & 0x7F);
    return b;
}

// A version 2.3 tag area of `area` bytes holding one title frame, then zeros; none for 0.
QByteArray tagArea(qint64 area)
{
    if (area == 0)
        return QByteArray();
    QByteArray tag = QByteArray("ID3\x03\x00\x00", 6) + syncSafe(area - 10);
    const QByteArray title("\0Old title", 10);
    tag += "TIT2" + QByteArray("\x00\x00\x00", 3) + char(title.size()) + QByteArray(2, '\0') + title;
    tag.append(area - tag.size(), '\0');
    return tag;
}

// The head, then MPEG audio frames up to `size` bytes; flushed to disk, so no write that follows
// pays for it.
bool makeFileWith(const QString &path, qint64 size, const QByteArray &head)
{
    QFile::remove(path);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(head) != head.size())
        return false;
    // 128 kbit/s at 44.1 kHz without padding: 417 bytes, as a reader that checks the next header expects
    QByteArray frame(417, '\0');
    frame[0] = char(0xFF);
    frame[1] = char(0xFB);
    frame[2] = char(0x90);
    frame[3] = char(0x64);
    for (int i = 4; i < frame.size(); ++i)
        frame[i] = char((i * 31 + 7) & 0xFF);
    QByteArray block;
    while (block.size() < (1 << 20))
        block += frame;
    for (qint64 left = size - head.size(); left > 0; left -= block.size()) {
        const QByteArray part = block.left(qMin<qint64>(left, block.size()));
        if (f.write(part) != part.size())
            return false;
    }
    return f.flush() && ::fsync(f.handle()) == 0;
}

// The tag area (none for 0), then the audio.
bool makeFile(const QString &path, qint64 size, qint64 area)
{
    return makeFileWith(path, size, tagArea(area));
}

// A version 2.3 tag of `count` frames (at most 139,965) of one byte each, every one under an ID of
// its own, then `padding` zero bytes. IDs that hold "ID3" are left out, as the reader leaves them
// out.
QByteArray manyFrames(int count, qint64 padding = 0)
{
    QByteArray frames;
    frames.reserve(qsizetype(count) * 11);
    const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (int i = 0, made = 0; made < count; ++i) {
        QByteArray id(1, "XYZ"[i / (36 * 36 * 36)]);
        for (int n = i, k = 0; k < 3; ++k, n /= 36)
            id += digits[n % 36];
        if (id.contains("ID3"))
            continue;
        frames += id + QByteArray("\x00\x00\x00\x01\x00\x00\x00", 7);
        ++made;
    }
    return QByteArray("ID3\x03\x00\x00", 6) + syncSafe(frames.size() + padding) + frames + QByteArray(padding, '\0');
}

// A version 2.4 tag of `count` lists of involved people, TIPL and TMCL in turn, two pairs each in
// UTF-8; the reader joins them into one IPLS frame.
QByteArray manyPeople(int count)
{
    QByteArray frames;
    for (int i = 0; i < count; ++i) {
        const QByteArray n = QByteArray::number(i);
        const QList<QByteArray> pairs = i % 2 ? QList<QByteArray>{"guitar", "Player " + n, "drums", "Drummer " + n}
                                              : QList<QByteArray>{"producer", "Producer " + n, "mixer", "Mixer " + n};
        const QByteArray data = '\x03' + pairs.join('\0');
        frames += QByteArray(i % 2 ? "TMCL" : "TIPL") + syncSafe(data.size()) + QByteArray(2, '\0') + data;
    }
    return QByteArray("ID3\x04\x00\x00", 6) + syncSafe(frames.size()) + frames;
}

struct Fields {
    QString title, artist, album, comment, track;
};

Fields fieldsOf(int round)
{
    const QString n = QString::number(round);
    return {QStringLiteral("Title ") + n, QStringLiteral("Artist ") + n, QStringLiteral("Album"),
            QStringLiteral("Written by the benchmark, round ") + n
                + QStringLiteral(", with a comment long enough that the "
                                 "tag outgrows a small padding"),
            n};
}

// As the tag editor does it: read the tag, set the fields, write.
double writeOurs(const QString &path, int round)
{
    QElapsedTimer clock;
    clock.start();
    const Fields f = fieldsOf(round);
    cMP3ID3v2 tag;
    tag.SetMP3File(path);
    tag.SetTitle(f.title);
    tag.SetArtist(f.artist);
    tag.SetAlbum(f.album);
    tag.SetYear(QStringLiteral("2024"));
    tag.SetComment(f.comment);
    tag.SetTrack(f.track);
    tag.SetGenre(17);
    tag.SetOtherGenreName(QStringLiteral("Rock"));
    tag.Update();
    return clock.nsecsElapsed() / 1e9;
}

double writeTagLib(const QString &path, int round)
{
    QElapsedTimer clock;
    clock.start();
    const Fields f = fieldsOf(round);
    TagLib::MPEG::File file(QFile::encodeName(path).constData(), false);
    TagLib::ID3v2::Tag *tag = file.ID3v2Tag(true);
    const auto text = [](const QString &s) { return TagLib::String(s.toUtf8().constData(), TagLib::String::UTF8); };
    tag->setTitle(text(f.title));
    tag->setArtist(text(f.artist));
    tag->setAlbum(text(f.album));
    tag->setYear(2024);
    tag->setComment(text(f.comment));
    tag->setTrack(f.track.toUInt());
    tag->setGenre("Rock");
    if (!file.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripNone, TagLib::ID3v2::v3, TagLib::File::DoNotDuplicate))
        throw std::runtime_error("TagLib could not save");
    return clock.nsecsElapsed() / 1e9;
}

// The title as TagLib reads it back.
QString titleOf(const QString &path)
{
    TagLib::MPEG::File file(QFile::encodeName(path).constData(), false);
    TagLib::ID3v2::Tag *tag = file.ID3v2Tag(false);
    return tag ? QString::fromStdString(tag->title().to8Bit(true)) : QString();
}

// Whether the file's audio, behind its tag area, is the audio it was made with.
bool audioKept(const QString &path, const QString &made, qint64 madeArea)
{
    QFile a(path), b(made);
    if (!a.open(QIODevice::ReadOnly) || !b.open(QIODevice::ReadOnly))
        return false;
    // (TagLib cuts a large padding down)
    const qint64 area = a.size() - (b.size() - madeArea);
    if (area < 0 || !a.seek(area) || !b.seek(madeArea))
        return false;
    while (!b.atEnd())
        if (a.read(1 << 20) != b.read(1 << 20))
            return false;
    return a.atEnd();
}

struct Case {
    const char *name;
    qint64 size;
    qint64 area; // of the file as made: 16 KB fits the new tag, 64 bytes do not
};

// Reads, as the tag editor's read of a file and as TagLib's open, of a file without a tag (where the
// search for a tag behind the audio costs), of a tag of one frame and 200 MB of padding (where our
// read stops at the padding), of a tag of 10,000 frames and of version 2.4 tags of 2,000 and
// 10,000 lists of involved people (which our read joins into one frame). A tag of 40,000 frames
// (near the 50,000 past which no tag is read), which TagLib takes long for, is measured against
// ten times our read of 4,000: a ratio near 1 is a read that grows in step with the frames. Each
// side reads its file `repeats` times a round, in alternating order; the times are per read.
int readTable(const QTemporaryDir &dir, int rounds)
{
    struct ReadCase {
        const char *name;
        qint64 size;
        int frames;
        int repeats;
        int referenceFrames; // 0: TagLib reads the same file
        bool people = false; // TIPL and TMCL frames, which our read gives as one
        qint64 padding = 0;
    };
    const ReadCase cases[] = {
        {"10 MB, no tag", 10ll << 20, 0, 200, 0},
        {"1 frame, 200 MB pad", 210ll << 20, 1, 5, 0, false, 200ll << 20},
        {"10,000 frames", 1ll << 20, 10000, 5, 0},
        {"40,000 frames", 2ll << 20, 40000, 1, 4000},
        {"2,000 TIPL/TMCL", 1ll << 20, 2000, 5, 0, true},
        {"10,000 TIPL/TMCL", 2ll << 20, 10000, 2, 0, true},
    };
    std::printf("\n%-22s %10s %11s %8s  %s\n", "ID3v2 read", "ours (ms)", "reference", "ratio",
                "frames (ours, reference)");
    int failed = 0;
    for (const ReadCase &c : cases) {
        const QString path = dir.filePath(QStringLiteral("read.mp3")),
                      reference = dir.filePath(QStringLiteral("reference.mp3"));
        const auto headOf = [&c](int frames) {
            return !frames ? QByteArray() : c.people ? manyPeople(frames) : manyFrames(frames, c.padding);
        };
        if (!makeFileWith(path, c.size, headOf(c.frames))
            || (c.referenceFrames && !makeFileWith(reference, c.size, headOf(c.referenceFrames)))) {
            std::printf("%-22s failed: cannot write the test file\n", c.name);
            ++failed;
            continue;
        }
        const auto readOurs = [](const QString &file) {
            cMP3ID3v2 tag;
            tag.SetMP3File(file);
            return qint64(tag.FrameCount());
        };
        bench::PairTimes times;
        qint64 oursFrames = 0, theirFrames = 0;
        try {
            for (int r = 0; r < rounds; ++r) {
                double o = 0, t = 0;
                for (int side = 0; side < 2; ++side) {
                    const bool isOurs = (side == 0) == (r % 2 == 0);
                    QElapsedTimer clock;
                    clock.start();
                    for (int i = 0; i < c.repeats; ++i) {
                        if (isOurs) {
                            oursFrames = readOurs(path);
                        } else if (c.referenceFrames) {
                            theirFrames = readOurs(reference);
                        } else {
                            TagLib::MPEG::File file(QFile::encodeName(path).constData(), false);
                            TagLib::ID3v2::Tag *tag = file.ID3v2Tag(false);
                            theirFrames = tag ? qint64(tag->frameList().size()) : 0;
                        }
                    }
                    (isOurs ? o : t) = clock.nsecsElapsed() / 1e6 / c.repeats;
                }
                if (c.referenceFrames)
                    t *= double(c.frames) / c.referenceFrames;
                times.ours.push_back(o);
                times.reference.push_back(t);
                times.ratios.push_back(o / t);
            }
        } catch (const ID3Error &e) {
            std::printf("%-22s failed: %s (%d)\n", c.name, qPrintable(e.Description), e.Number);
            ++failed;
            continue;
        }
        if (oursFrames != (c.people ? 1 : c.frames))
            ++failed;
        // a ratio far below 1 (a read that stops at the padding, against TagLib's of all of it) shows
        // its digits
        const double ratio = bench::Median(times.ratios);
        std::printf(ratio < 0.01 ? "%-22s %10.3f %11.3f %8.1e" : "%-22s %10.3f %11.3f %8.3f", c.name,
                    bench::Median(times.ours), bench::Median(times.reference), ratio);
        std::printf("  %lld, %lld (%s)\n", (long long)oursFrames, (long long)theirFrames,
                    c.referenceFrames ? "ours, a tenth of the frames x 10" : "TagLib");
        std::fflush(stdout);
    }
    return failed;
}

// The writes of the cases above, each side into a file of its own.
int writeTable(const QTemporaryDir &dir, int rounds)
{
    const Case cases[] = {
        {"10 MB, tag fits", 10ll << 20, 16384},   {"10 MB, tag outgrows", 10ll << 20, 64},
        {"200 MB, tag fits", 200ll << 20, 16384}, {"200 MB, tag outgrows", 200ll << 20, 64},
        {"10 MB, no tag", 10ll << 20, 0},         {"200 MB padding, fits", 210ll << 20, 200ll << 20},
    };
    std::printf("%-22s %10s %11s %8s  %s\n", "ID3v2 write", "ours (ms)", "TagLib (ms)", "ratio", "file");
    std::fflush(stdout);
    int failed = 0;
    for (const Case &c : cases) {
        const bool fits = c.area > 1024;
        const QString made = dir.filePath(QStringLiteral("made.mp3"));
        const QString ours = dir.filePath(QStringLiteral("ours.mp3")),
                      theirs = dir.filePath(QStringLiteral("taglib.mp3"));
        bench::PairTimes times;
        try {
            if (!makeFile(made, c.size, c.area) || !makeFile(ours, c.size, c.area) || !makeFile(theirs, c.size, c.area))
                throw std::runtime_error("cannot write the test files");
            if (fits) { // the first write of each lays out its own padding
                writeOurs(ours, -1);
                writeTagLib(theirs, -1);
            }
            const qint64 oursSize = QFileInfo(ours).size(), theirsSize = QFileInfo(theirs).size();
            for (int r = 0; r < rounds; ++r) {
                double o = 0, t = 0;
                for (int side = 0; side < 2; ++side) {
                    const bool isOurs = (side == 0) == (r % 2 == 0);
                    const QString &path = isOurs ? ours : theirs;
                    if (!fits && !makeFile(path, c.size, c.area))
                        throw std::runtime_error("cannot write the test files");
                    (isOurs ? o : t) = isOurs ? writeOurs(path, r) : writeTagLib(path, r);
                }
                times.ours.push_back(o * 1000);
                times.reference.push_back(t * 1000);
                times.ratios.push_back(o / t);
            }
            const bool inPlace = QFileInfo(ours).size() == oursSize && QFileInfo(theirs).size() == theirsSize;
            const QString title = fieldsOf(rounds - 1).title;
            const bool kept = audioKept(ours, made, c.area) && audioKept(theirs, made, c.area) && titleOf(ours) == title
                && titleOf(theirs) == title;
            const char *note = !kept ? "WRONG TAG OR AUDIO"
                : fits               ? (inPlace ? "written in place" : "GREW")
                                     : "moved the audio";
            if (!kept || (fits && !inPlace))
                ++failed;
            std::printf("%-22s %10.2f %11.2f %8.3f  %s\n", c.name, bench::Median(times.ours),
                        bench::Median(times.reference), bench::Median(times.ratios), note);
        } catch (const ID3Error &e) {
            std::printf("%-22s failed: %s (%d)\n", c.name, qPrintable(e.Description), e.Number);
            ++failed;
        } catch (const std::exception &e) {
            std::printf("%-22s failed: %s\n", c.name, e.what());
            ++failed;
        }
        std::fflush(stdout);
    }
    return failed;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int rounds = bench::RoundsOption(args, 7);
    const qsizetype dirAt = args.indexOf(QStringLiteral("--dir"));
    QTemporaryDir dir(dirAt > 0 && dirAt + 1 < args.size() ? args[dirAt + 1] + QStringLiteral("/id3write-XXXXXX")
                                                           : QString());
    if (!dir.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 2;
    }
    std::printf("%d rounds, sides alternating; times are medians, the ratio the median of the rounds' ratios\n",
                rounds);
    int failed = args.contains(QStringLiteral("--reads")) ? 0 : writeTable(dir, rounds);
    failed += readTable(dir, rounds);
    return failed ? 1 : 0;
}
