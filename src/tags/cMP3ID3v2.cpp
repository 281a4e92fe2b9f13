#include "tags/cMP3ID3v2.h"

#include "engines/taggate/FileBytes.h"
#include "engines/taggate/RiffChunks.h"

#include "tags/ID3Error.h"
#include "tags/ID3FileIO.h"
#include "tags/ID3Genres.h"
#include "tags/ID3v2Area.h"
#include "tags/ID3v2Frames.h"

#include <cstring>

#include <fcntl.h>

namespace {

// How far back from the end a tag behind the audio is looked for, when no footer gives its size.
constexpr qint64 kTrailingStretch = 64 * 1024;

QString source()
{
    return ID3Error::SourceOf("cMP3ID3v2");
}

quint32 bigEndian32(const char *p)
{
    return (quint32(uchar(p[0])) << 24) | (quint32(uchar(p[1])) << 16) | (quint32(uchar(p[2])) << 8) | uchar(p[3]);
}

quint32 littleEndian32(const char *p)
{
    return quint32(uchar(p[0])) | quint32(uchar(p[1])) << 8 | quint32(uchar(p[2])) << 16 | quint32(uchar(p[3])) << 24;
}

bool isValidIdAt(ID3v2Area &area, qint64 at)
{
    return at >= 0 && ID3v2Frames::IsValidFrameId(area.Peek(at, 4), 4);
}

// Another frame, the padding or the end of the tag.
bool isFrameBoundary(ID3v2Area &area, qint64 at)
{
    const QByteArray next = area.Peek(at, 4);
    if (next.isEmpty())
        return area.Holds(at);
    return next.size() == 4 && (ID3v2Frames::IsValidFrameId(next, 4) || next == QByteArray(4, '\0'));
}

// A version 2.4 frame size is a syncsafe number. Some writers put a plain one there: when the
// syncsafe reading does not lead to another frame and the plain one does, the plain one holds.
quint64 frameSizeV24(ID3v2Area &area, qint64 headerAt)
{
    const char *p = area.At(headerAt + 4);
    const quint32 plain = bigEndian32(p);
    for (int i = 0; i < 4; ++i)
        if (uchar(p[i]) & 0x80)
            return plain;
    const quint32 syncsafe = ID3v2Frames::SyncSafe(p);
    if (syncsafe > 127 && !isFrameBoundary(area, headerAt + 10 + qint64(syncsafe))
        && isValidIdAt(area, headerAt + 10 + qint64(plain)))
        return plain;
    return syncsafe;
}

// Some encoders wrote version 2.2 frame IDs into version 2.3 tags, filled up with a zero byte
// ("TP1" and 00); other readers take them for the version 2.3 frames they stand for. So are they
// taken in a version 2.4 tag: written into a version 2.3 tag, they would mean that anyway.
bool isPaddedV22Id(const QByteArray &id)
{
    return id.size() == 4 && id.at(3) == '\0' && ID3v2Frames::IsValidFrameId(id.left(3), 3)
        && !ID3v2Frames::MapV22FrameId(QString::fromLatin1(id.left(3))).isEmpty();
}

// How many bytes the extended header takes at the start of the tag area. Its size counts itself
// in version 2.4, not in version 2.3. Some encoders set the header's flag and write no extended
// header: a size that no extended header can have (not syncsafe in version 2.4, under 6 bytes,
// or past the tag's end) means there is none, and the frames begin at once, as other readers
// take it.
qint64 extendedHeaderLength(ID3v2Area &area, int version)
{
    if (!area.Reaches(4))
        return 0;
    const char *p = area.At(0);
    qint64 stated = 0;
    if (version == 3) {
        stated = bigEndian32(p);
    } else {
        for (int i = 0; i < 4; ++i)
            if (uchar(p[i]) & 0x80)
                return 0;
        stated = ID3v2Frames::SyncSafe(p);
    }
    const qint64 length = version == 3 ? 4 + stated : stated;
    return stated >= 6 && area.Holds(length) ? length : 0;
}

} // namespace

