#pragma once
// The objects of an ASF file (WMA): their GUIDs, and the reads of a walk over them.
#include "engines/taggate/FileBytes.h"

#include <QtEndian>
#include <QtGlobal>

#include <cstring>

namespace taggate::asf {

using Guid = uint8_t[16];
inline const Guid kHeader = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                             0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
inline const Guid kData = {0x36, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                           0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
inline const Guid kFileProperties = {0xA1, 0xDC, 0xAB, 0x8C, 0x47, 0xA9, 0xCF, 0x11,
                                     0x8E, 0xE4, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
inline const Guid kContent = {0x33, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                              0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
inline const Guid kExtendedContent = {0x40, 0xA4, 0xD0, 0xD2, 0x07, 0xE3, 0xD2, 0x11,
                                      0x97, 0xF0, 0x00, 0xA0, 0xC9, 0x5E, 0xA8, 0x50};
inline const Guid kHeaderExtension = {0xB5, 0x03, 0xBF, 0x5F, 0x2E, 0xA9, 0xCF, 0x11,
                                      0x8E, 0xE3, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
inline const Guid kMetadata = {0xEA, 0xCB, 0xF8, 0xC5, 0xAF, 0x5B, 0x77, 0x48,
                               0x84, 0x67, 0xAA, 0x8C, 0x44, 0xFA, 0x4C, 0xCA};
inline const Guid kMetadataLibrary = {0x94, 0x1C, 0x23, 0x44, 0x98, 0x94, 0xD1, 0x49,
                                      0xA1, 0x41, 0x1D, 0x13, 0x4E, 0x45, 0x70, 0x54};
inline const Guid kExtendedStream = {0xCB, 0xA5, 0xE6, 0x14, 0x72, 0xC6, 0x32, 0x43,
                                     0x83, 0x99, 0xA9, 0x69, 0x52, 0x06, 0x5B, 0x5A};

inline const Guid kStreamProperties = {0x91, 0x07, 0xDC, 0xB7, 0xB7, 0xA9, 0xCF, 0x11,
                                       0x8E, 0xE6, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
inline const Guid kPadding = {0x74, 0xD4, 0x06, 0x18, 0xDF, 0xCA, 0x09, 0x45,
                              0xA4, 0xBA, 0x9A, 0xAB, 0xCB, 0x96, 0xAA, 0xE8};

inline bool is(const uint8_t *guid, const Guid &known)
{
    return std::memcmp(guid, known, 16) == 0;
}

// The reads of a walk: in turn from a place, little-endian numbers, nothing (and no place) past
// the end of the bytes.
class Cursor
{
public:
    // Bytes up to `end`, or the whole file.
    Cursor(FileBytes &file, qint64 at, qint64 end = -1) : m_file(file), m_at(at), m_end(end >= 0 ? end : file.Size()) {}
    qint64 At() const { return m_at; }
    qint64 End() const { return m_end; }
    void Seek(qint64 at) { m_at = at; }
    void Skip(qint64 n) { m_at += n; }
    bool AtEnd() const { return m_at >= m_end; }
    // A number of 1, 2, 4 or 8 bytes; 0 (and *ok false) past the end.
    quint64 Number(int bytes, bool *ok = nullptr)
    {
        const uint8_t *p = m_at + bytes <= m_end ? m_file.At(m_at, bytes) : nullptr;
        m_at += bytes;
        if (ok)
            *ok = p != nullptr;
        if (!p)
            return 0;
        switch (bytes) {
        case 1: return *p;
        case 2: return qFromLittleEndian<quint16>(p);
        case 4: return qFromLittleEndian<quint32>(p);
        default: return qFromLittleEndian<quint64>(p);
        }
    }
    bool Guid(Guid &g)
    {
        const uint8_t *p = m_at + 16 <= m_end ? m_file.At(m_at, 16) : nullptr;
        if (!p)
            return false;
        std::memcpy(g, p, 16);
        m_at += 16;
        return true;
    }
    // A name in UTF-16LE of `length` bytes from here, compared with an ASCII one (its closing zero,
    // if any, left aside).
    bool NameIs(qint64 length, const char *ascii)
    {
        const qint64 n = qint64(qstrlen(ascii));
        if (length != 2 * n && length != 2 * n + 2)
            return false;
        const uint8_t *name = m_file.At(m_at, 2 * n);
        if (!name)
            return false;
        for (qint64 i = 0; i < n; ++i)
            if (name[2 * i] != uchar(ascii[i]) || name[2 * i + 1] != 0)
                return false;
        return true;
    }
    FileBytes &File() { return m_file; }

private:
    FileBytes &m_file;
    qint64 m_at;
    const qint64 m_end;
};

// True when the bytes start with an ASF header object's GUID.
inline bool IsHeader(const uint8_t *bytes, qint64 n)
{
    return n >= 16 && is(bytes, kHeader);
}

} // namespace taggate::asf
