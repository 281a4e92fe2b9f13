#include "engines/taggate/OggChain.h"

#include "engines/taggate/OggCount.h"
#include "engines/taggate/OggWalks.h"
#include "platform/FileStamp.h"

#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

namespace taggate::ogg {

namespace {

// More links than any saved stream has: a file of more is read as FFmpeg reads it.
constexpr int kMaxLinks = 100000;
// A file of up to this many bytes is walked page by page.
constexpr qint64 kWalkedWhole = 8 * FileBytes::kBlock;
// The most granule positions one packet may cover where its first packet does not say.
constexpr qint64 kPacketSamples = 65536;
// Past any position a stream reaches (142 years at a million a second): one beyond it is no
// encoder's, and the sums it would take part in could overflow.
constexpr qint64 kMaxGranule = qint64(1) << 52;

// a * b of counts that are not negative, held at the largest where it would overflow
qint64 product(qint64 a, qint64 b)
{
    qint64 p = 0;
    return __builtin_mul_overflow(a, b, &p) ? std::numeric_limits<qint64>::max() : p;
}

// What a link's first packet tells of its sound.
struct Header {
    Codec codec = Codec::Unknown;
    int rate = 0;
    qint64 preskip = 0;
    qint64 packetMax = kPacketSamples; // granule positions one packet covers at most
    qint64 packetMin = 1;              // ... and at the least: every position a packet ends at is a multiple
};

Header headerOf(FileBytes &file, const Page &page)
{
    Header h;
    const qint64 n = qMin<qint64>(page.body, 80);
    const uint8_t *p = n > 0 ? file.At(page.BodyAt(), n) : nullptr;
    if (!p)
        return h;
    const auto le16 = [p](int at) { return qint64(qFromLittleEndian<quint16>(p + at)); };
    const auto le32 = [p](int at) { return qint64(qFromLittleEndian<quint32>(p + at)); };
    h.codec = CodecOf(p, n);
    qint64 rate = 0;
    switch (h.codec) {
    case Codec::Vorbis:
        if (n >= 30) {
            rate = le32(12);
            // a packet covers half of the longer block at most
            const int exponent = p[28] >> 4, shorter = p[28] & 0x0F;
            if (exponent >= 6 && exponent <= 13)
                h.packetMax = (qint64(1) << exponent) / 2;
            // a packet covers a quarter of each of two blocks, of either size
            if (shorter >= 6 && shorter <= exponent)
                h.packetMin = (qint64(1) << shorter) / 4;
        }
        break;
    case Codec::Opus:
        rate = 48000;
        h.preskip = n >= 12 ? le16(10) : 0;
        h.packetMax = 5760; // 120 ms
        h.packetMin = 120;  // 2.5 ms
        break;
    case Codec::Flac:
        if (n >= 30) {
            rate = p[27] << 12 | p[28] << 4 | p[29] >> 4;
            if (const qint64 block = qFromBigEndian<quint16>(p + 19); block > 0)
                h.packetMax = block;
        }
        break;
    case Codec::Speex:
        if (n >= 68) {
            rate = le32(36);
            const qint64 frames = qBound(qint64(1), le32(64), qint64(10)) * qBound(qint64(1), le32(56), qint64(1920));
            h.packetMax = frames;
        }
        break;
    default: break;
    }
    h.rate = rate > 0 && rate <= 1000000 ? int(rate) : 0;
    return h;
}

// The packets a page ends that hold a byte or more: an empty one (FFmpeg's muxer ends a stream
// with one) covers no granule position.
int packetsEnded(const Page &page)
{
    int packets = 0;
    bool bytes = page.Continued(); // a packet the page goes on with has bytes before it
    for (int i = 0; i < page.segments; ++i) {
        bytes = bytes || page.lacing[i] > 0;
        if (page.lacing[i] < 255) {
            packets += bytes ? 1 : 0;
            bytes = false;
        }
    }
    return packets;
}

// What decoding gives of the stream whose first page is at `from`, up to its page `upTo`, as its
// packets count it; -1 where they cannot be counted.
qint64 decodedTo(FileBytes &file, qint64 from, const Page &upTo)
{
    PacketCount count;
    Page page;
    for (qint64 at = from; at <= upTo.at; at = page.End()) {
        if (!ReadPage(file, at, page) && ((at = NextPage(file, at + 1, page)) < 0 || at > upTo.at))
            return -1;
        if (at == from)
            count.Begin(file, page);
        count.Take(file, page);
    }
    return count.Samples();
}

// A link's sound as its pages go by: where it starts, its last granule position, and whether
// each rises by no more than the packets ended since the one before can cover.
struct Tracker {
    Link link;
    quint32 serial = 0;
    Header header;
    qint64 packets = 0; // ended since the last page with a granule position
    qint64 previous = -1;
    bool sound = false; // a page of sound had a granule position
    int soundPages = 0;
    bool startStated = false;  // its start is where its first page of sound says
    bool lastUnstated = false; // the last page taken has no granule position
    qint64 headerEnd = -1;     // the end of the last page of position 0 before its sound
    // Speex: whether the page taken last stands off its packets' frames (which only the last may),
    // its first page, and the last taken, whose packets are counted
    bool speexOff = false;
    Page speexFirst, speexLast;
    // its packets, where every page of it is taken (none in the search)
    bool counting = false;
    std::optional<PacketCount> count;
    FileBytes *file = nullptr;

