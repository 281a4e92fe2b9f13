// Converts a generated 10-minute stereo 44.1 kHz WAV file to MP3, OGG, WMA and IMA ADPCM WAV
// through ConverterEngine and through the ffmpeg program with the same settings, and prints the
// time ratio of each (engine / ffmpeg). Each side runs --runs times (default 2); the best time counts.
// Exits with 1 when MP3 or OGG is more than 1.05 times slower than ffmpeg.
#include "engines/ConverterEngine.h"
#include "engines/Engines.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>

#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>

namespace {

constexpr int kRate = 44100;
constexpr int kSeconds = 600;

// A tone mix with some noise, so the encoders have real work.
bool writeSource(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    const quint32 frames = quint32(kRate) * kSeconds;
    const quint32 dataBytes = frames * 4;
    QByteArray h("RIFF");
    const auto put32 = [&h](quint32 v) { char b[4]; qToLittleEndian(v, b); h.append(b, 4); };
    const auto put16 = [&h](quint16 v) { char b[2]; qToLittleEndian(v, b); h.append(b, 2); };
    put32(36 + dataBytes);
    h.append("WAVEfmt ");
    put32(16); put16(1); put16(2); put32(kRate); put32(kRate * 4); put16(4); put16(16);
    h.append("data");
    put32(dataBytes);
    f.write(h);
    QByteArray block(kRate * 4, Qt::Uninitialized);
    quint32 noise = 12345;
    for (quint32 second = 0; second < quint32(kSeconds); ++second) {
        auto *out = reinterpret_cast<qint16 *>(block.data());
        for (int i = 0; i < kRate; ++i) {
            const double t = double(second) + double(i) / kRate;
            noise = noise * 1664525u + 1013904223u;
            const double n = (double(noise >> 16) / 65536.0 - 0.5) * 0.1;
            const double l = 0.3 * std::sin(2 * M_PI * 440 * t) + 0.2 * std::sin(2 * M_PI * 1234.5 * t) + n;
            const double r = 0.3 * std::sin(2 * M_PI * 660 * t) + 0.2 * std::sin(2 * M_PI * 97 * t) - n;
            out[2 * i] = qToLittleEndian(qint16(std::lround(l * 32767)));
            out[2 * i + 1] = qToLittleEndian(qint16(std::lround(r * 32767)));
        }
        if (f.write(block) != block.size())
            return false;
    }
    return f.flush();
}

struct Target {
    const char *name;
    const char *extension;
    bool bounded; // must stay within 1.05 of ffmpeg
    std::function<void(ConverterEngine &)> configure;
    QStringList ffmpegArgs;
};

double runEngine(ConverterEngine &engine, const Target &t, const QString &source, const QString &dest, QString *error)
{
    t.configure(engine);
    QEventLoop loop;
    bool ok = false;
    QObject ctx;
    QObject::connect(&engine, &ConverterEngine::Done, &ctx, [&] { ok = true; loop.quit(); });
    QObject::connect(&engine, &ConverterEngine::Aborted, &ctx, [&] { loop.quit(); });
    QObject::connect(&engine, &ConverterEngine::Error, &ctx, [&](qint32, const QString &text) {
        *error = text;
        loop.quit();
    });
    QElapsedTimer timer;
    timer.start();
    engine.SetSourceFile(source);
    engine.SetDestinationFile(dest);
    engine.StartConversion();
    loop.exec();
    return ok ? timer.nsecsElapsed() / 1e9 : -1;
}

double runFfmpeg(const Target &t, const QString &source, const QString &dest, QString *error)
{
    QStringList args = {QStringLiteral("-nostdin"), QStringLiteral("-hide_banner"), QStringLiteral("-v"),
                        QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-i"), source};
    args << t.ffmpegArgs << dest;
    QProcess p;
    QElapsedTimer timer;
    timer.start();
    p.start(QStringLiteral("ffmpeg"), args);
    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        *error = QString::fromUtf8(p.readAllStandardError()).trimmed();
        if (error->isEmpty())
            *error = QStringLiteral("ffmpeg could not be run");
        return -1;
    }
    return timer.nsecsElapsed() / 1e9;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int runs = 2;
    const QStringList args = app.arguments();
    const int at = args.indexOf(QStringLiteral("--runs"));
    if (at > 0 && at + 1 < args.size())
        runs = qMax(1, args[at + 1].toInt());

    QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 2;
    }
    const QString source = dir.filePath(QStringLiteral("source.wav"));
    std::printf("Generating a %d-minute stereo %d Hz WAV file...\n", kSeconds / 60, kRate);
    std::fflush(stdout);
    if (!writeSource(source)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(source));
        return 2;
    }

    Mp3DestinationFormat mp3;
    mp3.Bitrate = 128;
    mp3.SampleRate = kRate;
    mp3.Mode = 1; // joint stereo, as ffmpeg's default
    mp3.Quality = 5;
    const QList<Target> targets = {
        {"MP3 128 kbit/s", "mp3", true,
         [mp3](ConverterEngine &e) {
             e.SetOutputFormat(DestMp3);
             e.SetMp3Format(mp3);
         },
         {"-c:a", "libmp3lame", "-b:a", "128k", "-ar", "44100", "-compression_level", "5", "-joint_stereo", "1"}},
        {"OGG quality 50", "ogg", true,
         [](ConverterEngine &e) {
             e.SetOutputFormat(DestOgg);
             e.SetOggFormat({0, 0, 50});
         },
         {"-c:a", "libvorbis", "-q:a", "5"}},
        {"WMA 128 kbit/s", "wma", false,
         [](ConverterEngine &e) {
             e.SetOutputFormat(DestWma);
             e.SetWmaFormat({0, 2}); // Windows Media Audio 2, 128 kBit/s, 44100 Hz, Stereo
         },
         {"-c:a", "wmav2", "-b:a", "128k"}},
        {"IMA ADPCM WAV", "wav", false,
         [](ConverterEngine &e) {
             e.SetOutputFormat(DestAcm);
             e.SetAcmFormat(QStringLiteral("IMA ADPCM"), QStringLiteral("44100 Hz, 4 Bit, Stereo"));
         },
         {"-c:a", "adpcm_ima_wav", "-block_size", "2048"}},
    };

    ConverterEngine *engine = Engines::NewConverterEngine(&app);
    bool withinBounds = true;
    std::printf("%-16s %12s %12s %8s\n", "target", "engine (s)", "ffmpeg (s)", "ratio");
    for (const Target &t : targets) {
        double bestEngine = std::numeric_limits<double>::max();
        double bestFfmpeg = std::numeric_limits<double>::max();
        QString error;
        for (int i = 0; i < runs && error.isEmpty(); ++i) {
            const QString out = dir.filePath(QStringLiteral("engine.") + QLatin1String(t.extension));
            const QString ref = dir.filePath(QStringLiteral("ffmpeg.") + QLatin1String(t.extension));
            const double e = runEngine(*engine, t, source, out, &error);
            const double f = error.isEmpty() ? runFfmpeg(t, source, ref, &error) : -1;
            if (e > 0)
                bestEngine = qMin(bestEngine, e);
            if (f > 0)
                bestFfmpeg = qMin(bestFfmpeg, f);
        }
        if (!error.isEmpty()) {
            std::printf("%-16s failed: %s\n", t.name, qPrintable(error));
            withinBounds = withinBounds && !t.bounded;
            continue;
        }
        const double ratio = bestEngine / bestFfmpeg;
        const bool over = t.bounded && ratio > 1.05;
        std::printf("%-16s %12.3f %12.3f %8.3f%s\n", t.name, bestEngine, bestFfmpeg, ratio,
                    over ? "  (above 1.05)" : "");
        std::fflush(stdout);
        withinBounds = withinBounds && !over;
    }
    return withinBounds ? 0 : 1;
}
