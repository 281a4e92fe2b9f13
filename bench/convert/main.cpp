// Converts generated stereo 44.1 kHz WAV files (10 minutes and 20 seconds) to MP3, OGG, WMA and
// IMA ADPCM WAV through ConverterEngine and through the ffmpeg program with the same settings.
// Both sides run as whole processes (this program converts one file when started with --job),
// in alternating order, for --rounds rounds (default 5); each figure is the median of the
// per-round ratios (engine / ffmpeg), so a fixed cost per job shows on the short file.
#include "engines/ConverterEngine.h"
#include "engines/Engines.h"
#include "../common/BenchCommon.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <vector>

namespace {

constexpr int kRate = 44100;

// One output format: how the engine is set for it and the ffmpeg codec arguments meant to match. A
// target's index in targets() is what the parent passes to its --job child, so both processes must
// build the list in the same order.
struct Target {
    const char *name;
    const char *extension;
    std::function<void(ConverterEngine &)> configure;
    QStringList ffmpegArgs;
};

QList<Target> targets()
{
    // Captured by value in the MP3 lambda, so the settings outlive this function; Mode 1 and
    // Quality 5 line up with ffmpeg's "-joint_stereo 1" and "-compression_level 5" below.
    Mp3DestinationFormat mp3;
    mp3.Bitrate = 128;
    mp3.SampleRate = kRate;
    mp3.Mode = 1; // joint stereo, as ffmpeg's default
    mp3.Quality = 5;
    return {
        {"MP3 128 kbit/s",
         "mp3",
         [mp3](ConverterEngine &e) {
             e.SetOutputFormat(DestMp3);
             e.SetMp3Format(mp3);
         },
         {"-c:a", "libmp3lame", "-b:a", "128k", "-ar", "44100", "-compression_level", "5", "-joint_stereo", "1"}},
        {"OGG quality 50",
         "ogg",
         [](ConverterEngine &e) {
             e.SetOutputFormat(DestOgg);
             e.SetOggFormat({0, 0, 50});
         },
         {"-c:a", "libvorbis", "-q:a", "5"}},
        {"WMA 128 kbit/s",
         "wma",
         [](ConverterEngine &e) {
             e.SetOutputFormat(DestWma);
             e.SetWmaFormat({0, 2}); // Windows Media Audio 2, 128 kBit/s, 44100 Hz, Stereo
         },
         {"-c:a", "wmav2", "-b:a", "128k"}},
        {"IMA ADPCM WAV",
         "wav",
         [](ConverterEngine &e) {
             e.SetOutputFormat(DestAcm);
             // The ACM format is picked by its name and attribute text, so these strings must
             // match what the engine lists exactly.
             e.SetAcmFormat(QStringLiteral("IMA ADPCM"), QStringLiteral("44100 Hz, 4 Bit, Stereo"));
         },
         {"-c:a", "adpcm_ima_wav", "-block_size", "2048"}},
    };
}

// The engine's side in a process of its own: one conversion, exit code 0 when it is done.
int runJob(int target, const QString &source, const QString &dest)
{
    const QList<Target> all = targets();
    // An index out of range exits with 2. TimeProcess reads any non-zero exit as a failure, and
    // with no error output it reports "could not be run".
    if (target < 0 || target >= all.size())
        return 2;
    ConverterEngine *engine = Engines::NewConverterEngine(QCoreApplication::instance());
    all[target].configure(*engine);
    // Stays 1 unless Done fires. Aborted and Error also end the loop but leave it at 1, so the
    // parent counts the job as failed.
    int code = 1;
    QObject::connect(engine, &ConverterEngine::Done, [&] {
        code = 0;
        QCoreApplication::quit();
    });
    QObject::connect(engine, &ConverterEngine::Aborted, [] { QCoreApplication::quit(); });
    QObject::connect(engine, &ConverterEngine::Error, [](qint32, const QString &text) {
        std::fprintf(stderr, "%s\n", qPrintable(text));
        QCoreApplication::quit();
    });
    engine->SetSourceFile(source);
    engine->SetDestinationFile(dest);
    engine->StartConversion();
    // Blocks until one of the three handlers above quits the loop. Its result is ignored; the exit
    // code comes only from `code`.
    QCoreApplication::exec();
    return code;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // Only the exact child form "program --job index source dest" (five arguments) is treated as a
    // job. Any other command line runs the whole benchmark.
    if (args.size() == 5 && args[1] == QLatin1String("--job"))
        return runJob(args[2].toInt(), args[3], args[4]);
    int rounds = 5;
    const int at = args.indexOf(QStringLiteral("--rounds"));
    // `at > 0` skips argv[0]. A trailing "--rounds" with no value keeps 5. A value of 0, or text
    // that toInt reads as 0, becomes 1 round.
    if (at > 0 && at + 1 < args.size())
        rounds = qMax(1, args[at + 1].toInt());

    QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 2;
    }
    const struct {
        const char *name;
        int seconds;
    } sources[] = {{"20 s", 20}, {"10 min", 600}};
    const QList<Target> all = targets();
    std::printf("%d rounds, sides alternating; times are medians, the ratio the median of the rounds' ratios\n",
                rounds);
    std::printf("%-7s %-16s %11s %11s %8s\n", "source", "target", "engine (s)", "ffmpeg (s)", "ratio");
    std::fflush(stdout);
    for (const auto &src : sources) {
        const QString source = dir.filePath(QStringLiteral("source-%1.wav").arg(src.seconds));
        if (!bench::WriteMusicWav(source, src.seconds)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(source));
            return 2;
        }
        for (int t = 0; t < all.size(); ++t) {
            // The same output names are reused in every round; ffmpeg's -y and the engine's run
            // overwrite them each time.
            const QString out = dir.filePath(QStringLiteral("engine.") + QLatin1String(all[t].extension));
            const QString ref = dir.filePath(QStringLiteral("ffmpeg.") + QLatin1String(all[t].extension));
            QStringList ffmpegArgs = {QStringLiteral("-nostdin"),
                                      QStringLiteral("-hide_banner"),
                                      QStringLiteral("-v"),
                                      QStringLiteral("error"),
                                      QStringLiteral("-y"),
                                      QStringLiteral("-i"),
                                      source};
            ffmpegArgs << all[t].ffmpegArgs << ref;
            const QStringList jobArgs = {QStringLiteral("--job"), QString::number(t), source, out};
            std::vector<double> engineTimes, ffmpegTimes, ratios;
            QString error;
            // The loop stops at the first failure, since TimeProcess fills `error` only when a
            // process fails.
            for (int r = 0; r < rounds && error.isEmpty(); ++r) {
                double e = -1, f = -1;
                // Even rounds run the engine first and odd rounds run ffmpeg first, so a drift in
                // machine speed hits both sides alike. If the first side fails, the second is
                // skipped.
                if (r % 2 == 0) {
                    e = bench::TimeProcess(QCoreApplication::applicationFilePath(), jobArgs, &error);
                    f = error.isEmpty() ? bench::TimeProcess(QStringLiteral("ffmpeg"), ffmpegArgs, &error) : -1;
                } else {
                    f = bench::TimeProcess(QStringLiteral("ffmpeg"), ffmpegArgs, &error);
                    e = error.isEmpty() ? bench::TimeProcess(QCoreApplication::applicationFilePath(), jobArgs, &error)
                                        : -1;
                }
                if (!error.isEmpty())
                    break;
                engineTimes.push_back(e);
                ffmpegTimes.push_back(f);
                // The ratio is taken per round, for example 2.0 s / 1.6 s = 1.25. The printed
                // figure is the median of these ratios, not the ratio of the two median times.
                ratios.push_back(e / f);
            }
            if (!error.isEmpty()) {
                std::printf("%-7s %-16s failed: %s\n", src.name, all[t].name, qPrintable(error));
                // A failed target is reported on its row and the rest still run. main returns 0
                // even then.
                continue;
            }
            std::printf("%-7s %-16s %11.3f %11.3f %8.3f\n", src.name, all[t].name, bench::Median(engineTimes),
                        bench::Median(ffmpegTimes), bench::Median(ratios));
            std::fflush(stdout);
        }
    }
    return 0;
}
