#include "engines/taggate/SoundView.h"

#include "engines/taggate/AsfObjects.h"
#include "engines/taggate/Census.h"
#include "engines/taggate/MpegFrames.h"
#include "engines/taggate/OggPages.h"
#include "engines/taggate/RiffChunks.h"
#include "engines/taggate/SoundWalks.h"
#include "engines/taggate/TagLimits.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace taggate {

namespace {

// How far past the tags at its head the sound of an MPEG file may start behind junk: FFmpeg's own
// look for a format goes this far.
constexpr qint64 kMpegSearch = 5000000;

bool oggPageAt(FileBytes &file, qint64 at)
{
    ogg::Page page;
    return ogg::ReadPage(file, at, page) && ogg::ChecksumHolds(file, page);
}

// A view of the file's own bytes up to an end, some of them read as zeros or other bytes.
class PatchedView final : public SoundView
{
public:
    PatchedView(std::unique_ptr<FileBytes> file, TagKind kind, qint64 skip, qint64 end, Patches patches)
        : SoundView(std::move(file)), m_end(end), m_patches(std::move(patches))
    {
        m_kind = kind;
        m_skip = skip;
        // the tags FFmpeg skips read as zeros all the same
        if (skip > 0)
            m_patches.zeros.emplace_back(0, skip);
        // in file order, each read looks up the few that fall within it
        std::sort(m_patches.zeros.begin(), m_patches.zeros.end());
        std::sort(m_patches.bytes.begin(), m_patches.bytes.end(),
                  [](const auto &a, const auto &b) { return a.first < b.first; });
    }
    void SetLengths(qint64 wavData, qint64 asfPlay)
    {
        m_wavDataBytes = wavData;
        m_asfPlayLength = asfPlay;
    }

    qint64 Size() const override { return m_end - m_cut; }

    MpegLength MeasureMpeg(bool walk) override
    {
        if (m_kind != TagKind::Mp3)
            return {};
        MpegJunk junk;
        MpegLength length = MpegSoundLength(m_file, m_skip, m_at, m_end, walk, &junk);
        if (!junk.zeros.empty()) {
            m_patches.zeros.insert(m_patches.zeros.end(), junk.zeros.begin(), junk.zeros.end());
            std::sort(m_patches.zeros.begin(), m_patches.zeros.end());
        }
        // the frames the measure names, at the view's places: less the stretches left out before
        // them
        size_t cut = 0;
        qint64 before = 0;
        for (MpegRateChange &change : length.rateChanges) {
            for (; cut < junk.cuts.size() && junk.cuts[cut].second <= change.at; ++cut)
                before += junk.cuts[cut].second - junk.cuts[cut].first;
            change.at -= before;
            // one the walk took back is left out with the junk: no change FFmpeg meets
            if (cut < junk.cuts.size() && junk.cuts[cut].first <= change.at + before)
                change.rate = 0;
        }
        // each stretch left out moves the view's bytes after it closer to its start (turned into
        // the view's places where they stand: a file may hold millions)
        for (auto &[from, to] : junk.cuts) {
            const qint64 stretch = to - from;
            from -= m_cut;
            to = m_cut + stretch;
            m_cut += stretch;
        }
        if (m_cuts.empty())
            m_cuts = std::move(junk.cuts);
        else
            m_cuts.insert(m_cuts.end(), junk.cuts.begin(), junk.cuts.end());
        return length;
    }

