#include "engines/taggate/OggChain.h"

#include "engines/taggate/OggCount.h"
#include "engines/taggate/OggWalks.h"
#include "platform/FileStamp.h"

#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <optional>

namespace taggate::ogg {

namespace {

// More links than any saved stream has: a file of more is read as FFmpeg reads it.
constexpr int kMaxLinks = 100000;
// A file of up to this many bytes is walked page by page.
constexpr qint64 kWalkedWhole = 8 * FileBytes::kBlock;
// The most granule positions one packet may cover where its first packet does not say.
constexpr qint64 kPacketSamples = 65536;

// What a link's first packet tells of its sound.
struct Header {
    Codec codec = Codec::Unknown;
    int rate = 0;
    qint64 preskip = 0;
    qint64 packetMax = kPacketSamples; // granule positions one packet covers at most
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
            const int exponent = p[28] >> 4;
            if (exponent >= 6 && exponent <= 13)
                h.packetMax = (qint64(1) << exponent) / 2;
        }
        break;
    case Codec::Opus:
        rate = 48000;
        h.preskip = n >= 12 ? le16(10) : 0;
        h.packetMax = 5760; // 120 ms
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

int packetsEnded(const Page &page)
{
    return int(std::count_if(page.lacing, page.lacing + page.segments, [](uint8_t l) { return l < 255; }));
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
    // its packets, where every page of it is taken (none in the search)
    bool counting = false;
    std::optional<PacketCount> count;

    void Begin(FileBytes &file, const Page &first)
    {
        header = headerOf(file, first);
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
        if (counting) {
            count.emplace();
            count->Begin(file, first);
        }
    }

    // A page of the link's stream after `skipped` of its pages left unread, which may have ended
    // as many packets as they can hold.
    void Take(const Page &page, qint64 skipped = 0)
    {
        if (page.Serial() != serial)
            return;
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
        if (granule < 0 || (previous >= 0 && granule < previous)) {
            link.trusted = false;
        } else if (!sound && granule > 0) {
            // A link cut out of a longer stream (a recording of a broadcast) does not count from
            // 0: its first page of sound tells where it starts, to within that page.
            sound = true;
            if (granule > packets * header.packetMax) {
                link.start = granule;
                startStated = true;
            }
        } else if (sound && granule - previous > packets * header.packetMax) {
            link.trusted = false; // a position no encoder writes
        }
        previous = granule;
        packets = 0;
        link.last = granule;
    }

    Link Finish(qint64 end)
    {
        link.end = end;
        link.onePage = soundPages == 1;
        // A start its one page of sound states cannot be told from a position no encoder writes;
        // a last page without a position leaves where the link ends untold; Speex decodes to what
        // its packets hold, which their positions do not tell (the encoder's last holds fewer
        // frames, and decodes to none).
        if (link.last < link.start || (link.onePage && startStated) || lastUnstated || link.codec == Codec::Speex)
            link.trusted = false;
        // FFmpeg cuts the end of a Vorbis stream of one page by what it read of its start: such a
        // link is cut to its own count instead, which Length() gives where it is not trusted
        if (count)
            link.counted = link.onePage && link.codec == Codec::Vorbis ? count->Uncut() : count->Samples();
        return link;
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
        t.Take(last);
    }
    return true;
}

// Every page in turn: exact, and as costly as reading the file. Counting, each link's packets are
// counted too, on the pages FFmpeg reads: a page that ends packets is taken where its checksum
// holds (those that only go on with one, a cover's, are passed over unread); the head is then read
// again, as the count needs its header packets.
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
    while (at < file.Size()) {
        // A file this short is read a block at a time, not a page's header at a time: its last
        // block as FFmpeg then reads it for the file's length, where it finds it in place.
        if (file.Size() - head.start <= kWalkedWhole && !file.Held(at, qMin<qint64>(27 + 255, file.Size() - at))) {
            const qint64 from = qMin(at, qMax<qint64>(0, file.Size() - kMaxPage));
            file.At(from, qMin(FileBytes::kBlock, file.Size() - from));
        }
        Page page;
        if (!ReadPage(file, at, page) && (at = NextPage(file, at + 1, page)) < 0)
            break;
        if (counting && packetsEnded(page) > 0 && !ChecksumHolds(file, page) && (at = NextPage(file, at + 1, page)) < 0)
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
            }
        } else if (!page.First()) {
            data = true;
        }
        if (!links.empty()) {
            t.Take(page);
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
    bool first = false;
};

Mark markOf(const Page &page)
{
    return {page.at,        page.End(),  page.Serial(), qFromLittleEndian<quint32>(page.head + 18),
            page.Granule(), page.First()};
}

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

// The search: link after link, page by page over the first block of each and about its end, by
// growing steps and then by halves over the stretches between. A link's serial number may be
// another's too (one encoder's files joined, serials that come back): a page far on counts as the
// link's own only where no other link can begin between (see farEnd). False where the pages are
// not what they seem; the walk of every page then tells.
class LinkSearch
{
public:
    explicit LinkSearch(FileBytes &file) : m_file(file) {}

