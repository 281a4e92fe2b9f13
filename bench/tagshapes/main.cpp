// Composes tag shapes from parts, and files just below and just above each limit of the tag gate,
// and measures every reader of each composed file alone, in a child: FFmpeg's open and its decoding
// to the end, TagLib's read and the MP3 tag editor's reader. FFmpeg must hold none of the file's
// tags after the open nor after the end, and decode its sound unless the file holds a structure no
// real file has; a file within what real files hold, or below every limit, must have its tags
// read; one just past a limit of what a row reads of its tags, its tags left unread; and each
// reader must cost at most
// the bound beyond a plain file of its format, measured in the same run. Anything else is a
// finding: said with its composition and figures, and kept in the output folder to be run again
// alone (--replay). Usage: see --help.
#include "Compose.h"
#include "Readers.h"

#include "app/mdlMain.h"

#include "engines/taggate/TagCensus.h"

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

// Only sets the flag: Measure polls it to kill its child, and the workers check it before each
// composition and before reporting.
void stopRun(int)
{
    g_stop = true;
}

const char kHelp[] =
    "Usage: bench_tagshapes [options]\n"
    "       bench_tagshapes --replay FILE [options]\n"
    "Composes MP3, WAVE, Ogg Vorbis, FLAC in Ogg, Opus and WMA files whose tags are made of parts\n"
    "(many entries, large values, one format inside another, odd leading frames, junk, chapters,\n"
    "tags in a row, padded tags, Ogg streams side by side and chained, pictures and picture bombs,\n"
    "texts of every encoding, long names and names sharing a long start, names with a zero byte\n"
    "inside, empty and one-frame \"ID3\" attributes, many FLAC comment blocks, pages FFmpeg refuses\n"
    "and junk before an Ogg file, streams begun amid an Ogg file's sound, an ID3v1 tag behind the\n"
    "letters \"APE\"), and every fourth file just below or just above a limit of the tag\n"
    "gate (entries, text, pictures and binary values, pieces, inflated bytes, the bytes of one tag,\n"
    "WAVE chunks, Ogg streams side by side, an Ogg packet), each limit in turn. Runs FFmpeg's open and\n"
    "its decoding to the end, TagLib's read and the MP3 tag editor's reader on each, each alone in a\n"
    "child process. A finding is: FFmpeg holding a tag of the file after the open or after the end;\n"
    "FFmpeg refusing a file for anything but a structure no real file has, letting one through past\n"
    "its limit, or decoding less than the file's sound; a file within what real files hold, or below\n"
    "every limit, whose title is not read; one just past a limit of what a row reads of its tags\n"
    "(the frames a row never reads, pictures, lyrics, private data and padding, count by their size\n"
    "and number alone) whose tags are read; a\n"
    "reader that costs more than the bound beyond a plain file of the same format measured in the\n"
    "same run (the decoding of a longer sound allowed for); a child that dies or is killed. Each\n"
    "finding is printed and its file kept in the output folder.\n"
    "\n"
    "  --seed N            the run's seed (default: the time); composition i of a seed is always the same\n"
    "  --from I            the first composition's index (default 0)\n"
    "  --count N           how many compositions (default 200, unless --seconds is given)\n"
    "  --seconds S         compose for this long instead\n"
    "  --max-size BYTES    the parts' size cap, K and M allowed (default 16M; a picture counts decoded);\n"
    "                      the files at the limits are as large as the limits make them (up to 25 MB)\n"
    "  --out DIR           where findings are kept (default ./tagshapes-findings)\n"
    "  --keep N            files kept per kind of finding, reader and format (default 5)\n"
    "  --jobs N            compositions measured at once, a child each (default 1, at most 8)\n"
    "  --bound-seconds S   the time a reader may spend beyond the plain file's (default 1)\n"
    "  --bound-mb MB       the memory a reader may take beyond the plain file's (default 100)\n"
    "  --timeout S         a child is killed after this long (default 30)\n"
    "  --address-space MB  a child's address-space limit (default 2048)\n"
    "  --verbose           a line for every composition, not only for findings\n"
    "  --replay FILE       measures one kept file again (its .txt beside it says what is asked of it)\n"
    "  --help              this text\n";