// The header of a tag whose marker is at offset marker, from the 7 bytes after the marker (fewer
// when the file ends in them).
cMP3ID3v2::TagHeader cMP3ID3v2::headerFrom(qint64 marker, const QByteArray &head)
{
    TagHeader header;
    header.Marker = marker;
    if (head.size() >= 1)
        header.Version = quint8(head.at(0));
    if (head.size() >= 3)
        header.Flags = quint8(head.at(2));
    if (head.size() == 7) {
        header.Size = ID3v2Frames::SyncSafe(head.constData() + 3);
        header.SizeSound = true;
        for (int i = 3; i < 7; ++i)
            if (uchar(head.at(i)) & 0x80)
                header.SizeSound = false;
    }
    return header;
}

qint64 cMP3ID3v2::TagHeader::Area() const
{
    const bool footer = Version == 4 && (Flags & 0x10);
    return 10 + qint64(Size) + (footer ? 10 : 0);
}

// ---- frame store ----

QList<cMP3ID3v2::StoredFrame> &cMP3ID3v2::Store()
{
    if (!m_store)
        throw ID3Error::ObjectNotSet(source());
    m_index = StoreIndex();
    return *m_store;
}

const QList<cMP3ID3v2::StoredFrame> &cMP3ID3v2::Store() const
{
    if (!m_store)
        throw ID3Error::ObjectNotSet(source());
    return *m_store;
}

namespace {

// Frame IDs compare without regard to case, character by character.
QString folded(const QString &id)
{
    QString out = id;
    for (QChar &c : out)
        c = c.toCaseFolded();
    return out;
}

qsizetype firstOf(qsizetype a, qsizetype b)
{
    return a < 0 ? b : b < 0 ? a : qMin(a, b);
}

} // namespace

void cMP3ID3v2::IndexFrame(qsizetype at) const
{
    // the first place of an ID is the one that counts
    const auto first = [at](QHash<QString, qsizetype> &places, const QString &id) {
        if (!places.contains(id))
            places.insert(id, at);
    };
    const StoredFrame &frame = m_store->at(at);
    if (frame.OwnId) {
        first(m_index.Own, frame.ID);
    } else {
        first(m_index.Folded, folded(frame.ID));
        first(m_index.Standard, frame.ID);
    }
}

qsizetype cMP3ID3v2::IndexOf(const QString &frameId, bool ownId) const
{
    const QList<StoredFrame> &store = Store();
    if (!m_index.Built) {
        m_index = StoreIndex();
        for (qsizetype i = 0; i < store.size(); ++i)
            IndexFrame(i);
        m_index.Built = true;
    }
    const qsizetype own = m_index.Own.value(frameId, -1);
    if (ownId)
        return firstOf(m_index.Standard.value(frameId, -1), own);
    // an ID of a writer's own spelling is that frame, wherever it stands: the writer puts such
    // frames last, and the answer must not change with the order
    return own >= 0 ? own : m_index.Folded.value(folded(frameId), -1);
}

qint32 cMP3ID3v2::FrameCount() const
{
    return qint32(Store().size());
}

QString cMP3ID3v2::Frame(qint32 index) const
{
    const QList<StoredFrame> &store = Store();
    if (index < 1 || index > store.size())
        throw ID3Error::InvalidArgument(source());
    return store.at(index - 1).ID;
}

void cMP3ID3v2::RemoveFrame(const QString &frameId)
{
    const qsizetype i = IndexOf(frameId);
    if (i < 0)
        throw ID3Error::InvalidArgument(source());
    Store().removeAt(i);
}

qint32 cMP3ID3v2::TagsInFrame(const QString &frameId) const
{
    if (!m_store)
        return 0;
    const qsizetype i = IndexOf(frameId);
    return i < 0 ? 0 : qint32(m_store->at(i).Values.size());
}

bool cMP3ID3v2::HoldsField(const QString &frameId) const
{
    if (!m_store)
        return false;
    const qsizetype i = IndexOf(frameId);
    if (i < 0)
        return false;
    if (frameId.compare(QLatin1String("COMM"), Qt::CaseInsensitive) != 0)
        return true;
    QString description;
    for (const StoredValue &value : m_store->at(i).Values)
        if (!DescriptionOf(value, description) || description.isEmpty())
            return true;
    return false;
}