    // The links from the first, whose head the walk of the head took.
    bool Run(const Head &head, std::vector<Link> &links)
    {
        for (qint64 at = head.start; at >= 0;) {
            if (int(links.size()) >= kMaxLinks)
                return false;
            Link link;
            const qint64 next = linkFrom(at, link, links.empty() ? &head : nullptr);
            if (next == -2 || !link.trusted)
                return false;
            links.push_back(link);
            at = next;
        }
        return true;
    }

private:
    // The file's last pages, as FFmpeg looks at them for its length; read where a link does not end
    // in its first block.
    bool tail()
    {
        if (!m_tail.empty())
            return true;
        Page page;
        for (qint64 at = NextPage(m_file, tailFrom(), page); at >= 0;) {
            m_tail.push_back(markOf(page));
            at = page.End();
            if (at >= m_file.Size())
                return true;
            if (!ReadPage(m_file, at, page))
                at = NextPage(m_file, at + 1, page);
        }
        // junk behind the last page (a tag some taggers put there) is the last link's
        return !m_tail.empty();
    }

    qint64 tailFrom() const { return qMax<qint64>(0, m_file.Size() - kMaxPage); }

    // The pages of sound of a stream among the last pages, by their average size; 0 where none.
    qint64 tailPageBytes(quint32 serial) const
    {
        qint64 bytes = 0, pages = 0;
        for (const Mark &m : m_tail) {
            if (m.serial == serial && !m.first && m.granule > 0) {
                bytes += m.end - m.at;
                ++pages;
            }
        }
        return pages > 0 ? bytes / pages : 0;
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
        Mark lo = markOf(page);
        // page by page over its header packets (a cover's pages read by their headers alone) and
        // the first block of its sound: a short link ends there, and its pages of sound tell how
        // large its pages are
        qint64 bytes = 0, pages = 0, smallest = kMaxPage, largest = 0;
        qint64 next = -1, soundAt = -1;
        const auto sized = [&](const Mark &m) {
            if (soundAt < 0)
                soundAt = m.at;
            bytes += m.end - m.at;
            ++pages;
            smallest = qMin(smallest, m.end - m.at);
            largest = qMax(largest, m.end - m.at);
        };
        if (!lo.first && lo.granule > 0)
            sized(lo);
        for (qint64 p = lo.end; p < m_file.Size() && (soundAt < 0 || p < soundAt + FileBytes::kBlock);) {
            if (!ReadPage(m_file, p, page))
                return -2;
            const Mark m = markOf(page);
            if (m.serial != lo.serial || m.first) {
                next = nextAfter(page, lo);
                break;
            }
            if (m.sequence != lo.sequence + 1)
                return -2;
            t.Take(page);
            if (m.granule > 0)
                sized(m);
            lo = m;
            p = m.end;
        }
        if (next == -1 && lo.end < m_file.Size()) {
            if (!tail())
                return -2;
            // Pages closed at one size (libogg's) vary little; those closed by their duration as
            // much as the sound's bitrate: its last pages tell too, where they are the link's (a
            // quiet start).
            const qint64 spread = largest <= smallest * 3 / 2 ? 2 : 4;
            const qint64 typical = qMax(pages > 0 ? bytes / pages : 0, tailPageBytes(lo.serial));
            m_pageBytes = typical > 0 ? spread * typical : kMaxPage;
            next = farEnd(t, lo, t.link.at);
        }
        if (next == -2)
            return -2;
        link = t.Finish(next >= 0 ? next : m_file.Size());
        return next;
    }

    // A page of the link's serial and further on, that goes on from the link's last position
    // `previous` (where it has one), and with as many pages between as the bytes between hold of
    // the link's size.
    bool ownPage(const Mark &m, const Mark &lo, qint64 previous) const
    {
        if (m.serial != lo.serial || m.first || m.sequence <= lo.sequence)
            return false;
        if (m.granule >= 0 && m.granule < previous)
            return false;
        return qint64(m.sequence - lo.sequence) * m_pageBytes >= m.at - lo.end;
    }

