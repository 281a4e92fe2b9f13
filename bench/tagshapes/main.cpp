// Composes tag shapes from parts, and measures every reader of each composed file alone, in a
// child: FFmpeg's open, TagLib's read and the MP3 tag editor's reader. A file the readers are let
// through to must cost each at most the bound beyond a plain file of its format, measured in the
// same run; a file within what real files hold must be opened and its tags read. Anything else is
// a finding: said with its composition and figures, and kept in the output folder to be run again
// alone (--replay). Usage: see --help.
#include "Compose.h"
#include "Readers.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>

#include <algorithm>
#include <csignal>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

using namespace tagshapes;

namespace {

// Ctrl-C or a kill: the run stops, says what it saw, and removes its files.
std::atomic<bool> g_stop{false};

void stopRun(int)
{
    g_stop = true;
}

const char kHelp[] =
    "Usage: bench_tagshapes [options]\n"
    "       bench_tagshapes --replay FILE [options]\n"
    "Composes audio files whose tags are made of parts (many entries, large values, one format\n"
    "inside another, odd leading frames, junk, chapters, tags in a row, Ogg streams side by side and\n"
    "chained, pictures, texts of every encoding) and measures FFmpeg's open, TagLib's read and the MP3\n"
    "tag editor's reader on each, each alone in a child process. A finding is a reader that costs\n"
    "more than the bound beyond a plain file of the same format measured in the same run, a child\n"
    "that dies or is killed, or a file within what real files hold that is refused or whose title\n"
    "is not read. Each finding is printed and its file kept in the output folder.\n"
    "\n"
    "  --seed N            the run's seed (default: the time); composition i of a seed is always the same\n"
    "  --from I            the first composition's index (default 0)\n"
    "  --count N           how many compositions (default 200, unless --seconds is given)\n"
    "  --seconds S         compose for this long instead\n"
    "  --max-size BYTES    the parts' size cap, K and M allowed (default 16M; a picture counts decoded)\n"
    "  --out DIR           where findings are kept (default ./tagshapes-findings)\n"
    "  --keep N            files kept per kind of finding, reader and format (default 5)\n"
    "  --jobs N            compositions measured at once, a child each (default 1, at most 8)\n"
    "  --bound-seconds S   the time a reader may spend beyond the plain file's (default 1)\n"
    "  --bound-mb MB       the memory a reader may take beyond the plain file's (default 100)\n"
    "  --timeout S         a child is killed after this long (default 30)\n"
    "  --address-space MB  a child's address-space limit (default 2048)\n"
    "  --verbose           a line for every composition, not only for findings\n"
    "  --replay FILE       measures one kept file again (its .txt beside it says whether it is real)\n"
    "  --help              this text\n";

struct Options {
    quint64 seed = 0;
    qint64 from = 0, count = -1, seconds = -1, cap = 16 << 20;
    QString out = QStringLiteral("tagshapes-findings"), replay;
    int keep = 5, jobs = 1;
    double boundSeconds = 1;
    double boundMb = 100;
    Limits limits;
    bool verbose = false;
};

qint64 sizeOf(QString text)
{
    qint64 unit = 1;
    if (text.endsWith(QLatin1Char('K'), Qt::CaseInsensitive))
        unit = 1 << 10;
    else if (text.endsWith(QLatin1Char('M'), Qt::CaseInsensitive))
        unit = 1 << 20;
    if (unit > 1)
        text.chop(1);
    bool ok = false;
    const qint64 n = text.toLongLong(&ok);
    return ok && n > 0 ? n * unit : -1;
}

// False with a message when the arguments cannot be taken.
bool parse(const QStringList &args, Options *o, QString *error)
{
    o->seed = quint64(QDateTime::currentMSecsSinceEpoch() % 1000000);
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString a = args[i];
        if (a == QLatin1String("--verbose")) {
            o->verbose = true;
            continue;
        }
        if (i + 1 >= args.size()) {
            *error = QStringLiteral("%1 takes a value, or is not an option").arg(a);
            return false;
        }
        const QString v = args[++i];
        bool ok = true;
        if (a == QLatin1String("--seed"))
            o->seed = v.toULongLong(&ok);
        else if (a == QLatin1String("--from"))
            o->from = v.toLongLong(&ok);
        else if (a == QLatin1String("--count"))
            o->count = v.toLongLong(&ok);
        else if (a == QLatin1String("--seconds"))
            o->seconds = v.toLongLong(&ok);
        else if (a == QLatin1String("--max-size"))
            ok = (o->cap = sizeOf(v)) > 0;
        else if (a == QLatin1String("--out"))
            o->out = v;
        else if (a == QLatin1String("--keep"))
            o->keep = v.toInt(&ok);
        else if (a == QLatin1String("--jobs"))
            ok = (o->jobs = v.toInt()) >= 1 && o->jobs <= 8;
        else if (a == QLatin1String("--bound-seconds"))
            o->boundSeconds = v.toDouble(&ok);
        else if (a == QLatin1String("--bound-mb"))
            o->boundMb = v.toDouble(&ok);
        else if (a == QLatin1String("--timeout"))
            o->limits.seconds = v.toDouble(&ok);
        else if (a == QLatin1String("--address-space"))
            o->limits.addressSpaceMb = v.toLongLong(&ok);
        else if (a == QLatin1String("--replay"))
            o->replay = v;
        else
            ok = false;
        if (!ok) {
            *error = QStringLiteral("%1 %2 cannot be taken").arg(a, v);
            return false;
        }
    }
    if (o->count < 0 && o->seconds < 0)
        o->count = 200;
    return true;
}

