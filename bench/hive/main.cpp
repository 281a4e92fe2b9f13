// The settings hive read by the program: the normal small hive of a fresh install, hives of 256 KB
// and 1 MB that hold their extra values in one key (as another tool may fill one), and a hive of
// 16 MB of keys without values, each with a subkey, a thousand to a group.
// (a) One read of a value, in this process: the last value of the large key (in the small hive a
// value of "General"; in the hive of keys, one of its last key), timed right after the file was
// rewritten (the hive has to be taken in), then again while the file is new and once it is a few
// seconds old (what the program reads at every later setting); the reference is reading the
// file's bytes.
// (b) Start-up as a whole process, from launch to the main window's first paint, with its peak
// memory, against a start-up with the small hive.
// (c) A process that reads one value of the hive, its time and peak memory, against one that
// reads the file as text.
// The sides alternate; each figure is the median of the rounds.
// Aims: a first read grows linearly with the hive (256 KB to 1 MB about 4x, not 16x); start-up with a
// 1 MB hive well under a second longer than with the small one; the hive of keys costs about what
// reading its text costs: a process reading it within a few times the time and memory of one
// reading the text, and start-up with it about a second longer than with the small hive.
// Usage: bench_hive [--rounds 5] [--sizes 256,1024] (KB) [--keys 16] (MB, 0: none)
// bench_hive --read FOLDER KEY VALUE and bench_hive --text FILE are the child runs of (c).
#include "platform/RegistryHive.h"

#include "../common/BenchCommon.h"
#include "support/TestEnv.h"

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
    QString key, value;  // what a read asks for
    bool ofKeys = false; // keys rather than values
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

// Keys without values, each with a subkey, in groups of a thousand; the last key holds the value
// that is read.
Hive keysHive(const QString &root, const QByteArray &base, int mb)
{
    Hive h{QStringLiteral("%1 MB keys").arg(mb),
           root + QStringLiteral("registry-keys-%1m/").arg(mb),
           base,
           {},
           QStringLiteral("value")};
    QByteArray key;
    for (int i = 0; h.bytes.size() < qint64(mb) << 20; ++i) {
        key = "\r\n[HKEY_LOCAL_MACHINE\\" + kLargeKey.toUtf8() + "\\Group " + QByteArray::number(i / 1000) + "\\Key "
            + QByteArray::number(i);
        h.bytes += key + "]\r\n" + key + "\\Options]\r\n";
    }
    h.key = QString::fromUtf8(key.mid(key.indexOf('\\') + 1)) + QStringLiteral("\\Options");
    h.bytes += "\"value\"=\"last\"\r\n";
    h.ofKeys = true;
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
    std::printf("%-10s %10s %10s %10s %10s %10s %10s\n", "hive", "bytes", "file", "first", "new file", "aged",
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
        std::printf("%-10s %10lld %10.3f %10.3f %10.4f %10.4f %10.1f\n", qPrintable(h.name), (long long)h.bytes.size(),
                    bench::Median(bytes), bench::Median(first), bench::Median(again), aged, bench::Median(ratio));
        std::fflush(stdout);
    }
    for (size_t i = 2; i < hives.size() && !hives[i].ofKeys; ++i)
        std::printf("first read, %s against %s: %.1fx for %.1fx the bytes (linear: the same)\n",
                    qPrintable(hives[i].name), qPrintable(hives[1].name), firsts[i] / firsts[1],
                    double(hives[i].bytes.size()) / hives[1].bytes.size());
}

void startUps(const std::vector<Hive> &hives, const QString &home, int rounds)
{
    const QString driver = QStringLiteral(CORVANE_STARTUP_DRIVER);
    const auto launch = [&](const Hive &h, double *mb) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("CORVANE_REGISTRY"), h.folder);
        env.insert(QStringLiteral("CORVANE_HOME"), home);
        QByteArray out;
        const double ms = bench::FirstPaint(driver, env, &out);
        if (ms < 0)
            std::fprintf(stderr, "no first paint with the %s hive\n", qPrintable(h.name));
        const qsizetype at = out.indexOf("peakKb=");
        *mb = at < 0 ? -1 : out.mid(at + 7, out.indexOf(' ', at) - at - 7).toDouble() / 1024;
        return ms;
    };
    // a first run of each, so that every figure finds the files in the cache
    double mb = 0;
    for (const Hive &h : hives)
        writeHive(h), launch(h, &mb);
    const size_t n = hives.size();
    std::vector<std::vector<double>> ms(n), ratio(n), peak(n), peakRatio(n);
    for (int r = 0; r < rounds; ++r) {
        // alternating order, so that a drift of the machine's speed hits every side alike
        for (size_t k = 0; k < n; ++k) {
            const size_t i = r % 2 ? n - 1 - k : k;
            const double t = launch(hives[i], &mb);
            if (t < 0)
                return;
            ms[i].push_back(t);
            peak[i].push_back(mb);
        }
        for (size_t i = 0; i < n; ++i) {
            ratio[i].push_back(ms[i].back() / ms[0].back());
            peakRatio[i].push_back(peak[i].back() / peak[0].back());
        }
    }
    std::printf("(b) start-up to first paint, ms and peak MB (median of %d rounds)\n", rounds);
    for (size_t i = 0; i < n; ++i)
        std::printf("%-10s %8.0f ms  ratio to the small hive %.2f, %+.0f ms; %6.0f MB  ratio %.2f\n",
                    qPrintable(hives[i].name), bench::Median(ms[i]), bench::Median(ratio[i]),
                    bench::Median(ms[i]) - bench::Median(ms[0]), bench::Median(peak[i]), bench::Median(peakRatio[i]));
}