void cMP3ID3v2::Append(const QString &frameId, const StoredValue &value, bool ownId)
{
    // a frame added at the end keeps the index as it is: every ID before it stands where it stood
    qsizetype i = IndexOf(frameId, ownId);
    if (i < 0) {
        m_store->append(StoredFrame{frameId, {}, ownId});
        i = m_store->size() - 1;
        IndexFrame(i);
    }
    (*m_store)[i].Values.append(value);
}

void cMP3ID3v2::AddTag(const QString &frameId, const QString &value)
{
    StoredValue v;
    v.Text = value;
    Append(frameId, v);
}

void cMP3ID3v2::RemoveTag(const QString &frameId, const QString &text, qint32 index)
{
    Q_UNUSED(text);
    const qsizetype i = IndexOf(frameId);
    if (i < 0 || index < 1 || index > Store().at(i).Values.size())
        throw ID3Error::InvalidArgument(source());
    QList<StoredFrame> &store = Store();
    store[i].Values.removeAt(index - 1);
    if (store.at(i).Values.isEmpty())
        store.removeAt(i);
}

void cMP3ID3v2::ReplaceAll(const QString &frameId, const QString &value)
{
    const qsizetype i = IndexOf(frameId);
    if (i >= 0)
        Store().removeAt(i);
    AddTag(frameId, value);
}

// ---- properties ----

namespace {

QString commentValue(const QString &text)
{
    // encoding 0, the language field NUL "nt", an empty description, then the text
    return QChar(0) + QStringLiteral("nt") + QChar(0) + text;
}

} // namespace

void cMP3ID3v2::SetArtistURL(const QString &v)
{
    Store();
    m_sArtistURL = v;
    ReplaceAll(QStringLiteral("WOAR"), v);
}
void cMP3ID3v2::SetBuyURL(const QString &v)
{
    Store();
    m_sBuyURL = v;
    ReplaceAll(QStringLiteral("WCOM"), v);
}
void cMP3ID3v2::SetAudioURL(const QString &v)
{
    Store();
    m_sAudioURL = v;
    ReplaceAll(QStringLiteral("WOAF"), v);
}
void cMP3ID3v2::SetCopyright(const QString &v)
{
    Store();
    m_sCopyright = v;
    ReplaceAll(QStringLiteral("TCOP"), v);
}
void cMP3ID3v2::SetComposer(const QString &v)
{
    Store();
    m_sComposer = v;
    ReplaceAll(QStringLiteral("TCOM"), v);
}
void cMP3ID3v2::SetOriginalArtist(const QString &v)
{
    Store();
    m_sOriginalArtist = v;
    ReplaceAll(QStringLiteral("TOPE"), v);
}
void cMP3ID3v2::SetLinkTo(const QString &v)
{
    Store();
    m_sLinkTo = v;
    ReplaceAll(QStringLiteral("WXXX"), QChar(0) + v);
}
void cMP3ID3v2::SetPlayCounter(const QString &v)
{
    Store();
    m_sPlayCounter = v;
    ReplaceAll(QStringLiteral("PCNT"), v);
}
void cMP3ID3v2::SetEncodedBy(const QString &v)
{
    Store();
    m_sEncodedBy = v;
    ReplaceAll(QStringLiteral("TENC"), v);
}
void cMP3ID3v2::SetTitle(const QString &v)
{
    Store();
    m_sTitle = v;
    ReplaceAll(QStringLiteral("TIT2"), v);
}
void cMP3ID3v2::SetArtist(const QString &v)
{
    Store();
    m_sArtist = v;
    ReplaceAll(QStringLiteral("TPE1"), v);
}
void cMP3ID3v2::SetAlbum(const QString &v)
{
    Store();
    m_sAlbum = v;
    ReplaceAll(QStringLiteral("TALB"), v);
}
void cMP3ID3v2::SetLyrics(const QString &v)
{
    Store();
    m_sLyrics = v;
    ReplaceAll(QStringLiteral("USLT"), QChar(0) + v);
}
void cMP3ID3v2::SetTrack(const QString &v)
{
    Store();
    m_sTrack = v;
    ReplaceAll(QStringLiteral("TRCK"), v);
}

