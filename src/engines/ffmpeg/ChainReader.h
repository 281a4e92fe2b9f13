#pragma once
// The reader of a chained Ogg file: its links as the search found them (taggate::ogg::FindLinks),
// where each one's sound starts among the file's samples, where a link's sound is cut, and the
// FFmpeg reader of the link at hand, each link read as the file it was. The decoder of files asks
// it for the reader to decode, for the next link at a link's end, and for the link a seek goes to.
#include "engines/taggate/FileBytes.h"
#include "engines/taggate/OggChain.h"

#include <QString>
#include <QtGlobal>

#include <memory>
#include <vector>

namespace taggate {
class SoundView;
}

namespace ffmpeg {

struct Reader;

// Speex is decoded from its stream's start where its positions cannot place a packet, and to a
// place within this many seconds of it: its decoder's sound hangs on the frames before (the pitch
// it predicts from), which a steady tone carries on for seconds, and so near the start decoding
// costs little more than a seek (a few hundredths of a second).
constexpr int kSpeexFromStart = 30;
// Seconds of Speex decoded before the place a seek goes to: there a steady tone then strays from
// what playing on from the start gives by 100 dB below its loudness (after half a second, by 30).
constexpr int kSpeexSettling = 6;

class ChainReader
{
public:
    ~ChainReader();
    ChainReader(const ChainReader &) = delete;
    ChainReader &operator=(const ChainReader &) = delete;

    // Whether a file of this one link is read as a chain: its sound is cut where FFmpeg cannot
    // cut it.
    static bool Cut(const taggate::ogg::Link &link);
    // The timestamp FFmpeg's reader `r` of the link gives its first sample.
    static int64_t FirstStamp(const taggate::ogg::Link &link, const Reader &r);
    // The chain of `links` in the file open at fd (which stays the caller's), `view` the whole
    // file's as the search read it; its first link opened (from that view where it is the one
    // link). nullptr with the reason in *error.
    static std::unique_ptr<ChainReader> Open(int fd, std::vector<taggate::ogg::Link> links,
                                             std::unique_ptr<taggate::SoundView> view, QString *error);

    // Places the links among the file's samples at its rate: each as long as its own positions
    // say, or as its packets count it where they cannot tell; one that neither tells is taken for
    // none, and the file's length is not known.
    void Place(int rate);
    // The file's length in samples at its rate, and whether every link's is known.
    qint64 Length() const { return m_firsts.empty() ? 0 : m_firsts.back(); }
    bool Known() const { return m_known; }

    // The reader of the link at hand; nullptr where it could not be opened.
    Reader *At() const { return m_reader.get(); }
    // The link at hand's first sample among the file's, and where its sound is cut (-1: where FFmpeg
    // ends it).
    qint64 Start() const;
    qint64 End() const;
    // The next link opened at its start: 1, 0 where the link at hand is the last, -1 where it
    // cannot be opened (Error says why: empty where its first pages are damaged).
    int Advance();
    QString Error() const { return m_error; }
    // The file's first bytes as the search read them.
    const taggate::FileHead &Head() const { return m_head; }

    // Where a seek to `sample` starts: the link at hand, or the link that holds it opened anew, and
    // there sought from its start or read from it, or read from a place of it (Placed()) a Speex
    // link's count found.
    enum class Landing { Failed, Within, Opened, AtStart, Placed };
    Landing Seek(qint64 sample);
    // After a seek that landed on a place, its first sample among the file's.
    qint64 Placed() const { return m_placed; }
    // Where a frame of the link at hand stamped `timestamp` stands among the file's samples (at
    // `rate`).
    qint64 SampleOf(int64_t timestamp, int rate) const;
    // The timestamp of the link at hand's first sample.
    int64_t FirstStamp() const { return FirstStamp(m_links[size_t(m_link)], *m_reader); }

private:
    ChainReader() = default;
    // A view of a link as a file of its own, for a reader of its own.
    std::unique_ptr<taggate::SoundView> LinkView(int link, QString *error) const;
    bool open(int link);
    bool ready();
    int linkAt(qint64 sample) const;
    bool cut(int link) const { return Cut(m_links[size_t(link)]); }

    int m_fd = -1;
    std::vector<taggate::ogg::Link> m_links;
    std::vector<qint64> m_firsts; // each link's first sample at the file's rate, then the end
    bool m_known = true;
    int m_rate = 0; // the file's
    int m_link = 0;
    qint64 m_placed = 0;
    std::unique_ptr<Reader> m_reader;
    QString m_error;
    taggate::FileHead m_head;
};

} // namespace ffmpeg
