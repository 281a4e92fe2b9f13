#include "engines/taggate/OggChain.h"

#include "engines/taggate/OggCount.h"

#include <QtEndian>

#include <algorithm>
#include <optional>

namespace taggate::ogg {

namespace {

// More links than any saved stream has: a file of more is read as FFmpeg reads it.
constexpr int kMaxLinks = 100000;
// A file of up to this many bytes is walked page by page, and a link that does not reach the file's
// last pages for this many more past its first block before it is searched.
constexpr qint64 kWalkedWhole = 8 * FileBytes::kBlock;
constexpr qint64 kWalkedOn = 3 * FileBytes::kBlock;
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
            } else if (header.codec == Codec::Speex) {
                // every Speex packet decodes to as many samples; the positions leave out the
                // encoder's delay, which decoding gives all the same
                link.start = granule - packets * header.packetMax;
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
        // a last page without a position leaves where the link ends untold.
        if (link.last < link.start || (link.onePage && startStated) || lastUnstated)
            link.trusted = false;
        // FFmpeg cuts the end of a Vorbis stream of one page by what it read of its start: such a
        // link is cut to its own count instead, which Length() gives where it is not trusted
        if (count)
            link.counted = link.onePage && link.codec == Codec::Vorbis ? count->Uncut() : count->Samples();
        return link;
    }
};

