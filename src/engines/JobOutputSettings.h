#pragma once
#include "engines/DestinationFormats.h"

#include <QString>

// What a job window hands a component about the files it writes: the output format with its
// settings record (once per run) and the seven tags (per file). The converter, the joiner and the
// CD reader take them alike. The values are kept here, so a test fake only has to implement the
// work; the setters are virtual so that it can record the calls.
class JobOutputSettings
{
public:
    virtual ~JobOutputSettings() = default;

    // ---- tags written into the next output ----
    QString TagAlbum() const { return m_tagAlbum; }
    QString TagArtist() const { return m_tagArtist; }
    QString TagComment() const { return m_tagComment; }
    QString TagGenre() const { return m_tagGenre; }
    QString TagTitle() const { return m_tagTitle; }
    QString TagTrack() const { return m_tagTrack; }
    QString TagYear() const { return m_tagYear; }
    virtual void SetTagAlbum(const QString &text) { m_tagAlbum = text; }
    virtual void SetTagArtist(const QString &text) { m_tagArtist = text; }
    virtual void SetTagComment(const QString &text) { m_tagComment = text; }
    virtual void SetTagGenre(const QString &text) { m_tagGenre = text; }
    virtual void SetTagTitle(const QString &text) { m_tagTitle = text; }
    virtual void SetTagTrack(const QString &text) { m_tagTrack = text; }
    virtual void SetTagYear(const QString &text) { m_tagYear = text; }

    // ---- output format, once per run ----
    qint32 OutputFormat() const { return m_outputFormat; }
    virtual void SetOutputFormat(qint32 code) { m_outputFormat = code; }
    virtual void SetWavFormat(const WavDestinationFormat &format) { m_wav = format; }
    virtual void SetAcmFormat(const QString &tagName, const QString &formatName)
    {
        m_acmTag = tagName;
        m_acmFormat = formatName;
    }
    virtual void SetMp3Format(const Mp3DestinationFormat &format) { m_mp3 = format; }
    virtual void SetWmaFormat(const WmaDestinationFormat &format) { m_wma = format; }
    virtual void SetOggFormat(const OggDestinationFormat &format) { m_ogg = format; }
    virtual void SetApeLevel(qint32 level) { m_apeLevel = level; }

    // The records as last set.
    const WavDestinationFormat &WavFormat() const { return m_wav; }
    QString AcmTagName() const { return m_acmTag; }
    QString AcmFormatName() const { return m_acmFormat; }
    const Mp3DestinationFormat &Mp3Format() const { return m_mp3; }
    const WmaDestinationFormat &WmaFormat() const { return m_wma; }
    const OggDestinationFormat &OggFormat() const { return m_ogg; }
    qint32 ApeLevel() const { return m_apeLevel; }

protected:
    QString m_tagAlbum, m_tagArtist, m_tagComment, m_tagGenre, m_tagTitle, m_tagTrack, m_tagYear;
    qint32 m_outputFormat = DestWav;
    WavDestinationFormat m_wav;
    QString m_acmTag, m_acmFormat;
    Mp3DestinationFormat m_mp3;
    WmaDestinationFormat m_wma;
    OggDestinationFormat m_ogg;
    qint32 m_apeLevel = 0;
};
