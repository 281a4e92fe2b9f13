#pragma once
#include "engines/JobThread.h"
#include "engines/JoinEngine.h"

namespace ffmpeg {

// JoinEngine over FFmpeg, LAME and TagLib, writing through the converter's AudioEncoder. Joins run
// on a worker thread, one at a time.
class FfmpegJoinEngine : public JoinEngine
{
    Q_OBJECT
public:
    explicit FfmpegJoinEngine(QObject *parent = nullptr);
    ~FfmpegJoinEngine() override;

    bool AddItem(const QString &path, qint32 start, qint32 length) override;
    void StartJoin() override;
    void Abort() override;
    void StopJoin() override;
    void Release() override;

    bool IsJoining() const { return m_jobs.Running(); }

private:
    engines::JobThread m_jobs{this};
};

} // namespace ffmpeg
