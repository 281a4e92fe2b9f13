#pragma once
// The player component driven as its window drives it, and what SDL's disk driver wrote of it.
#include "engines/Engines.h"
#include "engines/PlayerEngine.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

namespace fixtures {

// A player and the ends it reported.
struct WatchedPlayer {
    std::unique_ptr<PlayerEngine> player{Engines::NewPlayerEngine(nullptr)};
    QList<bool> ends;
    WatchedPlayer()
    {
        QObject::connect(player.get(), &PlayerEngine::PlayEnded, player.get(), [this](bool atEnd) { ends << atEnd; });
    }
};

// Runs the event loop until `done` holds or the time is up; whether it holds.
bool WaitUntil(const std::function<bool()> &done, int ms = 10000);

// The frames that are not silence: the device pads with silence before, after and wherever the
// queue ran dry, so a comparison leaves every all-zero frame out on both sides.
QByteArray Audible(const QByteArray &raw, int frameBytes);

// Plays a file through SDL's disk driver (what the device plays goes to a file), optionally with
// `during` run once playback has started; the bytes the device played. The playback must end at
// the file's end.
QByteArray PlayThroughDisk(const QString &path, const std::function<void(PlayerEngine &)> &during = {});

} // namespace fixtures