    void Begin(FileBytes &bytes, const Page &first)
    {
        file = &bytes;
        header = headerOf(bytes, first);
        serial = first.Serial();
        link = Link();
        link.at = first.at;
        link.codec = header.codec;
        link.rate = header.rate;
        link.start = header.preskip;
        link.trusted = true;
        packets = 0;
        previous = -1;
        sound = false;
        soundPages = 0;
        startStated = false;
        lastUnstated = false;
        headerEnd = -1;
        speexOff = false;
        speexFirst = first;
        speexLast = Page();
        if (counting) {
            count.emplace();
            count->Begin(bytes, first);
        }
    }

    // A page of the link's stream after `skipped` of its pages left unread, which may have ended
    // as many packets as they can hold.
    void Take(const Page &page, qint64 skipped = 0)
    {
        if (page.Serial() != serial)
            return;
        if (header.codec == Codec::Speex)
            speexLast = page;
        packets += packetsEnded(page) + qMax<qint64>(skipped, 0) * 255;
        const qint64 granule = page.Granule();
        lastUnstated = granule == -1;
        if (granule == -1)
            return;
        // the header packets end on pages of position 0
        if (link.sound < 0 && granule > 0)
            link.sound = qMax(headerEnd, link.at);
        else if (link.sound < 0 && granule == 0)
            headerEnd = page.End();
        if (granule > 0)
            soundPages += 1 + int(qMin<qint64>(qMax<qint64>(skipped, 0), 1));
        if (granule < 0 || granule > kMaxGranule) {
            // a position no encoder writes, which no sum takes: the link's packets tell its length
            link.trusted = false;
            return;
        }
        if (previous >= 0 && granule < previous) {
            link.trusted = false;
        } else if (!sound && granule > 0) {
            // A link cut out of a longer stream (a recording of a broadcast) does not count from
            // 0: its first page of sound tells where it starts, less what that page's packets
            // decode to (all of which FFmpeg decodes).
            sound = true;
            if (granule > product(packets, header.packetMax)) {
                const qint64 decoded = decodedTo(*file, link.at, page);
                link.start = granule - qMax<qint64>(decoded, 0);
                link.trusted = link.trusted && decoded >= 0;
                startStated = true;
            } else if (header.codec == Codec::Speex) {
                // every packet holds as many frames; the positions leave out the encoder's delay,
                // which decoding gives all the same
                link.start = granule - packets * header.packetMax;
            }
        } else if (sound && granule - previous > product(packets, header.packetMax)) {
            link.trusted = false; // a position no encoder writes
        }
        if (header.codec == Codec::Speex && sound) {
            link.trusted = link.trusted && !speexOff;
            speexOff = (granule - link.start) % header.packetMax != 0;
        }
        previous = granule;
        packets = 0;
        link.last = granule;
    }

    // A page of a counted Speex link on which a packet begins, a second or more of its sound past
    // the last place, is a place a seek may decode from; taken before the count takes the page.
    void PlaceAt(const Page &page)
    {
        if (!count || header.codec != Codec::Speex || header.rate <= 0 || page.Serial() != serial || page.Continued()
            || count->Unfinished())
            return;
        const qint64 samples = count->Samples();
        if (samples > 0 && (link.places.empty() || samples - link.places.back().samples >= header.rate))
            link.places.push_back({page.at, samples});
    }

    Link Finish(qint64 end)
    {
        link.end = end;
        link.onePage = soundPages == 1;
        // A start its one page of sound states cannot be told from a position no encoder writes;
        // a last page without a position leaves where the link ends untold.
        if (link.last < link.start || (link.onePage && startStated) || lastUnstated)
            link.trusted = false;
        if (link.codec == Codec::Speex)
            speexEnd();
        // FFmpeg cuts the end of a Vorbis stream of one page by what it read of its start: such a
        // link is cut to its own count instead, which Length() gives where it is not trusted
        if (count)
            link.counted = link.onePage && link.codec == Codec::Vorbis ? count->Uncut() : count->Samples();
        // places are of use where the positions cannot place a seek, and only as far as the count
        if (link.trusted || link.counted < 0)
            link.places.clear();
        return link;
    }