    qint64 Read(qint64 at, uint8_t *out, qint64 n) override
    {
        if (m_cuts.empty())
            return readFile(at, out, n);
        n = qMin(n, Size() - at);
        if (n <= 0 || at < 0)
            return 0;
        // the last stretch left out at or before `at`, and the next
        const auto after = [this](qint64 place) {
            return std::upper_bound(m_cuts.begin(), m_cuts.end(), place,
                                    [](qint64 p, const Cut &c) { return p < c.first; });
        };
        const auto shiftBefore = [this](MpegStretches::const_iterator c) {
            return c == m_cuts.begin() ? 0 : std::prev(c)->second;
        };
        auto cut = after(at);
        // Where the stretches left out are a few bytes each (junk behind every frame), the file's
        // bytes under the whole of it are read at once and the view's taken from them: a read a
        // frame cost a split of an hour more than its decoding.
        const qint64 from = at + shiftBefore(cut), to = at + n + shiftBefore(after(at + n - 1));
        if (to - from > n && to - from <= n + n / 2 && to - from <= kMostAtOnce) {
            m_span.resize(size_t(to - from));
            if (readFile(from, m_span.data(), to - from) == to - from) {
                for (qint64 got = 0; got < n;) {
                    const qint64 upTo = cut == m_cuts.end() ? n : qMin(n, cut->first - at);
                    std::memcpy(out + got, m_span.data() + (at + got + shiftBefore(cut) - from), size_t(upTo - got));
                    got = upTo;
                    if (cut != m_cuts.end())
                        ++cut;
                }
                return n;
            }
        }
        qint64 got = 0;
        while (got < n) {
            const qint64 shift = shiftBefore(cut);
            const qint64 upTo = cut == m_cuts.end() ? n : qMin(n, cut->first - at);
            const qint64 read = readFile(at + got + shift, out + got, upTo - got);
            if (read <= 0)
                return got > 0 ? got : read;
            got += read;
            if (got == upTo && cut != m_cuts.end())
                ++cut;
        }
        return got;
    }

private:
    // A place in the view, where a stretch left out of it begins, and the bytes left out up to the
    // end of that stretch.
    using Cut = std::pair<qint64, qint64>;

    // Up to n bytes of the file's own from `at`, patched.
    qint64 readFile(qint64 at, uint8_t *out, qint64 n)
    {
        n = qMin(n, m_end - at);
        if (n <= 0 || at < 0)
            return 0;
        const auto &zeros = m_patches.zeros;
        // the first range that ends past `at`
        auto zero = std::upper_bound(zeros.begin(), zeros.end(), at,
                                     [](qint64 place, const auto &range) { return place < range.second; });
        // bytes read as zeros are not read at all
        if (zero != zeros.end() && zero->first <= at && at + n <= zero->second) {
            std::memset(out, 0, size_t(n));
            return n;
        }
        qint64 got = 0;
        // the first block, which the look at the file's kind read, is not read again
        if (const uint8_t *held = m_file.Held(at, n)) {
            std::memcpy(out, held, size_t(n));
            got = n;
        }
        while (got == 0) {
            got = ::pread(m_fd, out, size_t(n), off_t(m_file.Base() + at));
            if (got >= 0 || errno != EINTR)
                break;
            got = 0;
        }
        if (got <= 0)
            return got;
        for (; zero != zeros.end() && zero->first < at + got; ++zero) {
            const qint64 begin = qMax(zero->first, at), end = qMin(zero->second, at + got);
            if (begin < end)
                std::memset(out + (begin - at), 0, size_t(end - begin));
        }
        const auto &bytes = m_patches.bytes;
        // the first patch that may end past `at`: none is longer than a few dozen bytes
        auto patch = std::lower_bound(bytes.begin(), bytes.end(), at - kLongestBytes,
                                      [](const auto &p, qint64 place) { return p.first < place; });
        for (; patch != bytes.end() && patch->first < at + got; ++patch) {
            const auto &[from, value] = *patch;
            const qint64 begin = qMax(from, at), end = qMin(from + value.size(), at + got);
            for (qint64 i = begin; i < end; ++i)
                out[i - at] = uint8_t(value.at(i - from));
        }
        return got;
    }

