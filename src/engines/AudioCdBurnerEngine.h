#pragma once
#include <QObject>
#include <QString>

// The audio CD writer: the writer drives of the drive table, their speeds and discs, and tracks
// added one by one and burned in one call. Drives are numbered from 1; a drive's name starts with
// its letter and a colon ("E: HL-DT-ST DVDRAM"), and every disc call names the drive by that
// letter ("E" or "E:").
//
// Optical drives are written through libburn; a writer folder of $CORVANE_DRIVES receives a
// CUE/BIN image ("disc.cue" and "disc.bin"), written through temporary files so that the folder
// holds either the whole image or nothing.
//
// Burn writes on a worker thread and runs a nested event loop meanwhile, so the events below reach
// the caller's thread while the call runs; it returns after exactly one of Finished and Error.
class AudioCdBurnerEngine : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // The speed that asks a drive for its fastest.
    static constexpr qint32 FastestSpeed = 65535;
    // A CD holds 99 tracks at most.
    static constexpr qint32 MaxTracks = 99;

    // Codes of the Error event; Burn returns the same code (0 when the disc was written).
    enum ErrorCode : qint32 {
        ErrDrive = 1,    // no such writer, or the drive cannot be opened
        ErrDisc = 2,     // no blank CD in the drive (or the folder holds an image)
        ErrNoTracks = 3, // nothing was added
        ErrTrack = 4,    // a track cannot be read or decoded
        ErrSpace = 5,    // the tracks do not fit on the disc
        ErrWrite = 6,    // writing failed
        ErrAborted = 7,  // Abort ended the burn before the disc was finished
        ErrBusy = 8,     // a burn is already running (this call burned nothing and raised no event)
    };

    virtual qint32 DriveCount() const = 0;
    // index 1 to DriveCount; "" outside.
    virtual QString DriveName(qint32 index) const = 0;

    // The drive's write speeds in KB/s (1x = 176), slowest first. Speed(index) reads the list of
    // the drive last given to SpeedCount, index from 1. A writer folder offers 706 (4x).
    virtual qint32 SpeedCount(const QString &letter) = 0;
    virtual QString Speed(qint32 index) const = 0;

    // Size of the disc and the room left on it, in bytes of 2048-byte sectors (153535 x 60 make
    // about a minute of audio). A writer folder holds an 80-minute disc, with no room left while it
    // holds an image. 0 when nothing can be told.
    virtual qint32 DiscSize(const QString &letter) = 0;
    virtual qint32 DiscCapacity(const QString &letter) = 0;
    // "" when the drive holds a blank CD that can take audio, else why it cannot.
    virtual QString DiscState(const QString &letter) = 0;
    // Trays of optical drives; a writer folder has none, and a drive that is being written keeps
    // its tray shut.
    virtual void Eject(const QString &letter) = 0;
    virtual void CloseTray(const QString &letter) = 0;

    // Takes a file as the next track: a WAV file already in CD shape (44100 Hz, 16 bits, stereo,
    // little-endian) goes as it is, any other file the audio decoder reads is decoded and resampled
    // into a cache file when the burn starts. False for a file that is not readable audio, and for a
    // 100th track.
    virtual bool AddTrack(const QString &path) = 0;
    virtual qint32 TrackCount() const = 0;

    // Kept for the callers; it changes nothing in the burn.
    bool BurnFlag() const { return m_burnFlag; }
    virtual void SetBurnFlag(bool value) { m_burnFlag = value; }

    // The folder, ending with "/", that a burn makes its cache files in: the caller's own temporary
    // folder, which a later start empties should the program die part-way. A track that needs a
    // cache fails while none is set.
    QString CacheFolder() const { return m_cacheFolder; }
    void SetCacheFolder(const QString &folder) { m_cacheFolder = folder; }

    // Writes the added tracks in their order as an audio CD (disc-at-once), at the speed in KB/s
    // (FastestSpeed: the drive's fastest). Returns 0 when the disc was written, else the code of the
    // Error event. The events arrive during the call.
    virtual qint32 Burn(const QString &letter, qint32 speed) = 0;
    // Ends a running burn; the burn then ends with Error (ErrAborted) unless the disc was already
    // complete. Harmless when nothing runs.
    virtual void Abort() = 0;
    // Empties the track list. During a burn it changes nothing.
    virtual void Reset() = 0;
    // Drops the track list and any cache file. During a burn it only asks the burn to stop. The
    // component stays usable, and a second call is harmless.
    virtual void Release() = 0;

signals:
    // Percent of the track being written, and its number (from 1).
    void Progress(qint32 percent, qint32 track);
    // Percent of the current step (decoding a track, writing a track), and the track's number.
    void StepProgress(qint32 percent, qint32 track);
    // A track is being decoded into its cache file.
    void CachingTrack();
    // The next track is being written.
    void WritingTrack();
    // A track is complete (its number).
    void ClosingTrack(qint32 track);
    // The last track is written; the disc is being closed.
    void ClosingSession();
    void Finished();
    void Error(qint32 code, const QString &text);

private:
    bool m_burnFlag = false;
    QString m_cacheFolder;
};