    // A Speex link decodes to its packets' frames, or to none of a packet its decoder refuses (the
    // encoder's last, which may hold fewer; a damaged one), and its last position may leave out
    // what the encoder padded the sound with: it ends where the page before its last says, and
    // then as the last page's packets decode. Its packets are counted where its positions stand
    // off their frames and where all its sound is on one page; in a file read whole anyway, always.
    // Where they are counted, its positions are believed only where they agree with the count (no
    // packet amid it refused).
    void speexEnd()
    {
        const bool whole = file->Size() <= kWalkedWhole;
        qint64 before = -1;
        const qint64 ending = link.trusted && !link.onePage && (!whole || count)
            ? PacketCount::SpeexEnding(*file, speexFirst, speexLast, &before)
            : -1;
        link.trusted = ending >= 0 && before >= link.start && before <= kMaxGranule
            && (before - link.start) % header.packetMax == 0
            && (!count || count->Samples() == before + ending - link.start);
        if (link.trusted)
            link.last = before + ending;
    }
};

// The first link as far as the walk of the file's head took it: the tracker begun on its first
// page and given its last, which `last` is left holding. False where they are not there.
bool beginAtHead(FileBytes &file, const Head &head, Tracker &t, Page &last)
{
    Page first;
    if (!ReadPage(file, head.start, first) || !first.First())
        return false;
    t.Begin(file, first);
    t.Take(first);
    last = first;
    // the pages between hold header packets, each page's position 0 or none
    if (head.last > head.start) {
        if (!ReadPage(file, head.last, last))
            return false;
        // its sound begins on that page at the earliest: what stands before it, a cover among
        // them, is none
        t.headerEnd = last.at;
        t.Take(last);
    }
    return true;
}

// Every page in turn: exact, and as costly as reading the file. Counting, each link's packets are
// counted too, on the pages FFmpeg reads: past the head, a page is taken where its checksum holds,
// as the view shows FFmpeg the pages (the pages a false one claims as its body are read on); in
// the head, as its walk took them (a cover's pages, which end no packet, passed over unread). The
// head is then read again, as the count needs its header packets.
std::vector<Link> walkAll(FileBytes &file, const Head &head, bool *amid, bool counting)
{
    std::vector<Link> links;
    *amid = false;
    Tracker t;
    t.counting = counting;
    bool data = false; // the link has a page that begins no stream
    qint64 at = head.start;
    if (!counting) {
        // the first link's head as its walk took it
        Page page;
        if (!beginAtHead(file, head, t, page))
            return {};
        if (t.header.codec == Codec::Unknown) {
            *amid = true;
            return {};
        }
        links.emplace_back();
        data = !page.First();
        at = page.End();
    }
    // A file this short is read behind its head a page's header at a time, where its bodies are
    // large, and its last pages a block at once, as FFmpeg's look for the length then reads them
    // (where it finds them in place); counted, a block at a time throughout, as its bodies are read
    // too.
    const bool shortFile = file.Size() - head.start <= kWalkedWhole;
    const qint64 tail = qMax<qint64>(0, file.Size() - kMaxPage);
    qint64 skipped = FileBytes::kSmall; // the body the walk passed over last
    // Counting, a page of a serial that neither the link nor a stream begun amid it has, and that
    // begins none, is no page FFmpeg reads: it is taken for junk by its header alone, its checksum
    // and body unread (a false page claiming the pages behind it costs no reading of them).
    std::vector<quint32> begun;
    Search search;
    search.taken = [&begun](const Page &page) {
        return page.First() || std::find(begun.begin(), begun.end(), page.Serial()) != begun.end();
    };
    Search *const ruled = counting ? &search : nullptr;
    PageSums sums(file, at);
    while (at < file.Size()) {
        if (shortFile && (counting || at >= tail) && !file.Held(at, qMin<qint64>(27 + 255, file.Size() - at))) {
            const qint64 from = qMin(at, tail);
            file.At(from, qMin(FileBytes::kBlock, file.Size() - from));
        }
        Page page;
        if ((!ReadPage(file, at, page, shortFile ? skipped : FileBytes::kSmall) || (ruled && !search.taken(page)))
            && (at = NextPage(file, at + 1, page, ruled, &sums)) < 0)
            break;
        skipped = page.body;
        // (a page amid what a search past a false one summed is checked by those sums)
        if (counting && (page.at >= head.end || packetsEnded(page) > 0)
            && !(sums.Within(page.BodyAt()) ? sums.Holds(page) : ChecksumHolds(file, page))
            && (at = NextPage(file, at + 1, page, ruled, &sums)) < 0)
            break;
        if (page.First() && (links.empty() || data) && !*amid) {
            // a page of sound flagged as a stream's first: FFmpeg takes the streams behind it for
            // streams beside the ones it has, no link, and reads the first link's on through them
            if (!links.empty() && headerOf(file, page).codec == Codec::Unknown) {
                *amid = true;
                if (links.size() > 1)
                    return {};
            } else {
                if (!links.empty())
                    links.back() = t.Finish(page.at);
                if (int(links.size()) >= kMaxLinks)
                    return {};
                t.Begin(file, page);
                if (t.header.codec == Codec::Unknown) {
                    *amid = true;
                    return {};
                }
                links.emplace_back();
                data = false;
                begun.clear(); // the link before is over
            }
        } else if (!page.First()) {
            data = true;
        }
        if (page.First() && std::find(begun.begin(), begun.end(), page.Serial()) == begun.end())
            begun.push_back(page.Serial());
        if (!links.empty()) {
            t.Take(page);
            t.PlaceAt(page);
            if (t.count)
                t.count->Take(file, page);
        }
        at = page.End();
    }
    if (!links.empty())
        links.back() = t.Finish(file.Size());
    if (*amid)
        links.back().trusted = false;
    return links;
}

// A page of a link as the search meets it.
struct Mark {
    qint64 at = -1, end = -1;
    quint32 serial = 0, sequence = 0;
    qint64 granule = -1;
    bool first = false, last = false;
};

Mark markOf(const Page &page)
{
    return {page.at,        page.End(),   page.Serial(), qFromLittleEndian<quint32>(page.head + 18),
            page.Granule(), page.First(), page.Last()};
}

// What the pages met about one place in a link tell of the link's pages there: the sizes of its
// pages of sound, and the granule positions one page covers.
struct Sizes {
    qint64 smallest = std::numeric_limits<qint64>::max(), largest = 0;
    qint64 fewest = std::numeric_limits<qint64>::max(), most = 0;
    qint64 bytes = 0, pages = 0; // of the pages met, for their average
    // the last page met with a granule position, for the positions the next one covers
    qint64 previousGranule = -1;
    quint32 previousSequence = 0;

