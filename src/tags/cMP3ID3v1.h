#pragma once
#include <QByteArray>
#include <QString>
#include <QtGlobal>

// The ID3v1 tag in the last 128 bytes of an MP3 file (the version 1.1 layout: a 28-character
// comment, a zero byte and the track number). Setting MP3File reads the tag at once; the fields can
// then be changed freely, and Update writes them back. Failures are raised as ID3Error.
class cMP3ID3v1
{
public:
    QString MP3File() const { return m_sMP3File; }
    // Stores the path and reads its tag; an open failure is raised with the fields already reset.
    void SetMP3File(const QString &path);
    // Writes the fields into the file named by MP3File: over the old tag, or appended after the
    // file's last byte when it has none. A WAVE file (RIFF, RIFX, RF64, BW64) gets none.
    void Update();

    bool HasID3v1Tag() const { return m_bHasTag; }
    QString Title() const { return m_sTitle; }
    void SetTitle(const QString &v) { m_sTitle = v; }
    QString Artist() const { return m_sArtist; }
    void SetArtist(const QString &v) { m_sArtist = v; }
    QString Album() const { return m_sAlbum; }
    void SetAlbum(const QString &v) { m_sAlbum = v; }
    QString Year() const { return m_sYear; }
    void SetYear(const QString &v) { m_sYear = v; }
    quint8 Track() const { return m_bytTrack; }
    void SetTrack(quint8 v) { m_bytTrack = v; }
    QString Comment() const { return m_sComment; }
    void SetComment(const QString &v) { m_sComment = v; }
    // 255 means no genre
    quint8 Genre() const { return m_bytGenre; }
    void SetGenre(quint8 v) { m_bytGenre = v; }
    // The genre's name; the empty text for a number without one.
    QString GenreName(quint8 genre) const;

private:
    void ReadTag();
    static QString StripNulls(const QByteArray &field);
    void WriteTag();
    QByteArray Block() const;

    QString m_sMP3File;
    bool m_bHasTag = false;
    QString m_sTitle, m_sArtist, m_sAlbum, m_sYear, m_sComment;
    quint8 m_bytGenre = 0;
    quint8 m_bytTrack = 0;
    // A version 1.0 tag fills all 30 comment bytes and has no track. Its last two comment bytes are
    // written back unchanged as long as the comment and the track stay as they were read.
    QByteArray m_v10Comment;
    QString m_sReadComment;
};
