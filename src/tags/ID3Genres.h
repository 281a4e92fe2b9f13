#pragma once
#include <QString>
#include <QtGlobal>

namespace ID3Genres {

// The genre's name for numbers 0 to 147 (123 has none); the empty text for any other number,
// 255 ("no genre") among them. Both tag classes and the tag editor's genre list use this table.
QString GenreName(quint8 genre);

} // namespace ID3Genres
