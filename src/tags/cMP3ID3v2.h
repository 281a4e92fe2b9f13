#pragma once
#include "tags/ID3v2Budget.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QtGlobal>

#include <optional>

namespace ID3FileIO {
class File;
}

// The ID3v2 tag at the head of an MP3 file. Setting MP3File reads the tag (versions 2.2 to 2.4)
// into the frame store and the named properties; the properties and the store can then be changed,
// and Update writes the whole store back as a version 2.3 tag. Frames no property set replaced go
// back with their own bytes. Failures are raised as ID3Error.
class cMP3ID3v2
{
public:
    // True when the last read found a tag marker (also one of an unknown version).
    bool HasID3v2Tag() const { return m_lTagPos > 0; }
    quint8 ID3v2TagVersion() const { return m_bytVersion; }
    quint8 TagVersion() const { return m_bytVersion; }

    // The frame store: frame IDs in the order they were first added, compared without regard to
    // case, each with its values 1 to TagsInFrame. Before the first read there is no store, and
    // every call but TagsInFrame raises.
    qint32 FrameCount() const;
    // The frame ID at a place (from 1).
    QString Frame(qint32 index) const;
    void RemoveFrame(const QString &frameId);
    qint32 TagsInFrame(const QString &frameId) const;
    // Whether the store holds a frame the property of the frame ID takes its value from, shown or
    // not (a compressed frame that does not inflate, an encrypted one): any frame of the ID; for
    // COMM, a comment without a description, or one whose description cannot be read.
    bool HoldsField(const QString &frameId) const;
    void AddTag(const QString &frameId, const QString &value);
    // Removes value number index of the frame ID (the text is not used); the others move up.
    void RemoveTag(const QString &frameId, const QString &text, qint32 index);

    // Each set stores the field and replaces the property's frames in the store.
    QString ArtistURL() const { return m_sArtistURL; }
    void SetArtistURL(const QString &v);
    QString BuyURL() const { return m_sBuyURL; }
    void SetBuyURL(const QString &v);
    QString AudioURL() const { return m_sAudioURL; }
    void SetAudioURL(const QString &v);
    QString Copyright() const { return m_sCopyright; }
    void SetCopyright(const QString &v);
    QString Composer() const { return m_sComposer; }
    void SetComposer(const QString &v);
    QString OriginalArtist() const { return m_sOriginalArtist; }
    void SetOriginalArtist(const QString &v);
    QString LinkTo() const { return m_sLinkTo; }
    void SetLinkTo(const QString &v);
    QString PlayCounter() const { return m_sPlayCounter; }
    void SetPlayCounter(const QString &v);
    QString EncodedBy() const { return m_sEncodedBy; }
    void SetEncodedBy(const QString &v);
    QString Title() const { return m_sTitle; }
    void SetTitle(const QString &v);
    QString Artist() const { return m_sArtist; }
    void SetArtist(const QString &v);
    QString Album() const { return m_sAlbum; }
    void SetAlbum(const QString &v);
    // TYER, or the year of a version 2.4 TDRC; the set replaces both
    QString Year() const { return m_sYear; }
    void SetYear(const QString &v);
    // The first comment without a description; the set replaces that one comment only.
    QString Comment() const { return m_sComment; }
    void SetComment(const QString &v);
    QString Lyrics() const { return m_sLyrics; }
    void SetLyrics(const QString &v);
    // 255 means no genre; the genre sets write "(number)" followed by OtherGenreName
    quint8 Genre() const { return m_bytGenre; }
    void SetGenre(quint8 v);
    QString OtherGenreName() const { return m_sOtherGenreName; }
    void SetOtherGenreName(const QString &v);
    QString Track() const { return m_sTrack; }
    void SetTrack(const QString &v);

    QString GenreName(quint8 genre) const;

    QString MP3File() const { return m_sMP3File; }
    // Stores the path and reads its tag; an open or read failure is raised.
    void SetMP3File(const QString &path);

    // Writes the store into the file as a version 2.3 tag: over the old tag when the new one is
    // smaller than its area, else into a new file that takes the original's place. A tag found
    // behind the audio is moved to the head of the file.
    void Update();
    // Raises when the last read could not make out the tag's frames up to its end: a write would
    // lose what follows them, so Update leaves such a tag as it is.
    void CheckWritable() const;

private:
    // (so that the store's entries can be declared relocatable below)
    template <typename> friend class QTypeInfo;
    struct StoredValue {
        QString Text;      // a value added here (a set or AddTag)
        QByteArray ID;     // for a frame read from the file: its version 2.3 ID,
        QByteArray Data;   // data
        quint16 Flags = 0; // and flags
        bool FromFile = false;
        // a compressed frame of a version 2.3 tag, inflated for reading; Data stay as they were,
        // and are what a write puts back
        QByteArray Inflated;
        bool IsInflated = false;
    };
    struct StoredFrame {
        QString ID;
        QList<StoredValue> Values;
        // read under an ID of its writer's own ("COmM", "Date"): it is no frame of the standard
        // that only differs in case, so it is matched exactly
        bool OwnId = false;
    };
    struct TagHeader {
        qint64 Marker = -1; // offset of "ID3"; -1 when none was found
        quint8 Version = 0;
        quint8 Flags = 0;
        quint32 Size = 0; // bytes after the 10-byte header
        bool SizeSound = false;
        bool Trailing = false; // found from the end of the file, behind the audio
        qint64 Limit = -1;     // where the room for the tag ends: its RIFF chunk's end; -1 for the file's
        qint64 Area() const;   // header, frames and padding, and a footer when there is one
        // a version this class reads, with a size it can trust
        bool Readable() const { return SizeSound && Version >= 2 && Version <= 4; }
    };
    // An MP3 stream wrapped in a WAVE file (RIFF, its big-endian RIFX, or RF64 and BW64 with their
    // sizes in a ds64 chunk) keeps its tag in an "id3 " chunk, which the chunk and RIFF sizes count.
    struct RiffLayout {
        bool IsRiff = false;
        bool Sound = false; // every chunk inside the RIFF, the RIFF inside the file
        bool TooManyChunks = false;
        bool BigEndian = false; // RIFX
        quint32 Size = 0;       // the RIFF's size field
        qint64 Ds64At = -1;     // RF64 and BW64: the ds64 chunk, whose 64-bit RIFF size counts
        quint64 WideSize = 0;   // that size
        qint64 End = 0;         // where the RIFF ends by its size
        qint64 ChunkAt = -1;    // the tag's chunk header; -1 when there is none
        quint32 ChunkSize = 0;
        bool LastPadMissing = false; // the last chunk is of an odd size and the RIFF ends without its pad
    };
    // A number the write puts in front of the new tag area: a RIFF's or a chunk's size.
    struct SizePatch {
        qint64 At = 0;
        quint64 Value = 0;
        int Bytes = 4;
        bool BigEndian = false;
    };