    // The page met right behind the link's last page `lo`, of another serial or beginning a
    // stream: the next link's first, which begins a stream as every link does.
    qint64 nextAfter(const Page &page, const Mark &lo)
    {
        const Mark m = markOf(page);
        return m.first && m.sequence == 0 && m.at == lo.end && headerOf(m_file, page).codec != Codec::Unknown ? m.at
                                                                                                              : -2;
    }

    // A page of the link taken into the tracker, after those of its pages the search passed over.
    static void take(Tracker &t, const Page &page, Mark &lo)
    {
        const Mark m = markOf(page);
        t.Take(page, qint64(m.sequence) - qint64(lo.sequence) - 1);
        lo = m;
    }

    // Past the first block of the link whose first page is at `linkAt` and whose last page read
    // is `lo`: where the next link begins (-1: the link runs to the file's end, -2: the pages are
    // not what they seem).
    //
    // A page far on is the link's own only where no other link begins between. Every link numbers
    // its pages from 0, so a later link of the same serial has, a stretch into it, no more pages
    // than pages of its size fill: the search takes a page it meets for the link's own only where
    // its number and position go on from the last one taken, and where pages of the size of those
    // it meets there, over as long a stretch as it looked ahead, would number no more than half the
    // pages the link has had (else it looks again closer); and it looks ahead by half the stretch
    // of the link known so far at most.
    qint64 farEnd(Tracker &t, Mark lo, qint64 linkAt)
    {
        const Mark last = m_tail.front(); // the first of the file's last pages
        const auto reach = [&] { return (lo.end - linkAt) / 2; };
        Page page, next;
        qint64 hi = m_file.Size();
        // the page met from `from` on, taken where it is the link's own; `from` is left where it
        // looked last
        const auto probe = [&](qint64 &from) {
            for (int looks = 0; looks < 8; ++looks) {
                if (pageNear(m_file, from, hi, page, next, m_pageBytes) < 0 || !ownPage(markOf(page), lo, t.previous))
                    return false;
                qint64 size = page.End() - page.at;
                if (next.at == page.End() && next.Serial() == page.Serial() && !next.First())
                    size = qMin(size, next.End() - next.at);
                const qint64 ahead = qMin(reach(), (qint64(lo.sequence) + 1) * size / 2);
                if (from - lo.end <= ahead) {
                    take(t, page, lo);
                    return true;
                }
                from = lo.end + ahead;
            }
            return false;
        };
        // by steps that grow with the link, up to its end or to the file's last pages
        while (lo.at < last.at) {
            qint64 from = qMin(lo.end + reach(), tailFrom());
            if (!probe(from)) {
                hi = from;
                break;
            }
        }
        if (lo.at >= last.at) {
            // the link reaches the last pages: it ends among them, or with the file
            for (const Mark &m : m_tail) {
                if (m.at <= lo.at)
                    continue;
                if (m.serial != lo.serial || m.first)
                    return ReadPage(m_file, m.at, page) ? nextAfter(page, lo) : -2;
                if (m.sequence != lo.sequence + 1 || !ReadPage(m_file, m.at, page))
                    return -2;
                take(t, page, lo);
            }
            return -1;
        }
        // It ends before `hi`: halved down to a page's length, and page by page from there.
        while (hi - lo.end > kMaxPage) {
            qint64 mid = lo.end + qMin((hi - lo.end) / 2, reach());
            if (!probe(mid))
                hi = mid;
        }
        for (qint64 p = lo.end; p < m_file.Size(); p = lo.end) {
            if (p >= hi + kMaxPage)
                return -2;
            if (!ReadPage(m_file, p, page))
                return -2;
            const Mark m = markOf(page);
            if (m.serial != lo.serial || m.first)
                return nextAfter(page, lo);
            if (m.sequence != lo.sequence + 1)
                return -2;
            take(t, page, lo);
        }
        return -1;
    }

    FileBytes &m_file;
    std::vector<Mark> m_tail;
    qint64 m_pageBytes = kMaxPage; // what one page of the link holds on average, at most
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
    // a walk another thread has under way is waited for; a look from the window's thread waits
    // for none
    if (std::optional<Walked> kept = KeptWalk(file, walk)) {
        *amid = kept->amid;
        return std::move(kept->links);
    }
    if (!walk) {
        *amid = true;
        return {};
    }
    const qint64 since = platform::NowNs();
    links = walkAll(file, head, amid, true);
    KeepWalk(file, since, Walked{links, *amid});
    return links;
}

} // namespace taggate::ogg
