#pragma once
#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace ID3FileIO {
class File;
}

// The area of an ID3v2 tag after its header, as the frame loop walks it: read from the file as the
// loop goes, resynchronised as it is read when the whole tag is unsynchronised, and let go behind
// the loop. What a tag costs so follows the frames read, never the padding after them nor what
// its sizes claim. Positions count from the area's start, in the bytes as the frames see them
// (after resynchronisation). A read failure is raised as ID3Error.
class ID3v2Area
{
public:
    // length: the bytes of the area the file holds, from offset start on.
    ID3v2Area(ID3FileIO::File &file, qint64 start, qint64 length, bool unsynchronised, QString source);

    // Whether the area reaches end; the bytes from the last Release up to end are then at hand.
    bool Reaches(qint64 end);
    // Bytes at hand (see Reaches).
    const char *At(qint64 at) const { return m_bytes.constData() + (at - m_base); }
    QByteArray Mid(qint64 at, qint64 count) const { return m_bytes.mid(at - m_base, count); }
    // Whether the area is at least end bytes long, and up to count bytes at a place at or after
    // the last Release (fewer at the area's end), without keeping what lies on the way.
    bool Holds(qint64 end);
    QByteArray Peek(qint64 at, qint64 count);
    // The loop needs no byte before at any more.
    void Release(qint64 at) { m_release = qMax(m_release, at); }

private:
    // How far the file has been read: bytes of the file, and the area's bytes they gave.
    struct Cursor {
        qint64 raw = 0;
        qint64 pos = 0;
        bool afterFF = false; // the last byte read is an FF, whose zero byte may come next
    };
    // Reads on from the cursor `want` bytes of the file, or a piece when that is more, onto the end
    // of out as the frames see them; false at the area's end.
    bool readOn(Cursor &cursor, qint64 want, QByteArray &out);

    ID3FileIO::File &m_file;
    qint64 m_start = 0, m_length = 0;
    bool m_unsynchronised = false;
    QString m_source;
    QByteArray m_bytes; // the bytes at hand, from m_base on
    qint64 m_base = 0;
    qint64 m_release = 0;
    Cursor m_read;
};
