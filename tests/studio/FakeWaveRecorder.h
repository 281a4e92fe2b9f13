/*
 * Stands in for the wave recorder engine. It answers device queries from a list of two input names
 * and logs each record, play, pause, meter and close request to calls as a text line. recordResult
 * and playResult choose what RecordStart and PlayStart return; recording and playing become true
 * only when that result is 0. Position, length and file length are plain fields the test sets.
 * Events come only from raiseDoneRecord and raiseLevel. When callsAtEnd points at a list, the
 * destructor copies the log there, so a test can read it after the window has freed the component.
 */
#pragma once
#include "engines/WaveRecorderEngine.h"

#include <QStringList>

// A recorder component the test drives: it records what the window asked, with two input devices,
// and raises its events only when the test says so.
class FakeWaveRecorder : public WaveRecorderEngine
{
public:
    using WaveRecorderEngine::WaveRecorderEngine;
    // Hands the calls to the test when the window lets the component go (by QObject::destroyed
    // they are freed already).
    ~FakeWaveRecorder() override
    {
        // The copy is made only when the test has set callsAtEnd.
        if (callsAtEnd)
            *callsAtEnd = calls;
    }

    // Only the input kind reports devices; every other kind reports none.
    qint32 NumDevices(qint32 kind) override { return kind == KindInput ? qint32(devices.size()) : 0; }
    void DeviceCaps(qint32 &index, WaveDeviceRecord &caps, qint32) override
    {
        // The record is reset first, so only the name and the two channels are set. The index is
        // 0-based here, and an index out of range gives an empty name.
        caps = WaveDeviceRecord();
        caps.Name = devices.value(index);
        caps.Channels = 2;
    }
    void SetMeterIn(bool on) override { calls << QStringLiteral("MeterIn %1").arg(on); }
    void PreScreenClose() override { calls << QStringLiteral("PreScreenClose"); }
    qint32 RecordStart(qint32 &device, const QString &path, WaveFormatRecord &format, qint16 bufferSize) override
    {
        calls << QStringLiteral("RecordStart %1 %2 %3").arg(device).arg(path).arg(bufferSize);
        // Keeps the requested format, so a test can check what the window asked for.
        lastFormat = format;
        recording = recordResult == 0;
        return recordResult;
    }
    void RecordStop() override
    {
        calls << QStringLiteral("RecordStop");
        recording = paused = false;
    }
    void RecordPause() override
    {
        calls << QStringLiteral("RecordPause");
        // A pause counts only while recording.
        paused = recording;
    }
    void RecordUnPause() override
    {
        calls << QStringLiteral("RecordUnPause");
        paused = false;
    }
    bool IsRecordPaused() const override { return paused; }
    qint32 GetFileInfo(const QString &path, WaveFileInfo &info) override
    {
        calls << QStringLiteral("GetFileInfo %1").arg(path);
        info = WaveFileInfo();
        // The file's length in seconds comes from fileSeconds. The call always returns 0.
        info.SecondsLength = fileSeconds;
        return 0;
    }
    qint32 PlayStart(const QString &path, qint16 device, qint16 bufferSize) override
    {
        calls << QStringLiteral("PlayStart %1 %2 %3").arg(path).arg(device).arg(bufferSize);
        playing = playResult == 0;
        return playResult;
    }
    bool IsPlaying() const override { return playing; }
    void PlayPause() override { calls << QStringLiteral("PlayPause"); }
    void PlayUnPause() override { calls << QStringLiteral("PlayUnPause"); }
    qint32 PlayStop() override
    {
        calls << QStringLiteral("PlayStop");
        playing = false;
        return 0;
    }
    qint32 PlayPosition() const override { return position; }
    qint32 PlaySeconds() const override { return seconds; }
    void Close() override { calls << QStringLiteral("Close"); }
    // Only collects the codes; nothing is shown.
    void ReportError(qint32 code) override { reported << code; }

    void raiseDoneRecord() { emit DoneRecord(); }
    void raiseLevel(qint16 level) { emit MeterLevel(level); }

    QStringList devices{QStringLiteral("Built-in Audio"), QStringLiteral("USB Microphone")};
    QStringList calls;
    QList<qint32> reported; // the codes the window asked to be told of
    QStringList *callsAtEnd = nullptr;
    WaveFormatRecord lastFormat;
    qint32 recordResult = 0, playResult = 0;
    qint32 fileSeconds = 0, position = 0, seconds = 0;
    bool recording = false, paused = false, playing = false;
};
