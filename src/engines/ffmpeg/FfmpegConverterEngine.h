#pragma once
#include "engines/ConverterEngine.h"
#include "engines/ffmpeg/ConversionJob.h"

#include <atomic>
#include <memory>
#include <thread>

namespace ffmpeg {

struct JobState;

// ConverterEngine over FFmpeg, LAME and TagLib. Conversions run on a worker thread, one at a time.
class FfmpegConverterEngine : public ConverterEngine
{
    Q_OBJECT
public:
    explicit FfmpegConverterEngine(QObject *parent = nullptr);
    ~FfmpegConverterEngine() override;

    qint32 OpenFile(const QString &path) override;
    void CloseFile() override;
    qint32 DurationMs() const override { return m_durationMs; }
    qint32 SampleRate() const override { return m_sampleRate; }
    qint32 Channels() const override { return m_channels; }
    qint32 BitsPerSample() const override { return m_bits; }
    void ReadTags(const QString &path) override;
    void Release() override;
    ConverterEngine *NewProbeInstance() const override { return new FfmpegConverterEngine(nullptr); }

    void SetOutputFormat(qint32 code) override;
    void StartConversion() override;
    void Abort() override;

    void EnumAcmFormats(qint32 formatTag, qint32 sampleRate, qint32 channels, qint32 bits, qint32 flags) override;
    void EnumAcmTagFormats(const QString &tagName) override;

    qint32 WmaCodecCount() override;
    QString WmaCodecName(qint32 codecIndex) override;
    qint32 WmaFormatCount(qint32 codecIndex) override;
    QString WmaFormatName(qint32 codecIndex, qint32 formatIndex) override;

    bool IsConverting() const { return m_running; }

private:
    void finishJob(quint64 job);
    void endQueued(quint64 job, int kind, qint32 code, const QString &text);
    void stopWorker();

    qint32 m_durationMs = 0;
    qint32 m_sampleRate = 0;
    qint32 m_channels = 0;
    qint32 m_bits = 0;

    std::thread m_worker;
    std::shared_ptr<JobState> m_state;
    bool m_running = false;
    bool m_abortPending = false; // an Abort that came while the next file was being set up
    quint64 m_job = 0;
};

} // namespace ffmpeg
