// Rips one 10-minute audio track of a BIN/CUE image made here to WAV through CdRipperEngine, and
// compares it with what a user would do with an image instead: the ffmpeg program reading the
// track's bytes into a WAV file (-f s16le -ar 44100 -ac 2 -i track.raw out.wav). cd-paranoia is
// the peer of a physical drive only, which this machine has none of.
// Both sides run as whole processes (this program rips once when started with --job), in
// alternating order, for --rounds rounds (default 5), each writing a new file; the ratio is the
// median of the per-round ratios (engine / ffmpeg). The engine's samples must equal the image's
// bytes.
#include "engines/CdRipperEngine.h"
#include "engines/Engines.h"
#include "../common/BenchCommon.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

namespace {

constexpr int kSeconds = 600;

// One track of music-like sound: the data file is the track's raw bytes.
bool writeImage(const QString &folder)
{
    QFile bin(folder + QStringLiteral("/disc.bin"));
    if (!bin.open(QIODevice::WriteOnly))
        return false;
    quint32 noise = 12345;
    for (int second = 0; second < kSeconds; ++second) {
        const QByteArray block = bench::MusicSecond(second, &noise); // 75 sectors
        if (bin.write(block) != block.size())
            return false;
    }
    QFile cue(folder + QStringLiteral("/disc.cue"));
    return bin.flush() && cue.open(QIODevice::WriteOnly)
        && cue.write("FILE \"disc.bin\" BINARY\r\n  TRACK 01 AUDIO\r\n    INDEX 01 00:00:00\r\n") > 0;
}

// The engine's side in a process of its own: one rip, exit code 0 when the track is done.
int runJob(const QString &cue, const QString &dest)
{
    qputenv("CORVANE_DRIVES", QFile::encodeName(cue));
    CdRipperEngine *engine = Engines::NewCdRipperEngine(QCoreApplication::instance());
    if (!engine->SelectDrive(0) || engine->TrackCount() != 1)
        return 2;
    engine->SetOutputFormat(DestWav);
    engine->SetWavFormat({44100, 2, 16});
    engine->SetDeviceIndex(0);
    int code = 1;
    QObject::connect(engine, &CdRipperEngine::TrackDone, [&] {
        code = 0;
        QCoreApplication::quit();
    });
    QObject::connect(engine, &CdRipperEngine::Aborted, [] { QCoreApplication::quit(); });
    QObject::connect(engine, &CdRipperEngine::Error, [](qint32, const QString &text) {
        std::fprintf(stderr, "%s\n", qPrintable(text));
        QCoreApplication::quit();
    });
    engine->SetTrack(1);
    engine->SetDestinationFile(dest);
    engine->StartRip();
    QCoreApplication::exec();
    return code;
}

QByteArray contentsOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The samples of a WAV file: what follows its data chunk's header.
QByteArray samplesOf(const QString &path)
{
    const QByteArray b = contentsOf(path);
    const qsizetype at = b.indexOf("data");
    return at < 0 ? QByteArray() : b.mid(at + 8);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 4 && args[1] == QLatin1String("--job"))
        return runJob(args[2], args[3]);
    const int rounds = bench::RoundsOption(args, 5);

    QTemporaryDir dir;
    if (!dir.isValid() || !writeImage(dir.path())) {
        std::fprintf(stderr, "cannot write the disc image\n");
        return 2;
    }
    const QString cue = dir.filePath(QStringLiteral("disc.cue"));
    const QString bin = dir.filePath(QStringLiteral("disc.bin"));
    const QString engineOut = dir.filePath(QStringLiteral("engine.wav"));
    const QString ffmpegOut = dir.filePath(QStringLiteral("ffmpeg.wav"));
    const bench::Command engine{QCoreApplication::applicationFilePath(), {QStringLiteral("--job"), cue, engineOut}};
    const bench::Command ffmpeg{QStringLiteral("ffmpeg"),
                                {QStringLiteral("-nostdin"), QStringLiteral("-hide_banner"), QStringLiteral("-v"),
                                 QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"),
                                 QStringLiteral("s16le"), QStringLiteral("-ar"), QStringLiteral("44100"),
                                 QStringLiteral("-ac"), QStringLiteral("2"), QStringLiteral("-i"), bin, ffmpegOut}};
    const auto removeOutput = [&](bool ours) { QFile::remove(ours ? engineOut : ffmpegOut); };

    std::printf("%d rounds, sides alternating, each writing a new file; times are medians, the ratio the median "
                "of the rounds' ratios\n",
                rounds);
    std::fflush(stdout);
    bench::PairTimes times;
    QString error;
    if (!bench::TimePair(rounds, engine, ffmpeg, removeOutput, &times, &error)) {
        std::printf("failed: %s\n", qPrintable(error));
        return 1;
    }
    // the last round's outputs are still there
    const QByteArray ours = samplesOf(engineOut);
    const bool same = !ours.isEmpty() && ours == contentsOf(bin) && ours == samplesOf(ffmpegOut);
    std::printf("%-24s %11s %11s %8s\n", "rip of an image drive", "engine (s)", "ffmpeg (s)", "ratio");
    std::printf("%-24s %11.3f %11.3f %8.3f\n", "10 min track to WAV", bench::Median(times.ours),
                bench::Median(times.reference), bench::Median(times.ratios));
    std::printf("samples equal the image's bytes: %s\n", same ? "yes" : "NO");
    return same ? 0 : 1;
}
