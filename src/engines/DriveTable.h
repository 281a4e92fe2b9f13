#pragma once
#include <QByteArray>
#include <QList>
#include <QString>

// The one table of CD drives that readers and writers share. Letters go "D:", "E:", ... in this
// order: the optical devices (/dev/sr0, /dev/sr1, ...), then the image drives named in
// $CORVANE_DRIVES (paths separated by ":"): a ".cue" file is a reader, a folder a writer that
// receives disc images.
class DriveTable
{
public:
    enum class Kind { Device, CueImage, ImageFolder };

    struct Drive {
        QString letter; // "D:"
        QString path;   // device node, .cue file or folder (a folder ends with "/")
        QString label;  // device model or image file name
        Kind kind = Kind::Device;

        bool IsReader() const { return kind != Kind::ImageFolder; }
        bool IsWriter() const { return kind != Kind::CueImage; }
        // The drive's name as the drive boxes show it: the letter, a colon and a label.
        QString Name() const { return label.isEmpty() ? letter : letter + QLatin1Char(' ') + label; }
    };

    // The drives of this machine and of $CORVANE_DRIVES, read now.
    static DriveTable Load();
    // Same, from the given device folder, sysfs block folder and drive list (for tests).
    static DriveTable Scan(const QString &deviceFolder, const QString &sysBlockFolder, const QByteArray &imageDrives);

    const QList<Drive> &All() const { return m_drives; }
    QList<Drive> Readers() const { return Having(&Drive::IsReader); }
    QList<Drive> Writers() const { return Having(&Drive::IsWriter); }

private:
    QList<Drive> Having(bool (Drive::*test)() const) const;

    QList<Drive> m_drives;
};
