// What a seek costs where its reader has to find the place: Speex sought by its positions against
// Vorbis (a seek to 90 % and the decoding to the place), the add of an hour of Speex against one
// of Vorbis (bytes read, through the list benchmark's add, of this build and of a reference build
// given with --vs), and a seek to 90 % right after a seek to the start against one after a seek
// to the middle (MP3 of constant and variable bitrate, with and without a header, at 22.05 and
// 44.1 kHz; FLAC in Ogg), and a seek in Speex whose positions lie (10 minutes and 4 hours of it)
// against one in the same file of true positions. Long files are made once into a folder kept between runs
// (--files DIR, by default the system's temporary folder). Figures are medians of --rounds runs.
#include "engines/ffmpeg/AudioDecoder.h"
#include "support/HostileFiles.h"
#include "support/ProcessReads.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QtEndian>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
}

namespace {

// ns of CPU time the calling thread has spent
qint64 threadCpu()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// `seconds` of a lavfi source encoded by the ffmpeg program with these arguments, made once.
QString made(const QString &dir, const QString &name, double seconds, int rate, const QStringList &codec)
{
    const QString path = dir + QLatin1Char('/') + name, part = dir + QStringLiteral("/making-") + name;
    if (QFile::exists(path))
        return path;
    const QString source =
        QStringLiteral("anoisesrc=color=pink:seed=7:amplitude=0.5:duration=%1:sample_rate=%2").arg(seconds).arg(rate);
    std::fprintf(stderr, "making %s\n", qPrintable(name));
    const int code = QProcess::execute(QStringLiteral("ffmpeg"),
                                       QStringList{"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", source} + codec
                                           + QStringList{part});
    return code == 0 && QFile::rename(part, path) ? path : QString();
}

// Decodes from where the decoder stands to the frame that holds `sample`; the first sample decoded
// into *from.
bool decodeTo(ffmpeg::AudioDecoder &dec, qint64 sample, qint64 *from = nullptr)
{
    AVFrame *frame = av_frame_alloc();
    qint64 first = 0;
    bool reached = false, any = false;
    while (!reached && dec.Next(frame, &first) > 0) {
        if (!any && from)
            *from = first;
        any = true;
        reached = first + frame->nb_samples > sample;
        av_frame_unref(frame);
    }
    av_frame_free(&frame);
    return reached;
}

struct Cost {
    double ms = 0;      // CPU
    double kb = 0;      // read
    double decoded = 0; // seconds of sound decoded before the place
};

// A seek to `part` of the file and the decoding to the place, after `before` (the decoder's own
// steps, not counted).
Cost seekCost(const QString &path, double part, const std::function<void(ffmpeg::AudioDecoder &, qint64)> &before)
{
    const auto dec = ffmpeg::AudioDecoder::Open(path);
    if (!dec)
        return {-1, -1};
    const qint64 length = dec->DurationSamples();
    before(*dec, length);
    const qint64 target = qint64(part * double(length));
    const qint64 read = testenv::BytesRead(), cpu = threadCpu();
    qint64 from = target;
    if (!dec->Seek(target) || !decodeTo(*dec, target, &from))
        return {-1, -1, -1};
    return {(threadCpu() - cpu) / 1e6, (testenv::BytesRead() - read) / 1024.0,
            double(target - from) / qMax(dec->SampleRate(), 1)};
}

// The median cost over rounds.
Cost medianCost(int rounds, const std::function<Cost()> &once)
{
    std::vector<double> ms, kb, decoded;
    for (int r = 0; r < rounds; ++r) {
        const Cost c = once();
        ms.push_back(c.ms);
        kb.push_back(c.kb);
        decoded.push_back(c.decoded);
    }
    return {median(ms), median(kb), median(decoded)};
}

// The Ogg file with the granule positions of its pages of sound (those of a position above 0)
// changed by `lie` (given the page's index among them, their count and its position), made once.
QString lying(const QString &from, const QString &name, const std::function<qint64(int, int, qint64)> &lie)
{
    const QString path = QFileInfo(from).path() + QLatin1Char('/') + name;
    if (QFile::exists(path))
        return path;
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly))
        return QString();
    QList<QByteArray> pages = hostile::OggPagesOf(in.readAll());
    const auto granule = [](const QByteArray &page) { return qFromLittleEndian<qint64>(page.constData() + 6); };
    const int sound =
        int(std::count_if(pages.begin(), pages.end(), [&](const QByteArray &p) { return granule(p) > 0; }));
    QByteArray out;
    int index = 0;
    for (QByteArray &page : pages) {
        if (granule(page) > 0) {
            qToLittleEndian<qint64>(lie(index, sound, granule(page)), page.data() + 6);
            qToLittleEndian<quint32>(0, page.data() + 22);
            qToLittleEndian<quint32>(hostile::OggChecksum(page), page.data() + 22);
            ++index;
        }
        out += page;
    }
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(out) == out.size() ? path : QString();
}

