/*
 * Runs one reader on one file in a child process and measures it from the parent. RunReader is the
 * child's side: it times a single reader by wall clock and by getrusage, runs FFmpeg's open and
 * decoding, TagLib's read, the editor's reader or TagLib alone, and prints what it saw as
 * "name=value" lines on its standard output. Measure is the parent's side: it forks, sets an
 * address-space and a CPU limit, and executes this program with "--child". It then reads the pipe
 * until the child closes it or the wall time or stop flag ends the wait, reaps the child and
 * parses the lines into Figures.
 */
#include "Readers.h"

#include "engines/ffmpeg/AudioDecoder.h"
#include "engines/ffmpeg/Av.h"
#include "engines/taglib/FileTags.h"
#include "support/TestEnv.h"
#include "tags/ID3Error.h"
#include "tags/cMP3ID3v2.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>

#include <taglib/fileref.h>
#include <taglib/id3v2tag.h>
#include <taglib/infotag.h>
#include <taglib/wavfile.h>

#include <cerrno>
#include <csignal>
#include <cstdio>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tagshapes {

namespace {

// The order must match the Reader enum: ReaderName indexes this list by the enum's value, and
// RunReader turns a name back into a Reader by its position here.
const QStringList &readerNames()
{
    static const QStringList names{QStringLiteral("ffmpeg"), QStringLiteral("taglib"), QStringLiteral("editor"),
                                   QStringLiteral("taglib-alone")};
    return names;
}

double cpuSeconds()
{
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    // User plus system time of the whole process and all its threads, seconds and microseconds
    // summed apart: 1 s 600000 us user and 0 s 500000 us system give 1 + 1.1 = 2.1 s.
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

QString tagLibAlone(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    // A WAVE file is told only by its suffix. FileRef would give one tag's title, so both tags are
    // opened here; false skips reading audio properties.
    if (path.endsWith(QLatin1String(".wav"))) {
        // both of a WAVE file's tags
        TagLib::RIFF::WAV::File wav(name.constData(), false);
        if (!wav.isValid())
            return QString();
        const QString id3 =
            wav.hasID3v2Tag() ? QString::fromStdString(wav.ID3v2Tag()->title().to8Bit(true)) : QString();
        // The ID3v2 title wins when it is not empty; the INFO title is used only when ID3v2 gave
        // nothing and an INFO tag exists.
        return !id3.isEmpty() || !wav.hasInfoTag() ? id3 : QString::fromStdString(wav.InfoTag()->title().to8Bit(true));
    }
    const TagLib::FileRef file(name.constData(), false);
    // A file TagLib cannot open or that has no tag gives an empty title, which RunReader counts as
    // "unread".
    return file.isNull() || !file.tag() ? QString() : QString::fromStdString(file.tag()->title().to8Bit(true));
}

} // namespace

QString ReaderName(Reader reader)
{
    return readerNames().at(int(reader));
}

int RunReader(const QString &reader, const QString &path)
{
    QString outcome, detail, title, held, heldAtEnd;
    double decoded = 0;
    QElapsedTimer timer;
    const double cpuBefore = cpuSeconds();
    timer.start();
    // A name not in the list gives index -1, which matches no case and ends in the default, exit
    // code 2.
    switch (Reader(readerNames().indexOf(reader))) {
    case Reader::FFmpeg: {
        QString error;
        const auto decoder = ffmpeg::AudioDecoder::Open(path, &error);
        if (!decoder) {
            outcome = QStringLiteral("refused");
            detail = error;
            break;
        }
        // What FFmpeg holds of the file's tags right after the open, compared below with what it
        // holds after decoding.
        held = decoder->HeldTags().join(QStringLiteral("; "));
        // on to the end, as a conversion or the player goes
        AVFrame *frame = ffmpeg::Av().av_frame_alloc();
        qint64 first = 0, samples = 0;
        int got = 0;
        // A null frame skips the loop. Next returns a positive value per frame, 0 at the end and a
        // negative error, which stays in `got` for the detail.
        while (frame && (got = decoder->Next(frame, &first)) > 0) {
            samples += frame->nb_samples;
            ffmpeg::Av().av_frame_unref(frame);
        }
        ffmpeg::Av().av_frame_free(&frame);
        heldAtEnd = decoder->HeldTags().join(QStringLiteral("; "));
        // Seconds of sound are samples over the rate: 88200 samples at 44100 Hz give 2.0 s.
        decoded = double(samples) / decoder->SampleRate();
        const qint64 ms = qint64(decoded * 1000);
        // A refusal met while decoding wins over "decoded" and says how much sound came before it.
        if (!decoder->Refusal().isEmpty()) {
            outcome = QStringLiteral("refused");
            detail = QStringLiteral("%1 after %2 ms of sound").arg(decoder->Refusal()).arg(ms);
            break;
        }
        outcome = QStringLiteral("decoded");
        detail = QStringLiteral("%1 ms long, %2 ms decoded").arg(decoder->DurationMs()).arg(ms);
        // A negative `got` means decoding stopped on an error rather than at the end; its text is
        // appended.
        if (got < 0)
            detail += QStringLiteral(", then ") + ffmpeg::AvErrorText(got);
        break;
    }
    case Reader::TagLib: {
        const filetags::FileTags tags = filetags::ReadFileTags(path);
        outcome = tags.isEmpty() ? QStringLiteral("unread") : QStringLiteral("read");
        title = tags.title;
        break;
    }
    case Reader::Editor: {
        cMP3ID3v2 tag;
        try {
            tag.SetMP3File(path);
            // Any ID3Error thrown in this block, by SetMP3File or by CheckWritable, goes to the
            // catch, whose description becomes the detail.
            outcome = tag.HasID3v2Tag() ? QStringLiteral("read") : QStringLiteral("no tag");
            if (!tag.HasID3v2Tag())
                tag.CheckWritable();
        } catch (const ID3Error &e) {
            // a tag left unread says why
            outcome = tag.HasID3v2Tag() ? QStringLiteral("read") : QStringLiteral("unread");
            detail = e.Description;
        }
        title = tag.Title();
        break;
    }
    case Reader::TagLibAlone:
        title = tagLibAlone(path);
        outcome = title.isEmpty() ? QStringLiteral("unread") : QStringLiteral("read");
        break;
    default: return 2;
    }
    const double wall = timer.nsecsElapsed() / 1e9, cpu = cpuSeconds() - cpuBefore;
    // Each value is cut to 200 characters and its newlines turned to spaces, because Measure
    // splits the output on newlines and takes one line per name.
    const auto line = [](const QString &text) { return text.left(200).replace(QLatin1Char('\n'), QLatin1Char(' ')); };
    // peakKb is printed last; Measure counts a child as finished only when this line arrived.
    std::printf("outcome=%s\ndetail=%s\ntitle=%s\nheld=%s\nheldAtEnd=%s\ndecoded=%.6f\nwall=%.6f\ncpu=%.6f\n"
                "peakKb=%lld\n",
                qPrintable(outcome), qPrintable(line(detail)), qPrintable(line(title)), qPrintable(line(held)),
                qPrintable(line(heldAtEnd)), decoded, wall, cpu, static_cast<long long>(testenv::PeakMemoryKb()));
    // Exit code 0 even for a refusal or an unread tag: the outcome line carries those.
    return 0;
}

// Checked in this order: a kill for time first, then a child that did not finish, by signal or by
// exit code. A code of 0 without the peakKb line also shows as "ended with code 0".
QString Figures::Said() const
{
    if (timedOut)
        return QStringLiteral("killed after %1 s").arg(wall, 0, 'f', 1);
    if (!finished)
        return signal ? QStringLiteral("died of signal %1 (%2)").arg(signal).arg(QString::fromLatin1(strsignal(signal)))
                      : QStringLiteral("ended with code %1").arg(exitCode);
    QString said = QStringLiteral("%1 s (%2 s CPU), %3 MB, %4")
                       .arg(wall, 0, 'f', 3)
                       .arg(cpu, 0, 'f', 3)
                       .arg(peakKb / 1024.0, 0, 'f', 1)
                       .arg(outcome);
    if (!detail.isEmpty())
        said += QStringLiteral(" (%1)").arg(detail);
    return said;
}

Figures Measure(const QString &self, Reader reader, const QString &path, const Limits &limits)
{
    Figures f;
    // The child's arguments are built before fork, so the child only passes pointers to execv.
    const QByteArray program = QFile::encodeName(self), name = ReaderName(reader).toLatin1(),
                     file = QFile::encodeName(path);
    char *argv[] = {const_cast<char *>(program.constData()), const_cast<char *>("--child"),
                    const_cast<char *>(name.constData()), const_cast<char *>(file.constData()), nullptr};
    int out[2];
    // O_CLOEXEC keeps children forked by other worker threads from holding this pipe's write end,
    // which would keep the read below from ever seeing its end; dup2 onto descriptor 1 clears the
    // flag for the child's own copy.
    if (::pipe2(out, O_CLOEXEC) != 0)
        return f;
    // Megabytes shifted by 20 give bytes, 2048 MB being 2147483648; soft and hard limit alike.
    const rlimit space{rlim_t(limits.addressSpaceMb) << 20, rlim_t(limits.addressSpaceMb) << 20};
    // a second way out for a child its parent can no longer kill
    const rlimit cpu{rlim_t(limits.seconds * 2 + 1), rlim_t(limits.seconds * 2 + 2)};
    QElapsedTimer timer;
    timer.start();
    const pid_t pid = ::fork();
    if (pid == 0) {
        // only calls that are safe between fork and exec
        ::dup2(out[1], 1);
        // The readers' messages on standard error go nowhere, so only the "name=value" lines reach
        // the pipe.
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 2);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        ::setrlimit(RLIMIT_AS, &space);
        ::setrlimit(RLIMIT_CPU, &cpu);
        ::execv(argv[0], argv);
        ::_exit(127);
    }
    ::close(out[1]);
    // A failed fork returns Figures with `finished` false, which callers treat as a child that did
    // not end well.
    if (pid < 0) {
        ::close(out[0]);
        return f;
    }
    QByteArray said;
    for (;;) {
        // The time left is recomputed every round, so the deadline holds across many short reads.
        const qint64 left = qint64(limits.seconds * 1000) - timer.elapsed();
        f.stopped = limits.stop && limits.stop->load();
        // A stop takes precedence: a stopped child is never counted as timed out.
        f.timedOut = !f.stopped && left <= 0;
        if (f.stopped || f.timedOut) {
            ::kill(pid, SIGKILL);
            break;
        }
        pollfd p{out[0], POLLIN, 0};
        // Waiting at most a second means a stop is noticed within a second. An interrupted poll
        // leaves revents 0 and the loop goes round again.
        if (::poll(&p, 1, int(qMin<qint64>(left, 1000))) < 0 && errno != EINTR)
            break;
        if (p.revents == 0)
            continue;
        char buffer[4096];
        // A hang-up also wakes poll; the read then returns 0 and the loop ends.
        const ssize_t n = ::read(out[0], buffer, sizeof buffer);
        if (n > 0)
            said.append(buffer, n);
        else if (n == 0 || errno != EINTR)
            break;
    }
    ::close(out[0]);
    int status = 0;
    // Reaps the child, including one just killed, retrying when a signal interrupts the wait.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    QMap<QByteArray, QString> values;
    // The name is everything before the first '=' and the value everything after it, so a value
    // may hold '='. Lines without a name are skipped, and a name met twice keeps its last value.
    for (const QByteArray &line : said.split('\n')) {
        const qsizetype at = line.indexOf('=');
        if (at > 0)
            values.insert(line.left(at), QString::fromUtf8(line.mid(at + 1)));
    }
    f.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    f.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 0;
    // Finished means not killed, exit code 0 and the peakKb line present, the last one RunReader
    // prints.
    f.finished = !f.timedOut && !f.stopped && WIFEXITED(status) && f.exitCode == 0 && values.contains("peakKb");
    // A finished child's own timing of the reader; otherwise the parent's time since before the
    // fork, which includes starting the child.
    f.wall = f.finished ? values.value("wall").toDouble() : timer.nsecsElapsed() / 1e9;
    f.cpu = values.value("cpu").toDouble();
    f.peakKb = values.value("peakKb").toLongLong();
    f.outcome = values.value("outcome");
    f.detail = values.value("detail");
    f.title = values.value("title");
    f.heldAfterOpen = values.value("held");
    f.heldAtEnd = values.value("heldAtEnd");
    f.decodedSeconds = values.value("decoded").toDouble();
    return f;
}

} // namespace tagshapes
