#include "engines/taggate/OggPages.h"
#include "engines/taggate/SoundView.h"
#include "engines/taggate/TagLimits.h"

#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <map>

namespace taggate {

namespace {

using ogg::Head;
using ogg::Item;
using ogg::Page;
using ogg::Shown;
using ogg::Stream;

// Copies [from, from + n) of a page or gap item into out.
bool copyItem(FileBytes &file, const Item &item, qint64 from, uint8_t *out, qint64 n)
{
    if (item.filler) {
        ogg::FillerBytes(item, from, out, n);
        return true;
    }
    if (!item.page) {
        std::memset(out, 0, size_t(n));
        return true;
    }
    if (!file.Read(from, n, out))
        return false;
    item.shown.Apply(from - item.from, out, n);
    return true;
}

// FFmpeg's reading in turn from one place on: the pages it meets there, each shown as the walk
// decided once, and its streams as they stand after them. FFmpeg goes elsewhere only by seeking,
// after which it reads on afresh (or back where it was, as after its look at the file's end).
struct Run {
    qint64 start = 0;  // the first byte decided
    qint64 walked = 0; // [start, walked) is decided
    std::deque<Item> items;
    std::map<quint32, Stream> streams;
    quint64 used = 0;
    qint64 readTo = -1; // where the last reading from it ended
    // streams begun beside the others on the way: FFmpeg holds them beside those of the head
    int beside = 0;
};

// What the run keeps behind the place it has walked to: FFmpeg reads back by a page or two.
constexpr qint64 kKeptBehind = 1 << 20;
constexpr int kRuns = 8;

class OggView final : public SoundView
{
public:
    OggView(std::unique_ptr<FileBytes> file, qint64 skip, ogg::Head head)
        : SoundView(std::move(file)), m_head(std::move(head))
    {
        m_kind = TagKind::Ogg;
        m_skip = skip;
        // the head in the view's places, its stretches one behind the other
        qint64 at = skip;
        for (const Head::Stretch &stretch : m_head.stretches) {
            m_headAt.push_back(at);
            at += stretch.to - stretch.from;
        }
        m_headEnd = at;
        m_removed = m_head.end - m_headEnd;
        for (const Stream &s : m_head.streams)
            m_codecs[s.serial] = s.codec;
        // FFmpeg reads on from the head with its streams as the head left them
        Run first;
        first.start = first.walked = m_head.end;
        for (const Stream &s : m_head.streams) {
            Stream carried = s;
            carried.current.clear();
            // a comment packet the head cut down was never FFmpeg's to hold
            carried.longest = carried.partial ? carried.partialSize : 0;
            carried.longestShown = carried.partial && carried.partialShown ? carried.partialSize : 0;
            first.streams[s.serial] = carried;
        }
        m_runs.push_back(std::move(first));
    }

    qint64 Size() const override { return m_file.Size() - m_removed; }
    Limit Refusal() const override { return m_refusal; }

    qint64 LengthSamples(int rate) override
    {
        // one stream, or links of one stream each one after the other
        if (m_head.streams.size() != 1 || rate <= 0)
            return -1;
        PageInfo last;
        // a file of one link is FFmpeg's to measure, as ever
        if (!lastPage(last) || last.serial == m_head.streams.front().serial)
            return -1;
        Link link = linkAt(m_head.streams.front().firstAt);
        double seconds = 0;
        for (int links = 0; link.rate > 0; ++links) {
            if (last.serial == link.serial) {
                // the last link runs to the file's end
                seconds += link.Seconds(last.granule);
                return qint64(seconds * rate + 0.5);
            }
            // the first page of another serial, and the last of this link before it
            qint64 end = -1;
            const qint64 next = nextLink(link, last, &end);
            if (next < 0 || links > kMaxLinks)
                return -1;
            seconds += link.Seconds(end);
            link = linkAt(next);
        }
        return -1;
    }