// A count or seconds of -1 means not given; the cap of 16 << 20 is 16 MB.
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

// "64K" gives 65536 and "2m" 2097152; zero, a negative number or text that is no number gives -1,
// which parse refuses.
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
    // The default seed is the current milliseconds modulo 1000000, so at most 999999; it is
    // printed at the start and in every kept finding, so the run can be repeated with --seed.
    o->seed = quint64(QDateTime::currentMSecsSinceEpoch() % 1000000);
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString a = args[i];
        if (a == QLatin1String("--verbose")) {
            o->verbose = true;
            continue;
        }
        // Every option but --verbose takes the next argument as its value, so an option last on
        // the line without one is refused here.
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
    // With --seconds given and no --count, count stays -1 and only the time ends the run.
    if (o->count < 0 && o->seconds < 0)
        o->count = 200;
    return true;
}

QList<Reader> readersOf(const QString &format)
{
    // The editor's reader runs only on MP3 and WAVE files.
    if (format == QLatin1String("mp3") || format == QLatin1String("wav"))
        return {Reader::FFmpeg, Reader::TagLib, Reader::Editor};
    return {Reader::FFmpeg, Reader::TagLib};
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // A short write counts as a failure, like a file that cannot be opened.
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// What a reader costs on the plain file of a format: the medians of three runs. For FFmpeg also
// the sound the plain file decodes to, and what decoding a second more costs it (measured on the
// plain file's sound chained many times, where a composition's sound can be longer).
struct Reference {
    double wall = 0, cpu = 0;
    qint64 peakKb = 0;
    // The seconds of sound the plain file decodes to, used by judgeSound for the expected length
    // and by secondsOver for the extra sound.
    double decoded = 0;
    // Seconds a reader spends per extra second of decoded sound; stays 0 when the format has no
    // longer plain file or the longer file decoded no more.
    double wallPerSecond = 0, cpuPerSecond = 0;
};

// The refusals for a structure no real file has.
bool structuralRefusal(const QString &detail)
{
    // A refusal counts as structural when its detail begins with the refusal text of one of these
    // limits.
    for (const taggate::Limit limit :
         {taggate::Limit::Chunks, taggate::Limit::Streams, taggate::Limit::Packet, taggate::Limit::SoundPacket,
          taggate::Limit::HeaderPacket, taggate::Limit::HeadPages, taggate::Limit::HeadJunk})
        if (detail.startsWith(taggate::RefusalText(limit)))
            return true;
    return false;
}

class Run
{
public:
    // The options are held by reference and must outlive the Run.
    Run(const Options &o, const QString &self, const QString &work) : m_o(o), m_self(self), m_work(work) {}

    // Measures the plain file of each format; false when one cannot be made or read.
    bool Calibrate(const QStringList &formats)
    {
        for (const QString &format : formats) {
            if (!write(Plain(format), plainPath(format)))
                return false;
            // An empty longer composition means no per-second cost is measured for that format.
            const Composition longer = LongPlain(format);
            if (!longer.bytes.isEmpty() && !write(longer, longPath(format)))
                return false;
            for (const Reader reader : readersOf(format)) {
                Reference ref;
                if (!medianOf(plainPath(format), reader, &ref))
                    return false;
                if (reader == Reader::FFmpeg && !longer.bytes.isEmpty()) {
                    Reference along;
                    if (!medianOf(longPath(format), reader, &along))
                        return false;
                    // The cost per second of more sound: plain 1.04 s decoded in 0.10 s, longer
                    // 10.40 s in 0.57 s, gives 0.47 / 9.36, about 0.050 s a second. A longer file
                    // that ran faster gives 0.
                    const double more = along.decoded - ref.decoded;
                    if (more > 0) {
                        ref.wallPerSecond = qMax(0.0, (along.wall - ref.wall) / more);
                        ref.cpuPerSecond = qMax(0.0, (along.cpu - ref.cpu) / more);
                    }
                }
                // Each reference is stored under the format followed by the reader's name, as in
                // "mp3ffmpeg".
                m_reference[format + ReaderName(reader)] = ref;
            }
        }
        return true;
    }

    void PrintReferences() const
    {
        std::printf("plain files (median of 3):");
        // QMap walks its keys in sorted order, so the line lists formats alphabetically.
        for (auto it = m_reference.begin(); it != m_reference.end(); ++it) {
            std::printf(" %s %.3f s %.0f MB", qPrintable(it.key()), it->wall, it->peakKb / 1024.0);
            if (it->wallPerSecond > 0)
                std::printf(" and %.4f s a second of sound more", it->wallPerSecond);
            std::printf(";");
        }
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
            // A stopped run returns no findings at all, so half-measured compositions are never
            // reported.
            if (f.stopped)
                return QStringList();
            const QString name = ReaderName(reader);
            *figures += QStringLiteral("%1: %2").arg(name, f.Said());
            const auto find = [&](const QString &kind, const QString &why) {
                findings += QStringLiteral("%1|%2|%3").arg(kind, name, why);
            };
            // A killed child has no figures to compare, so the other checks are skipped for this
            // reader.
            if (f.timedOut) {
                find(QStringLiteral("slow"), QStringLiteral("killed after %1 s").arg(m_o.limits.seconds));
                continue;
            }
            if (!f.finished) {
                find(QStringLiteral("died"), f.Said());
                continue;
            }
            // A format and reader never calibrated give an all-zero reference.
            Reference ref = reference(c.format, reader);
            // The plain file is measured again only when a bound is passed, and each field takes
            // the larger of the two measurements, which can only move the reference up.
            if (overBound(f, ref)) {
                // the plain file once more, as the machine is now: a load that came since the
                // start is no finding
                Reference now;
                if (measurePlain(c.format, reader, &now)) {
                    ref.wall = std::max(ref.wall, now.wall);
                    ref.cpu = std::max(ref.cpu, now.cpu);
                    ref.peakKb = std::max(ref.peakKb, now.peakKb);
                }
            }
            const double over = secondsOver(f, ref);
            if (over > m_o.boundSeconds)
                find(QStringLiteral("slow"),
                     QStringLiteral("%1 s beyond the plain file's %2 s").arg(over, 0, 'f', 2).arg(ref.wall, 0, 'f', 3));
            const double mb = (f.peakKb - ref.peakKb) / 1024.0;
            if (mb > m_o.boundMb)
                find(QStringLiteral("memory"),
                     QStringLiteral("%1 MB beyond the plain file's %2 MB").arg(mb, 0, 'f', 0).arg(ref.peakKb / 1024));
            // The composed title is Latin-1 bytes and is compared as such with what the reader
            // printed.
            const QString title = QString::fromLatin1(c.title);
            const QString read = QStringLiteral("%1, title \"%2\"").arg(f.outcome, f.title);
            switch (reader) {
            case Reader::FFmpeg: judgeSound(c, f, ref, find); break;
            case Reader::TagLib:
                // A TagLib read past a limit is judged by its outcome alone; the title it may have
                // read does not matter.
                if (c.tags == Expect::Unread && f.outcome != QLatin1String("unread"))
                    find(QStringLiteral("read past a limit"), read);
                // A wrong title is a finding only when TagLib alone, outside the program, does
                // read the right one; otherwise the flag records a file TagLib itself cannot read.
                if (c.tags == Expect::Read && f.title != title) {
                    // only where TagLib alone reads the title was it kept from it
                    if (Measure(m_self, Reader::TagLibAlone, path, m_o.limits).title == title)
                        find(QStringLiteral("unread"), read);
                    else
                        *tagLibItself = true;
                }
                break;
            case Reader::Editor:
                // The editor is held stricter than TagLib: past a limit even a title read with an
                // "unread" outcome is a finding.
                if (c.editor == Expect::Unread && (f.outcome == QLatin1String("read") || !f.title.isEmpty()))
                    find(QStringLiteral("read past a limit"), read);
                if (c.editor == Expect::Read && f.title != title)
                    find(QStringLiteral("unread"), read);
                break;
            case Reader::TagLibAlone: break;
            }
        }
        return findings;
    }

private:
    QString plainPath(const QString &format) const { return m_work + QStringLiteral("/plain.") + format; }
    QString longPath(const QString &format) const { return m_work + QStringLiteral("/long.") + format; }

    static bool write(const Composition &c, const QString &path)
    {
        // Empty bytes mean the composition could not be made; the message then lists its parts.
        if (!c.bytes.isEmpty() && writeFile(path, c.bytes))
            return true;
        std::fprintf(stderr, "%s could not be made\n", qPrintable(c.parts.join(QStringLiteral("; "))));
        return false;
    }

    // What FFmpeg must do: hold no tag, and decode the sound unless the file holds a structure no
    // real file has.
    template <typename Find> void judgeSound(const Composition &c, const Figures &f, const Reference &ref, Find find)
    {
        QStringList held;
        if (!f.heldAfterOpen.isEmpty())
            held += QStringLiteral("after the open: ") + f.heldAfterOpen;
        if (!f.heldAtEnd.isEmpty())
            held += QStringLiteral("after the end: ") + f.heldAtEnd;
        if (!held.isEmpty())
            find(QStringLiteral("holds tags"), held.join(QStringLiteral("; ")));
        // A refusal is a finding only where sound was expected, and then when it is not
        // structural, or when the file sits at a limit, where it cannot be structural by chance.
        if (f.outcome == QLatin1String("refused")) {
            // a file drawn from parts may hold such a structure by chance; one below a limit never
            if (c.sound == Sound::Opened && (!structuralRefusal(f.detail) || !c.limit.isEmpty()))
                find(QStringLiteral("sound refused"), f.detail);
            return;
        }
        // A file expected to be refused that was decoded is a finding, and the sound check below
        // still runs.
        if (c.sound == Sound::Refused)
            find(QStringLiteral("let through"),
                 QStringLiteral("decoded past a limit of its structures: %1").arg(f.detail));
        // The expected sound is the plain file's times the copies, with 10 percent and 0.1 s of
        // slack: 1.04 s and 3 copies expect 3.12 s, so less than 2.708 s is a finding. Zero copies
        // skip the check.
        const double sound = ref.decoded * double(c.soundCopies);
        if (c.soundCopies > 0 && f.decodedSeconds < sound * 0.9 - 0.1)
            find(QStringLiteral("sound cut short"),
                 QStringLiteral("%1 s decoded of %2 s").arg(f.decodedSeconds, 0, 'f', 2).arg(sound, 0, 'f', 2));
    }

    // The medians of three runs of a reader on a file.
    bool medianOf(const QString &path, Reader reader, Reference *ref) const
    {
        // Any failed run fails the whole median, and with it the calibration.
        std::vector<Reference> runs;
        for (int round = 0; round < 3; ++round) {
            Reference r;
            if (!measure(path, reader, &r))
                return false;
            runs.push_back(r);
        }
        // `field` is a pointer to a member; each field takes its own median, so wall, CPU and
        // memory may come from different runs.
        const auto median = [&](auto field) {
            std::vector<double> v;
            for (const Reference &r : runs)
                v.push_back(double(r.*field));
            std::sort(v.begin(), v.end());
            // Of three sorted values the one at index 1, the middle.
            return v[v.size() / 2];
        };
        ref->wall = median(&Reference::wall);
        ref->cpu = median(&Reference::cpu);
        ref->peakKb = qint64(median(&Reference::peakKb));
        ref->decoded = median(&Reference::decoded);
        return true;
    }

    bool measure(const QString &path, Reader reader, Reference *r) const
    {
        const Figures f = Measure(m_self, reader, path, m_o.limits);
        if (!f.finished) {
            // A run ended by a stop fails quietly; any other failure says which reader, which file
            // and how the child ended.
            if (!f.stopped)
                std::fprintf(stderr, "%s on %s: %s\n", qPrintable(ReaderName(reader)), qPrintable(path),
                             qPrintable(f.Said()));
            return false;
        }
        r->wall = f.wall;
        r->cpu = f.cpu;
        r->peakKb = f.peakKb;
        r->decoded = f.decodedSeconds;
        return true;
    }

    bool measurePlain(const QString &format, Reader reader, Reference *r) const
    {
        return measure(plainPath(format), reader, r);
    }

    Reference reference(const QString &format, Reader reader) const
    {
        return m_reference.value(format + ReaderName(reader));
    }

    // The seconds a reader spent beyond the plain file's, and beyond what the decoding of a longer
    // sound costs: the CPU seconds are what a loaded machine does not inflate; the wall seconds
    // what a reader's threads do not add up.
    static double secondsOver(const Figures &f, const Reference &ref)
    {
        const double more = qMax(0.0, f.decodedSeconds - ref.decoded);
        return std::min(f.wall - ref.wall - ref.wallPerSecond * more, f.cpu - ref.cpu - ref.cpuPerSecond * more);
    }

    // The same two tests Judge applies after this check, used only to decide whether to measure
    // the plain file again.
    bool overBound(const Figures &f, const Reference &ref) const
    {
        return secondsOver(f, ref) > m_o.boundSeconds || (f.peakKb - ref.peakKb) / 1024.0 > m_o.boundMb;
    }

    const Options &m_o;
    const QString m_self, m_work;
    // written before the workers start, read by them
    QMap<QString, Reference> m_reference;
};