    static constexpr qint64 kLongestBytes = 64;
    int m_fd = m_file.Descriptor();
    qint64 m_end;
    Patches m_patches;
    MpegStretches m_cuts; // in the view's order
    // the file's bytes under a read of the view, where they are read at once
    static constexpr qint64 kMostAtOnce = qint64(1) << 20;
    std::vector<uint8_t> m_span;
    qint64 m_cut = 0; // the bytes left out
};

std::unique_ptr<SoundView> wavView(std::unique_ptr<FileBytes> bytes, qint64 skip, QString *error)
{
    FileBytes &file = *bytes;
    const RiffWalk walk = WalkRiff(file, RiffRule::Decoder, skip);
    if (walk.stop == RiffStop::TooMany) {
        *error = RefusalText(Limit::Chunks);
        return nullptr;
    }
    Patches patches;
    qint64 dataBytes = -1;
    bool sound = false;
    for (const RiffChunk &chunk : walk.chunks) {
        // the chunks FFmpeg takes tags, chapters and pictures from: shown as chunks it skips
        for (const char *name : {"LIST", "list", "id3 ", "ID3 ", "cue ", "bext"}) {
            if (chunk.Is(name)) {
                patches.bytes.emplace_back(chunk.at, QByteArrayLiteral("JUNK"));
                patches.zeros.emplace_back(chunk.DataAt(), qMin(chunk.DataAt() + chunk.size, file.Size()));
            }
        }
        if (chunk.Is("data")) {
            // FFmpeg would take each sound chunk in turn for the sound, and play the last: the
            // first is the file's sound, as every other reader takes it, and the others are shown
            // as chunks it skips
            if (sound)
                patches.bytes.emplace_back(chunk.at, QByteArrayLiteral("JUNK"));
            else if (chunk.size > 0)
                dataBytes = chunk.size;
            sound = true;
        }
    }
    // nothing past a chunk that claims more than the file holds can be read anyway
    const qint64 end = walk.stop == RiffStop::PastEnd ? walk.stopAt : file.Size();
    auto view = std::make_unique<PatchedView>(std::move(bytes), TagKind::Wav, skip, end, std::move(patches));
    view->SetLengths(dataBytes, -1);
    return view;
}

} // namespace

SoundView::SoundView(std::unique_ptr<FileBytes> file) : m_bytes(std::move(file)), m_file(*m_bytes)
{
}

SoundView::~SoundView() = default;

const char *SoundView::Demuxer() const
{
    switch (m_kind) {
    case TagKind::Mp3: return "mp3";
    case TagKind::Ogg: return "ogg";
    case TagKind::Asf: return "asf";
    case TagKind::Wav: return "wav";
    case TagKind::Voc: return "voc";
    case TagKind::Unknown: break;
    }
    return "";
}

Sniffed Sniff(FileBytes &file)
{
    Sniffed s;
    // the file's first block, which every kind's walk reads on from, and FFmpeg after it
    file.At(0, qMin(file.NextBlock(), file.Size()));
    // FFmpeg skips the ID3v2 tags at the head of any file; a skip past the file's end would fail
    s.skip = s.at = qMin(census::LeadingId3v2End(file), file.Size());
    const uint8_t *head = file.Small(s.at, qMin<qint64>(32, file.Size() - s.at));
    const qint64 n = head ? qMin<qint64>(32, file.Size() - s.at) : 0;
    const QByteArray first(reinterpret_cast<const char *>(head), int(n));
    if (RiffFormOf(first) != RiffForm::None)
        s.kind = TagKind::Wav;
    else if (first.startsWith("OggS"))
        s.kind = TagKind::Ogg;
    else if (asf::IsHeader(head, n))
        s.kind = TagKind::Asf;
    else if (first.startsWith("Creative Voice File\x1A"))
        s.kind = TagKind::Voc;
    else if (n >= 2 && head[0] == 0xFF && (head[1] & 0xE0) == 0xE0)
        s.kind = TagKind::Mp3; // a frame's sync, whatever follows (free format too)
    if (s.kind != TagKind::Unknown)
        return s;
    // junk before the first page of an Ogg file (as far as FFmpeg looks for it) or before the
    // first frames of MPEG audio
    const qint64 end = qMin(file.Size(), s.at + kMpegSearch);
    for (qint64 at = s.at; at + 4 <= end; at += FileBytes::kBlock - 3) {
        const qint64 look = qMin(FileBytes::kBlock, end - at);
        const uint8_t *bytes = file.At(at, look);
        if (!bytes)
            break;
        for (qint64 i = 0; i + 4 <= look; ++i) {
            if (bytes[i] == 'O' && at + i - s.at < ogg::kMaxPage && std::memcmp(bytes + i, "OggS", 4) == 0) {
                if (oggPageAt(file, at + i)) {
                    s.kind = TagKind::Ogg;
                    s.at = at + i;
                    return s;
                }
                // the check may have read another block
                bytes = file.At(at, look);
                if (!bytes)
                    return {TagKind::Unknown, s.skip, s.skip};
            }
            if (bytes[i] == 0xFF && (bytes[i + 1] & 0xE0) == 0xE0 && MpegFramesAt(file, at + i, file.Size())) {
                s.kind = TagKind::Mp3;
                s.at = at + i;
                return s;
            }
        }
    }
    return {TagKind::Unknown, s.skip, s.skip};
}

