// What adding one small WAV file costs (opened for its length, its tags read), as a whole process:
// a damaged 615-byte GSM 6.10 file whose tag list claims about 4 GB (one entry 1 GB) against a
// sound 615-byte PCM file, the two alternating for --rounds rounds (default 5). Prints the medians
// of wall time and peak memory and their ratios (damaged / sound). Aim: time and memory near 1.
// Usage: bench_damaged [--rounds N]; bench_damaged --add FILE is one child run.
#include "engines/ConverterEngine.h"
#include "engines/Engines.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <cstdio>
#include <vector>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "../common/BenchCommon.h"

extern char **environ;

namespace {

void put32(QByteArray &b, quint32 v)
{
    char c[4];
    qToLittleEndian(v, c);
    b.append(c, 4);
}

// RIFF header, format chunk, then what follows, padded to 615 bytes.
QByteArray wav(const QByteArray &format, const QByteArray &rest)
{
    QByteArray b("RIFF");
    put32(b, 0);
    b.append("WAVEfmt ");
    put32(b, quint32(format.size()));
    b += format + rest;
    b.append(615 - b.size(), '\0');
    qToLittleEndian<quint32>(quint32(b.size() - 8), b.data() + 4);
    return b;
}

QByteArray damaged()
{
    QByteArray list("LIST");
    put32(list, 0xFFFFFFF0u);
    list.append("INFOINAM");
    put32(list, 0x40000000u);
    list.append("A title");
    // GSM 6.10, 8 kHz mono, 65-byte blocks of 320 samples
    return wav(QByteArray::fromHex("3100" "0100" "401f0000" "59060000" "4100" "0000" "0200" "4001"), list);
}

QByteArray sound()
{
    // 8-bit PCM, 8 kHz mono: 571 samples of a slow ramp fill the rest
    QByteArray data("data");
    put32(data, 571);
    for (int i = 0; i < 571; ++i)
        data.append(char(128 + (i % 64) - 32));
    return wav(QByteArray::fromHex("0100" "0100" "401f0000" "401f0000" "0100" "0800"), data);
}

// One child run: its wall seconds and peak memory in MB; false when it failed.
bool measure(const QString &self, const QString &file, double *seconds, double *mb)
{
    const QByteArray program = QFile::encodeName(self), flag("--add"), path = QFile::encodeName(file);
    char *argv[] = {const_cast<char *>(program.constData()), const_cast<char *>(flag.constData()),
                    const_cast<char *>(path.constData()), nullptr};
    QElapsedTimer timer;
    timer.start();
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv, environ) != 0)
        return false;
    int status = 0;
    rusage usage {};
    if (::wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return false;
    *seconds = timer.nsecsElapsed() / 1e9;
    *mb = usage.ru_maxrss / 1024.0;
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 3 && args[1] == QLatin1String("--add")) {
        // what adding a file asks of the converter component
        ConverterEngine *engine = Engines::NewConverterEngine(&app);
        if (engine->OpenFile(args[2]) == 0) {
            engine->DurationMs();
            engine->ReadTags(args[2]);
        }
        engine->Release();
        return 0;
    }
    int rounds = 5;
    const int at = args.indexOf(QStringLiteral("--rounds"));
    if (at > 0 && at + 1 < args.size())
        rounds = qMax(1, args[at + 1].toInt());

    QTemporaryDir dir;
    const QString bad = dir.filePath(QStringLiteral("damaged.wav"));
    const QString good = dir.filePath(QStringLiteral("sound.wav"));
    QFile b(bad), g(good);
    if (!b.open(QIODevice::WriteOnly) || b.write(damaged()) != 615 || !g.open(QIODevice::WriteOnly)
        || g.write(sound()) != 615)
        return 1;
    b.close();
    g.close();

    std::vector<double> badSecs, goodSecs, badMb, goodMb, secsRatio, mbRatio;
    for (int round = 0; round < rounds; ++round) {
        double s1 = 0, m1 = 0, s2 = 0, m2 = 0;
        if (!measure(app.applicationFilePath(), bad, &s1, &m1) || !measure(app.applicationFilePath(), good, &s2, &m2)) {
            std::fprintf(stderr, "a child run failed\n");
            return 1;
        }
        badSecs.push_back(s1);
        badMb.push_back(m1);
        goodSecs.push_back(s2);
        goodMb.push_back(m2);
        secsRatio.push_back(s1 / s2);
        mbRatio.push_back(m1 / m2);
    }
    std::printf("damaged: %.3f s, %.1f MB (medians of %d)\n", bench::Median(badSecs), bench::Median(badMb), rounds);
    std::printf("sound:   %.3f s, %.1f MB\n", bench::Median(goodSecs), bench::Median(goodMb));
    std::printf("ratio damaged/sound: time %.2f, memory %.2f\n", bench::Median(secsRatio), bench::Median(mbRatio));
    return 0;
}