void cMP3ID3v2::SetYear(const QString &v)
{
    Store();
    m_sYear = v;
    // a version 2.4 recording time would otherwise still give the old year
    const qsizetype recorded = IndexOf(QStringLiteral("TDRC"));
    if (recorded >= 0)
        Store().removeAt(recorded);
    ReplaceAll(QStringLiteral("TYER"), v);
}

void cMP3ID3v2::SetComment(const QString &v)
{
    Store();
    m_sComment = v;
    // the comment shown is the first one without a description: that one frame is replaced in
    // its place, and comments of other kinds (with descriptions) stay as they are
    const qsizetype i = IndexOf(QStringLiteral("COMM"));
    if (i >= 0) {
        QList<StoredValue> &values = Store()[i].Values;
        QString description;
        for (StoredValue &value : values) {
            // one that cannot be read may have a description: it stays
            if (DescriptionOf(value, description) && description.isEmpty()) {
                value = StoredValue();
                value.Text = commentValue(v);
                return;
            }
        }
    }
    AddTag(QStringLiteral("COMM"), commentValue(v));
}

bool cMP3ID3v2::DescriptionOf(const StoredValue &comment, QString &description)
{
    if (!comment.FromFile) {
        description = ID3v2Frames::CommentDescriptionOf(comment.Text);
        return true;
    }
    QByteArray data;
    if (!FieldsOf(comment, data))
        return false;
    description = ID3v2Frames::LangTextOf("COMM", data).Description;
    return true;
}

void cMP3ID3v2::SetGenre(quint8 v)
{
    Store();
    m_bytGenre = v;
    ReplaceAll(QStringLiteral("TCON"), QLatin1Char('(') + QString::number(v) + QLatin1Char(')') + m_sOtherGenreName);
}

void cMP3ID3v2::SetOtherGenreName(const QString &v)
{
    Store();
    m_sOtherGenreName = v;
    ReplaceAll(QStringLiteral("TCON"), QLatin1Char('(') + QString::number(m_bytGenre) + QLatin1Char(')') + v);
}

QString cMP3ID3v2::GenreName(quint8 genre) const
{
    return ID3Genres::GenreName(genre);
}

// ---- reading ----

void cMP3ID3v2::SetMP3File(const QString &path)
{
    m_sMP3File = path;
    ReadTag();
}

void cMP3ID3v2::ClearTag()
{
    m_store = QList<StoredFrame>();
    m_index = StoreIndex();
    m_lTagPos = 0;
    m_bytVersion = 0;
    m_bytGenre = 255;
    for (QString *text : {&m_sTitle, &m_sArtist, &m_sAlbum, &m_sYear, &m_sComment, &m_sTrack, &m_sPlayCounter,
                          &m_sEncodedBy, &m_sOtherGenreName, &m_sLinkTo, &m_sOriginalArtist, &m_sComposer,
                          &m_sCopyright, &m_sAudioURL, &m_sBuyURL, &m_sArtistURL, &m_sLyrics})
        text->clear();
    m_bCommentRead = false;
    m_bFramesCutShort = false;
}

void cMP3ID3v2::ReadTag()
{
    ClearTag();
    m_bRiffNotSound = false;
    m_bRiffTooManyChunks = false;
    m_tagOverLimit = ID3v2Budget::Limit::None;

    ID3FileIO::File file;
    if (const int e = file.Open(m_sMP3File, O_RDONLY))
        throw ID3Error::FromSystem(e, source());
    if (file.IsDirectory())
        throw ID3Error::FromSystem(EISDIR, source());
    RiffLayout riff;
    const TagHeader header = FindTagStart(file, &riff);
    m_bRiffNotSound = riff.IsRiff && !riff.Sound;
    m_bRiffTooManyChunks = riff.TooManyChunks;
    if (header.Marker < 0)
        return;
    m_lTagPos = header.Marker + 4;
    ParseFrames(file, header);
}

