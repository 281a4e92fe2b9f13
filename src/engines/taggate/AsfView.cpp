#include "engines/taggate/AsfObjects.h"
#include "engines/taggate/SoundWalks.h"
#include "engines/taggate/TagLimits.h"

namespace taggate {

namespace {

using namespace asf;

// The play length a file properties object states (the cursor at its data), -1 when none.
qint64 playLength(Cursor &c)
{
    c.Skip(16 + 8 + 8 + 8);
    const quint64 play = c.Number(8); // 100 ns units, preroll included
    c.Skip(8);
    const quint64 preroll = c.Number(8); // milliseconds
    const quint64 flags = c.Number(4);
    // a broadcast stream states no length
    if (!(flags & 1) && play > 0 && play <= quint64(1) << 50 && preroll * 10000 < play)
        return qint64(play - preroll * 10000);
    return -1;
}

// What FFmpeg reads of an extended stream properties object past its header: a stream properties
// object may follow it.
void skipExtendedStream(Cursor &c)
{
    c.Skip(60);
    const int names = int(c.Number(2)), systems = int(c.Number(2));
    for (int i = 0; i < names && !c.AtEnd(); ++i) {
        c.Skip(2);
        c.Skip(qint64(c.Number(2)));
    }
    for (int i = 0; i < systems && !c.AtEnd(); ++i) {
        c.Skip(18);
        c.Skip(qint64(c.Number(4)));
    }
}

QByteArray le64(quint64 v)
{
    char b[8];
    qToLittleEndian(v, b);
    return QByteArray(b, 8);
}

} // namespace

qint64 AsfSoundView(FileBytes &file, qint64 from, Patches &patches, Limit *refusal)
{
    qint64 length = -1;
    const uint8_t *head = file.At(from, 30);
    if (!head || !is(head, kHeader))
        return length;
    // objects one behind the other that FFmpeg is shown as padding: one object of them all, which
    // it passes in one step however many they are
    qint64 rowAt = -1, rowEnd = -1;
    const auto endRow = [&] {
        if (rowAt < 0)
            return;
        patches.bytes.emplace_back(
            rowAt, QByteArray(reinterpret_cast<const char *>(kPadding), 16) + le64(quint64(rowEnd - rowAt)));
        patches.zeros.emplace_back(rowAt + 24, qMin(rowEnd, file.Size()));
        rowAt = -1;
    };
    int streams = 0;
    // FFmpeg goes from object to object up to the sound, into the header extension as if its
    // objects stood on their own, and on from where it stopped reading an extended stream
    // properties object
    Cursor c(file, from + 30);
    while (!c.AtEnd()) {
        const qint64 objectAt = c.At();
        Guid g;
        bool ok = false;
        if (!c.Guid(g))
            break;
        const quint64 size = c.Number(8, &ok);
        if (!ok || is(g, kData) || size < 24)
            break;
        if (is(g, kHeaderExtension)) {
            endRow();
            c.Skip(16 + 6);
            continue;
        }
        if (is(g, kExtendedStream)) {
            endRow();
            skipExtendedStream(c);
            continue;
        }
        const qint64 end = objectAt + qint64(qMin<quint64>(size, quint64(1) << 62));
        if (is(g, kFileProperties)) {
            endRow();
            length = playLength(c);
        } else if (is(g, kStreamProperties)) {
            endRow();
            // FFmpeg makes a stream of each, and opens a decoder for it when it looks into them
            if (++streams > kMaxStreams) {
                *refusal = Limit::Streams;
                return length;
            }
        } else {
            if (rowAt < 0)
                rowAt = objectAt;
            rowEnd = end;
        }
        c.Seek(end);
    }
    endRow();
    return length;
}

} // namespace taggate
