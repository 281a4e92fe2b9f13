// Files that stand just below or just above one limit of the tag gate, each by a margin of a few
// tenths of a percent to two percent of it: below every limit a file's tags are read and its sound
// decoded; just above a limit of its tags (engines/taggate/TagLimits.h) they are left unread and its
// sound still decoded, where the load stands in what a row reads (frames a row never reads count by
// their size and number alone: compressed private frames are never inflated, padding is no frame,
// lyrics are a value passed over); just above a limit of the sound's own structures FFmpeg's view
// refuses the file. The load of each stands in one part of the file, in a format the limit counts in.
#include "Compose.h"

#include "Dice.h"
#include "Parts.h"

#include "engines/taggate/TagCensus.h"
#include "engines/taggate/TagLimits.h"
#include "support/FfmpegShapes.h"
#include "support/HostileFiles.h"
#include "support/ViewShapes.h"

namespace tagshapes {

namespace {

// the gate's own names of its limits
using Kind = taggate::Limit;

struct Limit {
    Kind kind;
    const char *name;
    qint64 value;
    // of the sound's own structures: past it FFmpeg's view refuses the file
    bool structural;
    // what the MP3 tag editor's reader counts of its ID3v2 tag too
    bool editorCounts;
    QStringList formats;
};

const QList<Limit> &limits()
{
    static const QStringList all = Formats();
    static const QStringList id3{QStringLiteral("mp3"), QStringLiteral("wav")};
    static const QStringList ogg{QStringLiteral("ogg"), QStringLiteral("opus")};
    static const QStringList vorbis{QStringLiteral("ogg")};
    static const QList<Limit> list{
        {Kind::Entries, "entries", taggate::kMaxEntries, false, false, all},
        {Kind::Text, "bytes of text", taggate::kMaxTextBytes, false, true, all},
        {Kind::Binary, "bytes of pictures and binary values", taggate::kMaxBinaryBytes, false, true, all},
        {Kind::Pieces, "frames and values", taggate::kMaxTagPieces, false, true, id3},
        {Kind::Inflated, "bytes compressed frames inflate to", taggate::kMaxInflatedBytes, false, true, id3},
        {Kind::TagBytes, "bytes of one tag", taggate::kMaxTagBytes, false, false, id3},
        {Kind::Chunks, "WAVE chunks", taggate::kMaxRiffChunks, true, false, {QStringLiteral("wav")}},
        {Kind::Streams, "Ogg streams side by side", taggate::kMaxStreams, true, false, ogg},
        {Kind::Packet, "bytes of a comment packet amid an Ogg file's sound", taggate::kMaxOggPacket, true, false,
         vorbis},
        {Kind::SoundPacket, "bytes of an Ogg packet of sound", taggate::kMaxSoundPacket, true, false, ogg},
        {Kind::HeaderPacket, "bytes of a Vorbis setup packet", taggate::kMaxHeaderPacket, true, false, vorbis},
        {Kind::HeadPages, "pages before an Ogg file's sound", taggate::kMaxOggHeadPages, true, false, vorbis},
        {Kind::HeadJunk, "false pages before an Ogg file's sound", taggate::kMaxOggHeadJunk, true, false, vorbis},
    };
    return list;
}

const QByteArray kArtist = "Composer of shapes";

class AtLimit
{
public:
    AtLimit(quint64 seed, qint64 index, qint64 at)
        : m_dice(seed * 0x9E3779B97F4A7C15ull + quint64(index))
        , m_limit(limits().at(int(at / 2 % limits().size())))
        , m_above(at % 2 == 1)
        , m_title("Composed " + QByteArray::number(index))
    {
        const qint64 margin =
            m_dice.LogBetween(qMax<qint64>(1, m_limit.value / 400), qMax<qint64>(2, m_limit.value / 50));
        m_n = m_limit.value + (m_above ? margin : -margin);
        m_form.version = m_dice.Of({2, 3, 4});
        m_form.encoding = m_dice.Pick(m_form.version == 4 ? 4 : 2);
        m_form.unsync = m_dice.Chance(0.15);
        m_form.compress = m_form.version > 2 && m_dice.Chance(0.15);
    }

