#include "Compose.h"

#include "Dice.h"
#include "Parts.h"

#include "engines/taggate/TagLimits.h"
#include "support/FfmpegShapes.h"
#include "support/HostileFiles.h"
#include "support/ViewShapes.h"

#include <QList>

#include <cstring>
#include <functional>

namespace tagshapes {

namespace {

// What real files hold at most; a composition within all of them must be read.
constexpr qint64 kRealEntries = 300;
// lyrics of a long piece, in UTF-16
constexpr qint64 kRealText = 512 << 10;
constexpr qint64 kRealPictures = 2;
constexpr qint64 kRealPictureBytes = 16 << 20;
constexpr int kRealNesting = 2;
constexpr qint64 kRealInflated = 1 << 20;
constexpr qint64 kRealStreams = 3;
// a stream recorded with a link a song
constexpr qint64 kRealLinks = 1500;
// a tag of a cover of the largest real size, its texts, and the padding taggers leave
constexpr qint64 kRealTagBytes = 22 << 20;
// names of fields as long as real taggers write them
constexpr qint64 kRealName = 64;
// an ASF attribute's value has a 16-bit length
constexpr qint64 kAsfValue = 65000;
// How far FFmpeg looks for MPEG audio past junk at a file's head; junk before an Ogg file stays
// shorter than a page, as far as FFmpeg looks for the first one.
constexpr qint64 kMpegSearch = 5000000;
constexpr qint64 kOggJunk = 60000;

// What the composition holds, counted as the readers would keep it: per link of a chain, and for
// the streams FFmpeg keeps side by side.
struct Tally {
    qint64 entries = 0;
    qint64 text = 0;
    qint64 pictures = 0, pictureBytes = 0;
    int nesting = 0;
    qint64 inflated = 0;
    qint64 streams = 1, links = 1;
    // the largest tag, as it stands in the file
    qint64 tagBytes = 0;
    bool odd = false;

    bool Real() const
    {
        return !odd && entries * streams <= kRealEntries && text * streams <= kRealText
            && pictures * streams <= kRealPictures && pictureBytes * streams <= kRealPictureBytes
            && nesting <= kRealNesting && inflated <= kRealInflated && streams <= kRealStreams && links <= kRealLinks
            && tagBytes <= kRealTagBytes;
    }
};

QString Bytes(qint64 n)
{
    if (n >= 10 << 20)
        return QString::number(n >> 20) + QStringLiteral(" MB");
    if (n >= 10 << 10)
        return QString::number(n >> 10) + QStringLiteral(" KB");
    return QString::number(n) + QStringLiteral(" B");
}

class Composer
{
public:
    Composer(quint64 seed, qint64 index, qint64 cap)
        : m_dice(seed * 0x9E3779B97F4A7C15ull + quint64(index)), m_cap(qMax<qint64>(cap, 64 << 10))
    {
        m_title = "Composed " + QByteArray::number(index);
        // four in ten within what real files hold throughout; the rest give one part the load
        m_realMode = m_dice.Chance(0.4);
        // often near the cap: a shape costs with its size, and the limits stand there
        m_load = m_dice.Chance(m_realMode ? 0.25 : 0.5) ? m_dice.Between(m_cap / 2, m_cap)
                                                        : m_dice.LogBetween(32 << 10, m_cap);
    }

    Composition Make()
    {
        Composition c;
        c.format = Formats().at(m_dice.Pick(int(Formats().size())));
        c.title = m_title;
        bool editorTag = false;
        if (c.format == QLatin1String("mp3"))
            c.bytes = mp3(&editorTag);
        else if (c.format == QLatin1String("wav"))
            c.bytes = wav(&editorTag);
        else if (c.format == QLatin1String("wma"))
            c.bytes = wma();
        else
            c.bytes = ogg(c.format == QLatin1String("opus"));
        c.parts = m_parts;
        c.real = m_tally.Real();
        c.tags = c.real ? Expect::Read : Expect::Either;
        c.editor = c.real && editorTag ? Expect::Read : Expect::Either;
        c.sound = m_sound;
        c.soundCopies = m_soundCopies;
        return c;
    }

private:
    // How many of something: in a composition within real files, up to `real`; as the part that
    // carries the load, as many as its room holds at `each` bytes apiece.
    qint64 amount(bool loaded, qint64 real, qint64 each, qint64 room)
    {
        const qint64 fits = qMax<qint64>(1, room / qMax<qint64>(each, 1));
        return loaded && !m_realMode ? fits : qMin(fits, m_dice.LogBetween(1, real));
    }

    QByteArray picture(qint64 bytes)
    {
        QByteArray data(bytes, '\0');
        // a JPEG's first bytes, then noise (an FF in it as often as in a real picture)
        const bool noise = m_dice.Chance(0.7);
        for (qint64 i = 0; noise && i + 8 <= bytes; i += 8) {
            const quint64 r = m_dice.Next();
            memcpy(data.data() + i, &r, 8);
        }
        data.replace(0, qMin<qint64>(4, bytes), QByteArray::fromHex("FFD8FFE0").left(int(qMin<qint64>(4, bytes))));
        return data;
    }

