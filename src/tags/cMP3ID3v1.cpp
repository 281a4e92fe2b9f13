#include "tags/cMP3ID3v1.h"

#include "engines/taggate/RiffChunks.h"

#include "tags/ID3Error.h"
#include "tags/ID3FileIO.h"
#include "tags/ID3Genres.h"
#include "tags/ID3Text.h"

#include <fcntl.h>

namespace {

constexpr qint64 kTagSize = 128;
constexpr int kTitleAt = 3, kArtistAt = 33, kAlbumAt = 63, kYearAt = 93, kCommentAt = 97;
constexpr int kZeroAt = 125, kTrackAt = 126, kGenreAt = 127;

QString source()
{
    return ID3Error::SourceOf("cMP3ID3v1");
}

} // namespace

void cMP3ID3v1::SetMP3File(const QString &path)
{
    m_sMP3File = path;
    ReadTag();
}

void cMP3ID3v1::Update()
{
    WriteTag();
}

QString cMP3ID3v1::GenreName(quint8 genre) const
{
    return ID3Genres::GenreName(genre);
}

QString cMP3ID3v1::StripNulls(const QByteArray &field)
{
    QByteArray kept;
    kept.reserve(field.size());
    for (const char c : field)
        if (c != '\0')
            kept += c;
    qsizetype from = 0, to = kept.size();
    while (from < to && kept.at(from) == ' ')
        ++from;
    while (to > from && kept.at(to - 1) == ' ')
        --to;
    return ID3Text::FromLatin1(kept.mid(from, to - from));
}

void cMP3ID3v1::ReadTag()
{
    m_bHasTag = false;
    m_sComment.clear();
    m_sArtist.clear();
    m_sAlbum.clear();
    m_sYear.clear();
    m_sTitle.clear();
    m_bytGenre = 255;
    m_bytTrack = 0;
    m_v10Comment.clear();
    m_sReadComment.clear();

    ID3FileIO::File file;
    if (const int e = file.Open(m_sMP3File, O_RDONLY))
        throw ID3Error::FromSystem(e, source());
    if (file.IsDirectory())
        throw ID3Error::FromSystem(EISDIR, source());
    if (file.Size() <= kTagSize)
        return;
    QByteArray block;
    if (const int e = file.ReadExactly(file.Size() - kTagSize, kTagSize, block))
        throw ID3Error::FromSystem(e, source());
    if (!block.startsWith("TAG"))
        return;

    m_bHasTag = true;
    m_sTitle = StripNulls(block.mid(kTitleAt, 30));
    m_sArtist = StripNulls(block.mid(kArtistAt, 30));
    m_sAlbum = StripNulls(block.mid(kAlbumAt, 30));
    m_sYear = StripNulls(block.mid(kYearAt, 4));
    m_sComment = StripNulls(block.mid(kCommentAt, 28));
    m_bytGenre = quint8(block.at(kGenreAt));
    if (block.at(kZeroAt) == '\0') {
        m_bytTrack = quint8(block.at(kTrackAt));
    } else {
        // version 1.0: the comment runs over all 30 bytes and there is no track number
        m_v10Comment = block.mid(kCommentAt, 30);
        m_sReadComment = m_sComment;
    }
}

QByteArray cMP3ID3v1::Block() const
{
    QByteArray block("TAG");
    block += ID3Text::Field(m_sTitle, 30);
    block += ID3Text::Field(m_sArtist, 30);
    block += ID3Text::Field(m_sAlbum, 30);
    block += ID3Text::Field(m_sYear, 4);
    if (!m_v10Comment.isEmpty() && m_sComment == m_sReadComment && m_bytTrack == 0) {
        block += m_v10Comment;
    } else {
        block += ID3Text::Field(m_sComment, 28);
        block += '\0';
        block += char(m_bytTrack);
    }
    block += char(m_bytGenre);
    return block;
}

void cMP3ID3v1::WriteTag()
{
    ID3FileIO::File file;
    if (const int e = file.Open(m_sMP3File, O_RDWR | O_CREAT))
        throw ID3Error::FromSystem(e, source());
    // an empty file, a missing one (just created, and left empty), a file too short to hold
    // audio and a tag, and anything that is not a plain file are no MP3 files to write into
    if (!file.IsRegular() || file.Size() <= kTagSize) {
        file.Close();
        throw ID3Error::NotValidMp3(m_sMP3File, source());
    }

    // A WAVE file holds its tags in its chunks: a tag behind them would stand outside the sizes the
    // file states, and be read as one more chunk.
    QByteArray head;
    if (const int e = file.ReadExactly(0, 12, head))
        throw ID3Error::FromSystem(e, source());
    if (taggate::RiffFormOf(head) != taggate::RiffForm::None)
        throw ID3Error::NoID3v1InRiff(m_sMP3File, source());

    const qint64 length = file.Size();
    QByteArray marker;
    if (const int e = file.ReadExactly(length - kTagSize, 3, marker))
        throw ID3Error::FromSystem(e, source());
    const QByteArray block = Block();
    if (marker == "TAG") {
        if (const int e = file.WriteAt(length - kTagSize + 3, block.mid(3)))
            throw ID3Error::FromSystem(e, source());
    } else if (const int e = file.WriteAt(length, block)) {
        // a tag cut short by a full disk would be read as audio: take it off again
        file.Truncate(length);
        throw ID3Error::FromSystem(e, source());
    }
    if (const int e = file.Close())
        throw ID3Error::FromSystem(e, source());
}
