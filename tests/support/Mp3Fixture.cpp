/*
 * Builds MP3 test data by running ffmpeg: plain encodes of a written WAV, repeatable pink-noise
 * encodes, and byte-level edits of those encodes that glue streams together, scatter junk between
 * frames or rewrite fields of the first frame's Xing or Info tag. Frame positions come from
 * Mp3Frames as (offset, length) pairs, and the tag helpers below work inside the first such frame.
 * Whenever an encode or a frame search fails, the shape's bytes stay empty, so a caller can tell a
 * missing tool from a real input.
 */
#include "support/Mp3Fixture.h"

#include "support/AudioFixtures.h"
#include "support/ChildProcess.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtEndian>

#include <functional>
#include <random>

namespace fixtures {

namespace {

// The leading options keep ffmpeg off the terminal, quiet but for errors, and let it overwrite an
// existing output. The result is only whether the program ran successfully.
bool ffmpegRuns(const QStringList &args)
{
    return testenv::RunProgram(QStringLiteral("ffmpeg"),
                               QStringList{QStringLiteral("-nostdin"), QStringLiteral("-loglevel"),
                                           QStringLiteral("error"), QStringLiteral("-y")}
                                   + args)
        .Ok();
}

// Writes a 32-bit big-endian figure into bytes at `at`.
void put32(QByteArray &bytes, int at, quint32 value)
{
    // Writes 4 bytes at `at`, so the caller must keep at + 4 within the array.
    qToBigEndian(value, bytes.data() + at);
}

// The frame's Xing or Info tag: where it stands, -1 where none does.
int xingTag(const QByteArray &bytes, const QPair<int, int> &frame)
{
    // The search starts at the frame's offset, but a match past the frame's end belongs to a later
    // frame, so it counts as no match and "Info" is tried instead.
    int at = bytes.indexOf("Xing", frame.first);
    if (at < 0 || at >= frame.first + frame.second)
        at = bytes.indexOf("Info", frame.first);
    return at >= 0 && at < frame.first + frame.second ? at : -1;
}

// The flags of the tag at `tag` tell which fields stand before the encoder's: where its name is.
int encoderTag(const QByteArray &bytes, int tag)
{
    const quint32 flags = qFromBigEndian<quint32>(bytes.constData() + tag + 4);
    // The tag name and the flags take 8 bytes, and each flag bit adds one optional field: 4, 4,
    // 100 and 4 bytes. For example, flags 0xF put the encoder's name at tag + 120, and flags 3 put
    // it at tag + 16.
    return tag + 8 + (flags & 1 ? 4 : 0) + (flags & 2 ? 4 : 0) + (flags & 4 ? 100 : 0) + (flags & 8 ? 4 : 0);
}

} // namespace

QString WriteMp3(const QString &path, int sampleRate, int channels, double seconds, int kbits)
{
    // The WAV is written beside the target, encoded at `kbits` kbit/s, then removed whether or not
    // the encode worked.
    const QString wav = WriteWav(path + QStringLiteral(".source.wav"), sampleRate, channels, 16, seconds);
    const bool ok = ffmpegRuns({QStringLiteral("-i"), wav, QStringLiteral("-c:a"), QStringLiteral("libmp3lame"),
                                QStringLiteral("-b:a"), QStringLiteral("%1k").arg(kbits), path});
    QFile::remove(wav);
    // An empty string on failure lets callers skip the test instead of reading a missing file.
    return ok && QFileInfo(path).isFile() ? path : QString();
}

QByteArray NoiseMp3(const QStringList &args, double seconds, int rate, int seed)
{
    // The folder and the encoded file go away when dir is destroyed on return, so only the bytes
    // survive.
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("noise.mp3"));
    // A fixed seed makes the noise, and so the encoded frames, the same on every run with the same
    // arguments.
    const QString noise = QStringLiteral("anoisesrc=color=pink:seed=%1:amplitude=0.5:duration=%2:sample_rate=%3")
                              .arg(seed)
                              .arg(seconds)
                              .arg(rate);
    QFile file(out);
    if (!dir.isValid()
        || !ffmpegRuns(QStringList{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), noise,
                                   QStringLiteral("-c:a"), QStringLiteral("libmp3lame")}
                       + args + QStringList{out})
        || !file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

QList<Mp3Shape> MisleadingMp3s()
{
    // One empty part empties the whole join, so a failed encode never yields a shape that is only
    // partly built.
    const auto joined = [](const QList<QByteArray> &parts) {
        QByteArray all;
        for (const QByteArray &part : parts) {
            if (part.isEmpty())
                return QByteArray();
            all += part;
        }
        return all;
    };
    const QByteArray cbr128 = NoiseMp3({"-ac", "2", "-b:a", "128k"}, 1.0, 44100, 2);
    const QByteArray cbr320 = NoiseMp3({"-ac", "2", "-b:a", "320k"}, 1.0, 44100, 3);
    const QByteArray plain = NoiseMp3({"-ac", "2", "-b:a", "128k", "-write_xing", "0", "-id3v2_version", "0"});
    // 8 kHz frames of 8 kbit/s, every 25th of 16 kbit/s: twice as long, it keeps the rest where
    // frames all of 8 kbit/s would stand
    QByteArray mixed;
    {
        // Both encodes use seed 10, so frame k of each holds the same stretch of noise, and frames
        // can be swapped one for one.
        const QByteArray low =
            NoiseMp3({"-ac", "1", "-b:a", "8k", "-write_xing", "0", "-id3v2_version", "0"}, 8.0, 8000, 10);
        const QByteArray high =
            NoiseMp3({"-ac", "1", "-b:a", "16k", "-write_xing", "0", "-id3v2_version", "0"}, 8.0, 8000, 10);
        const QList<QPair<int, int>> lows = Mp3Frames(low), highs = Mp3Frames(high);
        // The loop runs only when both encodes have the same frame count; otherwise mixed stays
        // empty. Frames 7, 32, 57 and so on come from the 16 kbit/s encode.
        for (int k = 0; k < lows.size() && highs.size() == lows.size(); ++k) {
            const QPair<int, int> f = k % 25 == 7 ? highs[k] : lows[k];
            mixed += (k % 25 == 7 ? high : low).mid(f.first, f.second);
        }
    }
    return {
        {QStringLiteral("mono 64 + stereo 128"), joined({NoiseMp3({"-ac", "1", "-b:a", "64k"}), cbr128})},
        {QStringLiteral("CBR 128 + CBR 320"), joined({cbr128, cbr320})},
        {QStringLiteral("CBR 320 + CBR 128"), joined({cbr320, cbr128})},
        {QStringLiteral("two VBR files, each with its Info header"),
         joined(
             {NoiseMp3({"-ac", "2", "-q:a", "2"}, 1.0, 44100, 4), NoiseMp3({"-ac", "2", "-q:a", "6"}, 1.5, 44100, 5)})},
        {QStringLiteral("two 22.05 kHz files, mono CBR + stereo VBR"),
         joined({NoiseMp3({"-ac", "1", "-b:a", "32k"}, 1.0, 22050, 6),
                 NoiseMp3({"-ac", "2", "-q:a", "7"}, 1.5, 22050, 7)})},
        {QStringLiteral("CBR files without headers, junk between"),
         joined({plain, QByteArray::fromHex("00ff0fffe3a1").repeated(50), plain})},
        {QStringLiteral("VBR without a header"),
         NoiseMp3({"-ac", "2", "-q:a", "4", "-write_xing", "0"}, 3.0, 44100, 8)},
        {QStringLiteral("8 kHz of 8 kbit/s, a few frames of 16 kbit/s"), mixed},
        {QStringLiteral("8 kHz VBR without a header"),
         NoiseMp3({"-ac", "1", "-q:a", "9", "-write_xing", "0"}, 2.0, 8000, 9)},
    };
}

qint64 FfmpegDecodedSamples(const QString &path)
{
    testenv::ChildProcess ffmpeg(QStringLiteral("ffmpeg"),
                                 {"-nostdin", "-v", "quiet", "-i", path, "-ac", "1", "-f", "s16le", "-"});
    qint64 bytes = 0;
    ffmpeg.SetOutputSink([&bytes](const QByteArray &chunk) { bytes += chunk.size(); });
    // Output is 16-bit mono, so every 2 bytes are one sample: for example, 88,200 bytes give
    // 44,100 samples. A timeout after 120 s or a nonzero end signal gives -1.
    return ffmpeg.WaitForFinished(120000) && ffmpeg.EndSignal() == 0 ? bytes / 2 : -1;
}

QList<Mp3Shape> JunkMp3s()
{
    const QList<QPair<QString, QByteArray>> streams{
        {QStringLiteral("CBR 128"), NoiseMp3({"-ac", "2", "-b:a", "128k", "-write_xing", "0"}, 4.0, 44100, 11)},
        {QStringLiteral("VBR without a header"),
         NoiseMp3({"-ac", "2", "-q:a", "2", "-write_xing", "0"}, 4.0, 44100, 12)},
        {QStringLiteral("MPEG-2 VBR with its header"), NoiseMp3({"-ac", "1", "-q:a", "4"}, 4.0, 22050, 13)},
    };
    // One generator serves every shape and stream in turn, so the junk each one gets depends on
    // the order of the loops below.
    std::minstd_rand random(75);
    const auto noise = [&](int n) {
        QByteArray out(n, '\0');
        for (char &c : out)
            c = char(random() % 256);
        return out;
    };
    // each shape: the bytes after frame k of `count`, or in its place where the frame is given back
    using Junk = std::function<QByteArray(QByteArray & frame, int k, int count)>;
    const QList<QPair<QString, Junk>> shapes{
        {QStringLiteral("a zero byte after every second frame of the middle third"),
         [](QByteArray &, int k, int n) {
             // With 30 frames, for example, this is k = 10 to 19, and of those only the even ones.
             return k >= n / 3 && k < 2 * n / 3 && k % 2 == 0 ? QByteArray(1, '\0') : QByteArray();
         }},
        {QStringLiteral("three zero bytes after every frame"),
         [](QByteArray &, int, int) { return QByteArray(3, '\0'); }},
        {QStringLiteral("a stray byte within every sync of the middle third"),
         [](QByteArray &frame, int k, int n) {
             // The byte goes in at index 1 of the frame itself, after its first byte, so the
             // frame's own header is split.
             if (k >= n / 3 && k < 2 * n / 3)
                 frame.insert(1, '\x0B');
             return QByteArray();
         }},
        {QStringLiteral("a frame's header and 200 random bytes every 20 frames"),
         [&](QByteArray &frame, int k, int) { return k % 20 == 10 ? frame.left(4) + noise(200) : QByteArray(); }},
        {QStringLiteral("1 to 40 random bytes after every fifth frame"),
         [&](QByteArray &, int k, int) { return k % 5 == 1 ? noise(1 + int(random() % 40)) : QByteArray(); }},
        {QStringLiteral("100 KB of random bytes after the last frame"),
         [&](QByteArray &, int k, int n) { return k == n - 1 ? noise(100000) : QByteArray(); }},
        {QStringLiteral("100 KB of false syncs after the third frame"),
         [](QByteArray &, int k, int) {
             return k == 3 ? QByteArray("\xFF\xFB\x90\x64", 4).repeated(25600) : QByteArray();
         }},
    };
    QList<Mp3Shape> out;
    // Three streams times seven shapes make 21 entries, named "stream, shape".
    for (const auto &[kind, stream] : streams) {
        const QList<QPair<int, int>> frames = Mp3Frames(stream);
        for (const auto &[name, junk] : shapes) {
            // Bytes before the first frame, such as an ID3v2 tag, are kept; a stream with no
            // frames gives an empty entry.
            QByteArray bytes = frames.isEmpty() ? QByteArray() : stream.left(frames.front().first);
            for (int k = 0; k < frames.size() && !stream.isEmpty(); ++k) {
                QByteArray frame = stream.mid(frames[k].first, frames[k].second);
                // the header frame and the one after it stay as they are
                const QByteArray after = k < 2 ? QByteArray() : junk(frame, k, int(frames.size()));
                bytes += frame + after;
            }
            out.append({kind + QStringLiteral(", ") + name, bytes});
        }
    }
    return out;
}

QList<Mp3Shape> HeaderMp3s()
{
    // The remainder of a division by 255 keeps every byte at 254 or below.
    std::minstd_rand random(255);
    QByteArray junk(2255, '\0');
    for (char &c : junk)
        c = char(random() % 255); // no sync
    QList<Mp3Shape> out;
    // a LAME-style mono file whose Info header promises 72,000 frames, behind junk
    QByteArray promising = NoiseMp3({"-ac", "1", "-b:a", "64k", "-id3v2_version", "0"}, 0.5, 44100, 21);
    const QList<QPair<int, int>> frames = Mp3Frames(promising);
    const int tag = frames.isEmpty() ? -1 : xingTag(promising, frames.front());
    // Overwrites the field right after the flags, where the frame count stands. Without a tag the
    // entry is left empty below.
    if (tag >= 0)
        put32(promising, tag + 8, 72000);
    out.append({QStringLiteral("a header promising 72,000 frames behind 2,255 random bytes"),
                tag >= 0 ? junk + promising : QByteArray()});
    // behind an ID3v2 tag and 1 KB of zeros
    const QByteArray tagged = NoiseMp3({"-ac", "2", "-b:a", "128k"}, 1.0, 44100, 22);
    const QList<QPair<int, int>> taggedFrames = Mp3Frames(tagged);
    // The zeros go between the ID3v2 tag and the first frame.
    out.append({QStringLiteral("a header behind an ID3v2 tag and 1 KB of zeros"),
                taggedFrames.isEmpty() ? QByteArray()
                                       : tagged.left(taggedFrames.front().first) + QByteArray(1024, '\0')
                        + tagged.mid(taggedFrames.front().first)});
    // an Info tag whose flags name no count: only the encoder's tag follows them
    QByteArray uncounted = tagged;
    if (const int info = taggedFrames.isEmpty() ? -1 : xingTag(uncounted, taggedFrames.front()); info >= 0) {
        // The encoder's position must be read before the flags are cleared, since it is derived
        // from them.
        const int encoder = encoderTag(uncounted, info);
        const QByteArray lame = uncounted.mid(encoder, 36);
        put32(uncounted, info + 4, 0);
        // The 36 bytes from the encoder's tag now follow the flags directly, which is where zero
        // flags say the encoder's tag starts.
        uncounted.replace(info + 8, 36, lame);
        out.append({QStringLiteral("an Info tag of no count"), uncounted});
    } else {
        out.append({QStringLiteral("an Info tag of no count"), QByteArray()});
    }
    // three frames at 24 kHz (MPEG-2) whose header says 3 frames, delay 576 and padding 1,452; and
    // 5 ms at 8 kHz
    const auto shortest = [](QByteArray bytes, int frameCount, int delay, int padding) {
        const QList<QPair<int, int>> f = Mp3Frames(bytes);
        const int info = f.isEmpty() ? -1 : xingTag(bytes, f.front());
        // Frame 0 holds the tag, so frameCount audio frames need frameCount + 1 frames in all.
        if (info < 0 || f.size() < frameCount + 1)
            return QByteArray();
        // Cuts the file just after frame frameCount, keeping the tag frame and frameCount audio
        // frames.
        bytes.truncate(f[frameCount].first + f[frameCount].second);
        if (frameCount > 0)
            put32(bytes, info + 8, quint32(frameCount));
        const int delays = encoderTag(bytes, info) + 21;
        // Delay and padding share 3 bytes, 12 bits each, 21 bytes into the encoder's tag. For 576
        // and 1,452 this is 0x2405AC, written as 0x24, 0x05 and 0xAC.
        const quint32 both = quint32(delay) << 12 | quint32(padding);
        bytes[delays] = char(both >> 16);
        bytes[delays + 1] = char(both >> 8);
        bytes[delays + 2] = char(both);
        return bytes;
    };
    out.append({QStringLiteral("three frames at 24 kHz, delay 576 and padding 1,452"),
                shortest(NoiseMp3({"-ac", "2", "-q:a", "9", "-id3v2_version", "0"}, 0.1, 24000, 23), 3, 576, 1452)});
    // At 8 kHz, 5 ms is 40 samples. This encode is kept as it comes, with no edit to its header.
    const QByteArray eight = NoiseMp3({"-ac", "1", "-q:a", "9", "-id3v2_version", "0"}, 0.005, 8000, 24);
    out.append({QStringLiteral("5 ms at 8 kHz"), eight});
    return out;
}

} // namespace fixtures
