/*
 * WaitUntil polls a condition while pumping the Qt event loop, Audible drops all-zero frames from
 * raw device output, and PlayThroughDisk plays a file through SDL's disk driver into a fresh
 * folder. The player lives in an inner scope, so it is destroyed before the written file is read
 * back.
 */
#include "support/PlayerHarness.h"

#include "support/DiskAudio.h"
#include "support/TestEnv.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <gtest/gtest.h>

namespace fixtures {

bool WaitUntil(const std::function<bool()> &done, int ms)
{
    QElapsedTimer clock;
    clock.start();
    // processEvents lets queued signals such as PlayEnded arrive, and the 2 ms sleep keeps the
    // loop from spinning.
    while (!done() && clock.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(2);
    }
    // The condition is checked once more, so one met right at the deadline still counts.
    return done();
}

QByteArray Audible(const QByteArray &raw, int frameBytes)
{
    QByteArray kept;
    const QByteArray zero(frameBytes, '\0');
    // A trailing partial frame is dropped: 10 bytes with frameBytes 4 test only the first two
    // frames.
    for (qsizetype at = 0; at + frameBytes <= raw.size(); at += frameBytes)
        if (raw.mid(at, frameBytes) != zero)
            kept.append(raw.constData() + at, frameBytes);
    return kept;
}

QByteArray PlayThroughDisk(const QString &path, const std::function<void(PlayerEngine &)> &during)
{
    const QString out = testenv::NewFolder(QStringLiteral("disk")) + QStringLiteral("played.raw");
    // a few times faster than real time, still slower than the player fills its queue
    const DiskAudio disk(QString(), out, 5);
    EXPECT_TRUE(disk.ok());
    {
        WatchedPlayer w;
        EXPECT_EQ(w.player->Play(path, -1), 0);
        if (during)
            during(*w.player);
        EXPECT_TRUE(WaitUntil([&] { return !w.ends.isEmpty(); }, 20000));
        // Exactly one end must be reported, and it must be an end at the file's end.
        EXPECT_EQ(w.ends, QList<bool>{true});
    }
    return testenv::ReadFile(out);
}

} // namespace fixtures
