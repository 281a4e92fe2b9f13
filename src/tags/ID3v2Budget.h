#pragma once
#include <QByteArray>
#include <QtGlobal>

// What reading one ID3v2 tag has cost so far, counted as the reader goes against the limits of a
// tag (engines/taggate/TagLimits.h): the bytes its frames take, the frames and the values their
// text splits into, the text, the pictures and other binary data, and what compressed frames
// inflate to. Real tags stay far below each; once one is passed the reader stops and leaves the
// whole tag unread.
class ID3v2Budget
{
public:
    enum class Limit { None, Pieces, Text, Binary, Inflated, TagBytes };

    // The tag up to the end of a frame, its header and the frames before it included (padding
    // comes after the frames, and never counts). False once the tag is larger than a tag may be.
    bool Extent(qint64 bytes);
    // A frame as it stands in the tag: one piece, and its bytes as text or binary by its ID
    // (versions 2.2 to 2.4). False once a limit is passed.
    bool Frame(const QByteArray &id, qint64 bytes);
    // A frame's data beyond those counted with it (what a compressed frame inflated to).
    bool Data(const QByteArray &id, qint64 bytes);
    // The values the fields of a frame split into: every terminator of its text, as the reader
    // finds it (a zero byte, or two at an even place in UTF-16).
    bool Values(const QByteArray &id, const QByteArray &fields);
    // A frame inside a chapter or a table of contents.
    bool Piece();

    // What compressed frames may still inflate to, and what one did (past the room, it passes
    // the limit).
    qint64 InflateRoom() const;
    bool Inflated(qint64 bytes);

    bool Over() const { return m_met != Limit::None; }
    Limit Met() const { return m_met; }

private:
    bool add(qint64 &count, qint64 n, qint64 limit, Limit which);

    qint64 m_pieces = 0, m_text = 0, m_binary = 0, m_inflated = 0;
    Limit m_met = Limit::None;
};