cMP3ID3v2::TagHeader cMP3ID3v2::FindTagStart(ID3FileIO::File &file, RiffLayout *riff) const
{
    // windows of 4096 bytes that overlap by 3, so a marker across a window's edge is found; the
    // first window that holds an MPEG-1 Layer III sync (FF FB) without a marker ends the search
    constexpr qint64 kWindow = 4096, kStep = 4093;
    QByteArray window;
    if (const int e = file.ReadAt(0, kWindow, window))
        throw ID3Error::FromSystem(e, source());
    if (taggate::RiffFormOf(window) != taggate::RiffForm::None) {
        // the tag of a wrapped stream is its chunk's, and nothing else in the RIFF is a tag
        const RiffLayout layout = ReadRiff(file);
        if (riff)
            *riff = layout;
        TagHeader header;
        if (layout.ChunkAt < 0 || layout.ChunkSize < 10)
            return header;
        const qint64 dataAt = layout.ChunkAt + 8;
        QByteArray bytes;
        if (const int e = file.ReadAt(dataAt, 10, bytes))
            throw ID3Error::FromSystem(e, source());
        if (!bytes.startsWith("ID3"))
            return header;
        header = headerFrom(dataAt, bytes.mid(3));
        header.Limit = dataAt + layout.ChunkSize;
        return header;
    }

    TagHeader header;
    const qint64 length = file.Size();
    for (qint64 start = 0; start < length; start += kStep) {
        if (start > 0) {
            if (const int e = file.ReadAt(start, kWindow, window))
                throw ID3Error::FromSystem(e, source());
        }
        const qsizetype marker = window.indexOf("ID3");
        if (marker >= 0) {
            header.Marker = start + marker;
            break;
        }
        if (window.contains("\xFF\xFB") || start + window.size() >= length)
            break;
    }
    if (header.Marker < 0)
        return FindTrailingTag(file);

    QByteArray head;
    if (const int e = file.ReadAt(header.Marker + 3, 7, head))
        throw ID3Error::FromSystem(e, source());
    header = headerFrom(header.Marker, head);
    return header;
}

cMP3ID3v2::RiffLayout cMP3ID3v2::ReadRiff(ID3FileIO::File &file) const
{
    taggate::FileBytes bytes(file.Handle(), ID3FileIO::Calls().ReadAt);
    const taggate::RiffWalk walk = taggate::WalkRiff(bytes, taggate::RiffRule::Editor);
    if (walk.stop == taggate::RiffStop::Unreadable)
        throw ID3Error::FromSystem(walk.error, source());
    RiffLayout riff;
    riff.IsRiff = true;
    riff.BigEndian = walk.bigEndian;
    riff.Size = walk.statedSize;
    riff.Ds64At = walk.ds64At;
    riff.WideSize = walk.ds64RiffSize;
    riff.End = walk.end;
    riff.TooManyChunks = walk.stop == taggate::RiffStop::TooMany;
    for (const taggate::RiffChunk &chunk : walk.chunks) {
        if (chunk.Is("id3 ") || chunk.Is("ID3 ")) {
            riff.ChunkAt = chunk.at;
            riff.ChunkSize = chunk.stated;
            break;
        }
    }
    riff.LastPadMissing = walk.end >= 0 && walk.stopAt == walk.end + 1;
    riff.Sound = walk.stop == taggate::RiffStop::End && walk.end >= 0 && walk.end <= file.Size()
        && (walk.stopAt == walk.end || riff.LastPadMissing);
    return riff;
}

