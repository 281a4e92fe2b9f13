// 100 short generated WAV files converted to MP3 through the batch converter's own loop (one
// process, one file after another from the component's done event) against a loop of ffmpeg
// program calls with the same settings. The two sides alternate for --rounds rounds (default 3);
// the figure is the median of the rounds' ratios (window / ffmpeg). Aim: at most 0.7.
#include "app/mdlModes.h"
#include "app/mdlSupportedDestination.h"
#include "convert/AudioOutputSettings.h"
#include "convert/g_frmConverter.h"
#include "lists/ItemRow.h"
#include "platform/Forms.h"
#include "platform/cGrid.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int kFiles = 100;
constexpr int kRate = 44100;
constexpr double kSeconds = 3.0;

// A stereo sweep with a little noise: each file a different start, so no two are alike.
QByteArray wavBytes(int index)
{
    const quint32 frames = quint32(kRate * kSeconds);
    QByteArray bytes(44 + frames * 4, Qt::Uninitialized);
    char *p = bytes.data();
    const auto put32 = [&p](quint32 v) { qToLittleEndian(v, p); p += 4; };
    const auto put16 = [&p](quint16 v) { qToLittleEndian(v, p); p += 2; };
    const auto tag = [&p](const char *t) { memcpy(p, t, 4); p += 4; };
    tag("RIFF"); put32(36 + frames * 4); tag("WAVE"); tag("fmt ");
    put32(16); put16(1); put16(2); put32(kRate); put32(kRate * 4); put16(4); put16(16);
    tag("data"); put32(frames * 4);
    quint32 seed = 977u * quint32(index + 1);
    double phase = 0;
    for (quint32 i = 0; i < frames; ++i) {
        const double f = 200.0 + 30.0 * index + 1800.0 * i / frames;
        phase += 2 * M_PI * f / kRate;
        seed = seed * 1103515245u + 12345u;
        const double n = (double((seed >> 8) & 0xFFFF) / 65536.0 - 0.5) * 0.08;
        put16(quint16(qint16(std::lround((0.4 * std::sin(phase) + n) * 32767))));
        put16(quint16(qint16(std::lround((0.4 * std::cos(phase * 1.5) - n) * 32767))));
    }
    return bytes;
}

// The window's loop: the rows go into its job grid, "Convert" runs them all.
double runWindow(const QStringList &sources, const QString &outFolder)
{
    g_frmConverter *w = platform::Forms::get<g_frmConverter>();
    using namespace ItemRow;
    for (int i = 0; i < sources.size(); ++i) {
        const int r = i + 1;
        w->cGrid1->SetCell(r, COL_ITEM_NAME, QFileInfo(sources[i]).fileName());
        w->cGrid1->SetCell(r, COL_TIME, QStringLiteral("00:00:03"));
        w->cGrid1->SetCell(r, COL_FILE, sources[i]);
        w->cGrid1->SetCell(r, COL_RANGE, QStringLiteral("All"));
        w->cGrid1->SetCell(r, COL_RANGE_ALL, QStringLiteral("1"));
    }
    w->g_ltmrItemSecsTotal = qint32(sources.size() * kSeconds);
    w->txtToPath->setEditText(outFolder);
    w->cboTargetFormat->setCurrentIndex(2); // MP3
    w->cboFileName->setCurrentIndex(0);     // [file_name].[dest_extension]
    w->chkOverWrite->setChecked(true);
    QElapsedTimer timer;
    timer.start();
    w->cmdConvert_Click();
    while (w->IsBusy())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const double seconds = timer.nsecsElapsed() / 1e9;
    const bool done = w->Caption() == QLatin1String("Done.");
    w->Unload();
    return done ? seconds : -1;
}