    qint64 Read(qint64 at, uint8_t *out, qint64 n) override
    {
        if (m_refusal != Limit::None) {
            errno = EINVAL;
            return -1;
        }
        n = qMin(n, Size() - at);
        if (n <= 0 || at < 0)
            return 0;
        if (at < m_skip) {
            // the tags FFmpeg skips
            n = qMin(n, m_skip - at);
            std::memset(out, 0, size_t(n));
            return n;
        }
        if (at < m_headEnd)
            return readHead(at, out, qMin(n, m_headEnd - at));
        return readRun(at + m_removed, out, n);
    }

private:
    // FFmpeg takes a link of a chained file in place of the one before; a search that finds them
    // by their serial numbers reads a few pages of each.
    static constexpr int kMaxLinks = 100000;

    struct PageInfo {
        qint64 at = -1, granule = 0;
        quint32 serial = 0;
    };

    // A link: its stream, and what turns its granule positions into time.
    struct Link {
        qint64 at = -1;
        quint32 serial = 0;
        int rate = 0;     // granule positions a second
        qint64 start = 0; // the granule position of its first sample
        double Seconds(qint64 granule) const { return rate > 0 ? double(qMax<qint64>(granule - start, 0)) / rate : 0; }
    };

    Link linkAt(qint64 at)
    {
        Link link;
        Page page;
        if (!ogg::ReadPage(m_file, at, page) || page.body < 8)
            return link;
        link.at = at;
        link.serial = page.Serial();
        const uint8_t *p = m_file.At(page.BodyAt(), qMin<qint64>(page.body, 64));
        const qint64 n = qMin<qint64>(page.body, 64);
        if (!p)
            return link;
        const auto le32 = [p](int at) { return qFromLittleEndian<quint32>(p + at); };
        switch (ogg::CodecOf(p, n)) {
        case ogg::Codec::Vorbis: link.rate = n >= 16 ? int(le32(12)) : 0; break;
        case ogg::Codec::Opus:
            link.rate = 48000;
            link.start = n >= 12 ? qFromLittleEndian<quint16>(p + 10) : 0;
            break;
        case ogg::Codec::Flac: link.rate = n >= 30 ? (p[27] << 12 | p[28] << 4 | p[29] >> 4) : 0; break;
        case ogg::Codec::Speex: link.rate = n >= 40 ? int(le32(36)) : 0; break;
        default: break;
        }
        if (link.rate < 0 || link.rate > 1000000)
            link.rate = 0;
        // A link cut out of a longer stream (a recording of a broadcast) does not count from 0:
        // its first page of sound tells, to within that page.
        for (int pages = 0; pages < 16 && ogg::ReadPage(m_file, at, page) && page.Serial() == link.serial;
             ++pages, at = page.End()) {
            if (page.Granule() > 0) {
                if (page.Granule() > qint64(link.rate) * 10)
                    link.start = page.Granule();
                break;
            }
        }
        return link;
    }

    // The file's last page: the one FFmpeg's look at the end walked, or found from the end.
    bool lastPage(PageInfo &last)
    {
        if (m_lastPage.at < 0) {
            const qint64 from = qMax(m_head.start, m_file.Size() - ogg::kMaxPage);
            Page page;
            for (qint64 at = from; (at = ogg::NextPage(m_file, at, page)) >= 0; at = page.End())
                m_lastPage = {at, page.Granule(), page.Serial()};
        }
        last = m_lastPage;
        return last.at >= 0;
    }

    // Where the link after `link` begins, between it and the last page (of another serial); the
    // granule position of the last page of `link` into *end. A search in halves, a page at a time,
    // then page by page over the last stretch.
    qint64 nextLink(const Link &link, const PageInfo &last, qint64 *end)
    {
        Page page;
        // a page of the link's serial, and a place past it where another serial stands
        const auto serialAt = [&](qint64 from, qint64 before) {
            const qint64 at = ogg::NextPage(m_file, from, page);
            return at >= 0 && at < before ? at : -1;
        };
        qint64 lo = link.at, hi = last.at;
        // Most links are short: the first block around the link's start, page by page; then
        // steps that double until a page of another serial, then halves between.
        qint64 next = walkLink(link, lo, qMin(hi, lo + FileBytes::kBlock), end);
        if (next != -2)
            return next;
        for (qint64 step = FileBytes::kBlock; lo + step < hi; step *= 2) {
            const qint64 at = serialAt(lo + step, hi);
            if (at >= 0 && page.Serial() == link.serial) {
                lo = at;
            } else {
                hi = at >= 0 ? at : lo + step;
                break;
            }
        }
        while (hi - lo > ogg::kMaxPage) {
            const qint64 mid = lo + (hi - lo) / 2;
            const qint64 at = serialAt(mid, hi);
            if (at >= 0 && page.Serial() == link.serial)
                lo = at;
            else
                hi = at >= 0 ? at : mid;
        }
        next = walkLink(link, lo, last.at + 1, end);
        return next == -2 ? -1 : next;
    }

