/*
 * Declares an AudioCdBurnerEngine that answers drive questions and burns through a list of
 * writers, keeping their speeds and the added tracks alongside. A burn runs on m_worker through
 * work, which takes the writer, letter, tracks, speed and cache folder by value, so the worker
 * holds its own copies rather than reading the members. Events from the worker pass through post
 * and postStep, and its result arrives in finish as a shared WorkerEnd. m_abort is a
 * std::atomic_bool because it is shared with the worker thread.
 */
#pragma once
#include "engines/AudioCdBurnerEngine.h"
#include "engines/DriveTable.h"
#include "engines/burn/CdAudio.h"
#include "engines/burn/WriterDrives.h"

#include <QList>

#include <atomic>
#include <memory>
#include <optional>
#include <thread>

class QEventLoop;

namespace burner {
struct WorkerEnd;
struct WriteEvent;
} // namespace burner

// AudioCdBurnerEngine over libburn (optical drives) and our CUE/BIN recorder (writer folders).
class LibburnAudioCdBurnerEngine : public AudioCdBurnerEngine
{
    Q_OBJECT
public:
    explicit LibburnAudioCdBurnerEngine(QObject *parent = nullptr);
    // The writers of this drive table (tests pass one without optical drives).
    LibburnAudioCdBurnerEngine(const DriveTable &table, QObject *parent);
    ~LibburnAudioCdBurnerEngine() override;

    qint32 DriveCount() const override;
    QString DriveName(qint32 index) const override;
    qint32 SpeedCount(const QString &letter) override;
    QString Speed(qint32 index) const override;
    qint32 DiscSize(const QString &letter) override;
    qint32 DiscCapacity(const QString &letter) override;
    QString DiscState(const QString &letter) override;
    void Eject(const QString &letter) override;
    void CloseTray(const QString &letter) override;

    bool AddTrack(const QString &path) override;
    qint32 TrackCount() const override;
    qint32 Burn(const QString &letter, qint32 speed) override;
    void Abort() override;
    void Reset() override;
    void Release() override;

    // A track as it was added: read as it is, or decoded when the burn starts.
    struct Track {
        QString path;
        bool asIs = false;
    };

private:
    // State, size and free space are kept together as one value, so a single RecentLook in m_facts
    // holds all three; both byte counts are 0 until set.
    struct DiscFacts {
        QString state;
        qint64 sizeBytes = 0;
        qint64 freeBytes = 0;
    };
    DiscFacts facts(const burner::Writer &writer);
    DiscFacts look(const burner::Writer &writer) const;
    // Every argument is taken by value, so later changes to m_tracks or m_writers on the engine's
    // thread cannot reach a burn that is already running.
    void work(std::optional<burner::Writer> writer, QString letter, QList<Track> tracks, qint32 speed,
              QString cacheFolder);
    void post(const burner::WriteEvent &event);
    void postStep(qint32 percent, qint32 track);
    void finish(const std::shared_ptr<burner::WorkerEnd> &end);

    QList<burner::Writer> m_writers;
    QList<qint32> m_speeds;
    QList<Track> m_tracks;
    burner::RecentLook<DiscFacts> m_facts;

    bool m_burning = false;
    std::thread m_worker;
    std::atomic_bool m_abort{false};
    QEventLoop *m_loop = nullptr;
    qint32 m_result = 0;
};
