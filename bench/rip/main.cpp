// Rips one 10-minute audio track of a BIN/CUE image made here to WAV, through CdRipperEngine and
// through the cd-paranoia program, both in their default full paranoia mode and taking the samples
// as little-endian. Both sides run as
// whole processes (this program rips once when started with --job), in alternating order, for
// --rounds rounds (default 5); the ratio is the median of the per-round ratios (engine /
// cd-paranoia). The two outputs' samples are compared once.
#include "engines/CdRipperEngine.h"
#include "engines/Engines.h"
#include "../common/BenchCommon.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <vector>

namespace {

constexpr int kSeconds = 600;

// One track of music-like sound.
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

// The samples of a WAV file: what follows its data chunk's header.
QByteArray samplesOf(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray b = f.readAll();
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
    int rounds = 5;
    const int at = args.indexOf(QStringLiteral("--rounds"));
    if (at > 0 && at + 1 < args.size())
        rounds = qMax(1, args[at + 1].toInt());

    QTemporaryDir dir;
    if (!dir.isValid() || !writeImage(dir.path())) {
        std::fprintf(stderr, "cannot write the disc image\n");
        return 2;
    }
    const QString cue = dir.filePath(QStringLiteral("disc.cue"));
    const QString engineOut = dir.filePath(QStringLiteral("engine.wav"));
    const QString paranoiaOut = dir.filePath(QStringLiteral("paranoia.wav"));
    const QStringList jobArgs = {QStringLiteral("--job"), cue, engineOut};
    // The engine takes the drive's samples as little-endian, as -c tells cd-paranoia to.
    const QStringList paranoiaArgs = {QStringLiteral("-q"), QStringLiteral("-c"), QStringLiteral("-d"), cue,
                                      QStringLiteral("-w"), QStringLiteral("1"), paranoiaOut};

    std::printf("%d rounds, sides alternating; times are medians, the ratio the median of the rounds' ratios\n",
                rounds);
    std::fflush(stdout);
    std::vector<double> engineTimes, paranoiaTimes, ratios;
    QString error;
    for (int r = 0; r < rounds && error.isEmpty(); ++r) {
        double e = -1, p = -1;
        const QString self = QCoreApplication::applicationFilePath();
        if (r % 2 == 0) {
            e = bench::TimeProcess(self, jobArgs, &error);
            p = error.isEmpty() ? bench::TimeProcess(QStringLiteral("cd-paranoia"), paranoiaArgs, &error) : -1;
        } else {
            p = bench::TimeProcess(QStringLiteral("cd-paranoia"), paranoiaArgs, &error);
            e = error.isEmpty() ? bench::TimeProcess(self, jobArgs, &error) : -1;
        }
        if (error.isEmpty()) {
            engineTimes.push_back(e);
            paranoiaTimes.push_back(p);
            ratios.push_back(e / p);
        }
    }
    if (!error.isEmpty()) {
        std::printf("failed: %s\n", qPrintable(error));
        return 1;
    }
    const QByteArray ours = samplesOf(engineOut);
    const bool same = !ours.isEmpty() && ours == samplesOf(paranoiaOut);
    std::printf("%-24s %11s %15s %8s\n", "rip", "engine (s)", "cd-paranoia (s)", "ratio");
    std::printf("%-24s %11.3f %15.3f %8.3f\n", "10 min track to WAV", bench::Median(engineTimes),
                bench::Median(paranoiaTimes), bench::Median(ratios));
    std::printf("same samples: %s\n", same ? "yes" : "NO");
    return same ? 0 : 1;
}
