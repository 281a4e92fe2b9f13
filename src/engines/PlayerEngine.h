#pragma once
#include <QObject>
#include <QString>
#include <QVector>

// The samples that are playing, mixed to one channel (full scale is 1.0), oldest first.
struct PlayedSamples {
    QVector<float> samples;
    qint32 sampleRate = 0;
};

// The player. OpenFile describes a file for the property reads below; it never touches the file
// that is playing. Play runs off the user-interface thread; PlayEnded arrives on it, queued.
class PlayerEngine : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // ---- the file the properties describe ----
    // 0 when the file is an audio file the player can play; its properties below then describe
    // it. Any other value (the file is missing or has no audio) leaves every property at 0.
    virtual qint32 OpenFile(const QString &path) = 0;
    // While a file plays (or is paused): its length. Otherwise the length of the file last opened.
    virtual double LengthSeconds() const = 0;
    // "H:MM:SS", such as "0:03:25".
    virtual QString FormatSeconds(qint32 seconds) const;
    // Sample rate in Hz.
    virtual qint32 Samples() const = 0;
    // Bit rate in kbit/s.
    virtual qint32 Bitrate() const = 0;
    virtual qint16 Channels() const = 0;

    // ---- playback ----
    // Starts playing a file on an output device (an index into the devices the sound system
    // lists; -1, or a device no longer there, plays on the default one). 0 when playback has
    // started; any other value is an error code for ReportError. A file already playing stops
    // first, with its own PlayEnded.
    virtual qint32 Play(const QString &path, qint32 deviceIndex) = 0;
    // Tells the user what went wrong for a code that Play returned.
    virtual void ReportError(qint32 code) = 0;
    // True from a successful Play until playback ends, also while paused.
    virtual bool IsPlaying() const = 0;
    virtual bool IsPaused() const = 0;
    virtual void Pause() = 0;
    virtual void Resume() = 0;
    // Stops at once; PlayEnded(false) follows.
    virtual void StopPlay() = 0;
    // Whole seconds played so far.
    virtual qint32 Position() const = 0;
    // Playback goes on from there (whole seconds, kept within the file).
    virtual void Seek(qint32 seconds) = 0;
    // The level of what is playing now: the peak of the last few hundredths of a second, 0
    // (silence, or nothing playing) to 32767 (full scale).
    virtual qint32 LevelValue() const = 0;
    // The last `count` samples played (fewer, or none, when there are not so many).
    virtual PlayedSamples RecentSamples(qint32 count) const;
    // Stops playback and lets go of the sound output; the hosting window calls it when it unloads.
    virtual void Release() = 0;

signals:
    // Playback has ended: atEndOfFile when the file played to its end, false after StopPlay or
    // an error (which the player has reported itself).
    void PlayEnded(bool atEndOfFile);
};
