#pragma once
#include "engines/CdRipperEngine.h"
#include "engines/DriveTable.h"
#include "engines/cdio/CdDisc.h"

#include <QHash>

// CdRipperEngine over libcdio: optical drives and BIN/CUE images alike.
class CdioRipperEngine : public CdRipperEngine
{
    Q_OBJECT
public:
    explicit CdioRipperEngine(QObject *parent = nullptr);

    qint32 DriveCount() const override;
    QString DriveName(qint32 index) const override;
    bool SelectDrive(qint32 index) override;
    qint32 DeviceIndex() const override { return m_deviceIndex; }
    void SetDeviceIndex(qint32 index) override { m_deviceIndex = index; }

    bool IsAudioCD() const override;
    qint32 TrackCount() const override;
    qint32 TrackSeconds(qint32 track) const override;
    qint32 IsAudioTrack(qint32 track) const override;

    void Release() override;

private:
    const cdio::TrackInfo *TrackAt(qint32 track) const;
    void ReportOnce(qint32 index, qint32 code, const QString &text);

    QList<DriveTable::Drive> m_drives; // read once, so that numbers and names stay put
    qint32 m_deviceIndex = -1;
    cdio::DiscInfo m_disc;
    QHash<qint32, QString> m_reported; // per drive, the error last reported
};
