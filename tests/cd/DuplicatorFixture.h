#pragma once
// The audio CD duplicator over a main window of its own: either over a scripted reader and writer,
// or over the real components with CD images and writer folders in $CORVANE_DRIVES.
#include "cd/g_frmAudioCDDuplicator.h"
#include "engines/CdRipperEngine.h"
#include "engines/Engines.h"
#include "platform/OwnFolders.h"
#include "support/JobWindowLog.h"
#include "support/AudioFixtures.h"
#include "support/Fakes.h"
#include "support/MainListsFixture.h"
#include "support/ScriptedAudioCdBurner.h"

#include <QMetaObject>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTest>

namespace fixtures {

// A CD reader with drives the test describes. A started track writes a short CD-shaped WAV file
// and ends with TrackDone, or with Error for a track in failing; the track holding runs until Abort.
class ScriptedCdReader : public CdRipperEngine
{
public:
    using CdRipperEngine::CdRipperEngine;
    struct Drive {
        QString name;
        bool selectable = true;
        bool audio = true;
        qint32 tracks = 3;
    };

    qint32 DriveCount() const override { return qint32(drives.size()); }
    QString DriveName(qint32 index) const override { return drives.value(index).name; }
    bool SelectDrive(qint32 index) override
    {
        selected = index;
        return index >= 0 && index < drives.size() && drives.at(index).selectable;
    }
    qint32 DeviceIndex() const override { return device; }
    void SetDeviceIndex(qint32 index) override { device = index; }
    bool IsAudioCD() const override { return drives.value(selected).audio; }
    qint32 TrackCount() const override { return drives.value(selected).tracks; }
    qint32 TrackSeconds(qint32) const override { return 1; }
    qint32 IsAudioTrack(qint32) const override { return 1; }
    void Eject() override { calls << QStringLiteral("eject"); }
    void CloseTray() override { calls << QStringLiteral("close"); }

    void StartRip() override
    {
        const qint32 track = m_track;
        const QString dest = m_destinationFile;
        calls << QStringLiteral("rip %1 %2").arg(track).arg(QFileInfo(dest).fileName());
        running = true;
        if (track == holding)
            return;
        QMetaObject::invokeMethod(
            this,
            [this, track, dest] {
                running = false;
                if (failing.contains(track)) {
                    emit Error(4, QStringLiteral("Read error"));
                    return;
                }
                WriteWav(dest, 44100, 2, 16, 0.1);
                emit Progress(50);
                emit TrackDone();
            },
            Qt::QueuedConnection);
    }
    void Abort() override
    {
        calls << QStringLiteral("abort");
        if (running && m_track == holding)
            QMetaObject::invokeMethod(
                this,
                [this] {
                    running = false;
                    emit Aborted();
                },
                Qt::QueuedConnection);
    }
    void Release() override { calls << QStringLiteral("release"); }

    QList<Drive> drives{{QStringLiteral("D: Scripted reader")}};
    qint32 selected = -1, device = -1;
    QList<qint32> failing;
    qint32 holding = 0;
    bool running = false;
    QStringList calls;
};

class DuplicatorTest : public MainListsTest
{
protected:
    void TearDown() override
    {
        if (form && platform::Forms::loaded<g_frmAudioCDDuplicator>() == form && form->IsRunning()) {
            if (reader && reader->running)
                reader->Abort();
            EXPECT_TRUE(QTest::qWaitFor([this] { return !form->IsRunning(); }, 5000));
        }
        Engines::InstallCdRipperEngine({});
        Engines::InstallAudioCdBurnerEngine({});
        MainListsTest::TearDown();
    }

    // The window over the scripted components, which the test may set up first.
    g_frmAudioCDDuplicator *
    openScripted(const std::function<void(ScriptedCdReader &, ScriptedAudioCdBurner &)> &setUp = {})
    {
        if (!main)
            open();
        // The test owns the scripted components: a window deletes its children with itself, and
        // a test reads their calls after the window has closed.
        Engines::InstallCdRipperEngine([this, setUp](QObject *) {
            reader = new ScriptedCdReader(&m_scripted);
            return reader;
        });
        Engines::InstallAudioCdBurnerEngine([this, setUp](QObject *) {
            writer = new ScriptedAudioCdBurner(&m_scripted);
            if (setUp)
                setUp(*reader, *writer);
            return writer;
        });
        form = platform::Forms::get<g_frmAudioCDDuplicator>();
        Engines::InstallCdRipperEngine({});
        Engines::InstallAudioCdBurnerEngine({});
        return form;
    }

    // The window over the real components, with these image drives.
    g_frmAudioCDDuplicator *openReal(const QStringList &drives)
    {
        open(drives.join(QLatin1Char(':')).toLocal8Bit());
        form = platform::Forms::get<g_frmAudioCDDuplicator>();
        return form;
    }

    // "Duplicate", then waits until the run has ended or the window has closed itself.
    bool duplicate()
    {
        QPointer<g_frmAudioCDDuplicator> window(form);
        form->cmdConvert_Click();
        const bool ended = QTest::qWaitFor([&] { return !window || !window->IsRunning(); }, 60000);
        // a window that closes itself does so a moment after its run
        QTest::qWait(20);
        return ended;
    }

    static QString duptmp() { return platform::OwnFolder(QStringLiteral("duptmp")); }

    // The log's messages without their times.
    QStringList log() const
    {
        static const QRegularExpression time(QStringLiteral("^\\d{1,2}:\\d{2}:\\d{2}( AM| PM)?:"));
        QStringList lines;
        for (QString line : form->txtLog->toPlainText().split(QLatin1Char('\n'))) {
            line.remove(time);
            line.remove(QLatin1Char('\r'));
            lines << line;
        }
        return lines;
    }

    static QStringList balloons() { return TrayBalloons(); }

    static QStringList boxes()
    {
        QStringList texts;
        for (const fakes::MessageBoxCall &c : fakes::MessageBox().calls)
            texts << c.text;
        return texts;
    }

    QObject m_scripted; // parent of the scripted components, which outlive their window
    QPointer<g_frmAudioCDDuplicator> form;
    ScriptedCdReader *reader = nullptr;
    ScriptedAudioCdBurner *writer = nullptr;
};

} // namespace fixtures