    // The next page met, of the link's stream. A stream's last page (a short one) and its header
    // pages tell nothing.
    void Meet(const Mark &m)
    {
        if (m.first || m.last || m.granule == 0)
            return;
        smallest = qMin(smallest, m.end - m.at);
        largest = qMax(largest, m.end - m.at);
        bytes += m.end - m.at;
        ++pages;
        if (m.granule == -1 || m.granule > kMaxGranule)
            return;
        if (previousGranule > 0 && m.sequence > previousSequence && m.granule >= previousGranule) {
            const qint64 pages = m.sequence - previousSequence;
            fewest = qMin(fewest, (m.granule - previousGranule) / pages);
            most = qMax(most, (m.granule - previousGranule + pages - 1) / pages);
        }
        previousGranule = m.granule;
        previousSequence = m.sequence;
    }
    bool Told() const { return smallest <= largest; }

    // The sizes and positions of a few pages met understate how much a link's pages vary: what an
    // eighth more either way allows; `steady`, what their own spread allows within that, and a
    // thirty-second at the least. Pages of much one size (a steady sound) are held to it: a later
    // link of the same serial whose quiet start shifts its pages by a tenth shows.
    Sizes Widened(bool steady = false) const
    {
        Sizes wider = *this;
        if (Told()) {
            wider.smallest -= steady ? qBound(largest / 32, largest - smallest, smallest / 8) : smallest / 8;
            wider.largest += steady ? qBound(largest / 32, largest - smallest, largest / 8) : largest / 8;
        }
        if (fewest <= most) {
            wider.fewest -= fewest / 8;
            wider.most += most / 8;
        }
        return wider;
    }

    // What both tell, the pages of `later` met last.
    Sizes operator|(const Sizes &later) const
    {
        Sizes both = *this;
        if (later.previousGranule > 0) {
            both.previousGranule = later.previousGranule;
            both.previousSequence = later.previousSequence;
        }
        both.smallest = qMin(smallest, later.smallest);
        both.largest = qMax(largest, later.largest);
        both.fewest = qMin(fewest, later.fewest);
        both.most = qMax(most, later.most);
        both.bytes += later.bytes;
        both.pages += later.pages;
        return both;
    }
};

// The first page from `from` on that starts before `before`, read a few pages' worth at a time: a
// search far into a link reads no block of it, and mostly one read a look. A page is one whose
// length leads to the header of another (into `next`), or to the file's end. -1 where none is
// found within the longest page.
qint64 pageNear(FileBytes &file, qint64 from, qint64 before, Page &page, Page &next, qint64 pageBytes)
{
    // a read holds the page's start and header, and the next's, where its pages are of the size
    // looked for
    const qint64 reach = qBound(FileBytes::kSmall, pageBytes + FileBytes::kSmall, FileBytes::kNear);
    const qint64 end = qMin(file.Size(), from + kMaxPage);
    int candidates = 0;
    for (qint64 look = from; look < before && look + 4 <= end && candidates < 64;) {
        const qint64 n = qMin(reach, end - look);
        const uint8_t *bytes = file.Small(look, n, reach);
        if (!bytes)
            return -1;
        qint64 i = 0;
        for (const uint8_t *o; i + 4 <= n && std::memcmp(bytes + i, "OggS", 4) != 0; i = o ? o - bytes : n)
            o = static_cast<const uint8_t *>(std::memchr(bytes + i + 1, 'O', size_t(n - i - 1)));
        if (i + 4 > n) {
            look += n - 3;
            continue;
        }
        const qint64 at = look + i;
        ++candidates;
        next = Page();
        if (at < before && ReadPage(file, at, page) && (page.End() == file.Size() || ReadPage(file, page.End(), next)))
            return at;
        look = at + 1;
    }
    return -1;
}

// The search: link after link, page by page over the first block of each and over the file's last
// pages (which FFmpeg reads for the file's length), and where what they tell leaves room for
// another link between, over the stretch where it may begin.
//
// A link's serial number may be another's too (one encoder's files joined, a recording of a
// broadcast in parts, serials that come back), and every link numbers its pages and counts its
// positions from its own start: a page far on is taken for the link's own only a step on of at most
// twice the link known so far, and where the pages between, as many as its sequence number says,
// fill the bytes between at the sizes the link's pages have on both sides (and at their average),
// and cover its positions at what a page of it covers there. A later link between adds its own
// pages, restarts the numbers and the positions, or leaves a gap, which shows on a step that holds
// its start, as it would not on one far longer than the link before it; there the search looks
// between by halves, and reads the few blocks where the pages stop going on as the link's own page
// by page. (What no search short of reading every page can tell: a later link that begins with
// silence as long as the earlier link, its many small pages standing in for the earlier link's
// large ones.) False where the pages are not what they seem; the walk of every page then tells.
class LinkSearch
{
public:
    // `checked`: a page is taken only where its checksum holds, and what stands between one such
    // page and the next is the first one's (junk FFmpeg passes over as it looks for the next page:
    // pages whose checksums fail, each claiming a body that reaches over those behind it). The
    // link's pages are then as large as the stretch from one to the next.
    explicit LinkSearch(FileBytes &file, bool checked = false) : m_file(file), m_checked(checked) {}

