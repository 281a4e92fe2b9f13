#include "engines/taggate/Holding.h"
#include "engines/taggate/OggPages.h"
#include "engines/taggate/SoundView.h"
#include "engines/taggate/TagLimits.h"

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
            // the head's header and sound packets, which FFmpeg is about to read
            hold(s.serial, s.longestShown);
        }
        m_runs.push_back(std::move(first));
    }

    qint64 Size() const override { return m_file.Size() - m_removed; }
    Limit Refusal() const override { return m_refusal; }
    const ogg::Head *OggHead() const override { return &m_head; }
    qint64 PageInView(qint64 at) const override { return at >= m_head.end && at < m_file.Size() ? at - m_removed : -1; }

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
        if (besideOthers(run, page)) {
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

    // Whether FFmpeg holds a stream of the page's serial.
    bool known(const Run &run, const Page &page) const
    {
        return run.streams.count(page.Serial()) || m_codecs.count(page.Serial());
    }

    // Whether FFmpeg would take a stream of a new serial for one beside the others.
    static bool besideOthers(const Run &run, const Page &page)
    {
        return page.First()
            && std::none_of(run.streams.begin(), run.streams.end(), [](const auto &s) { return s.second.gotData; });
    }

    // A page of a serial no stream has is no page FFmpeg can read amid the sound: it stops there
    // ("cannot identify new stream") unless the page begins a stream of a codec it knows (a link
    // of a chained file). Such a page is junk, and the sound behind it is read on.
    bool taken(const Run &run, const Page &page)
    {
        if (known(run, page) || besideOthers(run, page))
            return true;
        if (!page.First())
            return false;
        const qint64 n = qMin<qint64>(page.body, 80);
        const uint8_t *body = n > 0 ? m_file.At(page.BodyAt(), n) : nullptr;
        return body && ogg::CodecOf(body, n) != ogg::Codec::Unknown;
    }

    // One more page or gap of the run.
    bool step(Run &run)
    {
        Page page;
        Item item{run.walked, run.walked, false, {}};
        // pages read through the file's blocks, one after the other
        if (ogg::ReadPage(m_file, run.walked, page, 0) && ogg::ChecksumHolds(m_file, page) && taken(run, page)) {
            const uint8_t *body = page.body ? m_file.At(page.BodyAt(), page.body) : nullptr;
            if (page.body && !body)
                return false;
            Stream &s = streamOf(run, page, body);
            item.page = true;
            item.to = page.End();
            ogg::ShowPage(page, item.shown, s, body, true);
            s.gotData = !page.First();
            hold(s.serial, s.longest);
            // FFmpeg holds a packet in the making whole
            if (s.longest > kMaxOggPacket)
                m_refusal = Limit::Packet;
            else if (s.longestHeader > kMaxHeaderPacket)
                m_refusal = Limit::HeaderPacket;
            else if (s.longestShown > kMaxSoundPacket)
                m_refusal = Limit::SoundPacket;
        } else {
            // pages of no stream are passed over by their headers, as junk with the bytes around
            ogg::Search search;
            search.taken = [this, &run](const Page &candidate) { return known(run, candidate) || candidate.First(); };
            const qint64 next = ogg::NextPage(m_file, run.walked + 1, page, &search);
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

    // FFmpeg keeps room for each stream's longest packet while it reads the file
    void hold(quint32 serial, qint64 longest)
    {
        qint64 &held = m_held[serial];
        if (longest <= held)
            return;
        m_heldTotal += longest - held;
        held = longest;
        m_holding.Grow(m_heldTotal);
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
    std::map<quint32, qint64> m_held; // by serial, the longest packet FFmpeg has had to hold
    qint64 m_heldTotal = 0;
    Holding m_holding;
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
