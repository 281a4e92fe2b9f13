#pragma once
#include "engines/taggate/FileBytes.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <limits>
#include <memory>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
}

struct AVFrame;
struct SwrContext;

namespace ffmpeg {

// FFmpeg's text for one of its error codes.
QString AvErrorText(int code);

// How far past full scale decoded float samples may go: a loud file's channels are folded as they
// are, and clipped to full scale after the fold. No real sound goes near it, and it keeps a
// resampler's sums finite.
constexpr double kSampleHeadroom = 16.0;

// Makes float samples safe for any encoder: NaN and infinities become 0, the rest is clamped to
// `bound` (full scale unless given). Integer formats are left alone.
void SanitizeSamples(uint8_t *const *data, int channels, int samples, AVSampleFormat format, double bound = 1.0);

// A converter of sound from one shape to another, ready for use: more channels are folded into
// fewer as FFmpeg's own downmix does ((L + R) / 2 for stereo to mono), to no more than full scale
// whatever the sample format, fewer are spread over more (0.707 of mono in each of two). < 0 with
// *swr null where the shapes cannot be converted.
int NewResampler(SwrContext **swr, const AVChannelLayout &outLayout, AVSampleFormat outFormat, int outRate,
                 const AVChannelLayout &inLayout, AVSampleFormat inFormat, int inRate);

// Opens an audio file through FFmpeg (untrusted input: regular files only, read through the
// checked descriptor, the demuxer its bytes name, shapes no real file has refused, its tags kept
// from FFmpeg) and decodes it frame by frame. A ".vox" file has
// no header: it is read as raw OKI ADPCM, 8 kHz mono. Shared by the components that read audio
// files (converter, player).
//
// Every frame comes out in the file's shape (the rate, channels and sample format of its start),
// and every position and length counts samples of that rate: the links of a chained Ogg file, each
// decoded as the file it was, whatever its own rate and channels, and sound that changes its shape
// midway are converted to it.
class AudioDecoder
{
public:
    ~AudioDecoder();
    AudioDecoder(const AudioDecoder &) = delete;
    AudioDecoder &operator=(const AudioDecoder &) = delete;

    // Where only a reading of the whole file tells its length (an Ogg file whose positions
    // mislead, counted packet by packet): it is read so, once (every later open of the same file
    // takes what that reading found), or, for a look from the window's thread (a row's select,
    // an item's properties), left unknown where it was not read before. A length that not even
    // that tells (a packet no count reads) is unknown: no file is decoded whole to measure it.
    enum class Uncounted { Count, Unknown };
    // Unknown on the window's thread, whose looks never read a whole file; Count on others.
    static Uncounted UncountedHere();
    // nullptr with a reason in *error when the file is not audio that can be decoded.
    static std::unique_ptr<AudioDecoder> Open(const QString &path, QString *error = nullptr,
                                              Uncounted uncounted = Uncounted::Count);

    int SampleRate() const { return m_rate; }
    int Channels() const { return m_layout.nb_channels; }
    const AVChannelLayout &Layout() const { return m_layout; }
    AVSampleFormat SampleFormat() const { return m_format; }
    // Bits of a PCM source; 16 for compressed ones (the shape they decode to).
    int BitsPerSample() const { return m_bits; }
    // Bits per second: the codec's or the container's; an Ogg file's (of one link or a chain), the
    // bytes of its links' sound (their header packets, covers among them, left out) over its
    // length, where that is known.
    qint64 BitRate() const { return m_bitRate; }
    // The same in kbit/s, as the program shows a file's bitrate wherever it shows one.
    qint32 BitrateKbps() const;
    // Length in samples, -1 when unknown; exact unless guessed from the bitrate. What decoding to the
    // end gives, where the file's own positions cannot be believed.
    qint64 DurationSamples() const { return m_durationSamples; }
    bool DurationExact() const { return m_durationExact; }
    qint64 DurationMs() const;
    // The length the container states exactly (the WAV data size, the ASF play length), -1 when it
    // states none. A file that decodes to less than this was cut short.
    qint64 StatedSamples() const { return m_statedSamples; }

    // Moves so that the next frames start at or before `sample`, for sources whose positions
    // are exact (PCM WAV); false when the caller has to decode from the start instead.
    bool SeekExact(qint64 sample);
    // Moves near `sample` in any source, at or before it where the format allows (the player's
    // seek): the first-sample index Next reports afterwards tells where decoding resumed. False
    // when the source cannot seek; decoding then goes on where it was.
    bool Seek(qint64 sample);

    // The next decoded frame and the index of its first sample: 1 a frame, 0 the end, < 0 a read
    // error. Damaged packets are skipped and counted. Float samples are finite and within
    // kSampleHeadroom, which a fold of channels needs: whoever folds, resamples, writes or plays
    // them clips them to full scale after converting them (SanitizeSamples). A reader that only
    // changes their sample format takes them within full scale at once (ReadWithinFullScale), in
    // the one pass over them.
    int Next(AVFrame *frame, qint64 *firstSample);
    void ReadWithinFullScale() { m_floatBound = 1.0; }
    int DamagedPackets() const { return m_damaged; }
    // Why the file was refused part way (a structure no real file has), in the words the program
    // shows; empty when it was not.
    QString Refusal() const;
    // What FFmpeg holds of the file's tags: dictionary entries beyond the sound's own headers,
    // chapters and attached pictures, one text each. FFmpeg is shown no tag, so this stays empty;
    // the tests and the fuzzers ask it after opening and after decoding to the end.
    QStringList HeldTags() const;
    // The file's first bytes as this decoder read them, for a reader of its tags next.
    taggate::FileHead Head() const;

private:
    AudioDecoder();
    bool openFormat(QString *error);
    bool openVox(QString *error);
    int decodeRaw();
    int reshape(AVFrame *frame, bool flush);
    int giveOut(AVFrame *frame, qint64 *firstSample);
    void soundEnded();
    void restart(qint64 position, bool resync);
    bool seekBlock(qint64 sample);
    bool seekPlace(qint64 sample);
    bool rewind(qint64 keepBefore = std::numeric_limits<qint64>::max());
    int64_t firstStamp();
    qint64 sampleAt(int64_t ts);

    struct Impl;
    std::unique_ptr<Impl> d;
    int m_rate = 0;
    AVChannelLayout m_layout{};
    AVSampleFormat m_format = AV_SAMPLE_FMT_NONE;
    int m_bits = 16;
    qint64 m_bitRate = 0;
    qint64 m_durationSamples = -1;
    bool m_durationExact = false;
    qint64 m_statedSamples = -1;
    int m_damaged = 0;
    double m_floatBound = kSampleHeadroom;
};

} // namespace ffmpeg