    // The links from the first, whose head the walk of the head took.
    bool Run(const Head &head, std::vector<Link> &links)
    {
        for (qint64 at = head.start; at >= 0;) {
            if (int(links.size()) >= kMaxLinks)
                return false;
            Link link;
            const qint64 next = linkFrom(at, link, links.empty() ? &head : nullptr);
            m_misread = next == -2;
            if (next == -2 || !link.trusted)
                return false;
            links.push_back(link);
            at = next;
        }
        return true;
    }

    // The last run stopped where the pages were not what they seem.
    bool Misread() const { return m_misread; }

private:
    // A stretch this short is read page by page rather than searched.
    static constexpr qint64 kWalked = FileBytes::kBlock;
    // The pages of sound a link's first block holds at the least, for what they tell of its pages:
    // where they are larger, their headers are read on alone.
    static constexpr int kFirstPages = 4;
    // Of those, the first pages of sound an encoder writes as it settles.
    static constexpr int kSettling = 2;
    // Looks between a link's first block and the file's last pages, at the most: enough for pages
    // that grow along the link (a page's sound more and more packets), where each step's look meets
    // larger pages than those met so far and the search halves its way to them, a block read page
    // by page there, again and again.
    static constexpr int kMaxLooks = 256;
    // Steps a file of one link takes between its first block and its last pages, where they need
    // be no longer than twice the stretch known.
    static constexpr int kSteps = 4;

    // The file's last pages, as FFmpeg looks at them for its length; read where a link does not end
    // in its first block. The first is found as FFmpeg's look will sum it up.
    bool tail()
    {
        if (!m_tail.empty())
            return true;
        Page page;
        Search search;
        search.led = true;
        qint64 at = m_checked ? goodFrom(tailFrom(), page) : NextPage(m_file, tailFrom(), page, &search);
        while (at >= 0) {
            if (!m_tail.empty() && m_checked)
                m_tail.back().end = at;
            m_tail.push_back(markOf(page));
            at = page.End();
            if (at >= m_file.Size())
                return true;
            if (m_checked)
                at = goodFrom(at, page);
            else if (!ReadPage(m_file, at, page))
                at = NextPage(m_file, at + 1, page);
        }
        // junk behind the last page (a tag some taggers put there) is the last link's
        return !m_tail.empty();
    }

    qint64 tailFrom() const { return qMax<qint64>(0, m_file.Size() - kMaxPage); }

    // What the last pages tell of a stream's pages; the file's last page, which a recording may
    // have cut short, tells nothing.
    Sizes tailSizes(quint32 serial) const
    {
        Sizes sizes;
        for (size_t i = 0; i + 1 < m_tail.size(); ++i)
            if (m_tail[i].serial == serial)
                sizes.Meet(m_tail[i]);
        return sizes;
    }

    // The next page of a walk page by page, read through the file's blocks; false where there is
    // none in its place.
    bool readOn(qint64 at, Page &page)
    {
        if (!m_file.Held(at, qMin<qint64>(27 + 255, m_file.Size() - at)))
            m_file.At(at, qMin(FileBytes::kBlock, m_file.Size() - at));
        return pageAt(at, page);
    }

    // The page at `at`; checked, where its checksum holds.
    bool pageAt(qint64 at, Page &page)
    {
        if (!m_checked)
            return ReadPage(m_file, at, page);
        return goodFrom(at, page) == at;
    }

    // The first page from `at` on whose checksum holds, within FFmpeg's look for the next page; -1
    // where there is none. Each is summed once: the sums are carried on as the search goes on, and
    // the page found last is kept, since a page's mark looks for the one behind it.
    qint64 goodFrom(qint64 at, Page &page)
    {
        if (at == m_goodFrom) {
            page = m_good;
            return m_good.at;
        }
        if (!m_sums || at < m_sums->Base())
            m_sums.emplace(m_file, at);
        qint64 found = at;
        if (!ReadPage(m_file, at, page) || !m_sums->Holds(page))
            found = NextPage(m_file, at + 1, page, nullptr, &*m_sums);
        if (found < 0)
            return -1;
        m_goodFrom = at;
        m_good = page;
        return found;
    }

