#include "engines/taggate/Census.h"

namespace taggate::census {

void MeasureInfo(const QByteArray &list, Budget &budget)
{
    // TagLib's reading of the list: entries of a stated length, each at an even offset
    const qint64 size = list.size();
    const auto *data = reinterpret_cast<const uint8_t *>(list.constData());
    for (qint64 p = 4; p + 8 <= size;) {
        const qint64 length = qFromLittleEndian<quint32>(data + p + 4);
        if (length > size - p - 8)
            break;
        if (!budget.Entries(1) || !budget.Text(length))
            return;
        p += ((length + 1) & ~qint64(1)) + 8;
    }
}

} // namespace taggate::census
