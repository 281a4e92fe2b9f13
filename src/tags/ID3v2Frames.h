#pragma once
#include "tags/ID3v2Budget.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

// The bytes of single ID3v2 frames: reading their text by its encoding and structure, turning
// version 2.2 and 2.4 frames into version 2.3 ones, and the bytes the writer gives a value of
// its own.
namespace ID3v2Frames {

// Frame flags of version 2.3 that change how the data are stored.
constexpr quint16 FLAG23_COMPRESSION = 0x0080;
constexpr quint16 FLAG23_ENCRYPTION = 0x0040;
constexpr quint16 FLAG23_GROUPING = 0x0020;

// A frame as version 2.3 stores it: its ID, flags and data.
struct Frame23 {
    QByteArray ID;
    quint16 Flags = 0;
    QByteArray Data;
};

// A frame ID of capital letters and digits, 3 characters long for version 2.2, else 4.
bool IsValidFrameId(const QByteArray &id, int length);

// The version 2.3 ID of a version 2.2 frame; empty when it has none.
QString MapV22FrameId(const QString &id22);
// A version 2.2 frame as version 2.3 stores it; false when it has no version 2.3 form.
bool FromV22(const QByteArray &id22, const QByteArray &data, Frame23 &out);
// A frame as version 2.4 stores it: its ID, version 2.4 flags and data.
struct Frame24 {
    QByteArray ID;
    quint16 Flags = 0;
    QByteArray Data;
};
// The frames of a version 2.4 tag as version 2.3 stores them, in their order: flags moved to their
// 2.3 places, the data length indicator dropped, unsynchronisation undone, text in UTF-8 or
// UTF-16BE turned into single-byte text or UTF-16 with a byte order mark in every frame that has
// an encoding, several values of a text frame joined with "/", the recording time split into
// year, date and time frames, the lists of involved people (TIPL, TMCL, IPLS) joined into one IPLS
// frame where the first of them stood, and the frames of a chapter or table of contents given
// version 2.3 headers. A split recording time gives the only year, date and time: the tag's own
// TYER, TDAT and TIME and a further recording time are left out. Frames that cannot be stored as
// version 2.3 are left out too. A compressed frame that inflates is stored inflated, as a frame
// like any other: readers of version 2.3 such as FFmpeg do not inflate frames. One that does not
// keeps its compressed data. What the conversion reads is counted in budget (the frames as they
// stand in the tag are counted by the caller); once it is over, the conversion stops and gives
// nothing.
QList<Frame23> TagFromV24(const QList<Frame24> &frames, ID3v2Budget &budget);

// Inflates zlib data whole into out, no further than the budget has room for. What it gives is
// counted in budget, also when it fails; false when the data do not inflate whole.
bool Inflate(const QByteArray &zlib, ID3v2Budget &budget, QByteArray &out);
// The data of a compressed version 2.3 frame, inflated: what follows its decompressed size (and
// its group byte). False when it is encrypted or does not inflate whole.
bool InflatedData(const Frame23 &frame, ID3v2Budget &budget, QByteArray &out);

// Undoes unsynchronisation: every FF 00 becomes FF.
QByteArray Resync(const QByteArray &data);
// Four bytes of seven bits each, most significant first.
quint32 SyncSafe(const char *bytes);

// The data of a version 2.3 frame without the bytes its flags put in front; false when the data
// are compressed or encrypted and so cannot be read here.
bool ReadableData(const Frame23 &frame, QByteArray &out);

// A text frame's strings, joined with "/" as version 2.3 joins several values.
QString TextOf(const QByteArray &data);
// A URL frame (not WXXX): single-byte text up to its first NUL.
QString UrlOf(const QByteArray &data);
// WXXX: the link after the description.
QString UserUrlOf(const QByteArray &data);
// COMM and USLT: the description and the text after the language.
struct LangText {
    QString Description;
    QString Text;
};
LangText LangTextOf(const QByteArray &id, const QByteArray &data);
// USLT data as this program once wrote them (no language, which other readers misread) in the
// layout every reader expects, with the unknown language "XXX"; any other data as they are.
QByteArray LyricsWithLanguage(const QByteArray &data);
// PCNT: the counter in decimal; empty when it is too long to show.
QString CounterOf(const QByteArray &data);

// The data the writer gives a value of its own: single-byte text behind a zero byte, or UTF-16
// with a byte order mark behind a 1 when the text has other characters; lyrics with a language
// and an empty description in front of the text; URL frames without an encoding byte; the play
// counter as a number when the text is one.
QByteArray DataFor(const QString &id, const QString &value);
// The description of a COMM value in the form the Comment property stores (a three-character
// language, then the description up to a NUL, then the text).
QString CommentDescriptionOf(const QString &value);

} // namespace ID3v2Frames