    // A page as the search meets it; checked, it reaches to the next page whose checksum holds.
    Mark mark(const Page &page)
    {
        Mark m = markOf(page);
        if (m_checked && m.end < m_file.Size()) {
            Page next;
            if (const qint64 at = goodFrom(m.end, next); at >= 0)
                m.end = at;
        }
        return m;
    }

    // The link whose first page is at `at` into *link; where the next begins (-1: none, -2: the
    // pages are not what they seem). The first link goes on from the walk of the file's head.
    qint64 linkFrom(qint64 at, Link &link, const Head *head)
    {
        Page page;
        Tracker t;
        if (head) {
            if (!beginAtHead(m_file, *head, t, page))
                return -2;
        } else {
            if (!ReadPage(m_file, at, page) || !page.First())
                return -2;
            t.Begin(m_file, page);
            t.Take(page);
        }
        Mark lo = mark(page);
        // page by page over its header packets (a cover's pages read by their headers alone) and
        // the first block of its sound: a short link ends there, and its pages of sound tell how
        // large its pages are
        // (an encoder's first pages of sound, written while it settles, are larger than the rest:
        // they tell nothing of them)
        Sizes sizes;
        qint64 next = -1, soundAt = !lo.first && lo.granule > 0 ? lo.at : -1;
        int soundPages = soundAt >= 0 ? 1 : 0;
        if (soundPages > kSettling)
            sizes.Meet(lo);
        for (qint64 p = lo.end;
             p < m_file.Size() && (soundAt < 0 || p < soundAt + FileBytes::kBlock || soundPages < kFirstPages);) {
            if (!pageAt(p, page))
                return -2;
            const Mark m = mark(page);
            if (m.serial != lo.serial || m.first) {
                next = nextAfter(page, lo);
                break;
            }
            t.Take(page);
            if (soundAt < 0 && m.granule > 0)
                soundAt = m.at;
            soundPages += soundAt >= 0 ? 1 : 0;
            if (soundPages > kSettling || soundAt < 0)
                sizes.Meet(m);
            lo = m;
            p = m.end;
        }
        if (next == -1 && lo.end < m_file.Size()) {
            if (!tail())
                return -2;
            next = farEnd(t, lo, sizes);
        }
        if (next == -2)
            return -2;
        link = t.Finish(next >= 0 ? next : m_file.Size());
        return next;
    }

    // Whether `m` may be a page of the link whose page `lo` is, further on: its serial, no stream's
    // first, numbered and placed after it.
    static bool after(const Mark &m, const Mark &lo, qint64 previous)
    {
        return m.serial == lo.serial && !m.first && m.sequence > lo.sequence
            && (m.granule < 0 || m.granule >= previous);
    }

    // Whether the pages between the link's page `lo` and its page `m` further on, as many as their
    // numbers say, fill the bytes between at the sizes its pages have about both, and rise by what
    // its pages cover there. Where its pages about the one and the other are not alike, what lies
    // between cannot be told by them: the sound may change there, or a later link begin. `look`:
    // `m` and the page behind it were met by a look amid the link, not among the file's last pages.
    static bool fills(const Mark &lo, const Sizes &nearMet, const Mark &m, const Sizes &farMet, bool look)
    {
        // alike where their sizes meet; a look's page and the one behind it, where both are of
        // the sizes the link's pages met so far allow (a page of silence and one of sound met at
        // one look may be two links' pages)
        const Sizes near = nearMet.Widened(), far = farMet.Widened();
        if (near.smallest > far.largest || far.smallest > near.largest)
            return false;
        if (look && (farMet.smallest < near.smallest || farMet.largest > near.largest))
            return false;
        const bool timed = near.fewest <= near.most && far.fewest <= far.most;
        if (timed && (near.fewest > far.most || far.fewest > near.most))
            return false;
        // the pages between as many as both ends' sizes put there, held to their spread
        const Sizes both = (nearMet | farMet).Widened(true);
        const qint64 pages = qint64(m.sequence) - qint64(lo.sequence) - 1;
        const qint64 bytes = m.at - lo.end;
        if (bytes < pages * both.smallest || bytes > pages * both.largest)
            return false;
        // and hold, on average, two thirds of what the pages met hold at the least: pages missing
        // between (a live stream's recording that skipped a stretch) leave fewer bytes than the
        // numbers say, however much the sound's pages vary
        const Sizes met = nearMet | farMet;
        if (met.pages > 0 && bytes * 3 * met.pages < pages * met.bytes * 2)
            return false;
        // the far page itself, a stream's last, may cover fewer
        if (timed && lo.granule > 0 && m.granule > 0) {
            const qint64 rise = m.granule - lo.granule;
            if (rise < product(pages, both.fewest) || rise > product(pages + 1, both.most))
                return false;
        }
        return true;
    }

