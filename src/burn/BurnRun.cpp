#include "burn/BurnRun.h"

#include "app/mdlFunctions.h"
#include "engines/AudioCdBurnerEngine.h"
#include "engines/DriveTable.h"
#include "lists/ItemRow.h"
#include "platform/cGrid.h"

#include <QComboBox>
#include <QSignalBlocker>

namespace BurnRun {

void FillDriveList(QComboBox *cboDrv, qint32 count, const std::function<QString(qint32)> &driveName)
{
    {
        // the box selects its first entry by itself: the selection must come once the list is whole
        const QSignalBlocker quiet(cboDrv);
        for (qint32 i = 1; i <= count; ++i)
            cboDrv->addItem(driveName(i));
        cboDrv->setCurrentIndex(-1);
    }
    if (cboDrv->count() > 0)
        cboDrv->setCurrentIndex(0);
}

void FillSpeedList(QComboBox *cboSpeed, qint32 count, const std::function<QString(qint32)> &speed)
{
    const QSignalBlocker quiet(cboSpeed);
    cboSpeed->clear();
    for (qint32 i = 1; i <= count; ++i) {
        const QString s = speed(i);
        const qint32 kbs = s.trimmed().toInt();
        cboSpeed->addItem(s + QStringLiteral(" KB/s (") + QString::number(kbs / 176) + QStringLiteral("x)"), kbs);
    }
    cboSpeed->addItem(QStringLiteral("Max."), AudioCdBurnerEngine::FastestSpeed);
    cboSpeed->setCurrentIndex(cboSpeed->count() - 1);
}

qint32 SelectedSpeed(const QComboBox *cboSpeed)
{
    bool ok = false;
    const qint32 speed = cboSpeed->currentData().toInt(&ok);
    return ok && cboSpeed->currentIndex() >= 0 ? speed : AudioCdBurnerEngine::FastestSpeed;
}

QString DriveLetter(const QComboBox *cboDrv)
{
    return cboDrv->currentText().left(1);
}

void OpenDriveRoot(QWidget *owner, const QComboBox *cboDrv)
{
    const QString root = DriveTable::Load().RootFolder(cboDrv->currentText().left(2));
    if (!root.isEmpty())
        mdlFunctions::ShellOpen(owner, root);
}

qint32 AddTracks(AudioCdBurnerEngine &writer, const platform::cGrid *grid, QPlainTextEdit *log)
{
    for (qint32 row = 1; row <= grid->Rows(); ++row) {
        const QString file = ItemRow::CellByKey(grid, row, ItemRow::Key(ItemRow::COL_FILE));
        if (!writer.AddTrack(file))
            mdlFunctions::AddLogLine(QStringLiteral("Cannot add ") + mdlFunctions::GetFileName(file), log);
    }
    return writer.TrackCount();
}

QString ErrorLine(qint32 code, const QString &text)
{
    return QStringLiteral("Error:") + text + QLatin1Char('(') + QString::number(code) + QLatin1Char(')');
}

} // namespace BurnRun
