#pragma once
#include "engines/DataDiscWriterEngine.h"
#include "engines/DriveTable.h"
#include "engines/burn/WriterDrives.h"

#include <QList>
#include <QStringList>

#include <atomic>
#include <memory>
#include <optional>
#include <utility>
#include <thread>

namespace burner {
struct WorkerEnd;
}

// DataDiscWriterEngine over libisofs (the image) and libburn (optical drives, and writer folders
// through its pseudo-drive on a file).
class LibisofsDataDiscWriterEngine : public DataDiscWriterEngine
{
    Q_OBJECT
public:
    explicit LibisofsDataDiscWriterEngine(QObject *parent = nullptr);
    // The writers of this drive table (tests pass one without optical drives).
    LibisofsDataDiscWriterEngine(const DriveTable &table, QObject *parent);
    ~LibisofsDataDiscWriterEngine() override;

    qint32 DriveCount() const override;
    QString DriveName(qint32 index) const override;
    qint32 SpeedCount(const QString &letter) override;
    qint32 Speed(qint32 index) const override;
    bool IsDriveReady(const QString &letter) override;
    bool IsDiscBlank(const QString &letter) override;
    void Eject(const QString &letter) override;
    void CloseTray(const QString &letter) override;
    bool AddFile(const QString &path) override;
    void Burn(const QString &letter, qint32 speed) override;
    void Abort() override;
    void Release() override;

private:
    struct Job {
        std::optional<burner::Writer> writer;
        QString letter;
        QStringList files;
        QString volume, publisher, preparer;
        qint32 speed = 0;
    };
    // Whether the drive is ready, and whether its disc is blank.
    std::pair<bool, bool> driveState(const QString &letter);
    void work(const Job &job);
    void finish(const std::shared_ptr<burner::WorkerEnd> &end);

    QList<burner::Writer> m_writers;
    QList<qint32> m_speeds;
    QStringList m_files;
    burner::RecentLook<std::pair<bool, bool>> m_seen;
    bool m_burning = false;
    std::thread m_worker;
    std::atomic_bool m_abort{false};
};
