#pragma once
#include "tags/ID3v2Budget.h"

#include <QString>
#include <QtGlobal>

#include <exception>

// The one failure the ID3 tag classes raise: the failing step's number and description, and the
// source, the program's executable name followed by the class (".cMP3ID3v1", ".cMP3ID3v2"). The tag
// editor shows it as the description followed by the number in parentheses.
class ID3Error : public std::exception
{
public:
    ID3Error(qint32 number, const QString &description, const QString &source);

    qint32 Number = 0;
    QString Description;
    QString Source;

    const char *what() const noexcept override { return m_what.constData(); }

    // "<path> is not a valid MP3 file." (0x80041001)
    static constexpr qint32 ERR_NOT_VALID_MP3 = qint32(0x80041001u);
    // "<path> holds an ID3v2 tag whose frames cannot all be read; ..." and "<path> holds an ID3v2
    // tag far larger than any real one, ..." (0x80041002)
    static constexpr qint32 ERR_TAG_NOT_READ_WHOLE = qint32(0x80041002u);
    // "<path> is a RIFF file whose chunks cannot all be read. ..." and "<path> is a RIFF file of
    // more than ... chunks, ..." (0x80041003)
    static constexpr qint32 ERR_RIFF_NOT_READ_WHOLE = qint32(0x80041003u);
    // "<path> is a RIFF file, which ... has no place for an ID3v1 tag. ..." (0x80041004)
    static constexpr qint32 ERR_NO_ID3V1_IN_RIFF = qint32(0x80041004u);
    // a lookup in the frame store, or an argument the call cannot take
    static constexpr qint32 ERR_INVALID_ARGUMENT = 5;
    // the frame store does not exist before the first read
    static constexpr qint32 ERR_OBJECT_NOT_SET = 91;

    // The system's number and text for an errno value.
    static ID3Error FromSystem(int errnoValue, const QString &source);
    static ID3Error NotValidMp3(const QString &path, const QString &source);
    static ID3Error TagNotReadWhole(const QString &path, const QString &source);
    // names the limit the tag passed
    static ID3Error TagTooCostly(const QString &path, const QString &source, ID3v2Budget::Limit limit);
    static ID3Error RiffNotReadWhole(const QString &path, const QString &source);
    static ID3Error RiffTooManyChunks(const QString &path, const QString &source);
    static ID3Error NoID3v1InRiff(const QString &path, const QString &source);
    static ID3Error InvalidArgument(const QString &source);
    static ID3Error ObjectNotSet(const QString &source);

    // The executable's name followed by ".", and the class name.
    static QString SourceOf(const char *className);

private:
    QByteArray m_what;
};
