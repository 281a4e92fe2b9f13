// What adding one small WAV file costs (opened for its length, its tags read), as a whole process:
// damaged files whose tag list claims about 4 GB (one entry 1 GB) against a sound 615-byte PCM
// file, all in turn for --rounds rounds (default 5). The damaged ones: a 615-byte GSM 6.10 file,
// the same list behind an RF64 header (615 bytes), and behind 4,100 empty chunks (32 KB). Prints
// the medians of wall time and peak memory and their ratios (damaged / sound). Aim: time and
// memory near 1.
// Usage: bench_damaged [--rounds N]; bench_damaged --add FILE is one child run.
#include "engines/ConverterEngine.h"
#include "engines/Engines.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <cstdio>
#include <iterator>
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

// RIFF header, format chunk, then what follows, padded to 615 bytes unless it is longer.
QByteArray wav(const QByteArray &format, const QByteArray &rest)
{
    QByteArray b("RIFF");
    put32(b, 0);
    b.append("WAVEfmt ");
    put32(b, quint32(format.size()));
    b += format + rest;
    if (b.size() < 615)
        b.append(615 - b.size(), '\0');
    qToLittleEndian<quint32>(quint32(b.size() - 8), b.data() + 4);
    return b;
}

QByteArray hugeList()
{
    QByteArray list("LIST");
    put32(list, 0xFFFFFFF0u);
    list.append("INFOINAM");
    put32(list, 0x40000000u);
    list.append("A title");
    return list;
}

// GSM 6.10, 8 kHz mono, 65-byte blocks of 320 samples
const QByteArray kGsm = QByteArray::fromHex("31000100401f0000590600004100000002004001");
// 8-bit PCM, 8 kHz mono
const QByteArray kPcm = QByteArray::fromHex("01000100401f0000401f000001000800");

QByteArray damaged()
{
    return wav(kGsm, hugeList());
}

// The same list in an RF64 file: its sizes in a ds64 chunk, which states none.
QByteArray damagedRf64()
{
    QByteArray b("RF64");
    put32(b, 0xFFFFFFFFu);
    b.append("WAVEds64");
    put32(b, 28);
    b.append(28, '\0');
    b.append("fmt ");
    put32(b, quint32(kPcm.size()));
    b += kPcm + hugeList();
    b.append(615 - b.size(), '\0');
    return b;
}

// The same list behind 4,100 empty chunks.
QByteArray damagedBehindChunks()
{
    return wav(kGsm, QByteArray("JUNK\0\0\0\0", 8).repeated(4100) + hugeList());
}

QByteArray sound()
{
    // 571 samples of a slow ramp fill the rest
    QByteArray data("data");
    put32(data, 571);
    for (int i = 0; i < 571; ++i)
        data.append(char(128 + (i % 64) - 32));
    return wav(kPcm, data);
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
    rusage usage{};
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
    const struct {
        const char *name;
        QByteArray bytes;
    } files[] = {
        {"sound", sound()},
        {"damaged", damaged()},
        {"rf64", damagedRf64()},
        {"junk4100", damagedBehindChunks()},
    };
    const int count = int(std::size(files));
    QStringList paths;
    for (const auto &f : files) {
        QFile out(dir.filePath(QString::fromLatin1(f.name) + QLatin1String(".wav")));
        if (!out.open(QIODevice::WriteOnly) || out.write(f.bytes) != f.bytes.size())
            return 1;
        paths.append(out.fileName());
    }

    // per file: seconds, MB, and their ratios to the sound file's run of the same round
    std::vector<std::vector<double>> secs(count), mb(count), secsRatio(count), mbRatio(count);
    for (int round = 0; round < rounds; ++round) {
        std::vector<double> s(count), m(count);
        for (int i = 0; i < count; ++i) {
            if (!measure(app.applicationFilePath(), paths[i], &s[i], &m[i])) {
                std::fprintf(stderr, "a child run failed\n");
                return 1;
            }
            secs[i].push_back(s[i]);
            mb[i].push_back(m[i]);
            secsRatio[i].push_back(s[i] / s[0]);
            mbRatio[i].push_back(m[i] / m[0]);
        }
    }
    std::printf("medians of %d rounds; ratios are file / sound\n", rounds);
    for (int i = 0; i < count; ++i) {
        std::printf("%-9s %6d bytes  %.3f s  %7.1f MB", files[i].name, int(files[i].bytes.size()),
                    bench::Median(secs[i]), bench::Median(mb[i]));
        if (i > 0)
            std::printf("  ratio: time %.2f, memory %.2f", bench::Median(secsRatio[i]), bench::Median(mbRatio[i]));
        std::printf("\n");
    }
    return 0;
}