double runFfmpeg(const QStringList &sources, const QString &outFolder, QString *error)
{
    QElapsedTimer timer;
    timer.start();
    for (const QString &source : sources) {
        QProcess p;
        p.start(QStringLiteral("ffmpeg"),
                {"-nostdin", "-hide_banner", "-v", "error", "-y", "-i", source, "-c:a", "libmp3lame", "-b:a", "128k",
                 "-ar", "44100", "-compression_level", "5", "-joint_stereo", "1",
                 outFolder + QFileInfo(source).completeBaseName() + ".mp3"});
        if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
            *error = QString::fromUtf8(p.readAllStandardError()).trimmed();
            return -1;
        }
    }
    return timer.nsecsElapsed() / 1e9;
}

} // namespace

int main(int argc, char **argv)
{
    // a settings world of its own: the user's settings, lists and history stay untouched
    QTemporaryDir home;
    if (!home.isValid())
        return 2;
    for (const char *name : {"CORVANE_HOME", "CORVANE_REGISTRY", "XDG_CONFIG_HOME", "XDG_DATA_HOME"}) {
        const QString folder = home.path() + QLatin1Char('/') + QLatin1String(name) + QLatin1Char('/');
        QDir().mkpath(folder);
        setenv(name, folder.toLocal8Bit().constData(), 1);
    }
    const QString runtime = home.path() + QStringLiteral("/runtime");
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    setenv("XDG_RUNTIME_DIR", runtime.toLocal8Bit().constData(), 1);
    if (!getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    int rounds = 3;
    const int at = app.arguments().indexOf(QStringLiteral("--rounds"));
    if (at > 0 && at + 1 < app.arguments().size())
        rounds = qMax(1, app.arguments().at(at + 1).toInt());

    mdlModes::InitModes();
    mdlSupportedDestination::InitDestinationFlags();
    Mp3OutputSettings &mp3 = AudioOutputSettings.Mp3Settings;
    mp3.Bitrate = 128;
    mp3.SampleRate = kRate;
    mp3.Mode = 1; // joint stereo, as ffmpeg's default
    mp3.Quality = 5;

    const QString sourceFolder = home.path() + QStringLiteral("/sources/");
    QDir().mkpath(sourceFolder);
    QStringList sources;
    std::printf("Generating %d stereo %d Hz WAV files of %.0f s...\n", kFiles, kRate, kSeconds);
    std::fflush(stdout);
    for (int i = 0; i < kFiles; ++i) {
        const QString path = sourceFolder + QStringLiteral("take%1.wav").arg(i + 1, 3, 10, QLatin1Char('0'));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(wavBytes(i)) < 0)
            return 2;
        sources << path;
    }

    std::vector<double> ratios;
    std::printf("%-6s %12s %12s %8s\n", "round", "window (s)", "ffmpeg (s)", "ratio");
    for (int round = 1; round <= rounds; ++round) {
        const QString windowOut = home.path() + QStringLiteral("/window%1/").arg(round);
        const QString ffmpegOut = home.path() + QStringLiteral("/ffmpeg%1/").arg(round);
        QDir().mkpath(windowOut);
        QDir().mkpath(ffmpegOut);
        QString error;
        double window = 0, ffmpeg = 0;
        if (round % 2) {
            window = runWindow(sources, windowOut);
            ffmpeg = runFfmpeg(sources, ffmpegOut, &error);
        } else {
            ffmpeg = runFfmpeg(sources, ffmpegOut, &error);
            window = runWindow(sources, windowOut);
        }
        if (window <= 0 || ffmpeg <= 0) {
            std::printf("round %d failed: %s\n", round, window <= 0 ? "the window's run" : qPrintable(error));
            return 1;
        }
        if (QDir(windowOut).entryList(QDir::Files).size() != kFiles) {
            std::printf("round %d: the window wrote %d files\n", round, int(QDir(windowOut).entryList(QDir::Files).size()));
            return 1;
        }
        ratios.push_back(window / ffmpeg);
        std::printf("%-6d %12.3f %12.3f %8.3f\n", round, window, ffmpeg, window / ffmpeg);
        std::fflush(stdout);
    }
    std::sort(ratios.begin(), ratios.end());
    const double median = ratios[ratios.size() / 2];
    std::printf("median ratio (window / ffmpeg loop): %.3f%s\n", median, median > 0.7 ? "  (above 0.7)" : "");
    return median > 0.7 ? 1 : 0;
}