QList<Reader> readersOf(const QString &format)
{
    if (format == QLatin1String("mp3") || format == QLatin1String("wav"))
        return {Reader::FFmpeg, Reader::TagLib, Reader::Editor};
    return {Reader::FFmpeg, Reader::TagLib};
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// What a reader costs on the plain file of a format: the medians of three runs.
struct Reference {
    double wall = 0, cpu = 0;
    qint64 peakKb = 0;
};

class Run
{
public:
    Run(const Options &o, const QString &self, const QString &work) : m_o(o), m_self(self), m_work(work) {}

    // Measures the plain file of each format; false when one cannot be made or read.
    bool Calibrate(const QStringList &formats)
    {
        for (const QString &format : formats) {
            const Composition plain = Plain(format);
            if (plain.bytes.isEmpty() || !writeFile(plainPath(format), plain.bytes)) {
                std::fprintf(stderr, "the plain %s file could not be made\n", qPrintable(format));
                return false;
            }
            for (const Reader reader : readersOf(format)) {
                std::vector<Reference> runs;
                for (int round = 0; round < 3; ++round) {
                    Reference r;
                    if (!measurePlain(format, reader, &r))
                        return false;
                    runs.push_back(r);
                }
                const auto median = [&](auto field) {
                    std::vector<double> v;
                    for (const Reference &r : runs)
                        v.push_back(double(r.*field));
                    std::sort(v.begin(), v.end());
                    return v[v.size() / 2];
                };
                m_reference[format + ReaderName(reader)] = {median(&Reference::wall), median(&Reference::cpu),
                                                            qint64(median(&Reference::peakKb))};
            }
        }
        return true;
    }

    void PrintReferences() const
    {
        std::printf("plain files (median of 3):");
        for (auto it = m_reference.begin(); it != m_reference.end(); ++it)
            std::printf(" %s %.3f s %.0f MB;", qPrintable(it.key()), it->wall, it->peakKb / 1024.0);
        std::printf("\n");
    }

    // Measures the composition (written at path) with every reader of its format; returns the
    // findings, "kind|reader|why" each.
    QStringList Judge(const Composition &c, const QString &path, QStringList *figures, bool *tagLibItself)
    {
        QStringList findings;
        *tagLibItself = false;
        for (const Reader reader : readersOf(c.format)) {
            const Figures f = Measure(m_self, reader, path, m_o.limits);
            if (f.stopped)
                return QStringList();
            const QString name = ReaderName(reader);
            *figures += QStringLiteral("%1: %2").arg(name, f.Said());
            const auto find = [&](const QString &kind, const QString &why) {
                findings += QStringLiteral("%1|%2|%3").arg(kind, name, why);
            };
            if (f.timedOut) {
                find(QStringLiteral("slow"), QStringLiteral("killed after %1 s").arg(m_o.limits.seconds));
                continue;
            }
            if (!f.finished) {
                find(QStringLiteral("died"), f.Said());
                continue;
            }
            Reference ref = reference(c.format, reader);
            if (overBound(f, ref)) {
                // the plain file once more, as the machine is now: a load that came since the
                // start is no finding
                Reference now;
                if (measurePlain(c.format, reader, &now))
                    ref = {std::max(ref.wall, now.wall), std::max(ref.cpu, now.cpu), std::max(ref.peakKb, now.peakKb)};
            }
            // the CPU seconds are what a loaded machine does not inflate; the wall seconds what a
            // reader's threads do not add up
            const double over = std::min(f.wall - ref.wall, f.cpu - ref.cpu);
            if (over > m_o.boundSeconds)
                find(QStringLiteral("slow"),
                     QStringLiteral("%1 s beyond the plain file's %2 s").arg(over, 0, 'f', 2).arg(ref.wall, 0, 'f', 3));
            const double mb = (f.peakKb - ref.peakKb) / 1024.0;
            if (mb > m_o.boundMb)
                find(QStringLiteral("memory"),
                     QStringLiteral("%1 MB beyond the plain file's %2 MB").arg(mb, 0, 'f', 0).arg(ref.peakKb / 1024));
            if (!c.real)
                continue;
            if (reader == Reader::FFmpeg && f.outcome != QLatin1String("opened"))
                find(QStringLiteral("real refused"), f.detail);
            const QString title = QString::fromLatin1(c.title);
            if (reader == Reader::Editor && c.editorTag && f.title != title)
                find(QStringLiteral("real unread"), QStringLiteral("%1, title \"%2\"").arg(f.outcome, f.title));
            if (reader == Reader::TagLib && f.title != title) {
                // only where TagLib alone reads the title was it kept from it
                if (Measure(m_self, Reader::TagLibAlone, path, m_o.limits).title == title)
                    find(QStringLiteral("real unread"), QStringLiteral("%1, title \"%2\"").arg(f.outcome, f.title));
                else
                    *tagLibItself = true;
            }
        }
        return findings;
    }

private:
    QString plainPath(const QString &format) const { return m_work + QStringLiteral("/plain.") + format; }

    bool measurePlain(const QString &format, Reader reader, Reference *r) const
    {
        const Figures f = Measure(m_self, reader, plainPath(format), m_o.limits);
        if (!f.finished) {
            if (!f.stopped)
                std::fprintf(stderr, "%s on the plain %s file: %s\n", qPrintable(ReaderName(reader)),
                             qPrintable(format), qPrintable(f.Said()));
            return false;
        }
        *r = {f.wall, f.cpu, f.peakKb};
        return true;
    }

    Reference reference(const QString &format, Reader reader) const
    {
        return m_reference.value(format + ReaderName(reader));
    }

    bool overBound(const Figures &f, const Reference &ref) const
    {
        return std::min(f.wall - ref.wall, f.cpu - ref.cpu) > m_o.boundSeconds
            || (f.peakKb - ref.peakKb) / 1024.0 > m_o.boundMb;
    }

    const Options &m_o;
    const QString m_self, m_work;
    // written before the workers start, read by them
    QMap<QString, Reference> m_reference;
};

QString sizeText(qint64 n)
{
    return n >= 1 << 20 ? QStringLiteral("%1 MB").arg(n / 1048576.0, 0, 'f', 2)
                        : QStringLiteral("%1 KB").arg(n / 1024.0, 0, 'f', 1);
}

QString describe(const Composition &c)
{
    QString text = QStringLiteral("format: %1\nsize: %2 bytes\nreal: %3\ntitle: %4\neditor tag: %5\nparts:\n")
                       .arg(c.format)
                       .arg(c.bytes.size())
                       .arg(c.real ? "yes" : "no", QString::fromLatin1(c.title), c.editorTag ? "yes" : "no");
    for (const QString &part : c.parts)
        text += QStringLiteral("  ") + part + QLatin1Char('\n');
    return text;
}

// What a run has seen, for its summary.
struct Tallies {
    qint64 done = 0;
    QMap<QString, int> composed, real, byKind, kept;
    int files = 0, tagLibItself = 0;

    void Count(const Composition &c, bool tagLibAloneReadsNothing)
    {
        ++done;
        ++composed[c.format];
        real[c.format] += c.real;
        tagLibItself += tagLibAloneReadsNothing;
    }
};

// Prints a composition with findings (every one with --verbose) and keeps its file.
void report(const Options &o, qint64 index, const Composition &c, const QStringList &figures,
            const QStringList &findings, bool tagLibAloneReadsNothing, Tallies *t, qint64 seconds)
{
    const QString head = QStringLiteral("#%1 %2, %3%4")
                             .arg(index)
                             .arg(c.format, sizeText(c.bytes.size()), c.real ? QStringLiteral(", real") : QString());
    if (tagLibAloneReadsNothing)
        std::printf("%s: TagLib alone reads no title from it either: %s\n", qPrintable(head),
                    qPrintable(c.parts.join(QStringLiteral("; "))));
    if (findings.isEmpty()) {
        if (o.verbose)
            std::printf("%s: %s\n  %s\n", qPrintable(head), qPrintable(c.parts.join(QStringLiteral("\n  "))),
                        qPrintable(figures.join(QStringLiteral("\n  "))));
        else if (t->done % 25 == 0)
            std::printf("%lld composed, %lld s\n", static_cast<long long>(t->done), static_cast<long long>(seconds));
        std::fflush(stdout);
        return;
    }
    QString text = QStringLiteral("seed: %1\nindex: %2\n").arg(o.seed).arg(index) + describe(c) + "figures:\n";
    for (const QString &line : figures)
        text += QStringLiteral("  ") + line + QLatin1Char('\n');
    text += QStringLiteral("findings:\n");
    bool keep = false;
    for (const QString &finding : findings) {
        const QStringList f = finding.split(QLatin1Char('|'));
        ++t->byKind[f[0] + QStringLiteral(", ") + f[1]];
        keep = ++t->kept[f[0] + f[1] + c.format] <= o.keep || keep;
        text += QStringLiteral("  %1 (%2): %3\n").arg(f[0], f[1], f[2]);
    }
    QString saved;
    if (keep) {
        saved = QDir(o.out).filePath(QStringLiteral("%1-%2.%3").arg(o.seed).arg(index).arg(c.format));
        if (writeFile(saved, c.bytes) && writeFile(saved + QStringLiteral(".txt"), text.toUtf8()))
            ++t->files;
        else
            saved.clear();
    }
    std::printf("\n%s\n%s%s", qPrintable(head), qPrintable(text),
                saved.isEmpty() ? "" : qPrintable(QStringLiteral("kept: %1\n").arg(saved)));
    std::fflush(stdout);
}

int replay(Run &run, const Options &o)
{
    QFile file(o.replay);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "%s cannot be read\n", qPrintable(o.replay));
        return 1;
    }
    Composition c;
    c.format = QFileInfo(o.replay).suffix();
    c.bytes = file.readAll();
    QFile side(o.replay + QStringLiteral(".txt"));
    bool inParts = false;
    if (side.open(QIODevice::ReadOnly))
        for (const QByteArray &line : side.readAll().split('\n')) {
            if (line.startsWith("real: "))
                c.real = line.mid(6) == "yes";
            else if (line.startsWith("title: "))
                c.title = line.mid(7);
            else if (line.startsWith("editor tag: "))
                c.editorTag = line.mid(12) == "yes";
            else if (inParts && line.startsWith("  "))
                c.parts += QString::fromUtf8(line.trimmed());
            inParts = line == "parts:" || (inParts && line.startsWith("  "));
        }
    if (!Formats().contains(c.format)) {
        std::fprintf(stderr, "%s is not of a format composed here\n", qPrintable(o.replay));
        return 1;
    }
    if (!run.Calibrate({c.format}))
        return 1;
    run.PrintReferences();
    std::printf("%s", qPrintable(describe(c)));
    QStringList figures;
    bool itself = false;
    const QStringList findings = run.Judge(c, QFileInfo(o.replay).absoluteFilePath(), &figures, &itself);
    for (const QString &line : figures)
        std::printf("  %s\n", qPrintable(line));
    for (const QString &finding : findings)
        std::printf("finding: %s\n", qPrintable(QString(finding).replace(QLatin1Char('|'), QStringLiteral(", "))));
    if (itself)
        std::printf("TagLib alone reads no title from it either\n");
    return findings.isEmpty() ? 0 : 3;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc == 4 && QByteArray(argv[1]) == "--child") {
        QCoreApplication app(argc, argv);
        return RunReader(QString::fromLatin1(argv[2]), QString::fromLocal8Bit(argv[3]));
    }
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.contains(QStringLiteral("--help"))) {
        std::printf("%s", kHelp);
        return 0;
    }
    Options o;
    QString error;
    if (!parse(args, &o, &error)) {
        std::fprintf(stderr, "%s\n%s", qPrintable(error), kHelp);
        return 2;
    }
    o.limits.stop = &g_stop;
    struct sigaction stop {};
    stop.sa_handler = stopRun;
    ::sigaction(SIGINT, &stop, nullptr);
    ::sigaction(SIGTERM, &stop, nullptr);
    // the children never see the user's own settings
    QTemporaryDir work;
    for (const char *name : {"CORVANE_HOME", "CORVANE_REGISTRY", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        qputenv(name, QFile::encodeName(work.path() + QLatin1Char('/') + QString::fromLatin1(name)));
    Run run(o, app.applicationFilePath(), work.path());
    if (!o.replay.isEmpty())
        return replay(run, o);

    std::printf("seed %llu, parts up to %s, bounds %.2f s and %.0f MB beyond the plain file, children killed "
                "after %.0f s or at %lld MB of address space\n",
                static_cast<unsigned long long>(o.seed), qPrintable(sizeText(o.cap)), o.boundSeconds, o.boundMb,
                o.limits.seconds, static_cast<long long>(o.limits.addressSpaceMb));
    if (!run.Calibrate(Formats()))
        return 1;
    run.PrintReferences();
    if (!QDir().mkpath(o.out)) {
        std::fprintf(stderr, "%s cannot be made\n", qPrintable(o.out));
        return 1;
    }

    Tallies t;
    QElapsedTimer clock;
    clock.start();
    std::atomic<qint64> next{o.from};
    std::mutex lock;
    const auto worker = [&](int id) {
        const QString stem = work.path() + QStringLiteral("/composed-%1.").arg(id);
        for (;;) {
            const qint64 index = next++;
            if ((o.count >= 0 && index - o.from >= o.count) || (o.seconds >= 0 && clock.elapsed() >= o.seconds * 1000)
                || g_stop)
                return;
            const Composition c = Compose(o.seed, index, o.cap);
            if (c.bytes.isEmpty())
                continue;
            const QString path = stem + c.format;
            QStringList figures, findings;
            bool itself = false;
            if (writeFile(path, c.bytes))
                findings = run.Judge(c, path, &figures, &itself);
            else
                findings += QStringLiteral("unwritten|-|%1 cannot be written").arg(path);
            if (g_stop)
                return;
            const std::lock_guard<std::mutex> hold(lock);
            t.Count(c, itself);
            report(o, index, c, figures, findings, itself, &t, clock.elapsed() / 1000);
        }
    };
    std::vector<std::thread> workers;
    for (int id = 0; id < o.jobs; ++id)
        workers.emplace_back(worker, id);
    for (std::thread &w : workers)
        w.join();

    std::printf("\nsummary: %lld composed in %lld s (seed %llu, from %lld)\n", static_cast<long long>(t.done),
                static_cast<long long>(clock.elapsed() / 1000), static_cast<unsigned long long>(o.seed),
                static_cast<long long>(o.from));
    for (const QString &format : Formats())
        std::printf("  %-5s %5d composed, %5d of them real\n", qPrintable(format), t.composed.value(format),
                    t.real.value(format));
    if (t.byKind.isEmpty())
        std::printf("  no findings\n");
    for (auto it = t.byKind.begin(); it != t.byKind.end(); ++it)
        std::printf("  finding %-28s %5d\n", qPrintable(it.key()), it.value());
    if (t.tagLibItself)
        std::printf("  real files TagLib alone reads no title from either (not findings): %d\n", t.tagLibItself);
    std::printf("  files kept in %s: %d\n", qPrintable(o.out), t.files);
    return t.byKind.isEmpty() ? 0 : 3;
}
