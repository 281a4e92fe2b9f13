/*
 * Reads the drive and speed choices back from the burning windows' combo boxes and finds a drive's
 * root folder to open. rootFolder looks up the letter in DriveTable. An image folder gives its own
 * path, while a device is matched against /proc/self/mounts by canonical device path to find where
 * its disc is mounted. FillSpeedList builds the same speed entries as AudioCdWriterPanel, but from
 * a count and a callback, with signals blocked.
 */
#include "burn/BurnRun.h"

#include "app/mdlFunctions.h"
#include "engines/AudioCdBurnerEngine.h"
#include "engines/DriveTable.h"

#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QSignalBlocker>

namespace BurnRun {

namespace {

// The mount table writes a blank, a tab, a line break and a backslash as octal escapes (\040).
QString unescapeMountField(const QByteArray &field)
{
    QByteArray out;
    for (qsizetype i = 0; i < field.size(); ++i) {
        // A backslash needs three more characters to start an escape: "\040" reads as octal 40, a
        // blank. A backslash without three octal digits after it is copied as it is.
        if (field.at(i) == '\\' && i + 3 < field.size()) {
            bool ok = false;
            const int code = field.mid(i + 1, 3).toInt(&ok, 8);
            if (ok) {
                out.append(char(code));
                i += 3;
                continue;
            }
        }
        out.append(field.at(i));
    }
    // decodeName turns the raw bytes into a QString in the local file name encoding.
    return QFile::decodeName(out);
}

// What the root folder of a drive ("E:") opens: a writer folder itself, or where a device's disc is
// mounted; "" when there is nothing to open.
QString rootFolder(const QString &drive)
{
    // "e:" gives "E". Only this one letter is compared against the start of each table entry's
    // letter.
    const QString wanted = drive.trimmed().left(1).toUpper();
    if (wanted.isEmpty())
        return QString();
    const DriveTable table = DriveTable::Load();
    for (const DriveTable::Drive &d : table.All()) {
        // The first matching drive decides the result, and later entries are never looked at.
        if (!d.letter.startsWith(wanted))
            continue;
        if (d.kind == DriveTable::Kind::ImageFolder)
            return d.path;
        // A drive of any other kind has no folder to open.
        if (d.kind != DriveTable::Kind::Device)
            return QString();
        // the device may be named through a link (/dev/cdrom): compare the nodes they resolve to
        const QString device = QFileInfo(d.path).canonicalFilePath();
        QFile table(QStringLiteral("/proc/self/mounts"));
        if (device.isEmpty() || !table.open(QIODevice::ReadOnly))
            return QString();
        for (const QByteArray &line : table.readAll().split('\n')) {
            const QList<QByteArray> fields = line.split(' ');
            // Fields are split on single blanks. Only lines whose source starts with '/' are
            // compared, which skips sources named without a path.
            if (fields.size() < 2 || !fields.at(0).startsWith('/'))
                continue;
            if (QFileInfo(unescapeMountField(fields.at(0))).canonicalFilePath() != device)
                continue;
            QString folder = unescapeMountField(fields.at(1));
            // Makes the folder end in a slash: /media/cd becomes /media/cd/.
            if (!folder.endsWith(QLatin1Char('/')))
                folder += QLatin1Char('/');
            return folder;
        }
        // Only the first mount line of the device is used. A device with none gives "", which
        // opens nothing.
        return QString();
    }
    return QString();
}

} // namespace

void FillSpeedList(QComboBox *cboSpeed, qint32 count, const std::function<QString(qint32)> &speed)
{
    // Blocked for the whole refill, so listeners see none of the clears, the additions or the
    // final selection.
    const QSignalBlocker quiet(cboSpeed);
    cboSpeed->clear();
    for (qint32 i = 1; i <= count; ++i) {
        const QString s = speed(i);
        // Trimmed before conversion, so " 706" still reads as 706 KB/s and shows "4x".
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
    // An empty box has index -1 and no valid data, so both checks send back FastestSpeed instead
    // of 0.
    return ok && cboSpeed->currentIndex() >= 0 ? speed : AudioCdBurnerEngine::FastestSpeed;
}

QString DriveLetter(const QComboBox *cboDrv)
{
    // "E: <drive name>" gives "E". With no selection the result is "".
    return cboDrv->currentText().left(1);
}

void OpenDriveRoot(QWidget *owner, const QComboBox *cboDrv, QPlainTextEdit *logBox)
{
    // Passes the first two characters, such as "E:". rootFolder itself compares only the letter.
    const QString root = rootFolder(cboDrv->currentText().left(2));
    if (!root.isEmpty())
        mdlFunctions::OpenFolder(owner, root, logBox);
}

} // namespace BurnRun