    // The parts drawn, each by its chance; the first when none was.
    template <typename Part> QList<Part> drawParts(std::initializer_list<std::pair<double, Part>> chances)
    {
        QList<Part> parts;
        for (const auto &[p, part] : chances)
            if (m_dice.Chance(p))
                parts += part;
        if (parts.isEmpty())
            parts += chances.begin()->second;
        return parts;
    }
    // The part that carries the load.
    template <typename Part> Part pickLoad(const QList<Part> &parts)
    {
        return parts.at(m_dice.Pick(int(parts.size())));
    }

    // Many entries of a part: how many, and their values' bytes.
    struct Many {
        qint64 n = 0, valueBytes = 0;
        // "; 3 items of one key, values of 12 B"
        QString Said(const char *what, const char *names) const
        {
            return QStringLiteral("; %1 %2 of %3, values of %4").arg(n).arg(what, names, Bytes(valueBytes));
        }
    };
    // As the part that carries the load: values of up to `bigValues` bytes, as many as `room`
    // holds, `each` the bytes of one with a value of so many; the value's text `charBytes` a
    // character. Counted into `tally`.
    Many many(Tally &tally, bool big, qint64 room, const std::function<qint64(qint64)> &each, qint64 charBytes = 1,
              qint64 bigValues = 16)
    {
        Many m;
        big = big && !m_realMode;
        m.valueBytes = big ? m_dice.LogBetween(1, bigValues) : m_dice.LogBetween(1, 1000);
        m.n = amount(big, 200, each(m.valueBytes), room);
        tally.entries += m.n;
        tally.text += m.n * m.valueBytes * charBytes;
        return m;
    }
    // A long text of up to `most` bytes, often near them: a real one of lyrics or notes.
    qint64 longText(qint64 most)
    {
        return m_dice.Chance(0.3) ? m_dice.Between(most / 2, most) : m_dice.LogBetween(1000, most);
    }
    // One long value's bytes: as the part that carries the load, all of `room`.
    qint64 longValue(bool big, qint64 room)
    {
        const qint64 n = big && !m_realMode ? room : longText(400000);
        ++m_tally.entries;
        m_tally.text += n;
        return n;
    }

    // A cover of up to `most` bytes: often near the largest, where a limit counted on other bytes
    // than the decoded ones bites.
    qint64 pictureSize(qint64 most)
    {
        most = qMax<qint64>(1024, qMin(most, kRealPictureBytes));
        return m_dice.Chance(0.3) ? m_dice.Between(most * 3 / 4, most) : m_dice.LogBetween(1024, most);
    }

    // One part of the tally: `n` pictures of `bytes` each.
    void countPictures(qint64 n, qint64 bytes)
    {
        m_tally.pictures += n;
        m_tally.pictureBytes += n * bytes;
        m_tally.entries += n;
    }

    // An ID3v2 tag's parts, drawn once: many ASF attributes may hold tags of one recipe.
    struct Id3Recipe {
        Id3Form form;
        QList<int> odd;
        int entryKind = -1;
        qint64 entries = 0, valueBytes = 0;
        int largeKind = -1;
        qint64 largeChars = 0;
        qint64 pictures = 0, pictureBytes = 0;
        int chapterKind = -1;
        qint64 chapters = 0, chapterBody = 0;
        int depth = 0;
        int junkKind = -1;
        qint64 junk = 0;
        qint64 padding = 0;
        bool titleOnly = false;
        QString said;
    };
    // The parts of `times` tags of the title and an artist; one of the parts fills `room` when
    // `loaded`.
    Id3Recipe drawId3(const QString &where, qint64 room, bool loaded, qint64 times);
    // The tag, `prefix` in the names of its entries.
    QByteArray buildId3(const Id3Recipe &recipe, const QByteArray &prefix);
    QByteArray id3(const QString &where, qint64 room, bool loaded);
    QByteArray mp3(bool *editorTag);
    QByteArray ape(bool loaded, qint64 room);
    QByteArray wav(bool *editorTag);
    QByteArray info(bool loaded, qint64 room);
    QByteArray ogg(bool opus);
    QByteArray wma();

