#pragma once
#include "engines/WaveRecorderEngine.h"
#include "engines/sdl/SdlAudio.h"
#include "engines/sdl/WavFile.h"

#include <SDL2/SDL_audio.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

// The recorder over SDL2: capture goes into SDL's queue, a writer thread takes it block by block
// into the WAV file and fixes the header's sizes after every block, so the file on disk is a
// valid WAV at any moment (a crash or another program reading it finds every block written so
// far). Playback reads the file's PCM as it is and hands it to SDL.
class SdlWaveRecorderEngine : public WaveRecorderEngine
{
    Q_OBJECT
public:
    explicit SdlWaveRecorderEngine(QObject *parent = nullptr);
    ~SdlWaveRecorderEngine() override;

    qint32 NumDevices(qint32 kind) override;
    void DeviceCaps(qint32 &index, WaveDeviceRecord &caps, qint32 kind) override;
    void SetMeterIn(bool on) override { m_meterIn = on; }
    void PreScreenClose() override {}

    qint32 RecordStart(qint32 &device, const QString &path, WaveFormatRecord &format, qint16 bufferSize) override;
    void RecordStop() override;
    void RecordPause() override;
    void RecordUnPause() override;
    bool IsRecordPaused() const override;

    qint32 GetFileInfo(const QString &path, WaveFileInfo &info) override;

    qint32 PlayStart(const QString &path, qint16 device, qint16 bufferSize) override;
    bool IsPlaying() const override;
    void PlayPause() override;
    void PlayUnPause() override;
    qint32 PlayStop() override;
    qint32 PlayPosition() const override;
    qint32 PlaySeconds() const override;

    void Close() override;
    void ReportError(qint32 code) override;

private:
    struct Recording;
    struct Playback;

    void writerLoop(Recording *rec);
    // Ends the recording of that generation (no-op for an older one): stops capture, lets the
    // writer take what is queued, closes the device and the file, raises DoneRecord.
    void finishRecording(quint64 generation);
    void finishPlayback(quint64 generation, bool raise);
    // Keeps why a start failed, for ReportError; returns code.
    qint32 refuse(qint32 code, const QString &why);

    std::atomic<bool> m_meterIn{false};
    std::unique_ptr<Recording> m_rec;
    std::unique_ptr<Playback> m_play;
    quint64 m_recGeneration = 0;
    quint64 m_playGeneration = 0;
    // The position the last playback reached, kept after it ended.
    qint64 m_playedFrames = 0;
    qint64 m_playTotalFrames = 0;
    int m_playRate = 0;
    qint32 m_lastError = 0;
    QString m_lastErrorText;
};