    // The page met right behind the link's last page `lo`, of another serial or beginning a
    // stream: the next link's first, which begins a stream as every link does.
    qint64 nextAfter(const Page &page, const Mark &lo)
    {
        const Mark m = markOf(page);
        return m.first && m.sequence == 0 && m.at == lo.end && headerOf(m_file, page).codec != Codec::Unknown ? m.at
                                                                                                              : -2;
    }

    // A page of the link taken into the tracker, after those of its pages the search passed over
    // (none where it stands right behind the last one taken: numbers missing there are pages
    // missing, which hold no packet).
    void take(Tracker &t, const Page &page, Mark &lo)
    {
        const Mark m = mark(page);
        t.Take(page, m.at == lo.end ? 0 : qint64(m.sequence) - qint64(lo.sequence) - 1);
        lo = m;
    }

    // Past the first block of the link whose last page read is `lo`, what its pages there told in
    // `near`: where the next link begins (-1: the link runs to the file's end, -2: the pages are not
    // what they seem).
    qint64 farEnd(Tracker &t, Mark lo, Sizes near)
    {
        // A link cut out of a longer stream (a live stream's recording) may be one of several of it
        // joined, a stretch of the stream left out between or recorded twice: the next one's pages
        // go on numbered and placed as the link's own would, and only its header pages, which no
        // look need meet, tell it. Such a link is read page by page to its end: one begun amid the
        // stream, and one begun at its start that the file ends cut short.
        if (t.startStated || cutShort(t, lo)) {
            const qint64 next = pagesOn(t, lo, m_file.Size(), nullptr);
            return next == kOnPast ? -1 : next;
        }
        // the last pages tell nothing where they hold the stream's last page alone (pages of tens
        // of kilobytes): those met at its start stand for them
        const Sizes atEnd = tailSizes(lo.serial);
        const Sizes far = atEnd.Told() ? atEnd : near;
        const Mark &last = m_tail.front(); // the first of the file's last pages
        const double step = stepOf(lo.end - t.link.at, last.at - t.link.at);
        Page page, next;
        int looks = 0;
        // whether the page found at a look is the link's own: the pages between fill the stretch as
        // its own about both its ends (the look's sizes, where `there` is given, of the link's too)
        const auto own = [&](const Page &found, Sizes *there) {
            Sizes met;
            const Mark m = mark(found);
            met.Meet(m);
            if (next.at == m.end && next.Serial() == found.Serial())
                met.Meet(mark(next));
            if (!after(m, lo, t.previous) || !fills(lo, near, m, met, true))
                return false;
            *there = met;
            return true;
        };
        while (lo.end < m_file.Size()) {
            // A later link of the serial numbers its pages and counts its positions from 0: a step
            // past its start meets fewer pages and positions than the bytes between hold, by as
            // many as the link has before it. So a page is taken only a step on of at most `step`
            // times the link known so far, where that shortfall shows whatever the pages' sizes.
            // (the last pages are taken a little past the reach of the last step: the steps are laid
            // out to end on them, and each look lands on the first page behind its place)
            const qint64 reach = qMax(kWalked, qint64(step * double(lo.end - t.link.at)));
            if (lo.end >= last.at
                || (last.at - lo.end <= reach + reach / 8 && after(last, lo, t.previous)
                    && fills(lo, near, last, far, false)))
                return lastPages(t, lo);
            // where the pages stop going on as its own, and the end of those the look met there
            qint64 hi = last.at, through = hi;
            const auto stop = [&](qint64 found, qint64 at) {
                hi = found >= 0 ? found : at;
                if (found < 0) {
                    through = at;
                } else {
                    const Mark m = mark(page);
                    through = next.at == m.end ? mark(next).end : m.end;
                }
            };
            Sizes there;
            if (last.at - lo.end > reach + reach / 8 && looks < kMaxLooks) {
                ++looks;
                const qint64 found = lookNear(lo.end + reach, hi, page, next, near.largest);
                if (found >= 0 && own(page, &there)) {
                    take(t, page, lo);
                    near = near | there;
                    continue;
                }
                stop(found, lo.end + reach);
            }
            // Something else stands between, or the link's pages change there: the first place
            // where they stop going on as its own, by halves, each look taken where the pages
            // between fill it as the link's own about both its ends.
            while (hi - lo.end > kWalked && looks < kMaxLooks) {
                ++looks;
                const qint64 mid = lo.end + (hi - lo.end) / 2;
                const qint64 found = lookNear(mid, hi, page, next, near.largest);
                if (found >= 0 && own(page, &there)) {
                    take(t, page, lo);
                    near = near | there;
                } else {
                    stop(found, mid);
                }
            }
            // page by page from there, over the stretch the looks left and the pages met where
            // they stopped (the link's last page may be the one met there, and the next link's
            // first the one behind it); where the looks ran out, pages that change at every look
            // are left to the walk of every page
            if (hi - lo.end > kWalked)
                return -2;
            if (const qint64 next = pagesOn(t, lo, through, &near); next != kOnPast)
                return next;
        }
        return -1;
    }

