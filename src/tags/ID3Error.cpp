/*
 * Builds the errors the tag classes throw; each named factory picks a fixed number and writes a
 * sentence around the path, and the constructor turns it into an ID3Error. The constructor
 * composes the what() text once. Numbers either come from the system's errno, as in FromSystem, or
 * are the class's own constants. Several factories share one number and differ only in wording, so
 * a caller that tells failures apart by Number cannot separate them.
 */
#include "tags/ID3Error.h"

#include "engines/taggate/TagLimits.h"

#include "platform/ProgramFolder.h"

#include <cerrno>
#include <cstring>

// The what() text is "description (number)", kept as UTF-8 in m_what so the pointer what() returns
// stays valid for the error's whole life. For example, InvalidArgument gives "Invalid procedure
// call or argument (5)". The 0x8004... constants are negative as qint32, so they print with a
// minus sign.
ID3Error::ID3Error(qint32 number, const QString &description, const QString &source)
    : Number(number)
    , Description(description)
    , Source(source)
    , m_what((description + QStringLiteral(" (") + QString::number(number) + QLatin1Char(')')).toUtf8())
{
}

// Number is the errno value itself, so a caller can compare it with ENOSPC, EACCES and the like.
// The text comes from strerror, decoded in the local 8-bit encoding.
ID3Error ID3Error::FromSystem(int errnoValue, const QString &source)
{
    // a read that ended early leaves no errno; the file changed under us or is cut short
    if (errnoValue == 0)
        errnoValue = EIO;
    return ID3Error(errnoValue, QString::fromLocal8Bit(std::strerror(errnoValue)), source);
}

ID3Error ID3Error::NotValidMp3(const QString &path, const QString &source)
{
    return ID3Error(ERR_NOT_VALID_MP3, path + QStringLiteral(" is not a valid MP3 file."), source);
}

ID3Error ID3Error::TagNotReadWhole(const QString &path, const QString &source)
{
    return ID3Error(
        ERR_TAG_NOT_READ_WHOLE,
        path + QStringLiteral(" holds an ID3v2 tag whose frames cannot all be read. The tag was left as it is."),
        source);
}

// Uses the same number as TagNotReadWhole; only the text names which budget limit was passed.
ID3Error ID3Error::TagTooCostly(const QString &path, const QString &source, ID3v2Budget::Limit limit)
{
    // Whole megabytes, rounded down by the shift; for example, 5,500,000 bytes gives 5.
    const auto megabytes = [](qint64 bytes) { return QString::number(bytes >> 20); };
    QString passed;
    switch (limit) {
    // None has no text of its own and is reported as the piece count.
    case ID3v2Budget::Limit::None:
    case ID3v2Budget::Limit::Pieces:
        passed = QStringLiteral("more than %1 frames and values").arg(taggate::kMaxTagPieces);
        break;
    case ID3v2Budget::Limit::Text:
        passed = QStringLiteral("more than %1 MB of text").arg(megabytes(taggate::kMaxTextBytes));
        break;
    case ID3v2Budget::Limit::Binary:
        passed = QStringLiteral("more than %1 MB of pictures and other binary values")
                     .arg(megabytes(taggate::kMaxBinaryBytes));
        break;
    case ID3v2Budget::Limit::Inflated:
        passed = QStringLiteral("compressed frames that inflate to more than %1 MB")
                     .arg(megabytes(taggate::kMaxInflatedBytes));
        break;
    case ID3v2Budget::Limit::TagBytes:
        passed = QStringLiteral("more than %1 MB of frames").arg(megabytes(taggate::kMaxTagBytes));
        break;
    }
    return ID3Error(ERR_TAG_NOT_READ_WHOLE,
                    path + QStringLiteral(" holds an ID3v2 tag far larger than any real one (") + passed
                        + QStringLiteral("), which was not read. The tag was left as it is."),
                    source);
}

ID3Error ID3Error::RiffNotReadWhole(const QString &path, const QString &source)
{
    return ID3Error(
        ERR_RIFF_NOT_READ_WHOLE,
        path + QStringLiteral(" is a RIFF file whose chunks cannot all be read. The file was left as it is."), source);
}

// Shares ERR_RIFF_NOT_READ_WHOLE with RiffNotReadWhole, so only the text shows that the chunk
// limit was the cause.
ID3Error ID3Error::RiffTooManyChunks(const QString &path, const QString &source)
{
    return ID3Error(
        ERR_RIFF_NOT_READ_WHOLE,
        path
            + QStringLiteral(" is a RIFF file of more than %1 chunks, more than any real file has. The file "
                             "was left as it is.")
                  .arg(taggate::kMaxRiffChunks),
        source);
}

ID3Error ID3Error::NoID3v1InRiff(const QString &path, const QString &source)
{
    return ID3Error(ERR_NO_ID3V1_IN_RIFF,
                    path
                        + QStringLiteral(" is a RIFF file, which keeps its tags in a chunk and has no place for an "
                                         "ID3v1 tag. The file was left as it is."),
                    source);
}

// Unlike the path errors, this error and ObjectNotSet use small numbers and carry no path.
ID3Error ID3Error::InvalidArgument(const QString &source)
{
    return ID3Error(ERR_INVALID_ARGUMENT, QStringLiteral("Invalid procedure call or argument"), source);
}

ID3Error ID3Error::ObjectNotSet(const QString &source)
{
    return ID3Error(ERR_OBJECT_NOT_SET, QStringLiteral("Object variable or With block variable not set"), source);
}

// For example, className "cMP3ID3v2" gives "<executable>.cMP3ID3v2".
QString ID3Error::SourceOf(const char *className)
{
    return platform::ExecutableName() + QLatin1Char('.') + QLatin1String(className);
}
