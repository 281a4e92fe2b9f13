#pragma once
// WAVE files that wrap an MP3 stream, in each wrapper, and a strict walk over their chunks.
#include "TagTestSupport.h"

#include <QByteArray>
#include <QList>
#include <QtEndian>

namespace tagtest {

struct RiffChunk {
    QByteArray id;
    qint64 at = 0;
    quint32 size = 0;
};

// The wrappers of a WAVE file: RIFF, and those whose sizes are big-endian (RIFX) or past 4 GB in a
// ds64 chunk that must come first (RF64, BW64).
struct Wrapper {
    const char *magic;
    bool bigEndian;
    bool wide;
};
constexpr Wrapper kRiff{"RIFF", false, false}, kRifx{"RIFX", true, false}, kRf64{"RF64", false, true},
    kBw64{"BW64", false, true};

inline QByteArray SizeOf(const Wrapper &w, quint32 value)
{
    return w.bigEndian ? BigEndian(value, 4) : LittleEndian(value);
}

inline QByteArray WrappedChunk(const Wrapper &w, const QByteArray &id, const QByteArray &data)
{
    return id + SizeOf(w, quint32(data.size())) + data + (data.size() % 2 ? QByteArray(1, '\0') : QByteArray());
}

inline QByteArray LittleEndian64(quint64 value)
{
    return LittleEndian(quint32(value)) + LittleEndian(quint32(value >> 32));
}

// The whole file in that wrapper; a wide one's data chunk states its size or leaves it to ds64.
inline QByteArray Wrapped(const Wrapper &w, const QByteArray &chunks, bool dataSizeInDs64 = false)
{
    if (!w.wide)
        return w.magic + SizeOf(w, quint32(4 + chunks.size())) + "WAVE" + chunks;
    QByteArray body = chunks;
    const qsizetype data = body.indexOf("data");
    const quint32 dataSize = qFromLittleEndian<quint32>(body.constData() + data + 4);
    if (dataSizeInDs64)
        body.replace(data + 4, 4, LittleEndian(0xFFFFFFFFu));
    const QByteArray ds64 = "ds64" + LittleEndian(28) + LittleEndian64(4 + 36 + body.size()) + LittleEndian64(dataSize)
        + LittleEndian64(0) + LittleEndian(0);
    return w.magic + LittleEndian(0xFFFFFFFFu) + "WAVE" + ds64 + body;
}

// The chunks of such a file walked by its own sizes; empty when they do not add up to the size
// its header (or ds64) states, or that to the file's.
inline QList<RiffChunk> WrappedChunks(const Wrapper &w, const QByteArray &bytes)
{
    const auto number = [&](qint64 at) {
        return w.bigEndian ? qFromBigEndian<quint32>(bytes.constData() + at)
                           : qFromLittleEndian<quint32>(bytes.constData() + at);
    };
    qint64 end = 8 + qint64(number(4)), pos = 12;
    qint64 dataSize = -1;
    if (w.wide) {
        if (bytes.mid(12, 4) != "ds64")
            return {};
        end = 8 + qFromLittleEndian<qint64>(bytes.constData() + 20);
        dataSize = qFromLittleEndian<qint64>(bytes.constData() + 28);
        pos = 20 + number(16);
    }
    if (end != bytes.size())
        return {};
    QList<RiffChunk> chunks;
    while (pos + 8 <= end) {
        RiffChunk chunk{bytes.mid(pos, 4), pos, number(pos + 4)};
        const qint64 size = chunk.id == "data" && chunk.size == 0xFFFFFFFFu ? dataSize : chunk.size;
        if (pos + 8 + size > end)
            return {};
        chunks += chunk;
        pos += 8 + size + (size & 1);
    }
    return pos == end || pos == end + 1 ? chunks : QList<RiffChunk>();
}

// The format of MPEG Layer III in a WAVE file, 44.1 kHz mono at 128 kbit/s, with the wrapper's
// byte order.
inline QByteArray Mp3Format(const Wrapper &w = kRiff)
{
    if (w.bigEndian)
        return BigEndian(0x55, 2) + BigEndian(1, 2) + BigEndian(44100, 4) + BigEndian(16000, 4) + BigEndian(1, 2)
            + BigEndian(0, 2) + BigEndian(12, 2) + BigEndian(1, 2) + BigEndian(2, 4) + BigEndian(417, 2)
            + BigEndian(1, 2) + BigEndian(1393, 2);
    return Hex("55 00 01 00") + LittleEndian(44100) + LittleEndian(16000) + Hex("01 00 00 00 0C 00")
        + Hex("01 00 02 00 00 00 A1 01 01 00 71 05");
}

} // namespace tagtest
