#pragma once
#include "support/ScopedEnv.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <SDL2/SDL.h>

#include <memory>
#include <optional>

// SDL's "disk" audio driver for one scope: capture reads `input`, playback writes `output`, and
// every buffer takes `delayMs` (the pace). Picked with SDL_AudioInit before an engine opens a
// device, and named in SDL_AUDIODRIVER for the engines that start the counted subsystem again;
// afterwards the next engine starts the harness's driver (dummy) again.
class DiskAudio
{
public:
    DiskAudio(const QString &input, const QString &output, int delayMs)
        : m_driver("SDL_AUDIODRIVER", "disk")
        , m_in("SDL_DISKAUDIOFILEIN", QFile::encodeName(input))
        , m_out("SDL_DISKAUDIOFILE", QFile::encodeName(output))
        , m_delay("SDL_DISKAUDIODELAY", QByteArray::number(delayMs))
    {
        SDL_AudioQuit();
        // The driver's warning that it writes files is what the tests want.
        SDL_LogSetPriority(SDL_LOG_CATEGORY_AUDIO, SDL_NUM_LOG_PRIORITIES);
        m_ok = SDL_AudioInit("disk") == 0;
    }
    ~DiskAudio() { SDL_AudioQuit(); }
    DiskAudio(const DiskAudio &) = delete;
    DiskAudio &operator=(const DiskAudio &) = delete;

    bool ok() const { return m_ok; }

private:
    fixtures::ScopedEnv m_driver, m_in, m_out, m_delay;
    bool m_ok = false;
};

// A machine where no sound can be heard, for one scope: no sound system at all (SDL_AUDIODRIVER
// names a driver SDL does not have), or a device that refuses to open (the disk driver writing
// into a folder that is not there).
class WithoutSound
{
public:
    explicit WithoutSound(bool deviceRefuses, const QString &missingFolder)
    {
        if (deviceRefuses)
            m_disk.emplace(missingFolder + QStringLiteral("/in.raw"), missingFolder + QStringLiteral("/out.raw"), 1);
        else
            m_driver.emplace("SDL_AUDIODRIVER", "no-such-driver");
    }
    bool ok() const { return !m_disk || m_disk->ok(); }

private:
    std::optional<fixtures::ScopedEnv> m_driver;
    std::optional<DiskAudio> m_disk;
};

// What the disk driver wrote: the samples, whole and in order, with nothing but silence before
// them (a device opens paused and writes silence until it starts) and after them (until it closes).
inline bool PlayedAmidSilence(const QByteArray &written, const QByteArray &samples, char silence = '\0')
{
    const qsizetype at = written.indexOf(samples);
    if (samples.isEmpty() || at < 0)
        return false;
    const qsizetype after = at + samples.size();
    return written.left(at).count(silence) == at && written.mid(after).count(silence) == written.size() - after;
}
