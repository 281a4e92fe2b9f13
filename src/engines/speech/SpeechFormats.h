#pragma once
#include <QList>
#include <QString>

#include <memory>
#include <vector>

// The speech audio formats: 8 to 48 kHz, 8 or 16 bits, mono or stereo, named in the usual
// "SAFT22kHz16BitMono" way. Their ids are fixed by their place in that order (4 for the first,
// one more for each), so a stored id means the same format in every version.
namespace speechformats {

struct Format {
    qint32 id = 0;
    QString name;
    int rate = 0;
    int bits = 0;
    int channels = 0;
};

const QList<Format> &All();
// nullptr for an id no format has.
const Format *ById(qint32 id);
// The format the synthesizer speaks in: SAFT22kHz16BitMono.
constexpr qint32 kDefaultId = 22;
constexpr int kSpeechRate = 22050;

// Turns the synthesizer's 22050 Hz 16-bit mono samples into a format's PCM bytes. Input is
// converted in fixed blocks, so the same samples give the same bytes however they arrive.
class Converter
{
public:
    explicit Converter(const Format &format);
    ~Converter();
    Converter(const Converter &) = delete;
    Converter &operator=(const Converter &) = delete;

    bool Ok() const;
    // Appends the bytes of these samples (what a whole block makes) to out.
    void Add(const qint16 *samples, size_t count, std::vector<quint8> &out);
    // Appends what the samples still held make.
    void Finish(std::vector<quint8> &out);
    // The output frame where input sample `sample` is heard.
    qint64 OutputFrame(qint64 sample) const;
    int FrameBytes() const { return m_frameBytes; }

private:
    void convert(const qint16 *samples, int count, std::vector<quint8> &out);

    struct Impl;
    std::unique_ptr<Impl> d;
    Format m_format;
    int m_frameBytes = 0;
    std::vector<qint16> m_pending;
};

} // namespace speechformats