cMP3ID3v2::TagHeader cMP3ID3v2::FindTrailingTag(ID3FileIO::File &file) const
{
    const auto read = [&](qint64 at, qint64 count) {
        QByteArray bytes;
        if (at < 0)
            return bytes;
        if (const int e = file.ReadAt(at, count, bytes))
            throw ID3Error::FromSystem(e, source());
        return bytes;
    };
    // the blocks other taggers put at the very end, in whatever order they stand
    qint64 end = file.Size();
    for (int block = 0; block < 4; ++block) {
        const qint64 before = end;
        if (read(end - 128, 3) == "TAG") {
            end -= 128;
        } else if (const QByteArray ape = read(end - 32, 32); ape.size() == 32 && ape.startsWith("APETAGEX")) {
            // the size counts the items and the footer; a header, when there is one, comes on top
            end -= qint64(littleEndian32(ape.constData() + 12))
                + ((littleEndian32(ape.constData() + 20) & 0x80000000u) ? 32 : 0);
        } else if (const QByteArray lyrics = read(end - 15, 15); lyrics.size() == 15 && lyrics.endsWith("LYRICS200")) {
            bool ok = false;
            const qint64 size = lyrics.left(6).toLongLong(&ok);
            if (ok && read(end - 15 - size, 11) == "LYRICSBEGIN")
                end -= 15 + size;
        } else if (read(end - 9, 9) == "LYRICSEND") {
            // version 1: at most 5100 bytes of lyrics after its begin marker
            const qint64 from = qMax<qint64>(0, end - 9 - 5100 - 11);
            const qsizetype begin = read(from, end - 9 - from).lastIndexOf("LYRICSBEGIN");
            if (begin >= 0)
                end = from + begin;
        }
        if (end == before || end < 0)
            break;
    }
    if (end < 10)
        return TagHeader();

    // a version 2.4 tag may end in a footer that gives its size
    const QByteArray footer = read(end - 10, 10);
    if (footer.size() == 10 && footer.startsWith("3DI")) {
        const qint64 marker = end - 20 - qint64(ID3v2Frames::SyncSafe(footer.constData() + 6));
        if (marker >= 0 && read(marker, 3) == "ID3") {
            TagHeader header = headerFrom(marker, read(marker + 3, 7));
            if (header.SizeSound && header.Version == 4 && header.Marker + header.Area() == end) {
                header.Trailing = true;
                return header;
            }
        }
    }
    // Else a header whose size ends the tag exactly there, in one read of the last stretch: a tag
    // bigger than that, with no footer to find it by, stays where it is. The latest such header
    // counts, as a search from the end finds it.
    const qint64 from = qMax<qint64>(0, end - kTrailingStretch);
    const QByteArray bytes = read(from, end - from);
    TagHeader found;
    // (memchr for the first letter outruns memmem on audio bytes)
    for (const char *at = bytes.constData(), *last = at + bytes.size();; ++at) {
        at = static_cast<const char *>(std::memchr(at, 'I', size_t(last - at)));
        if (!at)
            break;
        if (last - at < 10 || at[1] != 'D' || at[2] != '3')
            continue;
        const qsizetype offset = at - bytes.constData();
        TagHeader header = headerFrom(from + offset, bytes.mid(offset + 3, 7));
        if (header.Readable() && header.Marker + header.Area() == end) {
            header.Trailing = true;
            found = header;
        }
    }
    return found;
}