    Composition Make()
    {
        Composition c;
        c.format = m_limit.formats.at(m_dice.Pick(int(m_limit.formats.size())));
        c.title = m_title;
        c.limit = QStringLiteral("just %1 the limit of %2 %3: %4")
                      .arg(m_above ? "above" : "below")
                      .arg(m_limit.value)
                      .arg(QString::fromLatin1(m_limit.name))
                      .arg(m_n);
        c.bytes = make(c.format);
        c.parts = m_parts;
        const bool past = m_above && !m_limit.structural;
        c.tags = m_above && m_limit.structural ? Expect::Either : past && m_rowCounts ? Expect::Unread : Expect::Read;
        if (c.format == QLatin1String("mp3") || c.format == QLatin1String("wav"))
            c.editor = m_above && m_limit.structural          ? Expect::Either
                : past && m_loadInId3 && m_limit.editorCounts ? Expect::Unread
                                                              : Expect::Read;
        c.sound = m_above && m_limit.structural ? Sound::Refused : Sound::Opened;
        c.soundCopies = m_soundCopies;
        return c;
    }

private:
    QByteArray make(const QString &format)
    {
        const bool ogg = format == QLatin1String("ogg") || format == QLatin1String("opus");
        switch (m_limit.kind) {
        case Kind::Entries:
            if (ogg) {
                const bool oneKey = m_dice.Chance(0.5);
                said(QStringLiteral("%1 Vorbis comments of %2").arg(m_n - 2).arg(oneKey ? "one key" : "distinct keys"));
                return oggOf(format, VorbisComments(m_n - 2, 1, oneKey));
            }
            if (format == QLatin1String("wma")) {
                // the content description counts five
                const bool oneName = m_dice.Chance(0.5);
                said(QStringLiteral("%1 attributes of %2").arg(m_n - 5).arg(oneName ? "one name" : "distinct names"));
                return WmaOf(m_title, AsfAttributes(m_n - 5, 1, oneName), m_n - 5, QByteArray(), 0, false);
            }
            if (format == QLatin1String("wav")) {
                const bool oneId = m_dice.Chance(0.5);
                said(QStringLiteral("%1 INFO entries of %2").arg(m_n - 2).arg(oneId ? "one ID" : "distinct IDs"));
                return wavOf(id3(QByteArray()), InfoEntries(m_n - 2, 1, oneId));
            }
            said(QStringLiteral("%1 APE items").arg(m_n - 2));
            return mp3Of(id3(QByteArray()), ApeItems(m_n - 2, 1, false), m_n - 2);
        case Kind::Text:
            if (ogg) {
                said(QStringLiteral("a comment of %1 bytes").arg(m_n));
                return oggOf(format, {"LYRICS=" + TextOf(m_n - 7)});
            }
            if (format == QLatin1String("wma")) {
                // a library outside the header extension is no tag to TagLib: a value passed over
                const bool inExtension = m_dice.Chance(0.7);
                m_rowCounts = inExtension;
                said(QStringLiteral("a metadata library text of %1 bytes%2")
                         .arg(m_n)
                         .arg(inExtension ? "" : ", the library outside the header extension"));
                return WmaOf(m_title, QByteArray(), 0, LibraryRecords(1, m_n / 2), 1, inExtension);
            }
            if (m_dice.Chance(0.5)) {
                const int kind = m_dice.Pick(kLargeKinds);
                // lyrics are no text a row shows: they count as a value passed over, by their size
                m_rowCounts = kind != 2;
                return loadedId3(format, LargeText(m_form, kind, m_n / CharBytes(m_form.encoding)),
                                 QStringLiteral("a %1 of %2 bytes").arg(LargeKindName(kind)).arg(m_n));
            }
            if (format == QLatin1String("wav")) {
                said(QStringLiteral("an INFO comment of %1 bytes").arg(m_n));
                return wavOf(id3(QByteArray()), hostile::Chunk("ICMT", TextOf(m_n)));
            }
            said(QStringLiteral("an APE value of %1 bytes").arg(m_n));
            return mp3Of(id3(QByteArray()), hostile::ApeItem("Lyrics", TextOf(m_n)), 1);
        case Kind::Binary: {
            QByteArray cover(m_n, '\0');
            cover.replace(0, 4, QByteArray::fromHex("FFD8FFE0"));
            if (ogg) {
                said(QStringLiteral("a base64 picture of %1 bytes").arg(m_n));
                return oggOf(format, {"METADATA_BLOCK_PICTURE=" + FlacPicture(cover).toBase64()});
            }
            if (format == QLatin1String("wma")) {
                said(QStringLiteral("a metadata library WM/Picture of %1 bytes").arg(m_n));
                return WmaOf(m_title, QByteArray(), 0, LibraryRecord("WM/Picture", WmPicture(cover)), 1,
                             m_dice.Chance(0.7));
            }
            if (format == QLatin1String("mp3") && m_dice.Chance(0.3)) {
                said(QStringLiteral("an APE cover of %1 bytes").arg(m_n));
                return mp3Of(id3(QByteArray()),
                             hostile::ApeItem("Cover Art (Front)", "c.jpg" + QByteArray(1, '\0') + cover, 2), 1);
            }
            // a version 2.2 frame holds at most 16 MB
            if (m_form.version == 2)
                return loadedId3(format, Id3Pictures(m_form, 2, cover.left(m_n / 2)),
                                 QStringLiteral("two pictures of %1 bytes").arg(m_n / 2));
            return loadedId3(format, Id3Pictures(m_form, 1, cover), QStringLiteral("a picture of %1 bytes").arg(m_n));
        }
        case Kind::Pieces:
            if (m_dice.Chance(0.5))
                return loadedId3(format, Id3Entries(m_form, 0, m_n - 2, 1, QByteArray()),
                                 QStringLiteral("%1 tiny frames").arg(m_n - 2));
            return loadedId3(format, Id3Entries(m_form, 5, m_n - 2, 1, QByteArray()),
                             QStringLiteral("%1 values in one frame").arg(m_n - 2));
        case Kind::Inflated: {
            m_form.version = m_dice.Of({3, 4});
            m_form.compress = true;
            // frames of private data, which a row never reads, and so never inflates
            m_rowCounts = false;
            const qint64 frames = m_dice.Between(1, 4);
            return loadedId3(format, PrivateFrames(m_form, frames, m_n / frames),
                             QStringLiteral("%1 compressed frames of %2 bytes inflated").arg(frames).arg(m_n / frames));
        }
        case Kind::TagBytes: {
            // a tag of its title and artist, padded
            const QByteArray frames = titleAndArtist();
            const qint64 padding = m_n - 10 - frames.size();
            m_loadInId3 = true;
            // a row reads the frames alone, but decodes an unsynchronised tag of version 2.3 or
            // before whole first
            m_rowCounts = m_form.unsync && m_form.version <= 3;
            m_parts +=
                QStringLiteral("ID3v2.%1: a title, an artist, %2 bytes of padding").arg(m_form.version).arg(padding);
            const QByteArray tag = Id3Tag(m_form, frames, padding);
            return format == QLatin1String("mp3") ? mp3Of(tag, QByteArray(), 0) : wavOf(tag, QByteArray());
        }
        case Kind::Chunks:
            // the sound's format and data, the tag's chunk, and empty chunks
            said(QStringLiteral("%1 empty chunks behind the sound").arg(m_n - 3));
            return hostile::WavWith(hostile::Chunk("id3 ", id3(QByteArray()))
                                    + QByteArray("JUNK\0\0\0\0", 8).repeated(m_n - 3));
        case Kind::Streams:
            said(QStringLiteral("%1 streams side by side").arg(m_n));
            return OggLinks(oggOf(format, {}), m_n, 1);
        case Kind::Packet:
            // comments set anew behind the first page of sound: FFmpeg is shown them blank, but
            // whole (those at the head of the file, or of a chained link, it is shown cut down)
            said(QStringLiteral("a comment packet of %1 bytes behind the first page of sound").arg(m_n));
            return hostile::OggWithCommentsAmidSound({"NOTE=" + QByteArray(m_n - 64, 'n')}, oggOf(format, {}));
        case Kind::SoundPacket: {
            // a packet of sound behind the headers, which FFmpeg holds whole
            said(QStringLiteral("a packet of %1 bytes behind the headers").arg(m_n));
            return viewshapes::WithSoundPacket(oggOf(format, {}), m_n, format == QLatin1String("opus") ? 2 : 3);
        }
        case Kind::HeaderPacket:
            said(QStringLiteral("a setup packet of %1 bytes").arg(m_n));
            return viewshapes::WithPaddedSetup(oggOf(format, {}), m_n);
        case Kind::HeadPages:
            // the file's own head holds a few pages more
            said(QStringLiteral("%1 empty pages before the comments").arg(m_n - 4));
            return viewshapes::EmptyPagesInHead(m_n - 4, m_title);
        case Kind::HeadJunk: {
            const bool first = m_dice.Chance(0.5);
            said(QStringLiteral("%1 false pages%2 before the comments").arg(m_n).arg(first ? " flagged first" : ""));
            return viewshapes::FalsePagesInHead(m_n, first, m_title);
        }
        // none of the limits of the list
        case Kind::None:
        case Kind::Nesting:
        case Kind::Scan: break;
        }
        return QByteArray();
    }

