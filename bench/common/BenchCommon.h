#pragma once
// What the benchmarks that compare whole processes share: the time one takes, the median, and
// the test signal they process.
#include <QByteArray>
#include <QElapsedTimer>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <QtEndian>

#include <algorithm>
#include <cmath>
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

} // namespace bench