    static TagHeader headerFrom(qint64 marker, const QByteArray &head);
    // Empties the store and the properties, as before a read.
    void ClearTag();
    void ReadTag();
    // The tag at the head of the file, in its RIFF chunk, or behind the audio; riff, when given,
    // receives the RIFF layout of a wrapped stream.
    TagHeader FindTagStart(ID3FileIO::File &file, RiffLayout *riff = nullptr) const;
    RiffLayout ReadRiff(ID3FileIO::File &file) const;
    // A tag behind the audio, ending where the file ends or where an ID3v1 tag, an APE tag or a
    // Lyrics3 block begins; Marker -1 when there is none.
    TagHeader FindTrailingTag(ID3FileIO::File &file) const;
    void ParseFrames(ID3FileIO::File &file, const TagHeader &header);
    void StoreFrame(const QString &frameId, const StoredValue &value);
    // A stored frame's data as its fields are read: inflated where it was compressed, without a
    // group byte; false when they cannot be read (encrypted, or compressed and not inflated).
    static bool FieldsOf(const StoredValue &value, QByteArray &out);
    // The description of a stored comment; false when it cannot be read.
    static bool DescriptionOf(const StoredValue &comment, QString &description);
    void ApplyGenre(const QString &value);
    void WriteTag();
    QByteArray BuildImage() const;
    // Writes the file anew with the tag area at offset at and without the old tag's bytes from
    // oldFrom to oldTo, then puts it in the original's place.
    // prefix goes right in front of the new area; each patch puts a number at an offset in front
    // of at (the sizes of a RIFF and of its chunk).
    void ReplaceFile(ID3FileIO::File &file, qint64 at, qint64 oldFrom, qint64 oldTo, QByteArray image,
                     const QByteArray &prefix = QByteArray(), const QList<SizePatch> &patches = {});
    void WriteInPlace(ID3FileIO::File &file, const TagHeader &old, QByteArray image);
    void WriteIntoRiff(ID3FileIO::File &file, const RiffLayout &riff, const TagHeader &old, const QByteArray &image);

    // The store for a change; a change may move frames, so the index is built anew at its next use.
    QList<StoredFrame> &Store();
    const QList<StoredFrame> &Store() const;
    // The place of the frame that holds the ID: one read under an ID of its own by the exact ID,
    // else the first frame of the standard by its ID in any case; with ownId, the first frame of
    // exactly that ID.
    qsizetype IndexOf(const QString &frameId, bool ownId = false) const;
    void IndexFrame(qsizetype at) const;
    void Append(const QString &frameId, const StoredValue &value, bool ownId = false);
    void ReplaceAll(const QString &frameId, const QString &value);

    QString m_sMP3File;
    qint64 m_lTagPos = 0; // 1-based position of the version byte; 0 when no tag was found
    quint8 m_bytVersion = 0;
    QString m_sTitle, m_sArtist, m_sAlbum, m_sYear, m_sComment;
    quint8 m_bytGenre = 0;
    QString m_sTrack, m_sPlayCounter, m_sEncodedBy, m_sOtherGenreName, m_sLinkTo, m_sOriginalArtist, m_sComposer,
        m_sCopyright, m_sAudioURL, m_sBuyURL, m_sArtistURL, m_sLyrics;
    bool m_bCommentRead = false;
    // The last read's frames ended at bytes that are neither a frame nor padding: a write would
    // lose them.
    bool m_bFramesCutShort = false;
    // The last read found a RIFF whose chunks do not add up: no size in it can be put right.
    bool m_bRiffNotSound = false;
    bool m_bRiffTooManyChunks = false;
    // the limit a tag far larger than any real one passed: it was left unread
    ID3v2Budget::Limit m_tagOverLimit = ID3v2Budget::Limit::None;
    std::optional<QList<StoredFrame>> m_store;
    // Where each ID first stands in the store, so that a tag of many frames reads in linear time.
    struct StoreIndex {
        QHash<QString, qsizetype> Folded;   // frames of the standard, by their case-folded ID
        QHash<QString, qsizetype> Standard; // the same, by their exact ID
        QHash<QString, qsizetype> Own;      // frames read under an ID of their own, by their exact ID
        bool Built = false;
    };
    mutable StoreIndex m_index;
};

// The store's entries move as raw bytes when it grows, which keeps a read of many frames fast.
Q_DECLARE_TYPEINFO(cMP3ID3v2::StoredValue, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(cMP3ID3v2::StoredFrame, Q_RELOCATABLE_TYPE);
