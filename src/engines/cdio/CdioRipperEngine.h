#pragma once
#include "engines/CdRipperEngine.h"
#include "engines/DriveTable.h"
#include "engines/JobThread.h"
#include "engines/cdio/CdDisc.h"
#include "engines/cdio/TrayWorker.h"

#include <QHash>

#include <functional>
#include <map>

// CdRipperEngine over libcdio and cdparanoia: optical drives and BIN/CUE images alike. Rips run
// on a worker thread, one at a time, and write through the converter's encoder; each drive's tray
// moves run on a worker of that drive, in the order asked. Release stops the rip, lets the tray
// moves asked end and waits for every thread.
class CdioRipperEngine : public CdRipperEngine
{
    Q_OBJECT
public:
    explicit CdioRipperEngine(QObject *parent = nullptr);
    // How a tray moves: opened (true) or closed, given the drive's device node.
    using TrayMover = std::function<void(const QByteArray &device, bool open)>;
    // The given drives, whose trays mover moves (tests stand in for the drives this way).
    CdioRipperEngine(const QList<DriveTable::Drive> &drives, TrayMover mover, QObject *parent = nullptr);
    ~CdioRipperEngine() override;

    qint32 DriveCount() const override;
    QString DriveName(qint32 index) const override;
    bool SelectDrive(qint32 index) override;
    qint32 DeviceIndex() const override { return m_deviceIndex; }
    void SetDeviceIndex(qint32 index) override;

    bool IsAudioCD() const override;
    qint32 TrackCount() const override;
    qint32 TrackSeconds(qint32 track) const override;
    qint32 IsAudioTrack(qint32 track) const override;

    void Eject() override;
    void CloseTray() override;

    void SetOutputFormat(qint32 code) override;
    void StartRip() override;
    void Abort() override;

    void Release() override;

    bool IsRipping() const { return m_jobs.Running(); }

private:
    enum class TrackEnd { Done, Aborted, Error };

    const cdio::TrackInfo *TrackAt(qint32 track) const;
    void ReportOnce(qint32 index, qint32 code, const QString &text);
    void EndTrack(TrackEnd end, qint32 code = 0, const QString &text = QString());
    void NewRun();
    const DriveTable::Drive *TrayDrive() const;
    void MoveTray(bool open);
    void WaitForTrays();

    QList<DriveTable::Drive> m_drives; // read once, so that numbers and names stay put
    TrayMover m_trayMover;
    qint32 m_deviceIndex = -1;
    qint32 m_selected = -1; // the drive of the disc and tray calls
    cdio::DiscInfo m_disc;
    QHash<qint32, QString> m_reported; // per drive, the error last reported

    engines::JobThread m_jobs{this};
    bool m_betweenTracks = false; // a track of this run has ended and the next is not started yet
    bool m_abortPending = false;  // an Abort that came between two tracks: it stops the next one

    // A tray takes a second or two to move and cannot be stopped: the window does not wait for
    // it, the engine does at Release. By drive index.
    std::map<qint32, TrayWorker> m_trays;
};