    // Page by page from a page of the link on, before `until`: the first page of another serial
    // (-1 where the pages end, -2 where `until` comes first), the link's last granule position so
    // far into *end.
    qint64 walkLink(const Link &link, qint64 at, qint64 until, qint64 *end)
    {
        Page page;
        while (at < until) {
            if (!ogg::ReadPage(m_file, at, page) || !ogg::ChecksumHolds(m_file, page)) {
                at = ogg::NextPage(m_file, at + 1, page);
                if (at < 0)
                    return -1;
                continue;
            }
            if (page.Serial() != link.serial)
                return at;
            if (page.Granule() >= 0)
                *end = page.Granule();
            at = page.End();
        }
        return -2;
    }

    qint64 readHead(qint64 at, uint8_t *out, qint64 n)
    {
        auto next = std::upper_bound(m_headAt.begin(), m_headAt.end(), at);
        size_t index = size_t(next - m_headAt.begin()) - 1;
        qint64 done = 0;
        for (; done < n && index < m_head.stretches.size(); ++index) {
            const Head::Stretch &stretch = m_head.stretches[index];
            const qint64 from = stretch.from + at + done - m_headAt[index];
            const qint64 take = qMin(n - done, stretch.to - from);
            if (!m_file.Read(from, take, out + done))
                return readError();
            if (stretch.shown >= 0)
                m_head.shown[size_t(stretch.shown)].Apply(from - stretch.from, out + done, take);
            done += take;
        }
        return done;
    }

    qint64 readError()
    {
        errno = m_file.Error() ? m_file.Error() : EIO;
        return -1;
    }

    Run &runFor(qint64 at)
    {
        ++m_clock;
        Run *found = nullptr;
        for (Run &run : m_runs)
            if (run.readTo == at)
                found = &run;
        if (!found) {
            for (Run &run : m_runs)
                if (run.start <= at && at <= run.walked && (!found || run.used > found->used))
                    found = &run;
        }
        if (!found) {
            if (int(m_runs.size()) >= kRuns)
                m_runs.erase(std::min_element(m_runs.begin(), m_runs.end(),
                                              [](const Run &a, const Run &b) { return a.used < b.used; }));
            // afresh from a seek: FFmpeg holds no packet in the making
            Run fresh;
            fresh.start = fresh.walked = at;
            m_runs.push_back(std::move(fresh));
            found = &m_runs.back();
        }
        found->used = m_clock;
        return *found;
    }

    Stream &streamOf(Run &run, const Page &page, const uint8_t *body)
    {
        const auto known = run.streams.find(page.Serial());
        if (known != run.streams.end())
            return known->second;
        Stream s;
        s.serial = page.Serial();
        s.header = false;
        // While every stream's last page was a first one, FFmpeg takes a new serial for a stream
        // beside the others, whose header packets it reads as it does at the file's head, and which
        // counts against the limit with them (a run's own: a seek's looks into the file are made in
        // a state FFmpeg restores, and take no stream); else for a link in the place of the one
        // before.
        const bool beside = page.First() && std::none_of(run.streams.begin(), run.streams.end(), [](const auto &known) {
                                return known.second.gotData;
                            });
        if (beside) {
            s.header = true;
            s.codec = ogg::CodecOf(body, body ? page.body : 0);
            m_codecs[s.serial] = s.codec;
            if (qint64(m_head.streams.size()) + ++run.beside > kMaxStreams)
                m_refusal = Limit::Streams;
            return run.streams[s.serial] = s;
        }
        // a link's codec is named by the first page FFmpeg takes of it
        const auto codec = m_codecs.find(s.serial);
        if (codec != m_codecs.end()) {
            s.codec = codec->second;
        } else {
            s.codec = ogg::CodecOf(body, body ? page.body : 0);
            if (s.codec != ogg::Codec::Unknown)
                m_codecs[s.serial] = s.codec;
        }
        return run.streams[s.serial] = s;
    }

