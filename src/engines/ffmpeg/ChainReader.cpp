#include "engines/ffmpeg/ChainReader.h"

#include "engines/ffmpeg/Av.h"
#include "engines/ffmpeg/ViewReader.h"
#include "engines/taggate/SoundView.h"

namespace ffmpeg {

ChainReader::~ChainReader() = default;

// FFmpeg times a Vorbis stream's first page of sound by the packets on it, but not where that page
// is also its last: it then cuts samples off its start, or leaves the last packet's padding on.
// Such a stream is cut to its own positions instead.
bool ChainReader::Cut(const taggate::ogg::Link &link)
{
    return link.codec == taggate::ogg::Codec::Vorbis && link.onePage && link.Length() > 0;
}

// FFmpeg times a Vorbis stream's first page of sound by what its parser counts of the page's
// packets, the first (which decodes to nothing) among them: where the stream was cut out of a
// longer one (a live stream's dump), which states where it starts, that puts the reader's start a
// packet before the first sample decoded. That sample stands where the link's start says.
int64_t ChainReader::FirstStamp(const taggate::ogg::Link &link, const Reader &r)
{
    // (a start no stream reaches, which a sum on it might overflow, is left to FFmpeg)
    if (link.codec != taggate::ogg::Codec::Vorbis || link.start <= 0 || link.start > (qint64(1) << 60)
        || link.rate <= 0)
        return r.startTime;
    return ::ffmpeg::Av().av_rescale_q(link.start, AVRational{1, link.rate}, r.timeBase);
}

std::unique_ptr<ChainReader> ChainReader::Open(int fd, std::vector<taggate::ogg::Link> links,
                                               std::unique_ptr<taggate::SoundView> view, QString *error)
{
    std::unique_ptr<ChainReader> chain(new ChainReader());
    chain->m_fd = fd;
    chain->m_links = std::move(links);
    chain->m_head = view->Bytes().Head();
    if (chain->m_links.size() == 1) {
        // the file's one link: the view the search read is its own
        chain->m_reader = openReader(std::move(view), &chain->m_error);
        chain->ready();
    } else {
        view.reset();
        chain->open(0);
    }
    if (!chain->m_reader) {
        *error = chain->m_error.isEmpty() ? QStringLiteral("The file cannot be read: it is damaged.") : chain->m_error;
        return nullptr;
    }
    return chain;
}

bool ChainReader::open(int link)
{
    m_link = link;
    m_reader.reset();
    m_error.clear();
    std::unique_ptr<taggate::SoundView> view = LinkView(link, &m_error);
    // A link whose first pages are damaged holds no stream FFmpeg could read: the sound ends
    // before it, as damaged, though no structure was refused.
    const taggate::ogg::Head *head = view ? view->OggHead() : nullptr;
    if (head && head->streams.empty())
        return false;
    // a link of header packets alone (a live stream's recording stopped before its first page of
    // sound, joined to a later one) holds no sound FFmpeg could open: the next link's follows
    const bool headersOnly = head && head->end >= view->Bytes().Size();
    if (view)
        m_reader = openReader(std::move(view), &m_error);
    if (!m_reader && headersOnly && size_t(link) + 1 < m_links.size())
        return open(link + 1);
    return ready();
}

// The reader at hand made ready for its link's sound.
bool ChainReader::ready()
{
    if (m_reader && cut(m_link))
        // the decoder leaves FFmpeg's cuts undone, and the sound ends where the link's positions say
        m_reader->codec->flags2 |= AV_CODEC_FLAG2_SKIP_MANUAL;
    return m_reader != nullptr;
}

std::unique_ptr<taggate::SoundView> ChainReader::LinkView(int link, QString *error) const
{
    // what stands before the first page is the first link's, whose first bytes the search read
    const taggate::ogg::Link &l = m_links[size_t(link)];
    return taggate::SoundView::OpenPart(m_fd, link == 0 ? 0 : l.at, l.end, error, link == 0 ? &m_head : nullptr);
}

void ChainReader::Place(int rate)
{
    m_firsts.assign(1, 0);
    m_known = true;
    m_rate = rate;
    for (size_t i = 0; i < m_links.size(); ++i) {
        const qint64 length = m_links[i].Length();
        const qint64 samples = length >= 0 ? ::ffmpeg::Av().av_rescale(length, rate, m_links[i].rate) : -1;
        m_known = m_known && samples >= 0;
        m_firsts.push_back(m_firsts.back() + qMax<qint64>(0, samples));
    }
}

qint64 ChainReader::Start() const
{
    return size_t(m_link) < m_firsts.size() ? m_firsts[size_t(m_link)] : 0;
}

qint64 ChainReader::End() const
{
    return cut(m_link) && size_t(m_link) + 1 < m_firsts.size() ? m_firsts[size_t(m_link) + 1] : -1;
}

int ChainReader::Advance()
{
    if (m_link + 1 >= int(m_links.size()))
        return 0;
    return open(m_link + 1) ? 1 : -1;
}

int ChainReader::linkAt(qint64 sample) const
{
    int link = int(m_links.size()) - 1;
    while (link > 0 && m_firsts[size_t(link)] > sample)
        --link;
    return link;
}

ChainReader::Landing ChainReader::Seek(qint64 sample)
{
    const int link = linkAt(sample);
    // A link whose sound stands on one page is read from its start: the timestamps FFmpeg gives
    // that page's frames place them a short block late. So is Speex, where its positions cannot
    // place a packet or the place is near its start.
    const taggate::ogg::Link &l = m_links[size_t(link)];
    const bool speex = l.codec == taggate::ogg::Codec::Speex
        && (!l.trusted || sample - m_firsts[size_t(link)] < qint64(kSpeexFromStart) * m_rate);
    const bool fromStart = sample == m_firsts[size_t(link)] || cut(link) || speex;
    if (link == m_link && m_reader && !fromStart)
        return Landing::Within;
    if (!open(link))
        return Landing::Failed;
    // Speex whose positions cannot place a packet: from a place its count found, where there is
    // one a few seconds before the sample
    const qint64 first = m_firsts[size_t(link)];
    const qint64 own = ::ffmpeg::Av().av_rescale(sample - first, l.rate, m_rate);
    const taggate::ogg::Place *place = speex && !l.trusted && sample - first >= qint64(kSpeexFromStart) * m_rate
        ? taggate::ogg::PlaceBefore(l.places, own, qint64(kSpeexSettling) * l.rate)
        : nullptr;
    if (place) {
        const qint64 partAt = place->at - (link == 0 ? 0 : l.at);
        if (seekToPage(*m_reader, m_reader->source.view->PageInView(partAt), place->samples)) {
            m_placed = first + ::ffmpeg::Av().av_rescale(place->samples, m_rate, l.rate);
            return Landing::Placed;
        }
        // the reader is where the failed seek left it: from the start after all
        if (!open(link))
            return Landing::Failed;
    }
    return fromStart ? Landing::AtStart : Landing::Opened;
}

qint64 ChainReader::SampleOf(int64_t timestamp, int rate) const
{
    return Start() + ::ffmpeg::Av().av_rescale_q(timestamp - FirstStamp(), m_reader->timeBase, AVRational{1, rate});
}

} // namespace ffmpeg
