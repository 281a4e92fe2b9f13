#include "engines/taggate/Census.h"

namespace taggate::census {

bool InfoTooCostly(FileBytes &file, qint64 dataAt, qint64 size)
{
    // TagLib's reading of the list: entries of a printable name, each at an even offset
    Budget budget;
    for (qint64 p = 4; p + 8 <= size;) {
        const uint8_t *entry = file.At(dataAt + p, 8);
        if (!entry)
            break;
        const qint64 length = qFromLittleEndian<quint32>(entry + 4);
        if (length > size - p - 8)
            break;
        if (!budget.Entries(1) || !budget.Text(length))
            return true;
        p += ((length + 1) & ~qint64(1)) + 8;
    }
    return false;
}

} // namespace taggate::census
