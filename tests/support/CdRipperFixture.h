#pragma once
// The CD ripper over a main window of its own whose CD drives are BIN/CUE images made at test time.
// Its component is the real reader wrapped so that the test sees what the window asks of it, and
// can hold a rip (the test then ends it) instead of reading the disc.
#include "app/frmOptions.h"
#include "app/g_frmTurnOff.h"
#include "app/mdlFunctions.h"
#include "app/mdlSupportedDestination.h"
#include "cd/g_frmCDRipper.h"
#include "convert/AudioOutputSettings.h"
#include "engines/Engines.h"
#include "engines/cdio/CdioRipperEngine.h"
#include "lists/GridRows.h"
#include "support/CdImageFixture.h"
#include "support/JobWindowLog.h"
#include "support/MainListsFixture.h"

#include <QComboBox>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTest>

namespace fixtures {

class RecordingRipper : public CdioRipperEngine
{
public:
    using CdioRipperEngine::CdioRipperEngine;

    // A drive that cannot be opened, as an optical drive without permission.
    bool SelectDrive(qint32 index) override { return index != unusable && CdioRipperEngine::SelectDrive(index); }
    void SetDeviceIndex(qint32 index) override
    {
        calls << QStringLiteral("device %1").arg(index);
        CdioRipperEngine::SetDeviceIndex(index);
    }
    void SetTrack(qint32 track) override
    {
        calls << QStringLiteral("track %1").arg(track);
        CdioRipperEngine::SetTrack(track);
    }
    void SetRangeStart(qint32 s) override
    {
        calls << QStringLiteral("start %1").arg(s);
        CdioRipperEngine::SetRangeStart(s);
    }
    void SetRangeLength(qint32 s) override
    {
        calls << QStringLiteral("length %1").arg(s);
        CdioRipperEngine::SetRangeLength(s);
    }
    void SetDestinationFile(const QString &path) override
    {
        calls << QStringLiteral("dest ") + path;
        CdioRipperEngine::SetDestinationFile(path);
    }
    void StartRip() override
    {
        calls << QStringLiteral("rip");
        titles << TagTitle();
        ++started;
        if (hold) {
            running = true;
            return;
        }
        CdioRipperEngine::StartRip();
    }
    void Abort() override
    {
        calls << QStringLiteral("abort");
        if (hold && running) {
            running = false;
            QMetaObject::invokeMethod(
                this, [this] { emit Aborted(); }, Qt::QueuedConnection);
            return;
        }
        CdioRipperEngine::Abort();
    }
    void Eject() override
    {
        calls << QStringLiteral("eject");
        CdioRipperEngine::Eject();
    }
    void Release() override
    {
        ++releases;
        CdioRipperEngine::Release();
    }

    // Ends a held rip.
    void finishDone()
    {
        running = false;
        emit TrackDone();
    }

    QStringList calls;
    QStringList titles; // the title tag of each started rip
    bool hold = false;
    bool running = false;
    qint32 unusable = -1;
    int started = 0, releases = 0;
};

class CdRipperTest : public MainListsTest
{
protected:
    void SetUp() override
    {
        MainListsTest::SetUp();
        mdlSupportedDestination::InitDestinationFlags();
        AudioOutputSettings = OutputFormatSettings();
        QFile::remove(mdlFunctions::PathHistoryFile());
        QFile::remove(frmOptions::FileNameFormatsFile());
        out = testenv::NewFolder("out");
        images = testenv::NewFolder("images");
    }
    void TearDown() override
    {
        // a window keeps itself open while busy: end what a test left running
        if (form && engine && platform::Forms::all().contains(form))
            for (int i = 0; form->IsBusy() && i < 1000; ++i) {
                if (engine->running)
                    engine->finishDone();
                else
                    QTest::qWait(5);
            }
        Engines::InstallCdRipperEngine({});
        MainListsTest::TearDown();
    }

    // The ripper, loaded as the tool hand-over loads it, over a main window whose CD drives are
    // the given images; destination the test's folder, target WAV.
    g_frmCDRipper *openRipper(const QStringList &cues)
    {
        if (!main)
            open(cues.join(QLatin1Char(':')).toLocal8Bit());
        platform::Forms::get<frmOptions>();
        mdlOptions::g_sFileNameFormat.clear();
        mdlOptions::g_sTargetFormat.clear();
        mdlOptions::g_bPlaySound = false;
        mdlOptions::g_bOpenDestFolder = false;
        mdlOptions::g_bTurnOffComputer = false;
        mdlOptions::g_bNoticeApp = false;
        mdlOptions::g_sPlayAtEnd = QStringLiteral("/sounds/end.wav");
        Engines::InstallCdRipperEngine([this](QObject *parent) {
            engine = new RecordingRipper(parent);
            return engine;
        });
        form = platform::Forms::get<g_frmCDRipper>();
        Engines::InstallCdRipperEngine({});
        form->txtToPath->setEditText(out);
        form->cboTargetFormat->setCurrentIndex(
            form->cboTargetFormat->findText(QStringLiteral("WAV"), Qt::MatchStartsWith));
        return form;
    }

    // The drive letter of a listed image ("E:").
    QString letter(int index) const { return form->cboDevices->itemText(index).left(2); }

    // The disc's tracks as the main window lists them, each with its mark, into the job grid.
    void takeTracks(int drive)
    {
        platform::cTreeItem *node = mdlTree::g_nodAudioCDsRoot->Children().value(drive);
        ASSERT_NE(node, nullptr);
        main->cTreeView1_NodeClick(node);
        GridRows::CopyGridRows(main->cGrid1, form->cGrid1, false);
    }
    void unmark(int row)
    {
        form->cGrid1->SetCellIcon(row, form->cGrid1->ColumnIndex(ItemRow::Key(ItemRow::COL_INC)),
                                  ItemRow::ICON_UNMARKED);
    }

    // Starts a run and waits until the window is no longer busy.
    bool run()
    {
        form->cmdConvert_Click();
        return QTest::qWaitFor([this] { return !form->IsBusy(); }, 30000);
    }

    // The log's messages without their times.
    QStringList log() const { return LogLines(form->txtLog); }

    QStringList balloons() const { return TrayBalloons(); }

    static void answer(std::initializer_list<int> answers)
    {
        fakes::MessageBox().answers.clear();
        for (int a : answers)
            fakes::MessageBox().answers.enqueue(a);
    }

    // Cancels the turn-off countdown as soon as it shows; counts the showings.
    void cancelTurnOffWhenShown()
    {
        CancelTurnOffWhenShown(form, [this] { ++turnOffShown; });
    }

    QString out, images;
    g_frmCDRipper *form = nullptr;
    RecordingRipper *engine = nullptr;
    int turnOffShown = 0;
};

} // namespace fixtures
