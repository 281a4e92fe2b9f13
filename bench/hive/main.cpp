// The settings hive read by the program: the normal small hive of a fresh install, and hives of
// 256 KB and 1 MB that hold their extra values in one key (as another tool may fill one).
// (a) One read of a value, in this process: the last value of the large key (in the small hive a
// value of "General"), timed right after the file was rewritten (the hive has to be taken in), then
// again while the file is new and once it is a few seconds old (what the program reads at every
// later setting); the reference is reading the file's bytes.
// (b) Start-up as a whole process, from launch to the main window's first paint, against a start-up
// with the small hive. The sides alternate; each figure is the median of the rounds.
// Aims: a first read grows linearly with the hive (256 KB to 1 MB about 4x, not 16x); start-up with a
// 1 MB hive well under a second longer than with the small one.
// Usage: bench_hive [--rounds 5] [--sizes 256,1024] (KB)
#include "platform/RegistryHive.h"

#include "../common/BenchCommon.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <unistd.h>
#include <vector>

namespace {

using platform::HKEY_LOCAL_MACHINE;
using platform::RegistryHive;

const QString kRoot = QStringLiteral("SOFTWARE\\Pellmarsh\\Corvane");
const QString kLargeKey = kRoot + QStringLiteral("\\Display\\Kept");

struct Hive {
    QString name;
    QString folder; // holds HKEY_LOCAL_MACHINE.reg
    QByteArray bytes;
    QString key, value; // what a read asks for
};

void useFolder(const QString &folder)
{
    qputenv("CORVANE_REGISTRY", folder.toUtf8());
}

// The settings root as a fresh install has it, written by the program's own writer.
QByteArray smallHive(const QString &folder)
{
    useFolder(folder);
    for (const char *sub : {"", "\\General", "\\Events", "\\ID3 Tags", "\\Display", "\\Formats\\WAV", "\\Formats\\ACM",
                            "\\Formats\\MP3", "\\Formats\\WMA", "\\Formats\\OGG", "\\Formats\\APE"})
        RegistryHive::CreateKey(HKEY_LOCAL_MACHINE, kRoot + QLatin1String(sub));
    const struct {
        const char *key, *name, *data;
    } values[] = {
        {"General", "picColor", "15521992"},
        {"General", "cboTargetFormat", "MP3 - MPEG-1 Audio Layer 3 (*.mp3)"},
        {"General", "cboFileName", "[file_name].[source_extension].[dest_extension]"},
        {"Formats\\WAV", "cboSamplesWAV", "44100"},
        {"Formats\\ACM", "cboFormats", "44100 Hz, 16 Bit, Stereo"},
        {"Formats\\OGG", "sldOGG", "50"},
    };
    for (const auto &v : values) {
        platform::RegValue value;
        value.data = QByteArray(v.data) + '\0';
        RegistryHive::SetValue(HKEY_LOCAL_MACHINE, kRoot + QLatin1Char('\\') + QLatin1String(v.key),
                               QLatin1String(v.name), value);
    }
    QFile f(RegistryHive::HiveFile(HKEY_LOCAL_MACHINE));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A new file each time (another inode, as an editor or the install step leaves it); a comment
// line with the round makes each round's bytes differ from the last, so that they are parsed.
bool writeHive(const Hive &h, int round = 0)
{
    const QByteArray bytes = h.bytes + "; round " + QByteArray::number(round) + "\r\n";
    QSaveFile f(h.folder + QStringLiteral("HKEY_LOCAL_MACHINE.reg"));
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && f.commit();
}

Hive largeHive(const QString &root, const QByteArray &base, int kb)
{
    Hive h{QStringLiteral("%1 KB").arg(kb), root + QStringLiteral("registry-%1k/").arg(kb), base, kLargeKey, {}};
    h.bytes += "\r\n[HKEY_LOCAL_MACHINE\\" + kLargeKey.toUtf8() + "]\r\n";
    int i = 0;
    for (; h.bytes.size() < kb * 1024; ++i)
        h.bytes += QStringLiteral("\"value %1\"=\"%2\"\r\n").arg(i).arg(QString(60, QChar('x'))).toUtf8();
    h.value = QStringLiteral("value %1").arg(i - 1);
    QDir().mkpath(h.folder);
    return h;
}

double msOf(const std::function<void()> &work)
{
    QElapsedTimer t;
    t.start();
    work();
    return t.nsecsElapsed() / 1e6;
}

bool readValue(const Hive &h)
{
    return RegistryHive::Value(HKEY_LOCAL_MACHINE, h.key, h.value).has_value();
}

// ms per read over as many reads as fit in about a second (at least one)
double repeatedRead(const Hive &h)
{
    QElapsedTimer t;
    t.start();
    int n = 0;
    do {
        readValue(h);
        ++n;
    } while (n < 1000 && t.nsecsElapsed() < 1000000000);
    return t.nsecsElapsed() / 1e6 / n;
}

void reads(const std::vector<Hive> &hives, int rounds)
{
    std::printf("(a) one read of a value, ms (median of %d rounds)\n", rounds);
    std::printf("%-8s %10s %10s %10s %10s %10s %10s\n", "hive", "bytes", "file", "first", "new file", "aged",
                "first/file");
    std::vector<double> firsts;
    for (const Hive &h : hives) {
        useFolder(h.folder);
        const QString file = h.folder + QStringLiteral("HKEY_LOCAL_MACHINE.reg");
        std::vector<double> bytes, first, again, ratio;
        bool found = true;
        for (int r = 0; r < rounds; ++r) {
            writeHive(h, r + 1);
            const double b = msOf([&] {
                QFile f(file);
                f.open(QIODevice::ReadOnly);
                f.readAll();
            });
            const double a = msOf([&] { found = readValue(h) && found; });
            bytes.push_back(b);
            first.push_back(a);
            again.push_back(repeatedRead(h));
            ratio.push_back(a / b);
        }
        // the file as it stays between starts: written a while ago
        QThread::sleep(3);
        const double aged = repeatedRead(h);
        if (!found)
            std::fprintf(stderr, "%s: the value was not found\n", qPrintable(h.name));
        firsts.push_back(bench::Median(first));
        std::printf("%-8s %10lld %10.3f %10.3f %10.4f %10.4f %10.1f\n", qPrintable(h.name), (long long)h.bytes.size(),
                    bench::Median(bytes), bench::Median(first), bench::Median(again), aged, bench::Median(ratio));
        std::fflush(stdout);
    }
    for (size_t i = 2; i < hives.size(); ++i)
        std::printf("first read, %s against %s: %.1fx for %.1fx the bytes (linear: the same)\n",
                    qPrintable(hives[i].name), qPrintable(hives[1].name), firsts[i] / firsts[1],
                    double(hives[i].bytes.size()) / hives[1].bytes.size());
}

void startUps(const std::vector<Hive> &hives, const QString &home, int rounds)
{
    const QString driver = QStringLiteral(CORVANE_STARTUP_DRIVER);
    const auto launch = [&](const Hive &h) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("CORVANE_REGISTRY"), h.folder);
        env.insert(QStringLiteral("CORVANE_HOME"), home);
        QByteArray out;
        const double ms = bench::FirstPaint(driver, env, &out);
        if (ms < 0)
            std::fprintf(stderr, "no first paint with the %s hive\n", qPrintable(h.name));
        return ms;
    };
    // a first run of each, so that every figure finds the files in the cache
    for (const Hive &h : hives)
        writeHive(h), launch(h);
    std::vector<std::vector<double>> ms(hives.size()), ratio(hives.size());
    for (int r = 0; r < rounds; ++r) {
        // alternating order, so that a drift of the machine's speed hits every side alike
        for (size_t k = 0; k < hives.size(); ++k) {
            const size_t i = r % 2 ? hives.size() - 1 - k : k;
            const double t = launch(hives[i]);
            if (t < 0)
                return;
            ms[i].push_back(t);
        }
        for (size_t i = 0; i < hives.size(); ++i)
            ratio[i].push_back(ms[i].back() / ms[0].back());
    }
    std::printf("(b) start-up to first paint, ms (median of %d rounds)\n", rounds);
    for (size_t i = 0; i < hives.size(); ++i)
        std::printf("%-8s %10.0f   ratio to the small hive %.2f, %+.0f ms\n", qPrintable(hives[i].name),
                    bench::Median(ms[i]), bench::Median(ratio[i]), bench::Median(ms[i]) - bench::Median(ms[0]));
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir temp(QDir::tempPath() + QStringLiteral("/corvane-bench-XXXXXX"));
    const QString root = temp.path() + QLatin1Char('/');
    bench::SettingsWorldOfItsOwn(temp.path());
    qputenv("SDL_AUDIODRIVER", "dummy");
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int rounds = bench::RoundsOption(args, 5);
    QList<int> sizes{256, 1024};
    const qsizetype at = args.indexOf(QStringLiteral("--sizes"));
    if (at > 0 && at + 1 < args.size()) {
        sizes.clear();
        for (const QString &s : args[at + 1].split(QLatin1Char(',')))
            sizes << s.toInt();
    }

    // an empty first list in the program folder: start-up loads it
    const QString home = root + QStringLiteral("program/");
    QDir().mkpath(home + QStringLiteral("Main"));
    QFile(home + QStringLiteral("Main/A.flst")).open(QIODevice::WriteOnly);

    Hive small{QStringLiteral("small"),
               root + QStringLiteral("registry-small/"),
               {},
               kRoot + QStringLiteral("\\General"),
               QStringLiteral("picColor")};
    QDir().mkpath(small.folder);
    small.bytes = smallHive(small.folder);
    std::vector<Hive> hives{small};
    for (const int kb : sizes)
        hives.push_back(largeHive(root, small.bytes, kb));

    reads(hives, rounds);
    startUps(hives, home, rounds);
    std::fflush(stdout);
    return 0;
}
