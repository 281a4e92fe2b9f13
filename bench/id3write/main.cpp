// Writes the same ID3v2.3 tag (title, artist, album, year, comment, track, genre) into the same
// MP3 file as the tag editor does it (read, set the fields, Update) and as TagLib does it (open,
// set the fields, save), on a 10 MB and a 200 MB file, for a tag that fits the file's padding and
// for one that outgrows it. Each round writes once with each side, in alternating order, into a
// file of its own that starts from the same bytes; the ratio is the median of the rounds' ratios
// (ours / TagLib). A tag that outgrows its padding finds a freshly made file each round (made and
// flushed to disk before the clock starts); one that fits is written again and again, in place.
// The files are made in a temporary folder (--dir FOLDER to choose its place) and removed at the end.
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

// A version 2.3 tag area of `area` bytes holding one title frame, then zeros.
QByteArray tagArea(qint64 area)
{
    QByteArray tag = QByteArray("ID3\x03\x00\x00", 6) + syncSafe(area - 10);
    const QByteArray title("\0Old title", 10);
    tag += "TIT2" + QByteArray("\x00\x00\x00", 3) + char(title.size()) + QByteArray(2, '\0') + title;
    tag.append(area - tag.size(), '\0');
    return tag;
}

// The tag area, then MPEG audio frames up to `size` bytes; flushed to disk, so no write that follows
// pays for it.
bool makeFile(const QString &path, qint64 size, qint64 area)
{
    QFile::remove(path);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(tagArea(area)) != area)
        return false;
    QByteArray frame(418, '\0');
    frame[0] = char(0xFF);
    frame[1] = char(0xFB);
    frame[2] = char(0x90);
    frame[3] = char(0x64);
    for (int i = 4; i < frame.size(); ++i)
        frame[i] = char((i * 31 + 7) & 0xFF);
    QByteArray block;
    while (block.size() < (1 << 20))
        block += frame;
    for (qint64 left = size - area; left > 0; left -= block.size()) {
        const QByteArray part = block.left(qMin<qint64>(left, block.size()));
        if (f.write(part) != part.size())
            return false;
    }
    return f.flush() && ::fsync(f.handle()) == 0;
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
    const qint64 area = a.size() - (b.size() - madeArea);
    if (area < madeArea || !a.seek(area) || !b.seek(madeArea))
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
    const Case cases[] = {
        {"10 MB, tag fits", 10ll << 20, 16384},
        {"10 MB, tag outgrows", 10ll << 20, 64},
        {"200 MB, tag fits", 200ll << 20, 16384},
        {"200 MB, tag outgrows", 200ll << 20, 64},
    };
    std::printf("%d rounds, sides alternating; times are medians, the ratio the median of the rounds' ratios\n",
                rounds);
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
    return failed ? 1 : 0;
}