void cMP3ID3v2::ParseFrames(ID3FileIO::File &file, const TagHeader &header)
{
    m_bytVersion = header.Version;
    const int version = header.Version;
    // an unknown version, a size that is no syncsafe number, or a version 2.2 tag compressed by a
    // scheme that was never defined: the tag is there, its frames cannot be read
    if (!header.Readable() || (version == 2 && (header.Flags & 0x40)))
        return;

    // the tag area, as far as the file holds it; every frame is checked against it. It is read
    // as the frames are, and so never further than where the padding begins.
    const qint64 start = header.Marker + 10;
    const qint64 room = (header.Limit >= 0 ? header.Limit : file.Size()) - start;
    const qint64 count = qBound<qint64>(0, room, qint64(header.Size));
    ID3v2Area area(file, start, count, version <= 3 && (header.Flags & 0x80), source());
    // only a tag that the file holds whole is replaced by a write (see WriteTag)
    const bool whole = count == qint64(header.Size);
    // Version 2.4 unsynchronises frame by frame, so its frame sizes count the bytes as they stand.
    // The tag's flag says every frame is, as other readers take it, also where a frame's own flag
    // is missing.
    const quint16 unsynchronised24 = version == 4 && (header.Flags & 0x80) ? 0x0002 : 0;

    qint64 pos = version >= 3 && (header.Flags & 0x40) ? extendedHeaderLength(area, version) : 0;

    // A tag of millions of frames or values, of megabytes of text, or of pictures or inflated
    // frames past any real ones would cost the reader (and the window showing it) far more than
    // any real tag: what it spends is counted as it goes, frame by frame, and once the tag passes
    // a limit it stays unread, and unwritten.
    ID3v2Budget budget;
    const auto store = [this, version, &budget](const QList<ID3v2Frames::Frame23> &frames) {
        for (const ID3v2Frames::Frame23 &frame : frames) {
            if (frame.ID.contains("ID3"))
                continue; // no tag may hold a marker of its own: the writer leaves such an ID out
            StoredValue value;
            value.ID = frame.ID;
            value.Data = frame.ID == "USLT" && !frame.Flags ? ID3v2Frames::LyricsWithLanguage(frame.Data) : frame.Data;
            value.Flags = frame.Flags;
            value.FromFile = true;
            // (a version 2.4 frame that could be inflated already was, and its values counted, by
            // the conversion)
            if (version == 3 && (frame.Flags & ID3v2Frames::FLAG23_COMPRESSION)) {
                value.IsInflated = ID3v2Frames::InflatedData(frame, budget, value.Inflated);
                if (value.IsInflated)
                    budget.Data(frame.ID, value.Inflated.size());
            }
            if (QByteArray fields; version <= 3 && FieldsOf(value, fields))
                budget.Values(frame.ID, fields);
            if (budget.Over())
                return;
            StoreFrame(QString::fromLatin1(frame.ID), value);
        }
    };
    // version 2.4 frames become version 2.3 ones once the whole tag is read: some of them depend
    // on others (a year beside the recording time, two lists of involved people)
    QList<ID3v2Frames::Frame24> frames24;

    const int idLength = version == 2 ? 3 : 4;
    const int headerLength = version == 2 ? 6 : 10;
    for (;;) {
        area.Release(pos);
        if (!area.Reaches(pos + 1) || *area.At(pos) == '\0')
            break; // the end of the tag, or the padding has begun
        if (!area.Reaches(pos + headerLength)) {
            m_bFramesCutShort = whole; // bytes too few for a frame header
            break;
        }
        // A frame ID of the writer's own (not capitals and digits) is still a frame: its size
        // leads past it to the frames behind.
        const QByteArray id = area.Mid(pos, idLength);
        const char *p = area.At(pos + idLength);
        quint64 size = 0;
        quint16 flags = 0;
        if (version == 2) {
            size = (quint32(uchar(p[0])) << 16) | (quint32(uchar(p[1])) << 8) | uchar(p[2]);
        } else {
            flags = quint16((uchar(p[4]) << 8) | uchar(p[5]));
            size = version == 3 ? bigEndian32(p) : frameSizeV24(area, pos);
        }
        const qint64 dataAt = pos + headerLength;
        if (!area.Holds(dataAt + qint64(size))) {
            m_bFramesCutShort = whole; // the frame does not fit the tag
            break;
        }
        // every frame counts, also one that is left out or stored as it stands, before its data
        // are read
        if (!budget.Extent(10 + dataAt + qint64(size)) || !budget.Frame(id, qint64(size)))
            break;
        if (!area.Reaches(dataAt + qint64(size))) {
            m_bFramesCutShort = whole; // the file was cut short since
            break;
        }
        const QByteArray data = area.Mid(dataAt, qint64(size));
        pos = dataAt + qint64(size);

        QList<ID3v2Frames::Frame23> frames;
        bool kept = false;
        if (version == 2 || (version == 3 && isPaddedV22Id(id))) {
            ID3v2Frames::Frame23 frame;
            kept = ID3v2Frames::FromV22(id.left(3), data, frame);
            frames += frame;
        } else if (version == 3) {
            frames += ID3v2Frames::Frame23{id, flags, data};
            kept = !data.isEmpty();
        } else {
            const QByteArray id4 =
                isPaddedV22Id(id) ? ID3v2Frames::MapV22FrameId(QString::fromLatin1(id.left(3))).toLatin1() : id;
            frames24 += ID3v2Frames::Frame24{id4, quint16(flags | unsynchronised24), data};
            continue;
        }
        if (!kept)
            continue; // an empty frame, or one that has no version 2.3 form
        store(frames);
        if (budget.Over())
            break;
    }
    if (!budget.Over())
        store(ID3v2Frames::TagFromV24(frames24, budget));
    if (budget.Over()) {
        ClearTag();
        m_tagOverLimit = budget.Met();
    }
}