// What the list benchmark's add of the file reads and costs (its child mode): CPU ms and bytes.
bool addFigures(const QString &lists, const QString &file, double *cpuMs, double *kb)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(lists, {"--item-child", file, "3"});
    if (!p.waitForFinished(600000) || p.exitCode() != 0)
        return false;
    const QList<QByteArray> parts = p.readAllStandardOutput().simplified().split(' ');
    if (parts.size() < 3)
        return false;
    *cpuMs = parts[1].toDouble() / 1000;
    *kb = parts[2].toDouble() / 1024;
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const auto option = [&](const char *name, const QString &otherwise) {
        const qsizetype at = args.indexOf(QLatin1String(name));
        return at > 0 && at + 1 < args.size() ? args[at + 1] : otherwise;
    };
    const int rounds = qMax(1, option("--rounds", "5").toInt());
    const QString dir = option("--files", QDir::tempPath() + QStringLiteral("/corvane-bench-seeks"));
    QDir().mkpath(dir);

    // Speex sought by its positions, an hour of it, against an hour of Vorbis
    const QString speex = made(dir, "hour-speex.ogg", 3600, 16000, {"-c:a", "libspeex"});
    const QString vorbis = made(dir, "hour-vorbis.ogg", 3600, 44100, {"-c:a", "libvorbis"});
    if (speex.isEmpty() || vorbis.isEmpty())
        return 1;
    const auto nothing = [](ffmpeg::AudioDecoder &, qint64) {};
    const Cost speexSeek = medianCost(rounds, [&] { return seekCost(speex, 0.9, nothing); });
    const Cost vorbisSeek = medianCost(rounds, [&] { return seekCost(vorbis, 0.9, nothing); });
    std::printf("seek to 90 %% of an hour and decode to the place, CPU ms (read KB):\n"
                "  Speex %.2f (%.0f), Vorbis %.2f (%.0f); bound 3 x Vorbis + 100 ms = %.1f ms\n",
                speexSeek.ms, speexSeek.kb, vorbisSeek.ms, vorbisSeek.kb, 3 * vorbisSeek.ms + 100);

    // Speex whose positions lie, 10 minutes and 4 hours of it: a seek to 95 % and the decoding to
    // the place, against the same file of true positions
    for (const auto &[minutes, name] : QList<std::pair<int, QString>>{{10, "10min"}, {240, "4h"}}) {
        const QString honest = made(dir, name + "-speex.ogg", minutes * 60, 16000, {"-c:a", "libspeex"});
        if (honest.isEmpty())
            return 1;
        const qint64 hours = qint64(3600) * 16000;
        const QList<std::pair<const char *, QString>> lies = {
            {"true positions", honest},
            {"last page 10 h on",
             lying(honest, name + "-last.ogg",
                   [&](int p, int n, qint64 g) { return p + 1 == n ? g + 10 * hours : g; })},
            {"an hour on from the middle",
             lying(honest, name + "-middle.ogg", [&](int p, int n, qint64 g) { return p >= n / 2 ? g + hours : g; })},
            {"one page 10 h on",
             lying(honest, name + "-spike.ogg",
                   [&](int p, int n, qint64 g) { return p == n / 3 ? g + 10 * hours : g; })},
        };
        std::printf("seek to 95 %% of %s of Speex and decode to the place, CPU ms (read KB, seconds decoded before "
                    "it); bound 3 x true positions + 100 ms:\n",
                    qPrintable(name));
        double bound = 0;
        for (const auto &[what, path] : lies) {
            if (path.isEmpty())
                return 1;
            const Cost c = medianCost(rounds, [&] { return seekCost(path, 0.95, nothing); });
            if (bound == 0)
                bound = 3 * c.ms + 100;
            std::printf("  %-28s %8.2f (%.0f, %.1f s)%s\n", what, c.ms, c.kb, c.decoded,
                        c.ms > bound ? "  over the bound" : "");
        }
    }

    // the add, through the list benchmark's child of each build
    QStringList builds{QCoreApplication::applicationDirPath() + QStringLiteral("/../lists/bench_lists")};
    if (const QString ref = option("--vs", QString()); !ref.isEmpty())
        builds << ref + QStringLiteral("/bench/lists/bench_lists");
    for (const QString &lists : builds) {
        double sCpu = 0, sKb = 0, vCpu = 0, vKb = 0;
        if (!addFigures(lists, speex, &sCpu, &sKb) || !addFigures(lists, vorbis, &vCpu, &vKb))
            return 1;
        std::printf("add of an hour (%s): Speex %.1f ms CPU, %.0f KB read; Vorbis %.1f ms, %.0f KB; "
                    "Speex/Vorbis read %.2f (bound 3)\n",
                    qPrintable(QDir::cleanPath(lists)), sCpu, sKb, vCpu, vKb, sKb / qMax(vKb, 1.0));
    }

    // a seek to 90 % right after a seek to the start, against one after a seek to the middle, the
    // decoder having been at 90 % before
    struct Kind {
        const char *name, *file;
        double seconds;
        int rate;
        QStringList codec;
    };
    const QList<Kind> kinds = {
        {"MP3 CBR 128 with Info, 44.1 kHz, 20 min", "cbr44.mp3", 1200, 44100, {"-c:a", "libmp3lame", "-b:a", "128k"}},
        {"MP3 CBR 32 without a header, 22.05 kHz, 1 h",
         "cbr22.mp3",
         3600,
         22050,
         {"-c:a", "libmp3lame", "-b:a", "32k", "-write_xing", "0"}},
        {"MP3 VBR with Xing, 22.05 kHz, 1 h", "vbr22.mp3", 3600, 22050, {"-c:a", "libmp3lame", "-q:a", "4"}},
        {"MP3 VBR without a header, 44.1 kHz, 1 h",
         "vbr44.mp3",
         3600,
         44100,
         {"-c:a", "libmp3lame", "-q:a", "4", "-write_xing", "0"}},
        {"FLAC in Ogg, 44.1 kHz, 10 min", "flac.ogg", 600, 44100, {"-c:a", "flac"}},
    };
    std::printf("seek to 90 %% after a seek to 0 against one after a seek to 50 %%, CPU ms (read KB); bound 3x:\n");
    for (const Kind &k : kinds) {
        const QString path = made(dir, k.file, k.seconds, k.rate, k.codec);
        if (path.isEmpty())
            return 1;
        const auto after = [](double from) {
            return [from](ffmpeg::AudioDecoder &dec, qint64 length) {
                dec.Seek(qint64(0.9 * double(length)));
                decodeTo(dec, qint64(0.9 * double(length)));
                dec.Seek(qint64(from * double(length)));
                decodeTo(dec, qint64(from * double(length)));
            };
        };
        const Cost start = medianCost(rounds, [&] { return seekCost(path, 0.9, after(0.0)); });
        const Cost middle = medianCost(rounds, [&] { return seekCost(path, 0.9, after(0.5)); });
        std::printf("  %-45s after 0: %.2f (%.0f), after 50 %%: %.2f (%.0f), ratio %.2f\n", k.name, start.ms, start.kb,
                    middle.ms, middle.kb, start.ms / qMax(middle.ms, 0.001));
    }
    return 0;
}