    // One more page or gap of the run.
    bool step(Run &run)
    {
        Page page;
        Item item{run.walked, run.walked, false, {}};
        // pages read through the file's blocks, one after the other
        if (ogg::ReadPage(m_file, run.walked, page, 0) && ogg::ChecksumHolds(m_file, page)) {
            const uint8_t *body = page.body ? m_file.At(page.BodyAt(), page.body) : nullptr;
            if (page.body && !body)
                return false;
            Stream &s = streamOf(run, page, body);
            item.page = true;
            item.to = page.End();
            ogg::ShowPage(page, item.shown, s, body, true);
            s.gotData = !page.First();
            // FFmpeg holds a packet in the making whole
            if (s.longest > kMaxOggPacket)
                m_refusal = Limit::Packet;
            else if (s.longestHeader > kMaxHeaderPacket)
                m_refusal = Limit::HeaderPacket;
            else if (s.longestShown > kMaxSoundPacket)
                m_refusal = Limit::SoundPacket;
            if (page.End() == m_file.Size())
                m_lastPage = {page.at, page.Granule(), page.Serial()};
        } else {
            const qint64 next = ogg::NextPage(m_file, run.walked + 1, page);
            item.to = next >= 0 ? next : m_file.Size();
            // behind a page: empty pages of its stream
            if (!run.items.empty() && run.items.back().page) {
                item.filler = true;
                item.serial = run.items.back().shown.serial;
            }
        }
        run.walked = item.to;
        // pages shown as they are that follow each other are one item
        Item *last = run.items.empty() ? nullptr : &run.items.back();
        if (item.page && !item.shown.changed && last && last->page && !last->shown.changed && last->to == item.from) {
            last->to = item.to;
            last->shown.serial = item.shown.serial;
        } else {
            run.items.push_back(std::move(item));
        }
        while (run.items.size() > 1 && run.items.front().to < run.walked - kKeptBehind) {
            run.start = run.items.front().to;
            run.items.pop_front();
        }
        return true;
    }

    qint64 readRun(qint64 at, uint8_t *out, qint64 n)
    {
        Run &run = runFor(at);
        while (run.walked < qMin(at + n, m_file.Size()) && m_refusal == Limit::None)
            if (!step(run))
                return readError();
        if (m_refusal != Limit::None) {
            errno = EINVAL;
            return -1;
        }
        auto item = std::upper_bound(run.items.begin(), run.items.end(), at,
                                     [](qint64 place, const Item &i) { return place < i.from; });
        if (item == run.items.begin())
            return 0;
        --item;
        qint64 done = 0;
        for (; done < n && item != run.items.end(); ++item) {
            const qint64 from = at + done;
            const qint64 take = qMin(n - done, item->to - from);
            if (take <= 0)
                continue;
            if (!copyItem(m_file, *item, from, out + done, take))
                return readError();
            done += take;
        }
        run.readTo = at + done;
        return done;
    }

    ogg::Head m_head;
    std::vector<qint64> m_headAt; // each head item's place in the view
    qint64 m_headEnd = 0;
    qint64 m_removed = 0; // bytes of the file before the runs that the view leaves out
    std::map<quint32, ogg::Codec> m_codecs;
    std::vector<Run> m_runs;
    quint64 m_clock = 0;
    Limit m_refusal = Limit::None;
    PageInfo m_lastPage;
};

} // namespace

std::unique_ptr<SoundView> OpenOggView(std::unique_ptr<FileBytes> file, qint64 skip, qint64 start, QString *error)
{
    // the head walked through the bytes the kind was told from, which FFmpeg then reads on
    ogg::Head head = ogg::WalkHead(*file, start, true);
    if (head.refusal != Limit::None) {
        *error = RefusalText(head.refusal);
        return nullptr;
    }
    return std::make_unique<OggView>(std::move(file), skip, std::move(head));
}

} // namespace taggate