namespace {

std::unique_ptr<SoundView> viewOf(std::unique_ptr<FileBytes> bytes, const Sniffed &sniffed, QString *error)
{
    FileBytes &file = *bytes;
    const qint64 skip = sniffed.skip;
    switch (sniffed.kind) {
    case TagKind::Wav: return wavView(std::move(bytes), skip, error);
    case TagKind::Ogg: return OpenOggView(std::move(bytes), skip, sniffed.at, error);
    case TagKind::Asf: {
        Patches patches;
        Limit refusal = Limit::None;
        const qint64 length = AsfSoundView(file, skip, patches, &refusal);
        if (refusal != Limit::None) {
            *error = RefusalText(refusal);
            return nullptr;
        }
        const qint64 size = file.Size();
        auto view = std::make_unique<PatchedView>(std::move(bytes), TagKind::Asf, skip, size, std::move(patches));
        view->SetLengths(-1, length);
        return view;
    }
    case TagKind::Mp3: {
        // junk before the first frames reads as zeros, which FFmpeg steps over; the tags behind the
        // sound are left out
        Patches patches;
        if (sniffed.at > skip)
            patches.zeros.emplace_back(skip, sniffed.at);
        const qint64 end = Mp3SoundEnd(file, sniffed.at);
        return std::make_unique<PatchedView>(std::move(bytes), TagKind::Mp3, skip, end, std::move(patches));
    }
    case TagKind::Voc: {
        const qint64 size = file.Size();
        return std::make_unique<PatchedView>(std::move(bytes), TagKind::Voc, skip, size, Patches());
    }
    case TagKind::Unknown: break;
    }
    *error = QStringLiteral("The file is not an audio file that can be read.");
    return nullptr;
}

} // namespace

std::unique_ptr<SoundView> SoundView::Open(int fd, QString *error)
{
    return open(std::make_unique<FileBytes>(fd), error);
}

std::unique_ptr<SoundView> SoundView::OpenPart(int fd, qint64 from, qint64 to, QString *error, const FileHead *head)
{
    auto bytes = std::make_unique<FileBytes>(fd, from, to - from);
    if (head)
        bytes->Seed(*head);
    return open(std::move(bytes), error);
}

std::unique_ptr<SoundView> SoundView::open(std::unique_ptr<FileBytes> bytes, QString *error)
{
    FileBytes &file = *bytes;
    const Sniffed sniffed = Sniff(file);
    std::unique_ptr<SoundView> view = viewOf(std::move(bytes), sniffed, error);
    if (view)
        view->m_at = sniffed.at;
    return view;
}

} // namespace taggate