    Dice m_dice;
    qint64 m_cap;
    qint64 m_load = 0;
    bool m_realMode = false;
    QByteArray m_title;
    QStringList m_parts;
    Tally m_tally;
    Sound m_sound = Sound::Opened;
    qint64 m_soundCopies = 1;
};

Composer::Id3Recipe Composer::drawId3(const QString &where, qint64 room, bool loaded, qint64 times)
{
    Id3Recipe r;
    Id3Form &form = r.form;
    form.version = QList<int>{2, 3, 3, 4, 4}.at(m_dice.Pick(5));
    form.encoding = m_dice.Pick(form.version == 4 ? 4 : 2);
    form.unsync = m_dice.Chance(0.15);
    form.tagUnsyncFlag = m_dice.Chance(0.5);
    form.compress = form.version > 2 && m_dice.Chance(0.15);
    r.said = where + QStringLiteral(": ID3v2.%1, %2").arg(form.version).arg(EncodingName(form.encoding));
    if (form.unsync)
        r.said += QStringLiteral(", unsynchronised");
    if (form.compress)
        r.said += QStringLiteral(", compressed");
    if (times > 1)
        r.said += QStringLiteral(", %1 such tags").arg(times);
    Tally one;
    one.entries = 2;
    one.inflated = form.compress ? m_title.size() : 0;

    enum Part { Entries, Large, Pictures, Chapters, Junk, Padding };
    QList<Part> parts = drawParts<Part>(
        {{0.6, Entries}, {0.3, Large}, {0.3, Pictures}, {0.25, Chapters}, {0.2, Junk}, {0.15, Padding}});
    // version 2.2 has no chapters; real tags no junk
    parts.removeIf([&](Part p) { return (p == Chapters && form.version == 2) || (p == Junk && m_realMode); });
    if (parts.isEmpty())
        parts += Entries;
    const int load = loaded && !m_realMode ? int(pickLoad(parts)) : -1;
    // a tag of one frame and room to grow into: a tagger's, stretched
    if (load == Padding) {
        parts = {Padding};
        r.titleOnly = true;
        one.entries = 1;
    }

    if (!m_realMode && m_dice.Chance(0.25)) {
        // frames TagLib stops at, before all the others
        for (int i = 0, n = int(m_dice.Between(1, 3)); i < n; ++i)
            r.odd += m_dice.Pick(3);
        QStringList kinds;
        for (const int kind : r.odd)
            kinds += QStringList{"of size 0", "of a lower-case ID", "of an ID with a sign"}.at(kind);
        r.said += QStringLiteral("; first frames ") + kinds.join(QStringLiteral(", "));
        one.odd = true;
    }
    for (const Part part : parts) {
        const bool big = part == load;
        switch (part) {
        case Entries: {
            r.entryKind = m_dice.Pick(kEntryKinds);
            const int kind = r.entryKind;
            const Many m = many(
                one, big, room, [&](qint64 v) { return Id3Entries(form, kind, 1, v, "000000").size(); },
                CharBytes(form.encoding));
            r.entries = m.n;
            r.valueBytes = m.valueBytes;
            r.said += QStringLiteral("; %1 %2, values of %3")
                          .arg(r.entries)
                          .arg(EntryKindName(r.entryKind), Bytes(r.valueBytes));
            break;
        }
        case Large: {
            r.largeKind = m_dice.Pick(kLargeKinds);
            // compressed, the text may inflate to far more than the file holds
            const qint64 bytes =
                big ? (form.compress ? qMin<qint64>(room * 16, 64 << 20) : room) : longText(qMin<qint64>(room, 480000));
            r.largeChars = qMax<qint64>(1, bytes / CharBytes(form.encoding));
            one.entries += 1;
            one.text += r.largeChars * CharBytes(form.encoding);
            if (form.compress)
                one.inflated += r.largeChars * CharBytes(form.encoding);
            r.said += QStringLiteral("; a %1 of %2 characters").arg(LargeKindName(r.largeKind)).arg(r.largeChars);
            break;
        }
        case Pictures: {
            const bool many = big && m_dice.Chance(0.5);
            r.pictureBytes = many ? m_dice.LogBetween(16, 4096) : pictureSize(m_realMode || big ? room : 1 << 20);
            r.pictures = many ? qMax<qint64>(1, room / (r.pictureBytes + 30)) : m_dice.Between(1, 2);
            r.pictureBytes = qMin(r.pictureBytes, room / r.pictures);
            one.pictures += r.pictures;
            one.pictureBytes += r.pictures * r.pictureBytes;
            one.entries += r.pictures;
            r.said += QStringLiteral("; %1 picture(s) of %2").arg(r.pictures).arg(Bytes(r.pictureBytes));
            break;
        }
        case Chapters:
            if (!big) {
                // a table of contents and its chapters, each with a title, nested once or twice
                r.chapterKind = kManyChapters;
                r.chapters = qMin<qint64>(m_dice.LogBetween(1, 30), room / 120);
                r.depth = int(m_dice.Between(1, 2));
                one.entries += 2 + r.chapters * r.depth * 2;
                one.nesting = r.depth;
                r.said += QStringLiteral("; a table of %1 chapters nested %2").arg(r.chapters).arg(r.depth);
                break;
            }
            r.chapterKind = m_dice.Pick(kChapterKinds);
            r.depth = 1;
            if (r.chapterKind == kTocsUndelimited || r.chapterKind == kTocsClaiming) {
                // a few large tables cost as much as many small ones, and count as few pieces
                r.chapterBody = m_dice.LogBetween(16, qMax<qint64>(16, room / 8));
                r.chapters = qMax<qint64>(1, room / (r.chapterBody + 24));
                one.odd = true;
                r.said += QStringLiteral("; %1 CTOC claiming 255 children in %2 %3")
                              .arg(r.chapters)
                              .arg(Bytes(r.chapterBody),
                                   r.chapterKind == kTocsUndelimited ? QStringLiteral("without a delimiter")
                                                                     : QStringLiteral("after three delimited"));
            } else if (r.chapterKind == kDeepChapters) {
                r.chapters = qMax<qint64>(1, room / 40);
                one.nesting = int(qMin<qint64>(r.chapters, 1 << 30));
                r.said += QStringLiteral("; chapters nested %1 deep").arg(r.chapters);
            } else {
                r.chapters = qMax<qint64>(1, room / 60);
                r.said += QStringLiteral("; a table of %1 chapters").arg(r.chapters);
            }
            one.entries += 2 + 2 * r.chapters;
            break;
        case Junk:
            // before the first frame, where a reader looks for one
            r.junkKind = m_dice.Pick(kJunkKinds);
            r.junk = big ? room : m_dice.LogBetween(1, 4096);
            one.odd = true;
            r.said += QStringLiteral("; %1 of %2 before the first frame").arg(JunkKindName(r.junkKind), Bytes(r.junk));
            break;
        case Padding:
            r.padding = big ? room : m_dice.LogBetween(1, 1 << 20);
            r.said +=
                QStringLiteral("; %1%2 of padding").arg(r.titleOnly ? "a title frame and " : "", Bytes(r.padding));
            break;
        }
    }
    m_tally.entries += one.entries * times;
    m_tally.text += one.text * times;
    m_tally.pictures += one.pictures * times;
    m_tally.pictureBytes += one.pictureBytes * times;
    m_tally.inflated += one.inflated * times;
    m_tally.nesting = qMax(m_tally.nesting, one.nesting);
    m_tally.odd = m_tally.odd || one.odd;
    m_parts += r.said;
    return r;
}

QByteArray Composer::buildId3(const Id3Recipe &r, const QByteArray &prefix)
{
    const Id3Form &form = r.form;
    QByteArray frames = r.junkKind >= 0 ? Junk(r.junkKind, r.junk) : QByteArray();
    for (const int kind : r.odd)
        frames += OddFrame(form, kind);
    frames += TextFrame(form, "TIT2", m_title, true);
    if (!r.titleOnly)
        frames += TextFrame(form, "TPE1", "Composer of shapes");
    if (r.entryKind >= 0)
        frames += Id3Entries(form, r.entryKind, r.entries, r.valueBytes, prefix);
    if (r.largeKind >= 0)
        frames += LargeText(form, r.largeKind, r.largeChars);
    if (r.pictures > 0)
        frames += Id3Pictures(form, r.pictures, picture(r.pictureBytes));
    switch (r.chapterKind) {
    case kTocsUndelimited:
    case kTocsClaiming:
        frames += ClaimingTocs(form, r.chapters, r.chapterBody, r.chapterKind == kTocsUndelimited);
        break;
    case kDeepChapters: frames += DeepChapters(form, r.chapters); break;
    case kManyChapters: frames += TableOfChapters(form, r.chapters, r.depth); break;
    default: break;
    }
    return Id3Tag(form, frames, r.padding);
}

QByteArray Composer::id3(const QString &where, qint64 room, bool loaded)
{
    const QByteArray tag = buildId3(drawId3(where, room, loaded, 1), QByteArray());
    m_tally.tagBytes = qMax(m_tally.tagBytes, qint64(tag.size()));
    return tag;
}

QByteArray Composer::mp3(bool *editorTag)
{
    const bool tag = m_dice.Chance(0.85), apeTag = m_dice.Chance(0.3);
    const bool v1 = apeTag ? m_dice.Chance(0.7) : (!tag || m_dice.Chance(0.2));
    const bool junk = !m_realMode && m_dice.Chance(0.2), row = !m_realMode && m_dice.Chance(0.2);
    QList<int> loadable;
    for (const int i : {tag ? 0 : -1, apeTag ? 1 : -1, junk ? 2 : -1, row ? 3 : -1})
        if (i >= 0)
            loadable += i;
    const int load = loadable.isEmpty() ? -1 : loadable.at(m_dice.Pick(int(loadable.size())));

    QByteArray head, tags, tail;
    if (junk) {
        const int kind = m_dice.Pick(kJunkKinds);
        const qint64 n = load == 2 ? m_load : m_dice.LogBetween(1, 4096);
        head = Junk(kind, n);
        m_tally.odd = true;
        m_parts += QStringLiteral("before the first tag: %1 of %2").arg(JunkKindName(kind), Bytes(n));
    }
    if (tag)
        tags = id3(QStringLiteral("at the head"), m_load, load == 0);
    if (row) {
        // tags that follow each other, before or behind the first
        const bool tiny = m_dice.Chance(0.3), before = m_dice.Chance(0.5);
        const qint64 each = tiny ? 26 : 10;
        const qint64 n = load == 3 ? m_load / each : m_dice.LogBetween(1, 1000);
        const QByteArray more = TagsInARow(n, tiny);
        tags = before ? more + tags : tags + more;
        m_tally.odd = true;
        m_parts += QStringLiteral("%1 %2 tags in a row %3 it")
                       .arg(n)
                       .arg(tiny ? "one-frame" : "empty", before ? "before" : "behind");
    }
    if (apeTag)
        tail += ape(load == 1, m_load);
    if (v1 && !m_realMode && m_dice.Chance(0.2)) {
        // what TagLib takes for the last bytes of an APE tag, and FFmpeg for an ID3v1 tag
        tail += "APE" + Id3v1("EX" + m_title);
        m_tally.odd = true;
        m_parts += QStringLiteral("an ID3v1 tag at the end, its title behind \"APETAG\" and \"EX\"");
    } else if (v1) {
        tail += Id3v1(m_title);
        m_parts += QStringLiteral("an ID3v1 tag at the end");
    }
    *editorTag = tag && head.isEmpty() && tags.startsWith("ID3") && !row;
    // behind junk, the sound is looked for as far as FFmpeg's own look goes
    if (!head.isEmpty() && head.size() + tags.size() > kMpegSearch - (64 << 10))
        m_sound = Sound::Either;
    return head + tags + hostile::PlainMp3() + tail;
}

QByteArray Composer::ape(bool loaded, qint64 room)
{
    QByteArray items = hostile::ApeItem("Title", m_title) + hostile::ApeItem("Artist", "Composer of shapes");
    qint64 count = 2;
    QString said = QStringLiteral("behind the sound: APEv2");
    enum { Items, Large, Cover };
    const QList<int> parts = drawParts<int>({{0.6, Items}, {0.3, Large}, {0.3, Cover}});
    const int load = loaded ? pickLoad(parts) : -1;
    for (const int part : parts) {
        const bool big = part == load;
        if (part == Items) {
            const bool oneKey = m_dice.Chance(0.3);
            const Many m = many(m_tally, big, room, [&](qint64 v) { return ApeItems(1, v, oneKey).size() + 6; });
            items += ApeItems(m.n, m.valueBytes, oneKey);
            count += m.n;
            said += m.Said("items", oneKey ? "one key" : "distinct keys");
        } else if (part == Large) {
            const qint64 n = longValue(big, room);
            items += hostile::ApeItem("Lyrics", TextOf(n));
            ++count;
            said += QStringLiteral("; a value of %1").arg(Bytes(n));
        } else {
            const qint64 n = pictureSize(m_realMode || big ? room : 1 << 20);
            items += hostile::ApeItem("Cover Art (Front)", "cover.jpg" + QByteArray(1, '\0') + picture(n), 2);
            ++count;
            countPictures(1, n);
            said += QStringLiteral("; a binary cover of %1").arg(Bytes(n));
        }
    }
    m_parts += said;
    const QByteArray tag = hostile::ApeTag(items, quint32(count));
    m_tally.tagBytes = qMax(m_tally.tagBytes, qint64(tag.size()));
    return tag;
}

QByteArray Composer::wav(bool *editorTag)
{
    const bool infoList = m_dice.Chance(0.7);
    const bool id3Chunk = !infoList || m_dice.Chance(0.6);
    const bool loadInfo = infoList && (!id3Chunk || m_dice.Chance(0.5));
    QList<QByteArray> chunks;
    if (infoList)
        chunks += info(loadInfo, m_load);
    if (id3Chunk) {
        const char *name = m_dice.Chance(0.5) ? "id3 " : "ID3 ";
        chunks +=
            hostile::Chunk(name, id3(QStringLiteral("in an \"%1\" chunk").arg(QLatin1String(name)), m_load, !loadInfo));
    }
    if (chunks.size() == 2 && m_dice.Chance(0.5))
        chunks.swapItemsAt(0, 1);
    *editorTag = id3Chunk;
    return hostile::WavWith(chunks.join());
}

QByteArray Composer::info(bool loaded, qint64 room)
{
    QByteArray list = "INFO" + hostile::Chunk("INAM", m_title + '\0') + hostile::Chunk("IART", "Composer of shapes");
    m_tally.entries += 2;
    QString said = QStringLiteral("RIFF INFO");
    const bool large = m_dice.Chance(0.3), entries = !large || m_dice.Chance(0.6);
    const bool loadLarge = loaded && large && (!entries || m_dice.Chance(0.5));
    if (entries) {
        const bool big = loaded && !loadLarge, oneId = m_dice.Chance(0.3);
        const Many m = many(m_tally, big, room, [&](qint64 v) { return InfoEntries(1, v, oneId).size(); });
        list += InfoEntries(m.n, m.valueBytes, oneId);
        said += m.Said("entries", oneId ? "one ID" : "distinct IDs");
    }
    if (large) {
        const qint64 n = longValue(loadLarge, room);
        list += hostile::Chunk("ICMT", TextOf(n));
        said += QStringLiteral("; a comment of %1").arg(Bytes(n));
    }
    m_parts += said;
    return hostile::Chunk("LIST", list);
}

QByteArray Composer::ogg(bool opus)
{
    enum Part { Comments, Large, Pictures, Streams, Links, Names, ZeroNames, Bomb, Blocks, Junk, Refused, Amid };
    // FLAC in Ogg now and then, where the ffmpeg program is there to make it
    const bool flac = !opus && m_dice.Chance(0.2) && !FlacOgg({}, 0).isEmpty();
    QList<Part> parts = drawParts<Part>({{0.7, Comments},
                                         {0.3, Large},
                                         {0.3, Pictures},
                                         {0.2, Streams},
                                         {0.25, Links},
                                         {0.15, Names},
                                         {0.1, ZeroNames},
                                         {0.1, Bomb},
                                         {flac ? 0.5 : 0.0, Blocks},
                                         {0.1, Junk},
                                         {0.1, Refused},
                                         {0.1, Amid}});
    // what no real file holds
    if (m_realMode)
        parts.removeIf([](Part p) { return p == ZeroNames || p == Blocks || p == Junk || p == Refused || p == Amid; });
    if (parts.isEmpty())
        parts += Comments;
    const Part load = pickLoad(parts);
    const auto big = [&](Part p) { return !m_realMode && p == load; };

    // what the file's streams and links share of the room
    qint64 streams = 1, links = 1;
    if (parts.contains(Streams))
        streams = big(Streams) ? m_dice.LogBetween(4, 100) : m_dice.Between(2, kRealStreams);
    if (parts.contains(Links))
        links = big(Links) ? m_dice.LogBetween(kRealLinks / 2, 4 * kRealLinks) : m_dice.LogBetween(2, kRealLinks);
    const qint64 room = qMax<qint64>(1024, m_load / (streams * links));
    QString said = QStringLiteral("%1 comments").arg(flac ? "FLAC" : opus ? "Opus" : "Vorbis");

    QList<QByteArray> comments{"TITLE=" + m_title, "ARTIST=Composer of shapes"};
    m_tally.entries += 2;
    qint64 blocks = 0;
    QByteArray junk;
    int refused = -1;
    qint64 amid = 0;
    for (const Part part : parts) {
        switch (part) {
        case Comments: {
            const bool oneKey = m_dice.Chance(0.5);
            const Many m = many(
                m_tally, big(part), room, [](qint64 v) { return 12 + v; }, 1, 300);
            comments += VorbisComments(m.n, m.valueBytes, oneKey);
            said += m.Said("comments", oneKey ? "one key" : "distinct keys");
            break;
        }
        case Large: {
            const qint64 n = longValue(big(part), room);
            comments += "LYRICS=" + TextOf(n);
            said += QStringLiteral("; a value of %1").arg(Bytes(n));
            break;
        }
        case Pictures: {
            const qint64 n = pictureSize(m_realMode || big(part) ? room : 1 << 20);
            comments += "METADATA_BLOCK_PICTURE=" + FlacPicture(picture(n)).toBase64();
            countPictures(1, n);
            said += QStringLiteral("; a base64 picture of %1").arg(Bytes(n));
            break;
        }
        case Names:
        case ZeroNames: {
            // names of one letter many times and a number, each compared with those before it;
            // or of a letter, a zero byte and a number, where FFmpeg's name ended
            const bool zero = part == ZeroNames;
            const qint64 prefix = zero ? 1
                : big(part)            ? m_dice.LogBetween(kRealName, qMax(kRealName, qMin<qint64>(room, 1 << 20)))
                                       : m_dice.LogBetween(1, kRealName);
            const Many m = many(
                m_tally, big(part), room, [&](qint64 v) { return prefix + 12 + v; }, 1, 300);
            comments += PrefixComments(m.n, QByteArray(prefix, zero ? 'K' : 'P'), zero, TextOf(m.valueBytes));
            m_tally.text += m.n * prefix;
            m_tally.odd = m_tally.odd || zero || prefix > kRealName;
            said += zero ? m.Said("comments", "names with a zero byte inside")
                         : m.Said("comments", qPrintable(QStringLiteral("names sharing a start of %1").arg(prefix)));
            break;
        }
        case Bomb: {
            const int side = m_dice.Of({2000, 8000, 16000});
            const QByteArray png = PngBombOf(side);
            comments += "METADATA_BLOCK_PICTURE=" + hostile::FlacPicture("image/png", png).toBase64();
            countPictures(1, png.size());
            said += QStringLiteral("; a picture of a PNG of %1 by %1 pixels in %2").arg(side).arg(Bytes(png.size()));
            break;
        }
        case Blocks:
            // FFmpeg read the comments of every block anew
            blocks = big(part) ? qMax<qint64>(1, room / 40) : m_dice.LogBetween(1, 2000);
            m_tally.odd = true;
            said += QStringLiteral("; %1 VORBIS_COMMENT blocks more").arg(blocks);
            break;
        case Junk:
            // where FFmpeg, led by the file's name, looked for the first page itself; it starts
            // with a zero byte, which no other kind of file does
            junk = QByteArray(m_dice.LogBetween(1, kOggJunk), '\0');
            if (m_dice.Chance(0.5))
                for (qsizetype i = 1; i < junk.size(); ++i)
                    junk[i] = char(m_dice.Next());
            m_tally.odd = true;
            break;
        case Refused:
            // pages FFmpeg refuses, whose bodies hold the file's pages
            refused = m_dice.Pick(2);
            m_tally.odd = true;
            break;
        case Amid:
            // a page of sound flagged as a stream's first, and streams begun behind it, which
            // FFmpeg takes for streams beside the first and reads the headers of
            amid = big(part) ? m_dice.LogBetween(taggate::kMaxStreams, 1000) : m_dice.Between(1, 3);
            m_tally.odd = true;
            break;
        case Streams:
        case Links: break;
        }
    }
    const QByteArray link = flac ? FlacOgg(comments, blocks)
        : opus                   ? hostile::OpusWithComments(comments)
                                 : hostile::OggWithComments(comments);
    // as many copies as the cap holds
    const qint64 most = qMax<qint64>(1, m_cap / qMax<qsizetype>(1, link.size()));
    streams = qMin(streams, most);
    links = qMin(links, qMax<qint64>(1, most / streams));
    m_tally.streams = streams;
    m_tally.links = links;
    if (streams > 1)
        said += QStringLiteral("; %1 streams side by side").arg(streams);
    if (links > 1)
        said += QStringLiteral("; %1 chained links").arg(links);
    m_parts += said;
    QByteArray file = OggLinks(link, streams, links);
    // FFmpeg decodes the first stream of a chain of one stream a link
    m_soundCopies = streams == 1 ? links : 0;
    if (streams > taggate::kMaxStreams)
        m_sound = Sound::Refused;
    const QByteArray withAmid = amid > 0 && streams == 1 && links == 1
        ? viewshapes::WithSpeexAmidSound(file, int(amid), m_title)
        : QByteArray();
    if (!withAmid.isEmpty()) {
        file = withAmid;
        m_parts += QStringLiteral("%1 Speex streams of the title begun amid the sound").arg(amid);
        if (1 + amid > taggate::kMaxStreams)
            m_sound = Sound::Refused;
    }
    if (refused >= 0) {
        const QByteArray plain = flac ? FlacOgg({}, 0) : opus ? hostile::OpusWithComments({}) : hostile::PlainOgg();
        file = InsideRefusedPages(file, refused == 0) + hostile::OggWithSerial(plain, 0x5EED);
        m_soundCopies = 0;
        m_parts += QStringLiteral("all of it in pages FFmpeg refuses (%1), a plain file behind them")
                       .arg(refused == 0 ? "of version 1" : "of wrong checksums");
    }
    if (!junk.isEmpty()) {
        m_parts += QStringLiteral("before it: %1 of %2")
                       .arg(Bytes(junk.size()), junk.count('\0') == junk.size() ? "zeros" : "noise");
        file.prepend(junk);
    }
    return file;
}

QByteArray Composer::wma()
{
    enum Part { Attributes, Id3Attributes, SmallPicture, Library, LargePicture, Names, ZeroNames, EmptyId3, Bomb };
    QList<Part> parts = drawParts<Part>({{0.6, Attributes},
                                         {0.35, Id3Attributes},
                                         {0.2, SmallPicture},
                                         {0.25, Library},
                                         {0.25, LargePicture},
                                         {0.15, Names},
                                         {0.1, ZeroNames},
                                         {0.15, EmptyId3},
                                         {0.1, Bomb}});
    // what no real file holds
    if (m_realMode)
        parts.removeIf([](Part p) { return p == ZeroNames || p == EmptyId3; });
    if (parts.isEmpty())
        parts += Attributes;
    const Part load = pickLoad(parts);
    const auto big = [&](Part p) { return !m_realMode && p == load; };

    QByteArray descriptors, records;
    qint64 descriptorCount = 0, recordCount = 0;
    // the count of attributes has 16 bits
    const auto left = [&](qint64 n) { return qBound<qint64>(0, n, 65000 - descriptorCount); };
    QString said = QStringLiteral("ASF title and author");
    m_tally.entries += 2;
    for (const Part part : parts) {
        switch (part) {
        case Attributes: {
            const bool oneName = m_dice.Chance(0.3);
            const Many m = many(
                m_tally, big(part), qMin<qint64>(m_load, 60000 * 16),
                [&](qint64 v) { return AsfAttributes(1, v, oneName).size() + 12; }, 2);
            descriptors += AsfAttributes(left(m.n), m.valueBytes, oneName);
            descriptorCount += left(m.n);
            said += m.Said("attributes", oneName ? "one name" : "distinct names");
            break;
        }
        case Id3Attributes: {
            // each an ID3v2 tag; FFmpeg read them all into the file's one dictionary, and took a
            // name for "ID3" up to a zero byte in it
            const qint64 n =
                left(big(part) ? qBound(qint64(1), m_load / kAsfValue, qint64(1000)) : m_dice.Between(1, 2));
            const bool zeroName = !m_realMode && m_dice.Chance(0.4);
            const Id3Recipe recipe =
                drawId3(zeroName ? QStringLiteral("in attributes named \"ID3\", a zero byte and a number")
                                 : QStringLiteral("in \"ID3\" attributes"),
                        kAsfValue - 200, big(part), n);
            for (qint64 i = 0; i < n; ++i) {
                const QByteArray tag = buildId3(recipe, QByteArray::number(i) + '.');
                if (tag.size() > 65535)
                    m_tally.odd = true;
                const QByteArray name = zeroName ? QByteArray("ID3\0", 4) + QByteArray::number(i) : QByteArray("ID3");
                descriptors += hostile::AsfBinaryDescriptor(name, tag.left(65535));
            }
            descriptorCount += n;
            m_tally.entries += n;
            m_tally.odd = m_tally.odd || zeroName;
            break;
        }
        case EmptyId3: {
            // "ID3" attributes of no tag or of a tag of one frame: FFmpeg rebuilt its dictionary
            // after each
            const QByteArray value =
                m_dice.Chance(0.5) ? hostile::Id3Tag(hostile::Id3Frame("TXXX", QByteArray("\0k\0v", 4))) : QByteArray();
            const qint64 n =
                left(big(part) ? qMax<qint64>(1, m_load / (value.size() + 14)) : m_dice.LogBetween(1, 1000));
            descriptors += hostile::AsfBinaryDescriptor("ID3", value).repeated(n);
            descriptorCount += n;
            m_tally.entries += n;
            m_tally.odd = true;
            said += QStringLiteral("; %1 \"ID3\" attributes %2").arg(n).arg(value.isEmpty() ? "empty" : "of one frame");
            break;
        }
        case Names:
        case ZeroNames: {
            // names of one letter many times and a number, each compared with those before it; or
            // of a letter, a zero byte and a number, where FFmpeg's name ended
            const bool zero = part == ZeroNames;
            const qint64 prefix = zero ? 1
                : big(part)            ? m_dice.LogBetween(kRealName, 32000)
                                       : m_dice.LogBetween(1, kRealName);
            const Many m = many(
                m_tally, big(part), qMin<qint64>(m_load, 60000 * 16), [&](qint64 v) { return 2 * (prefix + v) + 24; },
                2);
            const qint64 n = left(m.n);
            descriptors += AsfPrefixAttributes(n, QByteArray(prefix, zero ? 'N' : 'P'), zero, TextOf(m.valueBytes));
            descriptorCount += n;
            m_tally.text += 2 * n * prefix;
            m_tally.odd = m_tally.odd || zero || prefix > kRealName;
            said += zero ? m.Said("attributes", "names with a zero byte inside")
                         : m.Said("attributes", qPrintable(QStringLiteral("names sharing a start of %1").arg(prefix)));
            break;
        }
        case SmallPicture: {
            const qint64 n = m_dice.LogBetween(100, 60000);
            descriptors += hostile::AsfBinaryDescriptor("WM/Picture", WmPicture(picture(n)));
            ++descriptorCount;
            countPictures(1, n);
            said += QStringLiteral("; a WM/Picture attribute of %1").arg(Bytes(n));
            break;
        }
        case Bomb: {
            // an attribute's value holds at most 64 KB
            const int side = m_dice.Of({2000, 4000, 7000});
            const QByteArray png = PngBombOf(side);
            descriptors +=
                hostile::AsfBinaryDescriptor("WM/Picture", ffmpegshapes::WmaPicture("image/png", png).left(65535));
            ++descriptorCount;
            countPictures(1, png.size());
            said += QStringLiteral("; a WM/Picture attribute of a PNG of %1 by %1 pixels in %2")
                        .arg(side)
                        .arg(Bytes(png.size()));
            break;
        }
        case Library: {
            const Many m = many(
                m_tally, big(part), qMin<qint64>(m_load, 60000 * 22),
                [](qint64 v) { return LibraryRecords(1, v).size() + 12; }, 2);
            records += LibraryRecords(m.n, m.valueBytes);
            recordCount += m.n;
            said += m.Said("metadata library records", "distinct names");
            break;
        }
        case LargePicture: {
            const qint64 n = pictureSize(m_realMode || big(part) ? m_load : 1 << 20);
            records += LibraryRecord("WM/Picture", WmPicture(picture(n)));
            ++recordCount;
            countPictures(1, n);
            said += QStringLiteral("; a metadata library WM/Picture of %1").arg(Bytes(n));
            break;
        }
        }
    }
    const bool inExtension = m_dice.Chance(0.7);
    if (recordCount > 0)
        said += inExtension ? QStringLiteral(" (in the header extension)") : QStringLiteral(" (at the top)");
    m_parts.prepend(said);
    return WmaOf(m_title, descriptors, descriptorCount, records, recordCount, inExtension);
}

} // namespace

QString ExpectName(Expect expect)
{
    return QStringList{"either", "read", "unread"}.at(int(expect));
}

Expect ExpectNamed(const QString &name)
{
    return Expect(qMax(0, QStringList{"either", "read", "unread"}.indexOf(name)));
}

QString SoundName(Sound sound)
{
    return QStringList{"opened", "refused", "either"}.at(int(sound));
}

Sound SoundNamed(const QString &name)
{
    return Sound(qMax(0, QStringList{"opened", "refused", "either"}.indexOf(name)));
}

QStringList Formats()
{
    return {QStringLiteral("mp3"), QStringLiteral("wav"), QStringLiteral("ogg"), QStringLiteral("opus"),
            QStringLiteral("wma")};
}

Composition Plain(const QString &format)
{
    Composition c;
    c.format = format;
    c.title = "Plain";
    c.real = true;
    c.tags = Expect::Read;
    c.parts = QStringList{QStringLiteral("a plain %1 file with a title").arg(format)};
    const QList<QByteArray> comments{"TITLE=Plain"};
    Id3Form form;
    if (format == QLatin1String("mp3")) {
        c.bytes = Id3Tag(form, TextFrame(form, "TIT2", c.title)) + hostile::PlainMp3();
        c.editor = Expect::Read;
    } else if (format == QLatin1String("wav")) {
        c.bytes = hostile::WavWith(hostile::Chunk("id3 ", Id3Tag(form, TextFrame(form, "TIT2", c.title))));
        c.editor = Expect::Read;
    } else if (format == QLatin1String("ogg")) {
        c.bytes = hostile::OggWithComments(comments);
    } else if (format == QLatin1String("opus")) {
        c.bytes = hostile::OpusWithComments(comments);
    } else {
        c.bytes = WmaOf(c.title, QByteArray(), 0, QByteArray(), 0, false);
    }
    return c;
}

Composition LongPlain(const QString &format)
{
    if (format != QLatin1String("ogg") && format != QLatin1String("opus"))
        return Composition();
    constexpr qint64 kLinks = 64;
    Composition c = Plain(format);
    c.bytes = OggLinks(c.bytes, 1, kLinks);
    c.soundCopies = kLinks;
    c.parts = QStringList{QStringLiteral("the plain %1 file chained %2 times").arg(format).arg(kLinks)};
    return c;
}

Composition Compose(quint64 seed, qint64 index, qint64 cap)
{
    if (index % 4 == 3)
        return ComposeAtLimit(seed, index, index / 4);
    return Composer(seed, index, cap).Make();
}

} // namespace tagshapes