QString sizeText(qint64 n)
{
    // 1048576 bytes or more in MB to two places, as 1.00 MB; less in KB to one place, as 2048
    // giving 2.0 KB.
    return n >= 1 << 20 ? QStringLiteral("%1 MB").arg(n / 1048576.0, 0, 'f', 2)
                        : QStringLiteral("%1 KB").arg(n / 1024.0, 0, 'f', 1);
}

QString describe(const Composition &c)
{
    // These "name: value" lines are what replay reads back from a kept file's .txt, so their names
    // must match the ones parsed there.
    QString text = QStringLiteral("format: %1\nsize: %2 bytes\ntitle: %3\nreal: %4\n")
                       .arg(c.format)
                       .arg(c.bytes.size())
                       .arg(QString::fromLatin1(c.title), c.real ? "yes" : "no");
    if (!c.limit.isEmpty())
        text += QStringLiteral("limit: %1\n").arg(c.limit);
    text += QStringLiteral("tags: %1\neditor: %2\nsound: %3\nsound copies: %4\nparts:\n")
                .arg(ExpectName(c.tags), ExpectName(c.editor), SoundName(c.sound))
                .arg(c.soundCopies);
    for (const QString &part : c.parts)
        text += QStringLiteral("  ") + part + QLatin1Char('\n');
    return text;
}

