/*
 * A disc writer engine over libisoburn: it keeps the writer drives found from a drive table and
 * the paths added for the next disc, and runs one burn, described by a Job, on a worker
 * std::thread whose end is handed to finish. m_abort is shared between the caller's thread and
 * that worker, which is why it is atomic.
 */
#pragma once
#include "engines/DiscWriterEngine.h"
#include "engines/DriveTable.h"
#include "engines/burn/WriterDrives.h"

#include <QList>
#include <QStringList>

#include <atomic>
#include <memory>
#include <optional>
#include <thread>

namespace burner {
// These are only declared here, since the header uses them through a pointer and a shared_ptr, and
// neither needs a complete type.
struct Isoburn;
struct WorkerEnd;
} // namespace burner

// DiscWriterEngine over libisoburn (loaded at run time), libisofs and libburn.
class LibisoburnDiscWriterEngine : public DiscWriterEngine
{
    Q_OBJECT
public:
    explicit LibisoburnDiscWriterEngine(QObject *parent = nullptr);
    // The writers of this drive table (tests pass one without optical drives).
    LibisoburnDiscWriterEngine(const DriveTable &table, QObject *parent);
    ~LibisoburnDiscWriterEngine() override;

    bool IsInstalled() override;
    qint32 DriveCount() const override;
    QString DriveLetter(qint32 index) const override;
    QString DriveName(qint32 index) const override;
    void Reset() override;
    void AddFile(const QString &path) override;
    void Burn(qint32 driveIndex) override;
    void Abort() override;

private:
    // Everything one burn needs, gathered before the worker starts, so the worker reads this copy
    // and not the engine's members.
    struct Job {
        std::optional<burner::Writer> writer;
        qint32 index = 0;
        QStringList files;
        QString volume;
        bool joliet = true;
        const burner::Isoburn *lib = nullptr;
    };
    void work(const Job &job);
    void finish(const std::shared_ptr<burner::WorkerEnd> &end);
    void refuse(qint32 code, const QString &text);

    QList<burner::Writer> m_writers;
    QStringList m_files;
    bool m_burning = false;
    std::thread m_worker;
    // It is atomic because the caller's thread sets it while the worker thread may be running.
    std::atomic_bool m_abort{false};
};
