#pragma once
// The pages and packets of an Ogg file, as FFmpeg's reader and the program's tag reader take them.
#include "engines/taggate/FileBytes.h"
#include "engines/taggate/TagCensus.h"

#include <QtGlobal>

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace taggate::ogg {

// The longest page: its header, 255 lacing values and 255 segments of 255 bytes. FFmpeg looks this
// far for the next page and no further.
constexpr qint64 kMaxPage = 27 + 255 + 255 * 255;

// The codecs FFmpeg's Ogg reader knows, by the first bytes of a stream's first packet, tried in
// its order.
enum class Codec { Unknown, Skeleton, Dirac, Speex, Vorbis, Theora, Flac, Celt, Opus, Vp8, Other };
Codec CodecOf(const uint8_t *packet, qint64 n);

// The checksum of Ogg pages (the one FFmpeg checks), carried on over more bytes.
quint32 Crc(quint32 crc, const uint8_t *bytes, qint64 n);

// One page's header as it stands in the file.
struct Page {
    qint64 at = -1;
    uint8_t head[27] = {};
    uint8_t lacing[255] = {};
    int segments = 0;
    qint64 body = 0;

    uint8_t Flags() const { return head[5]; }
    bool Continued() const { return head[5] & 1; }
    bool First() const { return head[5] & 2; }
    bool Last() const { return head[5] & 4; }
    qint64 Granule() const;
    quint32 Serial() const;
    quint32 StatedCrc() const;
    qint64 HeaderSize() const { return 27 + segments; }
    qint64 BodyAt() const { return at + 27 + segments; }
    qint64 End() const { return BodyAt() + body; }
};

// The page whose header starts at `at`: "OggS", version 0, the whole page within the file. Its
// body is not read (nor its checksum checked). `skipped` is what the walk passed unread since it
// last read (FileBytes::After): a walk that goes on from page to page reads their headers through
// its blocks, one that hops over bodies reads the header alone, and one that hops over whole pages
// (`skipped` a block or more: the middle of a packet it leaves out) no byte past it.
bool ReadPage(FileBytes &file, qint64 at, Page &page, qint64 skipped = FileBytes::kSmall);
// Whether its checksum holds over the bytes as they stand; `body` is its body when at hand.
bool ChecksumHolds(FileBytes &file, const Page &page);
// The checksum of the page with the body given.
quint32 ChecksumOf(const Page &page, const uint8_t *body);

// A page as FFmpeg is shown it: the file's bytes with some of its body read as zeros or as other
// bytes, and the checksum made anew where they changed. The view keeps one for every page it
// changes, so it holds no more of the page than it needs.
struct Shown {
    qint32 headerSize = 0;
    quint32 serial = 0;
    bool removed = false;                          // left out of the view
    std::vector<std::pair<qint32, qint32>> zeros;  // body offsets [from, to)
    std::vector<std::pair<qint32, uint8_t>> bytes; // body offset, byte
    bool changed = false;
    quint32 crc = 0;
    // the page's bytes [from, from + n) into out (the file's read first)
    void Apply(qint64 from, uint8_t *out, qint64 n) const;
};

// Where the pieces of one packet stand in the file.
struct Piece {
    qint64 at, length;
};

// One logical stream as the walks follow it, FFmpeg's state mirrored: the packet in the making, the
// packets so far, whether the stream is still in its header packets.
struct Stream {
    quint32 serial = 0;
    qint64 firstAt = -1; // its first page
    Codec codec = Codec::Unknown;
    int packets = 0;            // complete packets since its first page
    bool header = true;         // in its header packets
    bool partial = false;       // a packet in the making, which the next page of the stream goes on with
    bool partialShown = true;   // ... whose bytes FFmpeg is shown as they are (not blank)
    bool partialHeader = false; // ... begun among the stream's header packets
    qint64 partialSize = 0;
    // the longest packet FFmpeg has had to hold whole: of those shown as they are, of all, and of
    // the header packets shown as they are
    qint64 longestShown = 0, longest = 0, longestHeader = 0;
    uint8_t partialFirst = 0; // its first byte
    // its last page was no stream's first: while one stream's is, FFmpeg takes a stream of a new
    // serial for one beside the others, else for a link in the place of the one before
    bool gotData = false;
    std::vector<Piece> current; // its pieces, where the walk keeps packets
};

// A page or a stretch of bytes of no page, as a walk met it in file order.
struct Item {
    qint64 from, to;
    bool page = false; // else bytes of no page
    Shown shown;
    // bytes of no page shown as empty pages of a stream (no segment, no packet), so that FFmpeg
    // reads on from page to page and never looks back through the page before
    bool filler = false;
    quint32 serial = 0;
};

// What the walk of the head of a file finds: every page up to the sound of its first link, shown as
// FFmpeg sees them (comment and picture packets blank, the middle of a long one left out), and the
// header packets of each stream.
struct Head {
    Limit refusal = Limit::None;
    qint64 start = 0; // the first page
    qint64 end = 0;   // where the walk stopped: the sound of every stream is under way
    qint64 last = -1; // the last page it took
    // The head as FFmpeg is shown it: stretches of the file's bytes one behind the other, from
    // `start` to `end`. Pages shown as they are that follow each other make one; a page shown
    // changed is one of its own; junk and the pages left out take no room, and are none of them.
    struct Stretch {
        qint64 from, to;
        qint32 shown = -1; // a changed page's index in `shown`, -1 for the file's bytes as they are
    };
    std::vector<Stretch> stretches;
    std::vector<Shown> shown;
    std::vector<Stream> streams;
    // the header packets of the streams, in the order they end: stream index, packet index, pieces
    struct Packet {
        int stream, index;
        std::vector<Piece> pieces;
        qint64 size;
    };
    std::vector<Packet> packets;
};

// Walks the head of the Ogg file whose first page is at `start`, through the file's blocks. `show`
// computes what FFmpeg is shown (pages' checksums anew); without it the walk keeps the streams'
// header packets instead. A head of more pages or junk than any real file has is refused part way.
Head WalkHead(FileBytes &file, qint64 start, bool show);

// Shows one page of a stream: its packets go on from the stream's state, which is moved on. `body`
// is the page's body when at hand (nullptr for a page read as its header alone, the middle of a
// packet). The first packets of the stream that end on the page go to `packets` when it is given.
void ShowPage(const Page &page, Shown &shown, Stream &stream, const uint8_t *body, bool computeCrc,
              std::vector<Head::Packet> *packets = nullptr, int streamIndex = -1);

// A search for the next page: pages its `taken` rules out by their header alone are passed over
// unread, and those whose checksum fails are counted into `refused`.
struct Search {
    std::function<bool(const Page &)> taken;
    int refused = 0;
    // a page is taken where its length leads to another page's header, or to the file's end, its
    // checksum left to the reader that reads it next
    bool led = false;
};

// The checksums of a file's bytes from one place on, kept every few hundred bytes as a walk or a
// search reads them: a page's checksum costs a few steps however long its body, and pages whose
// bodies overlap (false pages one behind the other, each claiming the longest body) are not each
// summed whole. The sums far behind the place asked for are let go.
class PageSums
{
public:
    PageSums(FileBytes &file, qint64 base);
    // Whether the page's checksum holds over its bytes as they stand (ChecksumHolds).
    bool Holds(const Page &page);
    // Whether the bytes from `at` on are summed already, as far as the stride they begin.
    bool Within(qint64 at) const { return at >= m_base && at < m_base + qint64(m_at.size()) * kStride; }
    // Where the sums begin.
    qint64 Base() const { return m_base; }

private:
    static constexpr qint64 kStride = 64;
    bool upTo(qint64 at, quint32 *crc);
    FileBytes &m_file;
    qint64 m_base;
    qint64 m_length = -1; // the body length whose power of x is at hand
    quint32 m_power = 0;
    std::vector<quint32> m_at; // the sum of [m_base, m_base + i * kStride), carried on from before
};

// The next page from `from` on (its checksum holding), within FFmpeg's search; -1 when none. A walk
// that goes on through the file gives the sums it keeps.
qint64 NextPage(FileBytes &file, qint64 from, Page &page, Search *search = nullptr, PageSums *sums = nullptr);

// The bytes [from, from + n) of an item of empty pages.
void FillerBytes(const Item &item, qint64 from, uint8_t *out, qint64 n);

} // namespace taggate::ogg