    // The link's pages from its page `lo` on, one by one, to `through` (met in *near where given):
    // where the next link begins, -2 where the pages are not what they seem, kOnPast where they go
    // on past `through`.
    static constexpr qint64 kOnPast = -3;
    qint64 pagesOn(Tracker &t, Mark &lo, qint64 through, Sizes *near)
    {
        Page page;
        while (lo.end < through) {
            if (!readOn(lo.end, page))
                return -2;
            const Mark m = mark(page);
            if (m.serial != lo.serial || m.first)
                return nextAfter(page, lo);
            take(t, page, lo);
            if (near)
                near->Meet(m);
        }
        return kOnPast;
    }

    // How far a step past the link known so far may reach, as a share of it: half of it where a
    // few steps reach the last pages so (a later link's shortfall of pages then outnumbers those
    // the step passes over), and up to twice it where the file is so much longer than the stretch
    // known that a few steps of half would not: a file of one link is read at a few places more
    // than its ends, never at every one of many steps.
    static double stepOf(qint64 known, qint64 toLast)
    {
        if (known <= 0 || toLast <= known)
            return 0.5;
        const double grows = std::pow(double(toLast) / double(known), 1.0 / (kSteps + 1));
        return qBound(0.5, grows - 1, 2.0);
    }

    // The link from its page `lo` on, which stands among the file's last pages or right before
    // them: it ends among them, or with the file.
    qint64 lastPages(Tracker &t, Mark lo)
    {
        Page page;
        for (const Mark &m : m_tail) {
            if (m.at < lo.end)
                continue;
            if (!pageAt(m.at, page))
                return -2;
            if (m.serial != lo.serial || m.first)
                return nextAfter(page, lo);
            take(t, page, lo);
        }
        return -1;
    }

    // Whether the link whose last page read is `lo` is a Vorbis or Opus stream the file ends cut
    // short at a page, as a recording of a live stream ends: its last page no stream's last, or one
    // whose position is where its packets end, where an encoder's last position cuts off what it
    // padded its sound with (a file whose sound ends on a packet's end cannot be told from a cut
    // one; it is read page by page too).
    bool cutShort(const Tracker &t, const Mark &lo)
    {
        const Mark &end = m_tail.back();
        if ((t.header.codec != Codec::Vorbis && t.header.codec != Codec::Opus) || end.serial != lo.serial || end.first
            || end.at < lo.end)
            return false;
        if (!end.last)
            return true;
        if (end.granule <= 0 || end.granule > kMaxGranule || end.granule % t.header.packetMin != 0 || m_tail.size() < 2)
            return false;
        const Mark &before = m_tail[m_tail.size() - 2];
        Page first, page, last;
        return before.serial == end.serial && before.end == end.at && pageAt(t.link.at, first)
            && pageAt(before.at, page) && pageAt(end.at, last)
            && PacketCount::Overhang(m_file, first, t.link.sound, page, last) == 0;
    }

    // The page found by a look from `from` on that starts before `before`, and the page behind it
    // (see pageNear); checked, the first whose checksum holds, and the next such page.
    qint64 lookNear(qint64 from, qint64 before, Page &page, Page &next, qint64 pageBytes)
    {
        if (!m_checked)
            return pageNear(m_file, from, before, page, next, pageBytes);
        const qint64 at = goodFrom(from, page);
        if (at < 0 || at >= before)
            return -1;
        next = Page();
        if (page.End() < m_file.Size() && goodFrom(page.End(), next) < 0)
            next = Page();
        return at;
    }

    FileBytes &m_file;
    const bool m_checked;
    bool m_misread = false;
    std::vector<Mark> m_tail;
    std::optional<PageSums> m_sums;
    qint64 m_goodFrom = -1; // where the look for m_good began
    Page m_good;
};

} // namespace

std::vector<Link> FindLinks(FileBytes &file, const Head &head, bool *amid, bool walk)
{
    bool ignored = false;
    amid = amid ? amid : &ignored;
    *amid = false;
    // streams side by side: FFmpeg's to read as it does
    if (head.streams.size() != 1 || head.refusal != taggate::Limit::None)
        return {};
    // a short file is read whole anyway, about as soon as its first and last pages; its packets
    // are counted where its positions cannot be trusted
    if (file.Size() - head.start <= kWalkedWhole) {
        std::vector<Link> links = walkAll(file, head, amid, false);
        if (*amid || std::any_of(links.begin(), links.end(), [](const Link &l) { return !l.trusted; }))
            links = walkAll(file, head, amid, true);
        return links;
    }
    std::vector<Link> links;
    LinkSearch search(file);
    if (search.Run(head, links))
        return links;
    // pages not in their places may stand amid junk: the pages whose checksums hold may tell
    if (search.Misread()) {
        links.clear();
        LinkSearch checked(file, true);
        if (checked.Run(head, links))
            return links;
    }
    // a walk another thread has under way is waited for; a look from the window's thread waits
    // for none
    WalkClaim claim;
    if (std::optional<Walked> kept = KeptWalk(file, walk ? &claim : nullptr)) {
        *amid = kept->amid;
        return std::move(kept->links);
    }
    if (!walk) {
        *amid = true;
        return {};
    }
    links = walkAll(file, head, amid, true);
    KeepWalk(claim, file, Walked{links, *amid});
    return links;
}

} // namespace taggate::ogg
