#pragma once
#include <QObject>
#include <QString>

// The player. OpenFile describes a file for the property reads below; it never touches the file
// that is playing.
class PlayerEngine : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // 0 when the file is an audio file the player can play; its properties below then describe
    // it. Any other value (the file is missing or has no audio) leaves every property at 0.
    virtual qint32 OpenFile(const QString &path) = 0;
    virtual double LengthSeconds() const = 0;
    // "H:MM:SS", such as "0:03:25".
    virtual QString FormatSeconds(qint32 seconds) const;
    // Sample rate in Hz.
    virtual qint32 Samples() const = 0;
    // Bit rate in kbit/s.
    virtual qint32 Bitrate() const = 0;
    virtual qint16 Channels() const = 0;

    virtual bool IsPlaying() const = 0;
    virtual void StopPlay() = 0;
    virtual void Release() = 0;
};