    void said(const QString &part) { m_parts += part; }

    QByteArray titleAndArtist() const
    {
        return TextFrame(m_form, "TIT2", m_title) + TextFrame(m_form, "TPE1", kArtist);
    }
    // The ID3v2 tag of the title and artist and the frames given.
    QByteArray id3(const QByteArray &frames) const { return Id3Tag(m_form, titleAndArtist() + frames); }
    // The file of an ID3v2 tag that carries the load.
    QByteArray loadedId3(const QString &format, const QByteArray &frames, const QString &what)
    {
        m_loadInId3 = true;
        QString form = QStringLiteral("ID3v2.%1, %2").arg(m_form.version).arg(EncodingName(m_form.encoding));
        if (m_form.unsync)
            form += QStringLiteral(", unsynchronised");
        if (m_form.compress)
            form += QStringLiteral(", compressed");
        said(QStringLiteral("%1: %2").arg(form, what));
        const QByteArray tag = id3(frames);
        return format == QLatin1String("mp3") ? mp3Of(tag, QByteArray(), 0) : wavOf(tag, QByteArray());
    }
    QByteArray mp3Of(const QByteArray &id3, const QByteArray &apeItems, qint64 count) const
    {
        if (count == 0)
            return id3 + hostile::PlainMp3();
        const QByteArray items = hostile::ApeItem("Title", m_title) + hostile::ApeItem("Artist", kArtist) + apeItems;
        return id3 + hostile::PlainMp3() + hostile::ApeTag(items, quint32(count + 2));
    }
    QByteArray wavOf(const QByteArray &id3, const QByteArray &infoEntries) const
    {
        const QByteArray info = infoEntries.isEmpty()
            ? QByteArray()
            : hostile::Chunk("LIST",
                             "INFO" + hostile::Chunk("INAM", m_title) + hostile::Chunk("IART", kArtist) + infoEntries);
        return hostile::WavWith(hostile::Chunk("id3 ", id3) + info);
    }
    QByteArray oggOf(const QString &format, QList<QByteArray> comments) const
    {
        comments.prepend("ARTIST=" + kArtist);
        comments.prepend("TITLE=" + m_title);
        return format == QLatin1String("opus") ? hostile::OpusWithComments(comments)
                                               : hostile::OggWithComments(comments);
    }

    Dice m_dice;
    const Limit &m_limit;
    const bool m_above;
    const QByteArray m_title;
    qint64 m_n = 0;
    Id3Form m_form;
    bool m_loadInId3 = false;
    // the reading of the tags for a row counts the load against the limit
    bool m_rowCounts = true;
    qint64 m_soundCopies = 1;
    QStringList m_parts;
};

} // namespace

Composition ComposeAtLimit(quint64 seed, qint64 index, qint64 at)
{
    return AtLimit(seed, index, at).Make();
}

} // namespace tagshapes
