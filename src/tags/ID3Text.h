#pragma once
#include <QByteArray>
#include <QString>

// Single-byte tag text is ISO-8859-1, as other tag readers take it.
namespace ID3Text {

QString FromLatin1(const QByteArray &bytes);
// True when every character has a single-byte form.
bool IsLatin1(const QString &text);
// One byte per character; a character without a single-byte form becomes "?".
QByteArray ToLatin1(const QString &text);
// ToLatin1 cut to width bytes or filled up to it with spaces.
QByteArray Field(const QString &text, int width);

} // namespace ID3Text