// What a run has seen, for its summary.
struct Tallies {
    qint64 done = 0;
    QMap<QString, int> composed, real, atLimits, byKind, kept;
    int files = 0, tagLibItself = 0;

    // Booleans add as 0 or 1 to the per-format counts; called under the workers' lock.
    void Count(const Composition &c, bool tagLibAloneReadsNothing)
    {
        ++done;
        ++composed[c.format];
        real[c.format] += c.real;
        atLimits[c.format] += !c.limit.isEmpty();
        tagLibItself += tagLibAloneReadsNothing;
    }
};

// Prints a composition with findings (every one with --verbose) and keeps its file.
void report(const Options &o, qint64 index, const Composition &c, const QStringList &figures,
            const QStringList &findings, bool tagLibAloneReadsNothing, Tallies *t, qint64 seconds)
{
    // The heading is "#index format, size" followed by the limit, or "real" when there is no limit
    // and the file is real.
    const QString head = QStringLiteral("#%1 %2, %3%4")
                             .arg(index)
                             .arg(c.format, sizeText(c.bytes.size()),
                                  !c.limit.isEmpty() ? QStringLiteral(", ") + c.limit
                                      : c.real       ? QStringLiteral(", real")
                                                     : QString());
    if (tagLibAloneReadsNothing)
        std::printf("%s: TagLib alone reads no title from it either: %s\n", qPrintable(head),
                    qPrintable(c.parts.join(QStringLiteral("; "))));
    // Without findings only --verbose prints the composition; otherwise a progress line comes at
    // every 25th composition counted.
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
    // The counts are raised before the `||`, so every finding is counted. The file is kept when
    // any of its findings still has room: with --keep 5, a sixth "slow" for FFmpeg on MP3 alone is
    // not kept.
    bool keep = false;
    for (const QString &finding : findings) {
        const QStringList f = finding.split(QLatin1Char('|'));
        ++t->byKind[f[0] + QStringLiteral(", ") + f[1]];
        keep = ++t->kept[f[0] + f[1] + c.format] <= o.keep || keep;
        // The reason is rejoined with '|', so one that held the separator comes back whole.
        text += QStringLiteral("  %1 (%2): %3\n").arg(f[0], f[1], f.mid(2).join(QLatin1Char('|')));
    }
    QString saved;
    if (keep) {
        // Named seed-index.format, as "123-45.mp3", with "123-45.mp3.txt" beside it, the name
        // replay looks for.
        saved = QDir(o.out).filePath(QStringLiteral("%1-%2.%3").arg(o.seed).arg(index).arg(c.format));
        // A file counts as kept only when both writes succeed; otherwise no path is printed.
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
    // The format comes from the file's suffix alone, and the side file is optional: without it the
    // composition keeps its defaults.
    c.format = QFileInfo(o.replay).suffix();
    c.bytes = file.readAll();
    QFile side(o.replay + QStringLiteral(".txt"));
    bool inParts = false;
    if (side.open(QIODevice::ReadOnly))
        for (const QByteArray &line : side.readAll().split('\n')) {
            // The value is everything after the first ": "; a line without one yields text from
            // its second character, matched by none of the names below.
            const QString value = QString::fromUtf8(line.mid(line.indexOf(": ") + 2));
            if (line.startsWith("real: "))
                c.real = value == QLatin1String("yes");
            else if (line.startsWith("title: "))
                c.title = value.toLatin1();
            else if (line.startsWith("limit: "))
                c.limit = value;
            else if (line.startsWith("tags: "))
                c.tags = ExpectNamed(value);
            else if (line.startsWith("editor: "))
                c.editor = ExpectNamed(value);
            else if (line.startsWith("sound: "))
                c.sound = SoundNamed(value);
            else if (line.startsWith("sound copies: "))
                c.soundCopies = value.toLongLong();
            else if (inParts && line.startsWith("  "))
                c.parts += QString::fromUtf8(line.trimmed());
            // The parts block starts at "parts:" and lasts while lines begin with two spaces;
            // "figures:" does not, so the figure lines after it are not taken as parts.
            inParts = line == "parts:" || (inParts && line.startsWith("  "));
        }
    if (!Formats().contains(c.format)) {
        std::fprintf(stderr, "%s is not of a format composed here\n", qPrintable(o.replay));
        return 1;
    }
    // Only the replayed format is calibrated, measured afresh in this run.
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
    // Exit code 3 with findings, 0 without, 1 when the file cannot be replayed.
    return findings.isEmpty() ? 0 : 3;
}

} // namespace