void cMP3ID3v2::StoreFrame(const QString &frameId, const StoredValue &value)
{
    Append(frameId, value, !ID3v2Frames::IsValidFrameId(value.ID, 4));

    QByteArray data;
    if (!FieldsOf(value, data))
        return; // encrypted, or compressed and not inflated: kept as it is, but not shown
    const QByteArray &id = value.ID;
    QString *text = nullptr;
    if (id == "TRCK")
        text = &m_sTrack;
    else if (id == "TENC")
        text = &m_sEncodedBy;
    else if (id == "TCOP")
        text = &m_sCopyright;
    else if (id == "TOPE")
        text = &m_sOriginalArtist;
    else if (id == "TCOM")
        text = &m_sComposer;
    else if (id == "TYER")
        text = &m_sYear;
    else if (id == "TIT2")
        text = &m_sTitle;
    else if (id == "TPE1")
        text = &m_sArtist;
    else if (id == "TALB")
        text = &m_sAlbum;
    if (text) {
        *text = ID3v2Frames::TextOf(data);
    } else if (id == "TDRC") {
        m_sYear = ID3v2Frames::TextOf(data).left(4);
    } else if (id == "PCNT") {
        m_sPlayCounter = ID3v2Frames::CounterOf(data);
    } else if (id == "WXXX") {
        m_sLinkTo = ID3v2Frames::UserUrlOf(data);
    } else if (id == "WOAF") {
        m_sAudioURL = ID3v2Frames::UrlOf(data);
    } else if (id == "WOAR") {
        m_sArtistURL = ID3v2Frames::UrlOf(data);
    } else if (id == "WCOM") {
        m_sBuyURL = ID3v2Frames::UrlOf(data);
    } else if (id == "USLT") {
        m_sLyrics = ID3v2Frames::LangTextOf(id, data).Text;
    } else if (id == "COMM") {
        const ID3v2Frames::LangText comment = ID3v2Frames::LangTextOf(id, data);
        if (!m_bCommentRead && comment.Description.isEmpty()) {
            m_sComment = comment.Text;
            m_bCommentRead = true;
        }
    } else if (id == "TCON") {
        ApplyGenre(ID3v2Frames::TextOf(data));
    }
}

bool cMP3ID3v2::FieldsOf(const StoredValue &value, QByteArray &out)
{
    if (value.IsInflated) {
        out = value.Inflated;
        return true;
    }
    return ID3v2Frames::ReadableData({value.ID, value.Flags, value.Data}, out);
}

void cMP3ID3v2::ApplyGenre(const QString &value)
{
    // "(n)" with n from 0 to 255 sets the number; the text after it, or else the number's name,
    // is the other genre name. Any other value is taken whole as the other genre name.
    const qsizetype open = value.indexOf(QLatin1Char('(')), close = value.indexOf(QLatin1Char(')'));
    if (open >= 0 && close > open + 1) {
        const QString number = value.mid(open + 1, close - open - 1);
        bool digits = true;
        for (const QChar c : number)
            digits = digits && c >= QLatin1Char('0') && c <= QLatin1Char('9');
        const int n = digits && number.size() <= 9 ? number.toInt() : -1;
        if (n >= 0 && n <= 255) {
            m_bytGenre = quint8(n);
            m_sOtherGenreName = close == value.size() - 1 ? GenreName(m_bytGenre) : value.mid(close + 1);
            return;
        }
    }
    m_sOtherGenreName = value;
}
