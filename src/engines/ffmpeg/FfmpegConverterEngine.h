#pragma once
#include "engines/ConverterEngine.h"
#include "engines/JobThread.h"
#include "engines/taggate/FileBytes.h"

namespace ffmpeg {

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
    qint32 Bitrate() const override { return m_kbps; }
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

    bool IsConverting() const { return m_jobs.Running(); }

private:
    qint32 m_durationMs = 0;
    qint32 m_sampleRate = 0;
    qint32 m_channels = 0;
    qint32 m_bits = 0;
    qint32 m_kbps = 0;
    // the open file's first bytes, which its tags are read from next unless it changed meanwhile
    taggate::FileHead m_head;

    engines::JobThread m_jobs{this};
    bool m_abortPending = false; // an Abort that came while the next file was being set up
};

} // namespace ffmpeg