// Every page in turn: exact, and as costly as reading the file. Counting, each link's packets are
// counted too, on the pages FFmpeg reads: a page that ends packets is taken where its checksum
// holds (those that only go on with one, a cover's, are passed over unread).
std::vector<Link> walkAll(FileBytes &file, qint64 start, bool *amid, bool counting)
{
    std::vector<Link> links;
    *amid = false;
    Tracker t;
    t.counting = counting;
    bool data = false; // the link has a page that begins no stream
    for (qint64 at = start; at < file.Size();) {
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

// The search: link after link, page by page over the first block of each and about its end, by
// steps that double and then by halves over the stretches between. A link's serial number may be
// another's too: a page far on counts as the link's own where it is counted on from the pages
// before it as many times as the bytes between hold pages of the link's size. False where the
// pages are not what they seem; the walk of every page then tells.
class LinkSearch
{
public:
    explicit LinkSearch(FileBytes &file) : m_file(file) {}

    bool Run(qint64 start, std::vector<Link> &links)
    {
        for (qint64 at = start; at >= 0;) {
            if (int(links.size()) >= kMaxLinks)
                return false;
            Link link;
            const qint64 next = linkFrom(at, link);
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
        for (qint64 at = NextPage(m_file, qMax<qint64>(0, m_file.Size() - kMaxPage), page); at >= 0;) {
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
    // pages are not what they seem).
    qint64 linkFrom(qint64 at, Link &link)
    {
        Page page;
        if (!ReadPage(m_file, at, page) || !page.First())
            return -2;
        Tracker t;
        t.Begin(m_file, page);
        t.Take(page);
        Mark lo = markOf(page);
        // page by page over its header packets (a cover's pages read by their headers alone) and
        // the first block of its sound: a short link ends there, and its pages of sound tell how
        // large its pages are
        qint64 bytes = 0, pages = 0, smallest = kMaxPage, largest = 0;
        qint64 next = -1, soundAt = -1;
        for (qint64 p = page.End(); p < m_file.Size() && (soundAt < 0 || p < soundAt + FileBytes::kBlock);) {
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
            if (m.granule > 0) {
                if (soundAt < 0)
                    soundAt = m.at;
                bytes += m.end - m.at;
                ++pages;
                smallest = qMin(smallest, m.end - m.at);
                largest = qMax(largest, m.end - m.at);
            }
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
            next = farEnd(t, lo);
        }
        if (next == -2)
            return -2;
        link = t.Finish(next >= 0 ? next : m_file.Size());
        return next;
    }

    bool ownPage(const Mark &m, const Mark &lo) const
    {
        if (m.serial != lo.serial || m.first || m.sequence <= lo.sequence)
            return false;
        if (m.granule >= 0 && lo.granule >= 0 && m.granule < lo.granule)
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
    void take(Tracker &t, const Mark &m, Mark &lo)
    {
        Page page;
        if (ReadPage(m_file, m.at, page))
            t.Take(page, qint64(m.sequence) - qint64(lo.sequence) - 1);
        lo = m;
    }

    // Past the first block of a link whose last page read is `lo`: where the next link begins (-1:
    // the link runs to the file's end, -2: the pages are not what they seem).
    qint64 farEnd(Tracker &t, Mark lo)
    {
        const Mark head = m_tail.front();
        if (head.at <= lo.at || ownPage(head, lo)) {
            // the link reaches the last pages: it ends among them, or with the file
            for (const Mark &m : m_tail) {
                if (m.at <= lo.at)
                    continue;
                if (m.serial != lo.serial || m.first) {
                    Page page;
                    return ReadPage(m_file, m.at, page) ? nextAfter(page, lo) : -2;
                }
                if (m.at != head.at && m.sequence != lo.sequence + 1)
                    return -2;
                take(t, m, lo);
            }
            return -1;
        }
        // It ends before them: between `lo` and the first page that is not its own. Page by page
        // over a few blocks more, which is sooner than a search where the link is short; then by
        // steps that double, then halved, and page by page again about its end.
        Page page;
        Mark m;
        const auto walk = [&](qint64 until) -> qint64 {
            for (qint64 p = lo.end; p < m_file.Size(); p = lo.end) {
                if (p >= until)
                    return -3;
                if (!ReadPage(m_file, p, page))
                    return -2;
                m = markOf(page);
                if (m.serial != lo.serial || m.first)
                    return nextAfter(page, lo);
                if (m.sequence != lo.sequence + 1)
                    return -2;
                take(t, m, lo);
            }
            return -1;
        };
        if (const qint64 next = walk(lo.end + kWalkedOn); next != -3)
            return next;
        qint64 hi = head.at;
        const auto probe = [&](qint64 from) {
            const qint64 p = NextPage(m_file, from, page);
            if (p < 0 || p >= hi)
                return false;
            m = markOf(page);
            return ownPage(m, lo);
        };
        for (qint64 step = FileBytes::kBlock; lo.end + step < hi; step *= 2) {
            if (!probe(lo.end + step)) {
                hi = lo.end + step;
                break;
            }
            take(t, m, lo);
        }
        while (hi - lo.end > kMaxPage) {
            const qint64 mid = lo.end + (hi - lo.end) / 2;
            if (probe(mid))
                take(t, m, lo);
            else
                hi = mid;
        }
        const qint64 next = walk(hi + kMaxPage);
        return next == -3 ? -2 : next;
    }

    FileBytes &m_file;
    std::vector<Mark> m_tail;
    qint64 m_pageBytes = kMaxPage; // what one page of the link holds on average, at most
};

} // namespace

std::vector<Link> FindLinks(FileBytes &file, qint64 start, bool *amid)
{
    bool ignored = false;
    amid = amid ? amid : &ignored;
    *amid = false;
    Page first;
    if (!ReadPage(file, start, first) || !first.First())
        return {};
    // streams side by side: FFmpeg's to read as it does
    Page second;
    if (ReadPage(file, first.End(), second) && second.First() && second.Serial() != first.Serial())
        return {};
    // a short file is read whole anyway, about as soon as its first and last pages; its packets
    // are counted where its positions cannot be trusted
    if (file.Size() - start <= kWalkedWhole) {
        std::vector<Link> links = walkAll(file, start, amid, false);
        if (*amid || std::any_of(links.begin(), links.end(), [](const Link &l) { return !l.trusted; }))
            links = walkAll(file, start, amid, true);
        return links;
    }
    std::vector<Link> links;
    LinkSearch search(file);
    if (search.Run(start, links))
        return links;
    return walkAll(file, start, amid, true);
}

} // namespace taggate::ogg
