/*
 * Turns stored setting texts into whole numbers and maps check boxes to and from their stored 0, 1
 * and 2.
 */
#include "app/StoredValues.h"

#include "platform/Twips.h"

#include <QCheckBox>

namespace StoredValues {

std::optional<qint64> WholeNumber(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    bool ok = false;
    // A whole-number text is taken as it is; otherwise a decimal text such as "2.5" goes through
    // platform::RoundHalfEven.
    qint64 n = t.toLongLong(&ok);
    if (!ok) {
        const double d = t.toDouble(&ok);
        if (!ok || d < -2147483648.0 || d > 2147483647.0)
            return std::nullopt;
        n = platform::RoundHalfEven(d);
    }
    // Checked again for texts that parsed as whole numbers directly, such as "5000000000".
    if (n < -2147483648LL || n > 2147483647LL)
        return std::nullopt;
    return n;
}

int CheckValue(const QCheckBox *box)
{
    switch (box->checkState()) {
    case Qt::Checked: return 1;
    case Qt::PartiallyChecked: return 2;
    default: return 0;
    }
}

bool SetCheckValue(QCheckBox *box, qint64 value)
{
    switch (value) {
    case 0: box->setCheckState(Qt::Unchecked); return true;
    case 1: box->setCheckState(Qt::Checked); return true;
    case 2:
        box->setTristate(true);
        box->setCheckState(Qt::PartiallyChecked);
        return true;
    default: return false;
    }
}

} // namespace StoredValues
