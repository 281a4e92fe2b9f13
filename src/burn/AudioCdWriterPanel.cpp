/*
 * Fills the writer's drive and speed boxes from an AudioCdBurnerEngine, shows the disc in a drive
 * on three labels, and formats the error line of a burn. Drives and speeds are read from the
 * engine by index starting at 1. The capacity label is derived through CapacityPerSecond and
 * half-even rounding.
 */
#include "burn/AudioCdWriterPanel.h"

#include "app/mdlFunctions.h"
#include "engines/AudioCdBurnerEngine.h"
#include "platform/ColorValue.h"

#include <QComboBox>
#include <QLabel>
#include <QSignalBlocker>

#include <limits>

namespace AudioCdWriterPanel {

namespace {
// KB/s of single speed.
constexpr qint32 SingleSpeed = 176;
// Units of capacity in a second of audio.
constexpr double CapacityPerSecond = 153535.0;
constexpr qint32 StateOkColor = 32768; // green
constexpr qint32 StateBadColor = 255;  // red
} // namespace

void FillDriveList(AudioCdBurnerEngine &engine, QComboBox *cboDrv)
{
    {
        // the box selects its first entry by itself: the selection must come once the list is whole
        const QSignalBlocker quiet(cboDrv);
        const qint32 n = engine.DriveCount();
        for (qint32 i = 1; i <= n; ++i)
            cboDrv->addItem(engine.DriveName(i));
        cboDrv->setCurrentIndex(-1);
    }
    // This selection happens outside the blocker, so currentIndexChanged fires once, with the
    // whole list present. With no drives nothing fires, and the speed list and disc labels keep
    // their old contents.
    if (cboDrv->count() > 0)
        cboDrv->setCurrentIndex(0);
}

void FillSpeedList(AudioCdBurnerEngine &engine, const QString &letter, QComboBox *cboSpeed)
{
    const qint32 n = engine.SpeedCount(letter);
    cboSpeed->clear();
    for (qint32 i = 1; i <= n; ++i) {
        const QString s = engine.Speed(i);
        // A speed text that is not a number gives 0 KB/s and "0x". Integer division drops the
        // fraction: 706 / 176 gives 4, and 1411 gives 8.
        const qint32 kbs = s.toInt();
        cboSpeed->addItem(s + QStringLiteral(" KB/s (") + QString::number(kbs / SingleSpeed) + QStringLiteral("x)"),
                          kbs);
    }
    // Added last and then selected, so the fastest speed is the default after every drive change.
    cboSpeed->addItem(QStringLiteral("Max."), AudioCdBurnerEngine::FastestSpeed);
    cboSpeed->setCurrentIndex(cboSpeed->count() - 1);
}

std::optional<qint32> CapacityMinutes(qint64 capacity)
{
    // 736968000 / 153535 / 60 is exactly 80. A value landing on 30.5 rounds to 30, and one on 31.5
    // rounds to 32.
    const qint64 minutes = mdlFunctions::RoundHalfEven(double(capacity) / CapacityPerSecond / 60.0);
    if (minutes < std::numeric_limits<qint16>::min() || minutes > std::numeric_limits<qint16>::max())
        return std::nullopt;
    return qint32(minutes);
}

void ShowDisc(AudioCdBurnerEngine &engine, const QString &letter, QLabel *lblDiskSize, QLabel *lblDiskCapacity,
              QLabel *lblState)
{
    lblDiskSize->setText(QString::number(engine.DiscSize(letter)));
    // When the minutes do not fit, the capacity label keeps its previous text instead of showing a
    // number.
    if (const std::optional<qint32> minutes = CapacityMinutes(engine.DiscCapacity(letter)))
        lblDiskCapacity->setText(QString::number(*minutes) + QStringLiteral(" Min"));
    lblState->setText(engine.DiscState(letter));
    // An empty state from the engine is taken to mean a writable disc. Any other text is shown as
    // the reason the disc cannot be written.
    const bool ready = lblState->text().isEmpty();
    if (ready)
        lblState->setText(QStringLiteral("OK - Ready to be burn."));
    QPalette p = lblState->palette();
    p.setColor(QPalette::WindowText, platform::ColorFromValue(ready ? StateOkColor : StateBadColor));
    lblState->setPalette(p);
    QFont f = lblState->font();
    // Bold only for the red reason; the green ready text stays regular.
    f.setBold(!ready);
    lblState->setFont(f);
}

QString ErrorLine(qint32 code, const QString &text)
{
    return QStringLiteral("Error:") + text + QLatin1Char('(') + QString::number(code) + QLatin1Char(')');
}

} // namespace AudioCdWriterPanel