int main(int argc, char *argv[])
{
    // A child is started as "self --child reader path", exactly four arguments; TuneHeap comes
    // before the application object, so the reader runs under the same heap settings as the
    // program's own.
    if (argc == 4 && QByteArray(argv[1]) == "--child") {
        // a reader as the program runs it
        mdlMain::TuneHeap();
        QCoreApplication app(argc, argv);
        return RunReader(QString::fromLatin1(argv[2]), QString::fromLocal8Bit(argv[3]));
    }
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // --help anywhere on the line wins, even where it would be an option's value.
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
    // Through this pointer every Measure sees Ctrl-C or a kill and kills its child.
    o.limits.stop = &g_stop;
    // No SA_RESTART: poll and waitpid in Measure return EINTR on these signals and retry or go
    // round again, so the stop is seen promptly.
    struct sigaction stop {};
    stop.sa_handler = stopRun;
    ::sigaction(SIGINT, &stop, nullptr);
    ::sigaction(SIGTERM, &stop, nullptr);
    // the children never see the user's own settings
    QTemporaryDir work;
    // Each variable points at its own path under the temporary folder, inherited by every child
    // through execv.
    for (const char *name : {"CORVANE_HOME", "CORVANE_REGISTRY", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        qputenv(name, QFile::encodeName(work.path() + QLatin1Char('/') + QString::fromLatin1(name)));
    // The program's own path, executed again by Measure for every child.
    Run run(o, app.applicationFilePath(), work.path());
    if (!o.replay.isEmpty())
        return replay(run, o);

    std::printf("seed %llu, parts up to %s, bounds %.2f s and %.0f MB beyond the plain file, children killed "
                "after %.0f s or at %lld MB of address space\n",
                static_cast<unsigned long long>(o.seed), qPrintable(sizeText(o.cap)), o.boundSeconds, o.boundMb,
                o.limits.seconds, static_cast<long long>(o.limits.addressSpaceMb));
    // All references are written here, before any worker starts, so the workers only read them.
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
    // Each worker takes the next index from this counter, so no composition is measured twice;
    // with several jobs the reports may come out of order.
    std::atomic<qint64> next{o.from};
    std::mutex lock;
    const auto worker = [&](int id) {
        const QString stem = work.path() + QStringLiteral("/composed-%1.").arg(id);
        for (;;) {
            const qint64 index = next++;
            // The count is relative to --from: from 100 with count 200 composes 100 to 299. The
            // time limit stops new compositions; one being measured finishes.
            if ((o.count >= 0 && index - o.from >= o.count) || (o.seconds >= 0 && clock.elapsed() >= o.seconds * 1000)
                || g_stop)
                return;
            const Composition c = Compose(o.seed, index, o.cap);
            // A composition that could not be made is skipped and not counted.
            if (c.bytes.isEmpty())
                continue;
            // Each worker writes its own file, "composed-<id>.<format>", so workers never
            // overwrite each other's.
            const QString path = stem + c.format;
            QStringList figures, findings;
            bool itself = false;
            if (writeFile(path, c.bytes))
                findings = run.Judge(c, path, &figures, &itself);
            else
                findings += QStringLiteral("unwritten|-|%1 cannot be written").arg(path);
            // A stopped run returns before reporting, so a partly judged composition is neither
            // counted nor kept.
            if (g_stop)
                return;
            // The tallies and the printed output are shared by all workers.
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
        std::printf("  %-5s %5d composed, %5d of them real, %5d at a limit\n", qPrintable(format),
                    t.composed.value(format), t.real.value(format), t.atLimits.value(format));
    if (t.byKind.isEmpty())
        std::printf("  no findings\n");
    for (auto it = t.byKind.begin(); it != t.byKind.end(); ++it)
        std::printf("  finding %-28s %5d\n", qPrintable(it.key()), it.value());
    if (t.tagLibItself)
        std::printf("  real files TagLib alone reads no title from either (not findings): %d\n", t.tagLibItself);
    std::printf("  files kept in %s: %d\n", qPrintable(o.out), t.files);
    // Exit code 3 when any finding was seen, whether or not its file was kept.
    return t.byKind.isEmpty() ? 0 : 3;
}
