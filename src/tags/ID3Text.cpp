/*
 * Converts between QString and single-byte ISO-8859-1 tag text, with Field fitting text into the
 * fixed-width fields of a tag.
 */
#include "tags/ID3Text.h"

namespace ID3Text {

QString FromLatin1(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes);
}

bool IsLatin1(const QString &text)
{
    for (const QChar c : text)
        if (c.unicode() > 0xFF)
            return false;
    return true;
}

// For example, "é" (U+00E9) stays one byte, while "€" becomes "?". A lone surrogate also gives one
// "?".
QByteArray ToLatin1(const QString &text)
{
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.unicode() <= 0xFF) {
            out += char(c.unicode());
            continue;
        }
        out += '?';
        // a character outside the basic plane is one "?", not two
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
    }
    return out;
}

// The cut is made on bytes after conversion, so no character is split; for example, "Abc" at width
// 5 gives "Abc  ".
QByteArray Field(const QString &text, int width)
{
    QByteArray out = ToLatin1(text).left(width);
    if (out.size() < width)
        out.append(width - out.size(), ' ');
    return out;
}

} // namespace ID3Text
