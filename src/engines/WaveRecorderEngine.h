#pragma once
#include <QObject>
#include <QString>

// The wave format record the recorder passes to RecordStart (the fields of a WAVEFORMATEX, in
// its order).
struct WaveFormatRecord {
    quint16 wFormatTag = 1; // 1 PCM
    quint16 nChannels = 2;
    quint32 nSamplesPerSec = 44100;
    quint32 nAvgBytesPerSec = 44100 * 4;
    quint16 nBlockAlign = 4;
    quint16 wBitsPerSample = 16;
    quint16 cbSize = 0;
};

// One device as DeviceCaps describes it: its name, two values the recorder does not read, and the
// number of channels the device offers.
struct WaveDeviceRecord {
    QString Name;
    qint32 Reserved1 = 0;
    qint32 Reserved2 = 0;
    qint32 Channels = 0;
};

// A WAV file as GetFileInfo describes it: its wave format, name, folder and whole seconds.
struct WaveFileInfo {
    quint16 wFormatTag = 0;
    quint16 nChannels = 0;
    quint32 nSamplesPerSec = 0;
    quint32 nAvgBytesPerSec = 0;
    quint16 nBlockAlign = 0;
    quint16 wBitsPerSample = 0;
    quint16 cbSize = 0;
    QString FileName;
    QString FilePath;
    qint32 SecondsLength = 0;
};

// The sound recorder component: lists the sound card's devices, records from one of them into a
// PCM WAV file with an input level meter, and plays a WAV file back with its position. Create it
// through Engines::NewWaveRecorderEngine. Recording and playback run off the user-interface
// thread; the events arrive on that thread, queued. A started recording ends with exactly one
// DoneRecord, a started playback with exactly one DonePlay.
class WaveRecorderEngine : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Kinds of device for NumDevices and DeviceCaps.
    static constexpr qint32 KindOutput = 1;
    static constexpr qint32 KindInput = 2;

    virtual qint32 NumDevices(qint32 kind) = 0;
    // Fills caps for device index (0-based) of that kind; an index out of range leaves caps empty.
    virtual void DeviceCaps(qint32 &index, WaveDeviceRecord &caps, qint32 kind) = 0;

    // True: MeterLevel reports the input level while recording.
    virtual void SetMeterIn(bool on) = 0;
    // Ends any routing of the captured input to an output (there is none: harmless).
    virtual void PreScreenClose() = 0;

    // Records from input device `device` (-1 the default) into path, created or replaced, in the
    // given PCM format. 0 when the recording has started; any other value and nothing started
    // (an existing file at path is then left as it was).
    virtual qint32 RecordStart(qint32 &device, const QString &path, WaveFormatRecord &format, qint16 bufferSize) = 0;
    // Ends the recording (DoneRecord follows); harmless when nothing records.
    virtual void RecordStop() = 0;
    virtual void RecordPause() = 0;
    virtual void RecordUnPause() = 0;
    virtual bool IsRecordPaused() const = 0;

    // "H:MM:SS", such as "0:00:30".
    virtual QString FormatTime(qint32 seconds) const;

    // Fills info for a WAV file; 0 when it is one.
    virtual qint32 GetFileInfo(const QString &path, WaveFileInfo &info) = 0;

    // Plays a PCM WAV file on the output named like input device `device`, else on the default
    // output. 0 when playback has started.
    virtual qint32 PlayStart(const QString &path, qint16 device, qint16 bufferSize) = 0;
    virtual bool IsPlaying() const = 0;
    virtual void PlayPause() = 0;
    virtual void PlayUnPause() = 0;
    virtual qint32 PlayStop() = 0;
    // The position of the playback (or of the one that ended) on the scale 0 to 100.
    virtual qint32 PlayPosition() const = 0;
    // The same position in whole seconds.
    virtual qint32 PlaySeconds() const = 0;

    // Stops everything and lets go of the devices and files.
    virtual void Close() = 0;

    // Tells the user why the RecordStart or PlayStart that returned code started nothing.
    virtual void ReportError(qint32 code) = 0;

    // Codes of RecordStart, GetFileInfo, PlayStart and PlayStop.
    static constexpr qint32 ErrorNoDevice = 1;
    static constexpr qint32 ErrorFile = 2;
    static constexpr qint32 ErrorFormat = 3;
    static constexpr qint32 ErrorBusy = 4;

signals:
    void DoneRecord();
    // The input level on the scale 0 to 120 (the loudest sample of each captured block).
    void MeterLevel(qint16 level);
    void DonePlay();
};
