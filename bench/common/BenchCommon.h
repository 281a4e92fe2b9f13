#pragma once
// What the benchmarks that compare whole processes share: the time one takes, the median, and
// the test signal they process.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <vector>

namespace bench {

// Seconds a whole process takes, -1 when it failed (its error output, or a text, in *error).
inline double TimeProcess(const QString &program, const QStringList &args, QString *error)
{
    QProcess p;
    QElapsedTimer timer;
    timer.start();
    p.start(program, args);
    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        *error = QString::fromUtf8(p.readAllStandardError()).trimmed();
        if (error->isEmpty())
            *error = program + QStringLiteral(" could not be run");
        return -1;
    }
    return timer.nsecsElapsed() / 1e9;
}

inline double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

struct Command {
    QString program;
    QStringList args;
};

// The seconds of each round of a pair, and their ratio (ours / reference).
struct PairTimes {
    std::vector<double> ours, reference, ratios;
};

// Times two whole processes side by side for `rounds` rounds, in alternating order so that a drift
// of the machine's speed hits both alike. `before` runs ahead of each process, untimed, told whether
// ours comes next (to remove that side's output, so each writes a new file). False with *error when
// a process failed.
inline bool TimePair(int rounds, const Command &ours, const Command &reference,
                     const std::function<void(bool ours)> &before, PairTimes *times, QString *error)
{
    const auto run = [&](bool isOurs) {
        if (before)
            before(isOurs);
        const Command &c = isOurs ? ours : reference;
        return TimeProcess(c.program, c.args, error);
    };
    for (int r = 0; r < rounds; ++r) {
        double o = -1, f = -1;
        if (r % 2 == 0) {
            o = run(true);
            f = o < 0 ? -1 : run(false);
        } else {
            f = run(false);
            o = f < 0 ? -1 : run(true);
        }
        if (o < 0 || f < 0)
            return false;
        times->ours.push_back(o);
        times->reference.push_back(f);
        times->ratios.push_back(o / f);
    }
    return true;
}

// ms from launch to the line holding "painted" that a start-up driver prints at the main window's
// first paint, -1 when it never came; *output gets what the process printed.
inline double FirstPaint(const QString &program, const QProcessEnvironment &env, QByteArray *output)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer t;
    t.start();
    p.start(program, {});
    QByteArray out;
    while (p.waitForReadyRead(30000) || p.state() == QProcess::Running) {
        out += p.readAll();
        if (out.contains("painted") && out.endsWith('\n')) {
            const double ms = t.nsecsElapsed() / 1e6;
            p.waitForFinished(10000);
            *output = out;
            return ms;
        }
    }
    p.waitForFinished(1000);
    *output = out;
    return -1;
}

// The rounds option of a benchmark ("--rounds N"), or its default.
inline int RoundsOption(const QStringList &args, int fallback)
{
    const qsizetype at = args.indexOf(QStringLiteral("--rounds"));
    return at > 0 && at + 1 < args.size() ? std::max(1, args[at + 1].toInt()) : fallback;
}

// Points the program's settings, lists, history and runtime folders into root, so that a
// benchmark leaves the user's own untouched; windows draw offscreen unless told otherwise. Call it
// before the application object is made.
inline void SettingsWorldOfItsOwn(const QString &root)
{
    for (const char *name : {"CORVANE_HOME", "CORVANE_REGISTRY", "XDG_CONFIG_HOME", "XDG_DATA_HOME"}) {
        const QString folder = root + QLatin1Char('/') + QLatin1String(name) + QLatin1Char('/');
        QDir().mkpath(folder);
        setenv(name, folder.toLocal8Bit().constData(), 1);
    }
    const QString runtime = root + QStringLiteral("/runtime");
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    setenv("XDG_RUNTIME_DIR", runtime.toLocal8Bit().constData(), 1);
    if (!getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
}

// One second of 44.1 kHz 16-bit stereo little-endian samples: a tone mix with some noise, as
// music (encoders get real work, cdparanoia can tell the byte order). `noise` carries on from
// second to second.
inline QByteArray MusicSecond(int second, quint32 *noise)
{
    constexpr int rate = 44100;
    QByteArray block(rate * 4, Qt::Uninitialized);
    auto *out = reinterpret_cast<qint16 *>(block.data());
    for (int i = 0; i < rate; ++i) {
        const double t = double(second) + double(i) / rate;
        *noise = *noise * 1664525u + 1013904223u;
        const double n = (double(*noise >> 16) / 65536.0 - 0.5) * 0.1;
        const double l = 0.3 * std::sin(2 * M_PI * 440 * t) + 0.2 * std::sin(2 * M_PI * 1234.5 * t) + n;
        const double r = 0.3 * std::sin(2 * M_PI * 660 * t) + 0.2 * std::sin(2 * M_PI * 97 * t) - n;
        out[2 * i] = qToLittleEndian(qint16(std::lround(l * 32767)));
        out[2 * i + 1] = qToLittleEndian(qint16(std::lround(r * 32767)));
    }
    return block;
}

// A stereo 44.1 kHz 16-bit WAV file of `seconds` of MusicSecond; `noise` starts the noise, so
// files made with other values differ.
inline bool WriteMusicWav(const QString &path, int seconds, quint32 noise = 12345)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    constexpr quint32 rate = 44100;
    const quint32 dataBytes = rate * quint32(seconds) * 4;
    QByteArray h("RIFF");
    const auto put32 = [&h](quint32 v) {
        char b[4];
        qToLittleEndian(v, b);
        h.append(b, 4);
    };
    const auto put16 = [&h](quint16 v) {
        char b[2];
        qToLittleEndian(v, b);
        h.append(b, 2);
    };
    put32(36 + dataBytes);
    h.append("WAVEfmt ");
    put32(16);
    put16(1);
    put16(2);
    put32(rate);
    put32(rate * 4);
    put16(4);
    put16(16);
    h.append("data");
    put32(dataBytes);
    f.write(h);
    for (int second = 0; second < seconds; ++second) {
        const QByteArray block = MusicSecond(second, &noise);
        if (f.write(block) != block.size())
            return false;
    }
    return f.flush();
}

} // namespace bench
