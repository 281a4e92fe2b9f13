// Writes an ID3v2 tag in place into a 200 MB and into a 2 MB MP3 file (read, set the fields,
// Update) and prints the time ratio of the two (200 MB / 2 MB). A write in place touches only the
// tag area, so the ratio stays near 1; a write that moved the audio would take about 100 times as
// long on the big file. Each file is written --runs times (default 200), alternately; the median
// counts. The files are made in a temporary folder and removed at the end.
// Exits with 1 when the ratio is above 1.5 or a write did not stay in place.
#include "tags/ID3Error.h"
#include "tags/cMP3ID3v2.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr qint64 kTagArea = 16384;

// A file that starts with an empty tag area of 16 KB, followed by MPEG audio frames.
bool makeFile(const QString &path, qint64 size)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    QByteArray head("ID3\x03\x00\x00", 6);
    const qint64 inner = kTagArea - 10;
    for (int i = 3; i >= 0; --i)
        head += char((inner >> (7 * i)) & 0x7F);
    head.append(kTagArea - head.size(), '\0');
    if (f.write(head) != head.size())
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
    for (qint64 left = size - kTagArea; left > 0; left -= block.size()) {
        const QByteArray part = block.left(qMin<qint64>(left, block.size()));
        if (f.write(part) != part.size())
            return false;
    }
    return f.flush();
}

// One edit as the tag editor makes it: read the tag, set the fields, write.
qint64 writeOnce(const QString &path, int round)
{
    QElapsedTimer clock;
    clock.start();
    cMP3ID3v2 tag;
    tag.SetMP3File(path);
    const QString n = QString::number(round);
    tag.SetArtist(QStringLiteral("Artist ") + n);
    tag.SetTitle(QStringLiteral("Title ") + n);
    tag.SetAlbum(QStringLiteral("Album"));
    tag.SetYear(QStringLiteral("2024"));
    tag.SetComment(QStringLiteral("Written by the benchmark, round ") + n);
    tag.SetGenre(17);
    tag.SetOtherGenreName(QStringLiteral("Rock"));
    tag.SetTrack(n);
    tag.Update();
    return clock.nsecsElapsed();
}

qint64 median(std::vector<qint64> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int runs = 200;
    for (int i = 1; i + 1 < argc; ++i)
        if (QByteArray(argv[i]) == "--runs")
            runs = qMax(1, QByteArray(argv[i + 1]).toInt());

    QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 2;
    }
    const QString big = dir.filePath(QStringLiteral("big.mp3")), small = dir.filePath(QStringLiteral("small.mp3"));
    const qint64 bigSize = 200ll << 20, smallSize = 2ll << 20;
    if (!makeFile(big, bigSize) || !makeFile(small, smallSize)) {
        std::fprintf(stderr, "cannot write the test files in %s\n", qPrintable(dir.path()));
        return 2;
    }

    std::vector<qint64> bigTimes, smallTimes;
    try {
        writeOnce(big, -1); // warm up both
        writeOnce(small, -1);
        for (int r = 0; r < runs; ++r) {
            bigTimes.push_back(writeOnce(big, r));
            smallTimes.push_back(writeOnce(small, r));
        }
    } catch (const ID3Error &e) {
        std::fprintf(stderr, "write failed: %s (%d)\n", qPrintable(e.Description), e.Number);
        return 2;
    }
    const bool inPlace = QFileInfo(big).size() == bigSize && QFileInfo(small).size() == smallSize;

    const double bigUs = median(bigTimes) / 1000.0, smallUs = median(smallTimes) / 1000.0;
    const double ratio = bigUs / smallUs;
    std::printf("ID3v2 write in place, median of %d runs\n", runs);
    std::printf("  200 MB file: %10.1f us\n", bigUs);
    std::printf("    2 MB file: %10.1f us\n", smallUs);
    std::printf("  ratio 200 MB / 2 MB: %.2f%s\n", ratio, inPlace ? "" : "  (a file changed its size!)");
    return ratio <= 1.5 && inPlace ? 0 : 1;
}