// A child run of (c): its wall seconds and the peak memory it reports in MB (the peak wait4 gives a
// parent counts the parent's memory at the fork); false when it failed.
bool childRun(const QStringList &args, double *seconds, double *mb)
{
    QProcess p;
    QElapsedTimer t;
    t.start();
    p.start(QCoreApplication::applicationFilePath(), args);
    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return false;
    *seconds = t.nsecsElapsed() / 1e9;
    const QByteArray out = p.readAllStandardOutput();
    const qsizetype at = out.indexOf("peakKb=");
    *mb = at < 0 ? -1 : out.mid(at + 7).trimmed().toDouble() / 1024;
    return true;
}

// (c): a process of its own that reads one value of a hive, against one that reads the file as text.
void readProcesses(const std::vector<Hive> &hives, int rounds)
{
    std::printf("(c) a process reading one value against one reading the file as text (median of %d rounds)\n", rounds);
    std::printf("%-10s %10s %10s %10s %10s %10s %10s\n", "hive", "s", "text s", "ratio", "MB", "text MB", "ratio");
    for (const Hive &h : hives) {
        writeHive(h);
        const QString file = h.folder + QStringLiteral("HKEY_LOCAL_MACHINE.reg");
        std::vector<double> s, st, mb, mbt, sr, mr;
        for (int r = 0; r < rounds; ++r) {
            double s1 = 0, m1 = 0, s2 = 0, m2 = 0;
            const auto value = [&] { return childRun({QStringLiteral("--read"), h.folder, h.key, h.value}, &s1, &m1); };
            const auto text = [&] { return childRun({QStringLiteral("--text"), file}, &s2, &m2); };
            if (!(r % 2 ? text() && value() : value() && text())) {
                std::fprintf(stderr, "%s: a child run failed\n", qPrintable(h.name));
                return;
            }
            s.push_back(s1), mb.push_back(m1), st.push_back(s2), mbt.push_back(m2);
            sr.push_back(s1 / s2), mr.push_back(m1 / m2);
        }
        std::printf("%-10s %10.3f %10.3f %10.2f %10.1f %10.1f %10.2f\n", qPrintable(h.name), bench::Median(s),
                    bench::Median(st), bench::Median(sr), bench::Median(mb), bench::Median(mbt), bench::Median(mr));
        std::fflush(stdout);
    }
}

// The child runs of (c): 0 when the value was found or the file read; they print their peak memory.
int child(const QStringList &args)
{
    bool done = false;
    if (args.size() == 5 && args[1] == QLatin1String("--read")) {
        useFolder(args[2]);
        done = RegistryHive::Value(HKEY_LOCAL_MACHINE, args[3], args[4]).has_value();
    } else {
        QFile f(args.value(2));
        done = f.open(QIODevice::ReadOnly) && !QString::fromUtf8(f.readAll()).isEmpty();
    }
    std::printf("peakKb=%lld\n", static_cast<long long>(testenv::PeakMemoryKb()));
    return done ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 2 && (argv[1] == QByteArrayView("--read") || argv[1] == QByteArrayView("--text"))) {
        QCoreApplication app(argc, argv);
        return child(app.arguments());
    }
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
    const qsizetype k = args.indexOf(QStringLiteral("--keys"));
    const int keysMb = k > 0 && k + 1 < args.size() ? args[k + 1].toInt() : 16;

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
    if (keysMb > 0)
        hives.push_back(keysHive(root, small.bytes, keysMb));

    reads(hives, rounds);
    startUps(hives, home, rounds);
    readProcesses(hives, rounds);
    std::fflush(stdout);
    return 0;
}
