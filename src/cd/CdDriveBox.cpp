#include "cd/CdDriveBox.h"

#include "engines/CdRipperEngine.h"

#include <QComboBox>
#include <QSignalBlocker>

namespace CdDriveBox {

void FillDevices(QComboBox *cboDevices, const CdRipperEngine &reader)
{
    {
        // the box selects its first entry by itself: the check must come once the list is whole
        const QSignalBlocker quiet(cboDevices);
        const qint32 count = reader.DriveCount();
        for (qint32 i = 0; i < count; ++i)
            cboDevices->addItem(reader.DriveName(i));
        cboDevices->setCurrentIndex(-1);
    }
    if (cboDevices->count() > 0)
        cboDevices->setCurrentIndex(0);
}

} // namespace CdDriveBox
