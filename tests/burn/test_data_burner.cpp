// The data disc maker: its window over scripted writers, the preparation run in both modes, the
// burn with either writer and its log, and whole runs with the real converter and the real writers
// on a writer folder, read back with xorriso.
#include "app/FileCopyJob.h"
#include "app/TempFolders.h"
#include "app/frmOptions.h"
#include "app/mdlMain.h"
#include "app/g_frmTurnOff.h"
#include "app/mdlSupportedDestination.h"
#include "burn/g_frmDataBurner3.h"
#include "convert/AudioOutputSettings.h"
#include "engines/DriveTable.h"
#include "engines/Engines.h"
#include "engines/burn/LibisoburnDiscWriterEngine.h"
#include "engines/burn/LibisofsDataDiscWriterEngine.h"
#include "mainwindow/JobLaunch.h"
#include "platform/LinkLabel.h"
#include "platform/OwnFolders.h"
#include "platform/ProgramFolder.h"
#include "platform/ProgressBarControl.h"
#include "platform/UserSettings.h"
#include "support/ChildProcess.h"
#include "support/JobWindowLog.h"
#include "support/MainListsFixture.h"
#include "support/PipeWatchdog.h"
#include "support/ScriptedConverter.h"
#include "support/ScriptedDiscWriters.h"
#include "studio/g_frmWaveTTS.h"
#include "support/ThreadStarts.h"
#include "platform/cTreeView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <optional>

#include <sys/stat.h>

using namespace ItemRow;
using fixtures::ScriptedDataWriter;
using fixtures::ScriptedDiscWriter;

namespace {

const QString Mp3Tool = QStringLiteral("MP3 - MPEG-1 Audio Layer 3 (*.mp3)");
const QString WmaTool = QStringLiteral("WMA - Windows Media Audio files (*.wma)");
const QString BurnQuestion = QStringLiteral("Burn CD?") + QString(46, QLatin1Char(' '));

QStringList sortedFiles(const QString &folder)
{
    QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    names.sort();
    return names;
}

// What xorriso finds in an image: its volume id and its root's files with their bytes.
struct IsoRead {
    QString volumeId;
    QMap<QString, QByteArray> files;
};

IsoRead ReadIso(const QString &iso)
{
    IsoRead r;
    const QString out = testenv::NewFolder(QStringLiteral("extract")) + QStringLiteral("root");
    testenv::ProgramStart how;
    how.environment = QStringList{QStringLiteral("LC_ALL=C.UTF-8")};
    const testenv::ProgramRun x =
        testenv::RunProgram(QStringLiteral("xorriso"),
                            {QStringLiteral("-abort_on"), QStringLiteral("FAILURE"), QStringLiteral("-indev"), iso,
                             QStringLiteral("-pvd_info"), QStringLiteral("-osirrox"), QStringLiteral("on"),
                             QStringLiteral("-extract"), QStringLiteral("/"), out},
                            how);
    if (!x.Ok())
        return r;
    static const QRegularExpression volume(QStringLiteral("^Volume Id *: (.*)$"), QRegularExpression::MultilineOption);
    r.volumeId = volume.match(QString::fromUtf8(x.output)).captured(1);
    for (const QString &name : QDir(out).entryList(QDir::Files))
        r.files.insert(name, testenv::ReadFile(out + QLatin1Char('/') + name));
    return r;
}

// A WMA file of a tone, made by the ffmpeg program; "" when it cannot be made.
QString writeWma(const QString &path, double seconds)
{
    const bool made =
        testenv::RunProgram(QStringLiteral("ffmpeg"),
                            {QStringLiteral("-nostdin"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                             QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                             QStringLiteral("sine=frequency=440:duration=%1:sample_rate=22050").arg(seconds),
                             QStringLiteral("-c:a"), QStringLiteral("wmav2"), QStringLiteral("-y"), path})
            .Ok();
    return made ? path : QString();
}

QMap<QString, QByteArray> folderFiles(const QString &folder)
{
    QMap<QString, QByteArray> files;
    for (const QString &name : sortedFiles(folder))
        files.insert(name, testenv::ReadFile(folder + name));
    return files;
}

class DataBurnerTest : public fixtures::MainListsTest
{
protected:
    void SetUp() override
    {
        MainListsTest::SetUp();
        mdlSupportedDestination::InitDestinationFlags();
        AudioOutputSettings = OutputFormatSettings();
        QFile::remove(frmOptions::FileNameFormatsFile());
        src = testenv::NewFolder(QStringLiteral("src"));
        writerFolder = testenv::NewFolder(QStringLiteral("writer"));
        QDir(platform::ProgramFolder() + QStringLiteral("datacdtmp/")).removeRecursively();
        temp = g_frmDataBurner3::GetTempFolder();
        platform::UserSettings::DeleteSetting(mdlModes::g_sProductName, QStringLiteral("BurnerEngine"),
                                              QStringLiteral("cmbEngine"));
        fakes::MessageBox().onShow = nullptr;
    }
    void TearDown() override
    {
        if (form && platform::Forms::loaded<g_frmDataBurner3>() == form) {
            EXPECT_TRUE(QTest::qWaitFor([this] { return !form->IsBusy(); }, 30000));
        }
        fakes::MessageBox().onShow = nullptr;
        Engines::InstallConverterEngine({});
        Engines::InstallDataDiscWriterEngine({});
        Engines::InstallDiscWriterEngine({});
        MainListsTest::TearDown();
    }

    enum class Writers { Scripted, Folder };

    // The window as the tool hand-over loads it: the tool's format, the disc name, no rows yet.
    g_frmDataBurner3 *openBurner(Writers writers = Writers::Scripted, const QString &tool = Mp3Tool,
                                 bool realConverter = false)
    {
        if (!main)
            open();
        platform::Forms::get<frmOptions>();
        mdlOptions::g_bPlaySound = mdlOptions::g_bOpenDestFolder = false;
        mdlOptions::g_bTurnOffComputer = mdlOptions::g_bNoticeApp = false;
        if (!realConverter)
            Engines::InstallConverterEngine(
                [this](QObject *parent) { return converter = new fixtures::ScriptedConverter(parent); });
        if (writers == Writers::Scripted) {
            Engines::InstallDataDiscWriterEngine([this](QObject *parent) {
                writer1 = new ScriptedDataWriter(parent);
                writer1->drives = {QStringLiteral("F: beta"), QStringLiteral("E: alpha")};
                writer1->speeds = {175, 351, 1764};
                return writer1;
            });
            Engines::InstallDiscWriterEngine([this](QObject *parent) {
                writer2 = new ScriptedDiscWriter(parent);
                writer2->letters = {QStringLiteral("E:"), QStringLiteral("D:")};
                writer2->names = {QStringLiteral("two"), QStringLiteral("one")};
                writer2->installed = secondInstalled;
                return writer2;
            });
        } else {
            const QString noDevices = testenv::NewFolder(QStringLiteral("nodev"));
            const DriveTable table = DriveTable::Scan(noDevices, noDevices, QFile::encodeName(writerFolder));
            Engines::InstallDataDiscWriterEngine(
                [table](QObject *parent) { return new LibisofsDataDiscWriterEngine(table, parent); });
            Engines::InstallDiscWriterEngine(
                [table](QObject *parent) { return new LibisoburnDiscWriterEngine(table, parent); });
        }
        form = platform::Forms::get<g_frmDataBurner3>();
        // the scripted writer goes with the window: what it was asked is kept
        QObject::connect(form, &platform::Form::Unloaded, [this] {
            writer1CallsAtUnload = writer1 ? writer1->calls : QStringList();
            writer1 = nullptr;
        });
        form->cboTargetFormat->setCurrentIndex(form->cboTargetFormat->findText(tool));
        form->txtCDName->setText(QStringLiteral("Songs"));
        return form;
    }

    void addRow(const QString &file)
    {
        const int r = form->cGrid1->Rows() + 1;
        form->cGrid1->SetCell(r, COL_ITEM_NAME, QFileInfo(file).fileName());
        form->cGrid1->SetCell(r, COL_TIME, QStringLiteral("00:00:01"));
        form->cGrid1->SetCell(r, COL_FILE, file);
        form->cGrid1->SetCell(r, COL_RANGE, QStringLiteral("All"));
        form->cGrid1->SetCell(r, COL_RANGE_ALL, QStringLiteral("1"));
    }
    void usePattern(const QString &pattern)
    {
        if (form->cboFileName->findText(pattern) < 0)
            form->cboFileName->addItem(pattern);
        form->cboFileName->setCurrentIndex(form->cboFileName->findText(pattern));
    }
    static void answer(std::initializer_list<int> answers)
    {
        fakes::MessageBox().answers.clear();
        for (int a : answers)
            fakes::MessageBox().answers.enqueue(a);
    }
    QStringList asked() const
    {
        QStringList texts;
        for (const auto &call : fakes::MessageBox().calls)
            texts << call.text;
        return texts;
    }
    // Presses Burn and waits until the window is idle again, the burn included.
    bool run()
    {
        form->cmdConvert_Click();
        return QTest::qWaitFor([this] { return !form->IsBusy(); }, 60000);
    }
    // Unloads the window as Exit does and waits until it has gone: the temporary files go first.
    static bool unloadBurner(g_frmDataBurner3 *window)
    {
        window->Unload();
        return QTest::qWaitFor([] { return !platform::Forms::loaded<g_frmDataBurner3>(); }, 30000);
    }
    // The last message box, once it has been shown.
    static bool shownLast(const QString &text)
    {
        return QTest::qWaitFor(
            [&text] { return !fakes::MessageBox().calls.isEmpty() && fakes::MessageBox().calls.last().text == text; },
            30000);
    }
    QStringList log() const { return fixtures::LogLines(form->txtLog); }
    QStringList balloons() const { return fixtures::TrayBalloons(); }

    QString src, writerFolder, temp;
    QStringList writer1CallsAtUnload;
    bool secondInstalled = true;
    g_frmDataBurner3 *form = nullptr;
    fixtures::ScriptedConverter *converter = nullptr;
    ScriptedDataWriter *writer1 = nullptr;
    ScriptedDiscWriter *writer2 = nullptr;
};

} // namespace

// ---- the window ------------------------------------------------------------------------------------

TEST_F(DataBurnerTest, OpensOnTheFirstWriterWithSortedDrivesAndItsFastestSpeed)
{
    openBurner();
    EXPECT_EQ(form->cmbEngine->currentIndex(), 0);
    EXPECT_TRUE(form->chkJOLIET->isHidden());
    EXPECT_TRUE(form->lblFileSys->isHidden());
    ASSERT_EQ(form->cboDrv->count(), 2);
    EXPECT_EQ(form->cboDrv->itemText(0), "E: alpha");
    EXPECT_EQ(form->cboDrv->currentText(), "E: alpha");
    QStringList speeds;
    for (int i = 0; i < form->cboSpeed->count(); ++i)
        speeds << form->cboSpeed->itemText(i);
    EXPECT_EQ(speeds, QStringList({"175 KB/s (0x)", "351 KB/s (1x)", "1764 KB/s (10x)", "Max."}));
    EXPECT_EQ(form->cboSpeed->currentText(), "Max.");
    EXPECT_EQ(form->cboSpeed->currentData().toInt(), 65535);
    EXPECT_TRUE(form->cboSpeed->isHidden());
    EXPECT_TRUE(form->chkEraseTempfiles->isChecked());
    EXPECT_TRUE(form->chkOpenCDdrive->isChecked());
    EXPECT_EQ(form->cmdConvert->text(), "Burn");

    // the doors of the selected drive; the Refresh link changes nothing
    emit form->lblOpenCDDoor->Click();
    emit form->lblCloseCDDoor->Click();
    emit form->lblRefreshCDInfo->Click();
    EXPECT_EQ(writer1->calls.mid(writer1->calls.size() - 2), QStringList({"eject E", "close E"}));
    EXPECT_EQ(form->lblCDStatus->text(), "Ready.");

    // copy mode leaves the format alone
    form->chkDoNotConvertSource->click();
    EXPECT_FALSE(form->cboTargetFormat->isEnabled());
    EXPECT_FALSE(form->lblCDFormat->isEnabled());
    form->chkDoNotConvertSource->click();
    EXPECT_TRUE(form->cmdEditTargetFormat->isEnabled());

    // erasing now, also with nothing there
    testenv::WriteFile(temp + "old.mp3", "x");
    emit form->lblErasetempfilesnow->Click();
    ASSERT_TRUE(shownLast("Done." + QString(28, ' ')));
    EXPECT_TRUE(sortedFiles(temp).isEmpty());
    EXPECT_EQ(fakes::MessageBox().calls.last().buttons, vbInformation);

    // the choice is kept; leaving empties the temporary folder whatever the box says
    form->chkEraseTempfiles->setChecked(false);
    testenv::WriteFile(temp + "left.mp3", "x");
    form->cmbEngine->setCurrentIndex(1);
    EXPECT_EQ(form->cboDrv->itemText(0), "D: - one");
    EXPECT_EQ(form->cboDrv->itemText(1), "E: - two");
    EXPECT_FALSE(form->chkUDF->isHidden());
    ASSERT_TRUE(unloadBurner(form));
    EXPECT_TRUE(sortedFiles(temp).isEmpty());
    EXPECT_TRUE(writer1CallsAtUnload.contains("release"));
    EXPECT_EQ(platform::UserSettings::GetSetting(mdlModes::g_sProductName, "BurnerEngine", "cmbEngine"), "1");

    openBurner();
    EXPECT_EQ(form->cmbEngine->currentIndex(), 1);
    EXPECT_EQ(form->cboDrv->currentText(), "D: - one");
    EXPECT_TRUE(asked().filter(QRegularExpression("^Windows")).isEmpty());
}

TEST_F(DataBurnerTest, WithoutTheSecondWriterItSaysSoAndStaysOnTheFirst)
{
    platform::UserSettings::SaveSetting(mdlModes::g_sProductName, "BurnerEngine", "cmbEngine", "1");
    secondInstalled = false;
    answer({vbYes});
    openBurner();
    ASSERT_EQ(fakes::MessageBox().calls.size(), 1);
    EXPECT_EQ(fakes::MessageBox().calls.first().text,
              "Windows XP/2003 users - You need to install the IMAPI2 from Microsoft... \r\n\r\nContinue?");
    EXPECT_EQ(fakes::MessageBox().calls.first().buttons, vbYesNo | vbInformation);
    EXPECT_EQ(fakes::Shell().opened, QStringList{g_frmDataBurner3::Imapi2Page});
    EXPECT_EQ(form->cmbEngine->currentIndex(), 0);
    EXPECT_TRUE(form->chkISO->isHidden());
    EXPECT_EQ(form->cboDrv->currentText(), "E: alpha");

    // a kept value that names no writer leaves the choice empty, and is kept as such
    ASSERT_TRUE(form->Unload());
    platform::UserSettings::SaveSetting(mdlModes::g_sProductName, "BurnerEngine", "cmbEngine", "2.5");
    openBurner();
    EXPECT_EQ(form->cmbEngine->currentIndex(), -1);
    EXPECT_EQ(form->cboDrv->currentText(), "E: alpha");
    EXPECT_EQ(form->cboSpeed->count(), 0);
    ASSERT_TRUE(form->Unload());
    EXPECT_EQ(platform::UserSettings::GetSetting(mdlModes::g_sProductName, "BurnerEngine", "cmbEngine"), "-1");
}

// ---- the preparation run ---------------------------------------------------------------------------------

TEST_F(DataBurnerTest, TheFirstWriterWantsAReadyDriveWithABlankDiscTheSecondDoesNot)
{
    const struct {
        bool ready, blank;
        QString line;
    } cases[] = {{false, true, "The CD drive 'E:' is not ready."}, {true, false, "The CD drive 'E:' is not empty."}};
    for (const auto &c : cases) {
        openBurner();
        addRow(testenv::WriteFile(src + "a.mp3", "mp3"));
        writer1->ready = c.ready;
        writer1->blank = c.blank;
        fakes::MessageBox().calls.clear();
        form->cmdConvert_Click();
        EXPECT_EQ(log(), QStringList({"Preparing to burn: 1 tracks.", c.line, "Aborted.", ""}));
        EXPECT_EQ(asked(), QStringList{"Please insert an empty media into drive: E:"});
        EXPECT_TRUE(converter->calls.isEmpty());
        EXPECT_FALSE(form->IsBusy());
        ASSERT_TRUE(form->Unload());
    }

    // the second writer: both asked, neither answer heeded
    openBurner();
    addRow(testenv::WriteFile(src + "a.mp3", "mp3"));
    form->cmbEngine->setCurrentIndex(1);
    writer1->ready = writer1->blank = false;
    fakes::MessageBox().calls.clear();
    answer({vbCancel});
    ASSERT_TRUE(run());
    EXPECT_TRUE(writer1->calls.contains("ready D") && writer1->calls.contains("blank D"));
    EXPECT_EQ(asked(), QStringList{BurnQuestion});
}

TEST_F(DataBurnerTest, CopyModeNamesApartTheItemsOfOneNameAndBurnsEachOnce)
{
    openBurner(Writers::Scripted, WmaTool);
    // one name on the disc for all three, the last one differing only in case
    addRow(testenv::WriteFile(testenv::NewFolder("one") + "song.mp3", "first"));
    addRow(testenv::WriteFile(testenv::NewFolder("two") + "song.mp3", "second"));
    addRow(testenv::WriteFile(testenv::NewFolder("three") + "Song.mp3", "third"));
    usePattern("[file_name].[dest_extension]");
    form->chkDoNotConvertSource->click();

    // nothing asked before the burn question; Cancel there keeps the files
    answer({vbCancel});
    ASSERT_TRUE(run());
    EXPECT_EQ(asked(), QStringList{BurnQuestion});
    EXPECT_EQ(fakes::MessageBox().calls.last().buttons, vbOKCancel);
    EXPECT_TRUE(
        folderFiles(temp)
        == (QMap<QString, QByteArray>{{"song.wma", "first"}, {"song (2).wma", "second"}, {"Song (3).wma", "third"}}));
    EXPECT_EQ(form->lblFilesToConvert->text(), "Files: 3/3");
    EXPECT_EQ(form->Caption(), "Ready.");
    EXPECT_EQ(log(), QStringList({"Preparing to burn: 3 tracks.", "Destination format: WMA", ""}));
    EXPECT_FALSE(writer1->calls.join(',').contains("burn"));
    EXPECT_TRUE(converter->calls == QStringList{"format 4"});

    // the burn takes each file once, in the rows' order
    answer({vbOK});
    ASSERT_TRUE(run());
    EXPECT_EQ(writer1->calls.filter(QRegularExpression("^(add|burn|eject)")),
              QStringList({"add " + temp + "song.wma", "add " + temp + "song (2).wma", "add " + temp + "Song (3).wma",
                           "burn E 65535", "eject E"}));
    EXPECT_EQ(writer1->VolumeName(), "Songs");
    EXPECT_EQ(writer1->ProductName1(), mdlModes::g_sProductName);
    EXPECT_EQ(log().mid(3),
              QStringList({"Preparing to burn: 3 tracks.", "Destination format: WMA", "Add files to burn.",
                           "Start the burning process...", "Closing session...", "Finished", "Erase temp files...",
                           "Done.", ""}));
    EXPECT_EQ(asked(), QStringList({BurnQuestion, BurnQuestion}));
    EXPECT_TRUE(sortedFiles(temp).isEmpty());
    EXPECT_EQ(form->lblCurrentTrack->text(), "Done.");
    EXPECT_EQ(balloons(), QStringList{"Done."});
}

TEST_F(DataBurnerTest, ConversionModeMakesOneFilePerRowUnderNamesApart)
{
    openBurner();
    for (const char *name : {"a", "b", "c"})
        addRow(testenv::WriteFile(src + name + ".wav", "RIFF"));
    // every row gets the one name; a file of the second's already lies there, as another writer's
    converter->onSource = [this](const QString &source) {
        if (source.endsWith("a.wav"))
            testenv::WriteFile(temp + "x (2).mp3", "stray");
    };
    usePattern("x.[dest_extension]");
    answer({vbCancel});
    ASSERT_TRUE(run());
    EXPECT_EQ(asked(), QStringList{BurnQuestion});
    EXPECT_EQ(log(),
              QStringList({"Preparing to burn: 3 tracks.", "Destination format: MP3", "Start to convert: a.wav...",
                           "Start to convert: b.wav...", "Start to convert: c.wav...", ""}));
    EXPECT_EQ(form->PreparedFiles(), QStringList({temp + "x.mp3", temp + "x (3).mp3", temp + "x (4).mp3"}));
    EXPECT_EQ(converter->calls.filter(QRegularExpression("^dest ")),
              QStringList({"dest " + temp + "x.mp3", "dest " + temp + "x (3).mp3", "dest " + temp + "x (4).mp3"}));
    EXPECT_EQ(testenv::ReadFile(temp + "x (2).mp3"), "stray");
    EXPECT_EQ(form->prgTotal->Value(), 0);
    EXPECT_EQ(form->prgCurrnet->Value(), 100);
    EXPECT_EQ(form->Caption(), "Ready.");

    // Abort during a conversion: no burn question, the buttons back
    converter->onSource = nullptr;
    converter->hold = true;
    fakes::MessageBox().calls.clear();
    answer({vbYes});
    const int before = converter->started;
    form->cmdConvert_Click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return converter->started == before + 1; }, 5000));
    ASSERT_TRUE(form->IsBusy());
    form->cmdAbort_Click();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !form->IsBusy(); }, 5000));
    EXPECT_TRUE(converter->calls.contains("abort"));
    EXPECT_EQ(log().mid(log().size() - 2), QStringList({"Aborted.", ""}));
    EXPECT_FALSE(asked().contains(BurnQuestion));
    EXPECT_EQ(form->lblCurrentTrack->text(), "Aborted.");
}

TEST_F(DataBurnerTest, AbortDuringACopyStopsItAndTakesTheCopiesAway)
{
    openBurner();
    addRow(testenv::WriteFile(src + "a.mp3", "first"));
    addRow(testenv::WriteFile(src + "b.mp3", "second"));
    form->chkDoNotConvertSource->click();
    // the window's threads wait at their start until the test lets them go
    fixtures::HoldThreadStarts hold;
    form->cmdConvert_Click();
    // the erase of the last run's files and the first copy go; the second copy waits
    hold.Let(2);
    ASSERT_TRUE(QTest::qWaitFor([this] { return form->lblFilesToConvert->text() == "Files: 1/2"; }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&hold] { return hold.Waiting() == 1; }, 5000));
    EXPECT_TRUE(form->IsBusy());
    EXPECT_FALSE(form->Unload());
    EXPECT_EQ(sortedFiles(temp), QStringList{"a.mp3"});

    answer({vbYes});
    form->cmdAbort_Click();
    // the copy sees the Abort before its first step; the copies made so far then go off the
    // window's thread, whose erase waits: the window is still busy with them
    hold.Let(1);
    ASSERT_TRUE(QTest::qWaitFor([this] { return form->lblCurrentTrack->text() == "Aborted."; }, 5000));
    EXPECT_EQ(sortedFiles(temp), QStringList{"a.mp3"});
    EXPECT_TRUE(form->IsBusy());
    EXPECT_FALSE(form->Unload());
    hold.Let(1);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !form->IsBusy(); }, 5000));
    EXPECT_EQ(log().mid(log().size() - 2), QStringList({"Aborted.", ""}));
    EXPECT_EQ(form->Caption(), "Aborted.");
    EXPECT_TRUE(sortedFiles(temp).isEmpty());
    EXPECT_FALSE(asked().contains(BurnQuestion));
    EXPECT_EQ(balloons(), QStringList{"Aborted."});
    // the idle converter is not told to abort, or it would stop the next conversion
    EXPECT_FALSE(converter->calls.contains("abort"));
}

TEST_F(DataBurnerTest, ADoneAfterAConfirmedAbortAsksNoBurnQuestion)
{
    openBurner();
    for (const char *name : {"a", "b"})
        addRow(testenv::WriteFile(src + name + ".wav", "RIFF"));
    converter->hold = true;
    form->cmdConvert_Click();
    // the first row starts once the folder is emptied
    ASSERT_TRUE(QTest::qWaitFor([this] { return converter->started == 1; }, 5000));
    ASSERT_TRUE(form->IsBusy());
    // the conversion has just ended in the converter when the user confirms Abort, and it says Done
    converter->running = false;
    answer({vbYes});
    form->cmdAbort_Click();
    converter->finishDone();
    EXPECT_FALSE(form->IsBusy());
    EXPECT_FALSE(asked().contains(BurnQuestion));
    EXPECT_EQ(log().mid(log().size() - 2), QStringList({"Aborted.", ""}));
    EXPECT_EQ(form->lblCurrentTrack->text(), "Aborted.");
    EXPECT_EQ(converter->started, 1);
    EXPECT_TRUE(writer1->calls.filter(QRegularExpression("^(add|burn)")).isEmpty());
}

namespace {

// The last run's files, left as after Cancel at "Burn CD?": many, so that their deletion takes a while.
void leaveOldFiles(const QString &temp, int count)
{
    QDir().mkpath(temp);
    for (int i = 0; i < count; ++i) {
        QFile f(temp + QStringLiteral("old %1.mp3").arg(i));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
}

} // namespace

TEST_F(DataBurnerTest, BurnEmptiesTheFolderOffTheWindowsThreadBeforeTheFirstRow)
{
    for (const bool copyMode : {false, true}) {
        openBurner();
        addRow(testenv::WriteFile(src + "a.mp3", "mp3"));
        if (copyMode)
            form->chkDoNotConvertSource->click();
        leaveOldFiles(temp, 20000);
        QStringList atFirstRow, atQuestion;
        converter->onSource = [&](const QString &) { atFirstRow = sortedFiles(temp); };
        fakes::MessageBox().onShow = [&](const QString &) { atQuestion = sortedFiles(temp); };
        answer({vbCancel});
        form->cmdConvert_Click();
        // Burn has returned with the old files still going; no row has started, and the window is busy
        EXPECT_TRUE(form->IsBusy()) << copyMode;
        EXPECT_EQ(converter->started, 0) << copyMode;
        EXPECT_FALSE(sortedFiles(temp).isEmpty()) << copyMode;
        EXPECT_FALSE(form->Unload()) << copyMode;
        ASSERT_TRUE(QTest::qWaitFor([this] { return !form->IsBusy(); }, 30000)) << copyMode;
        EXPECT_EQ(asked(), QStringList{BurnQuestion}) << copyMode;
        if (copyMode) {
            EXPECT_EQ(atQuestion, QStringList{"a.mp3"});
            EXPECT_EQ(log().mid(log().size() - 1), QStringList{""});
        } else {
            EXPECT_TRUE(atFirstRow.isEmpty());
            EXPECT_EQ(converter->started, 1);
            EXPECT_EQ(log(),
                      QStringList({"Preparing to burn: 1 tracks.", "Destination format: MP3",
                                   "Start to convert: a.mp3...", ""}));
        }
        fakes::MessageBox().onShow = nullptr;
        fakes::MessageBox().calls.clear();
        ASSERT_TRUE(unloadBurner(form));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(DataBurnerTest, AbortOrTheWindowsEndStopsTheEraseOfTheLastRunsFiles)
{
    openBurner();
    addRow(testenv::WriteFile(src + "a.wav", "RIFF"));
    leaveOldFiles(temp, 20000);
    form->cmdConvert_Click();
    ASSERT_TRUE(form->IsBusy());
    answer({vbYes});
    form->cmdAbort_Click();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !form->IsBusy(); }, 30000));
    EXPECT_EQ(log().mid(log().size() - 2), QStringList({"Aborted.", ""}));
    EXPECT_EQ(form->lblCurrentTrack->text(), "Aborted.");
    EXPECT_EQ(converter->started, 0);
    EXPECT_FALSE(asked().contains(BurnQuestion));

    // the window goes while the next run's erase runs: its worker stops and is waited for
    leaveOldFiles(temp, 20000);
    form->cmdConvert_Click();
    ASSERT_TRUE(form->IsBusy());
    delete form;
    form = nullptr;
    const qsizetype left = sortedFiles(temp).size();
    EXPECT_GT(left, 0);
    QTest::qWait(100);
    EXPECT_EQ(sortedFiles(temp).size(), left);
}

TEST_F(DataBurnerTest, ErasingNowAfterABurnAndOnClosingRunsOffTheWindowsThread)
{
    openBurner();
    addRow(testenv::WriteFile(src + "a.mp3", "mp3"));
    form->chkDoNotConvertSource->click();

    // "Erase temp files now.": the click returns with the files still there, "Done." follows
    leaveOldFiles(temp, 3);
    {
        // the erase's thread waits at its start until the end of this block
        fixtures::HoldThreadStarts hold;
        emit form->lblErasetempfilesnow->Click();
        EXPECT_EQ(sortedFiles(temp).size(), 3);
        EXPECT_TRUE(fakes::MessageBox().calls.isEmpty());
        ASSERT_TRUE(QTest::qWaitFor([&hold] { return hold.Waiting() == 1; }, 5000));
    }
    ASSERT_TRUE(shownLast("Done." + QString(28, ' ')));
    EXPECT_TRUE(sortedFiles(temp).isEmpty());

    // after a burn: the rest of the end-of-job actions waits for the erase, the window busy meanwhile
    writer1->hold = true;
    answer({vbOK});
    form->cmdConvert_Click();
    ASSERT_TRUE(QTest::qWaitFor([this] { return writer1->calls.contains("burn E 65535"); }, 5000));
    leaveOldFiles(temp, 3);
    {
        fixtures::HoldThreadStarts hold;
        writer1->play();
        EXPECT_EQ(log().mid(log().size() - 3), QStringList({"Finished", "Erase temp files...", ""}));
        EXPECT_EQ(sortedFiles(temp).size(), 4);
        EXPECT_TRUE(form->IsBusy());
        EXPECT_FALSE(form->Unload());
        EXPECT_FALSE(writer1->calls.contains("eject E"));
    }
    ASSERT_TRUE(QTest::qWaitFor([this] { return !form->IsBusy(); }, 5000));
    EXPECT_EQ(log().mid(log().size() - 4), QStringList({"Finished", "Erase temp files...", "Done.", ""}));
    EXPECT_TRUE(writer1->calls.contains("eject E"));
    EXPECT_TRUE(sortedFiles(temp).isEmpty());

    // closing: the window goes once its files have gone, busy until then
    leaveOldFiles(temp, 3);
    {
        fixtures::HoldThreadStarts hold;
        EXPECT_FALSE(form->Unload());
        EXPECT_EQ(platform::Forms::loaded<g_frmDataBurner3>(), form);
        EXPECT_TRUE(form->IsBusy());
        EXPECT_EQ(sortedFiles(temp).size(), 3);
    }
    ASSERT_TRUE(QTest::qWaitFor([] { return !platform::Forms::loaded<g_frmDataBurner3>(); }, 5000));
    EXPECT_TRUE(sortedFiles(temp).isEmpty());
    EXPECT_TRUE(writer1CallsAtUnload.contains("release"));
    EXPECT_EQ(platform::UserSettings::GetSetting(mdlModes::g_sProductName, "BurnerEngine", "cmbEngine"), "0");
}

// The program's end: nobody may open the window again, so its files go before the program does,
// which waits behind the busy cursor. An erase that does not end in time lets the program end, and
// the next start empties the folder.
TEST_F(DataBurnerTest, AtTheProgramsEndTheFilesGoBeforeTheProgramDoes)
{
    openBurner();
    leaveOldFiles(temp, 3);
    std::optional<Qt::CursorShape> cursor;
    qsizetype whileWaiting = -1;
    {
        // the erase's thread waits at its start until the program has been seen waiting for it
        fixtures::HoldThreadStarts hold;
        QObject scope;
        QTimer::singleShot(100, &scope, [&] {
            if (const QCursor *shown = QGuiApplication::overrideCursor())
                cursor = shown->shape();
            whileWaiting = sortedFiles(temp).size();
            hold.Let(1);
        });
        mdlMain::g_bUnloading = true;
        EXPECT_TRUE(form->Unload());
        mdlMain::g_bUnloading = false;
    }
    EXPECT_EQ(cursor, Qt::WaitCursor);
    EXPECT_EQ(whileWaiting, 3);
    EXPECT_TRUE(sortedFiles(temp).isEmpty());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(writer1CallsAtUnload.contains("release"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    openBurner();
    leaveOldFiles(temp, 3);
    const qint32 limit = g_frmDataBurner3::EndEraseLimitMs;
    g_frmDataBurner3::EndEraseLimitMs = 300;
    {
        fixtures::HoldThreadStarts hold; // the erase never starts in time
        mdlMain::g_bUnloading = true;
        EXPECT_TRUE(form->Unload());
        mdlMain::g_bUnloading = false;
    }
    g_frmDataBurner3::EndEraseLimitMs = limit;
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    // the window's end waits for its erase's thread, which was told to stop
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(sortedFiles(temp).size(), 3);
    // the program ends with them, and a later start takes them and their folder away
    platform::LeaveOwnFolders();
    const QPointer<QObject> sweep = TempFolders::SweepLeftFolders();
    EXPECT_TRUE(QTest::qWaitFor([&sweep] { return !sweep; }, 30000));
    EXPECT_FALSE(QFileInfo::exists(temp));
}

namespace {

// The children of the tests below: copies of the program on the program folder the parent names.
void useParentsProgramFolder()
{
    qputenv("CORVANE_HOME", qgetenv("CORVANE_TEST_HOME"));
}
// Prepares files in its own temporary folders, names them, and runs until its standard input
// closes; then it ends without taking them away, as a copy that dies does. Among them is the
// hidden file that a conversion writes where the file system has no unnamed files.
int ChildCopy()
{
    useParentsProgramFolder();
    for (const QString &file :
         {g_frmDataBurner3::GetTempFolder() + "copy.mp3", g_frmDataBurner3::GetTempFolder() + ".t2.mp3.k3x9.part",
          platform::OwnFolder(TempFolders::Duplicator) + "1.wav", JobLaunch::EditorTempFile(),
          g_frmWaveTTS::SpeechTempFile()})
        std::printf("%s\n", qPrintable(testenv::WriteFile(file, "theirs")));
    std::printf("ready\n");
    std::fflush(stdout);
    QFile in;
    if (in.open(stdin, QIODevice::ReadOnly))
        in.readAll();
    return 0;
}
// Starts as the program does, and ends once the start's sweep has.
int ChildStart()
{
    useParentsProgramFolder();
    const QPointer<QObject> sweep = TempFolders::SweepLeftFolders();
    if (QTest::qWaitFor([&sweep] { return !sweep; }, 30000))
        std::printf("swept\n");
    return 0;
}
const bool childCopy = testenv::RegisterChild("burner-copy", ChildCopy);
const bool childStart = testenv::RegisterChild("burner-start", ChildStart);

// Another copy of the program on the program folder home, with the files it has prepared.
struct OtherCopy {
    explicit OtherCopy(const QString &home)
        : process(testenv::StartChild("burner-copy", {"CORVANE_TEST_HOME=" + home}, inputOpen()))
    {
        process->WaitForOutput("ready\n");
        for (const QByteArray &line : process->Output().split('\n'))
            if (!line.isEmpty() && line != "ready")
                files << QString::fromUtf8(line);
    }
    static testenv::ProgramStart inputOpen()
    {
        testenv::ProgramStart how;
        how.inputOpen = true;
        return how;
    }
    // It ends, leaving its files.
    bool end()
    {
        process->CloseInput();
        return process->WaitForFinished(60000) && process->Ok();
    }
    // Its files that are still there, with what they hold.
    QStringList left() const
    {
        QStringList there;
        for (const QString &file : files)
            if (testenv::ReadFile(file) == "theirs")
                there << file;
        return there;
    }
    // Its folders that are still there.
    QStringList foldersLeft() const
    {
        QStringList there;
        for (const QString &file : files)
            if (QFileInfo(QFileInfo(file).path()).isDir())
                there << QFileInfo(file).path();
        return there;
    }
    std::unique_ptr<testenv::ChildProcess> process;
    QStringList files;
};

// A start of the program on the program folder home, run to the end of its sweep.
bool startOn(const QString &home)
{
    return testenv::RunChild("burner-start", {"CORVANE_TEST_HOME=" + home}) == "swept\n";
}

} // namespace

// Two copies of the program on one program folder: what this one does with its window, its burn,
// its erases and its start never takes away what the other has prepared. Once the other has ended,
// a start takes its files and folders away, and leaves this copy's.
TEST_F(DataBurnerTest, AnotherCopysFilesOutliveThisCopysWindowBurnErasesAndStart)
{
    OtherCopy other(platform::ProgramFolder());
    ASSERT_EQ(other.files.size(), 5);
    ASSERT_EQ(other.left(), other.files);
    EXPECT_FALSE(other.files.contains(temp + "copy.mp3"));

    // this copy starts, opens the window and closes it
    const QPointer<QObject> sweep = TempFolders::SweepLeftFolders();
    ASSERT_TRUE(QTest::qWaitFor([&sweep] { return !sweep; }, 30000));
    openBurner();
    ASSERT_TRUE(unloadBurner(form));
    EXPECT_EQ(other.left(), other.files);

    // it burns, which empties its folder before and after, and erases now
    openBurner();
    addRow(testenv::WriteFile(src + "a.mp3", "mp3"));
    form->chkDoNotConvertSource->click();
    answer({vbOK});
    ASSERT_TRUE(run());
    EXPECT_TRUE(writer1->calls.contains("add " + temp + "a.mp3"));
    EXPECT_TRUE(log().contains("Erase temp files..."));
    EXPECT_TRUE(sortedFiles(temp).isEmpty());
    emit form->lblErasetempfilesnow->Click();
    ASSERT_TRUE(shownLast("Done." + QString(28, ' ')));
    ASSERT_TRUE(unloadBurner(form));
    EXPECT_EQ(other.left(), other.files);

    // it leaves its own files behind: a start of a third copy meanwhile takes none of either
    leaveOldFiles(temp, 1);
    ASSERT_TRUE(startOn(platform::ProgramFolder()));
    EXPECT_EQ(other.left(), other.files);
    EXPECT_EQ(sortedFiles(temp), QStringList{"old 0.mp3"});

    // the other ends without taking its files: the next start takes them and their folders
    ASSERT_TRUE(other.end());
    EXPECT_EQ(other.left(), other.files);
    ASSERT_TRUE(startOn(platform::ProgramFolder()));
    EXPECT_EQ(other.left(), QStringList());
    EXPECT_EQ(other.foldersLeft(), QStringList());
    EXPECT_EQ(sortedFiles(temp), QStringList{"old 0.mp3"});
}

// A start takes away what a copy that died left, hidden files too, and the files in a temporary
// folder itself (left by a program that kept no folder per copy) unless such a program runs; never
// what a link leads to, and no folder a copy holds.
TEST(DataBurnerStart, TakesAwayWhatCopiesThatEndedLeftAndNothingElse)
{
    const QString home = testenv::NewFolder(QStringLiteral("home"));
    const QString temp = home + "datacdtmp/";

    // a copy that died with its files
    OtherCopy died(home);
    ASSERT_EQ(died.left().size(), 5);
    died.process->Kill();
    ASSERT_TRUE(died.process->Finished());
    EXPECT_EQ(died.left(), died.files);
    // an earlier program's files, while it runs: they stay until it has ended
    testenv::WriteFile(temp + "copy.mp3", "copy");
    testenv::WriteFile(temp + ".copy.mp3.x1.part", "copy");
    testenv::WriteFile(home + "duptmp/1.wav", "copy");
    {
        platform::FileLock earlier(home + "instance.lock", true);
        ASSERT_TRUE(earlier.Held());
        ASSERT_TRUE(startOn(home));
        EXPECT_EQ(died.left(), QStringList());
        EXPECT_EQ(died.foldersLeft(), QStringList());
        EXPECT_EQ(sortedFiles(temp), QStringList({".copy.mp3.x1.part", "copy.mp3"}));
    }
    ASSERT_TRUE(startOn(home));
    EXPECT_EQ(sortedFiles(temp), QStringList());
    EXPECT_EQ(sortedFiles(home + "duptmp/"), QStringList());
    EXPECT_TRUE(QFileInfo(temp).isDir());

    // links where a copy's folder or the temporary folder would be: what they lead to stays
    const QString outside = testenv::NewFolder(QStringLiteral("outside"));
    testenv::WriteFile(outside + "mine.mp3", "mine");
    ASSERT_TRUE(QFile::link(outside.chopped(1), temp + "1234-0badf00d"));
    ASSERT_TRUE(startOn(home));
    ASSERT_TRUE(QDir(temp).removeRecursively());
    ASSERT_TRUE(QFile::link(outside.chopped(1), temp.chopped(1)));
    ASSERT_TRUE(startOn(home));
    EXPECT_EQ(testenv::ReadFile(outside + "mine.mp3"), "mine");
}

TEST_F(DataBurnerTest, ANamedPipeRowIsLeftOutWithItsReasonAndNothingWaitsForAWriter)
{
    // nobody ever writes the pipe: a copy waiting for a writer would hold the run, Abort and the close
    const QString pipe = src + "live.mp3";
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    fixtures::PipeWatchdog watchdog(pipe, 5000);
    openBurner();
    addRow(pipe);
    addRow(testenv::WriteFile(src + "a.mp3", "mp3"));
    form->chkDoNotConvertSource->click();
    answer({vbCancel});
    ASSERT_TRUE(run());
    EXPECT_FALSE(watchdog.Fired());
    EXPECT_EQ(log(),
              QStringList({"Preparing to burn: 2 tracks.", "Destination format: MP3",
                           "Cannot copy live.mp3: This is a FIFO (a named pipe), not a file.", ""}));
    EXPECT_EQ(sortedFiles(temp), QStringList{"a.mp3"});
    EXPECT_EQ(asked(), QStringList{BurnQuestion});
    EXPECT_EQ(form->lblFilesToConvert->text(), "Files: 2/2");
    ASSERT_TRUE(unloadBurner(form));

    // the pipe alone, Abort while its copy starts, then the window closed
    fakes::MessageBox().calls.clear();
    openBurner();
    addRow(pipe);
    form->chkDoNotConvertSource->click();
    {
        fixtures::HoldThreadStarts hold;
        form->cmdConvert_Click();
        // the erase goes; the copy's thread waits
        hold.Let(1);
        ASSERT_TRUE(QTest::qWaitFor([this, &hold] { return form->m_copy->IsRunning() && hold.Waiting() == 1; }, 5000));
        answer({vbYes});
        form->cmdAbort_Click();
    }
    ASSERT_TRUE(QTest::qWaitFor([this] { return !form->IsBusy(); }, 30000));
    EXPECT_FALSE(watchdog.Fired());
    EXPECT_EQ(form->lblCurrentTrack->text(), "Aborted.");
    EXPECT_FALSE(asked().contains(BurnQuestion));
    ASSERT_TRUE(unloadBurner(form));
    EXPECT_FALSE(watchdog.Fired());
}

TEST_F(DataBurnerTest, WithoutAThreadToSpareNothingStaysBusyForEver)
{
    openBurner();
    addRow(testenv::WriteFile(src + "a.mp3", "mp3"));
    addRow(testenv::WriteFile(src + "b.mp3", "mp3"));
    form->chkDoNotConvertSource->click();
    leaveOldFiles(temp, 1);
    const QString noEraser = "The folder cannot be emptied: the system has no thread to spare.";
    const QString noCopier = "The file cannot be copied: the system has no thread to spare.";

    // the erase at the run's start: the run ends before its first row, and says why
    {
        fixtures::RefuseThreadStarts refuse;
        form->cmdConvert_Click();
        ASSERT_TRUE(QTest::qWaitFor([this] { return !form->IsBusy(); }, 5000));
    }
    EXPECT_EQ(
        log(),
        QStringList({"Preparing to burn: 2 tracks.", "Destination format: MP3", "Error: " + noEraser, "Aborted.", ""}));
    EXPECT_EQ(form->lblCurrentTrack->text(), "Aborted.");
    EXPECT_EQ(balloons(), QStringList{"Aborted."});
    EXPECT_TRUE(asked().isEmpty());
    EXPECT_EQ(sortedFiles(temp), QStringList{"old 0.mp3"});

    // "Erase temp files now." says so, not "Done."
    {
        fixtures::RefuseThreadStarts refuse;
        emit form->lblErasetempfilesnow->Click();
        ASSERT_TRUE(shownLast(noEraser));
    }
    EXPECT_EQ(fakes::MessageBox().calls.last().buttons, vbExclamation);
    EXPECT_EQ(sortedFiles(temp), QStringList{"old 0.mp3"});

    // the copies: each row is left out with the reason, and the run goes on to the question
    answer({vbCancel});
    {
        fixtures::HoldThreadStarts hold;
        form->cmdConvert_Click();
        ASSERT_TRUE(QTest::qWaitFor([&hold] { return hold.Waiting() == 1; }, 5000));
        fixtures::RefuseThreadStarts refuse;
        hold.Let(1);
        ASSERT_TRUE(QTest::qWaitFor([this] { return !form->IsBusy(); }, 5000));
    }
    EXPECT_EQ(log().mid(log().size() - 3),
              QStringList({"Cannot copy a.mp3: " + noCopier, "Cannot copy b.mp3: " + noCopier, ""}));
    EXPECT_EQ(asked().last(), BurnQuestion);
    EXPECT_TRUE(sortedFiles(temp).isEmpty());

    // closing: the window goes all the same, and its files wait for the next run
    testenv::WriteFile(temp + "left.mp3", "x");
    {
        fixtures::RefuseThreadStarts refuse;
        ASSERT_TRUE(unloadBurner(form));
    }
    EXPECT_EQ(sortedFiles(temp), QStringList{"left.mp3"});
}

// ---- the burn --------------------------------------------------------------------------------------------

TEST_F(DataBurnerTest, TheSecondWriterLogsEveryEventAndAnErrorEndsWithoutDone)
{
    platform::UserSettings::SaveSetting(mdlModes::g_sProductName, "BurnerEngine", "cmbEngine", "1");
    openBurner();
    addRow(testenv::WriteFile(src + "a.mp3", "mp3"));
    form->chkDoNotConvertSource->click();
    writer2->files = 12;
    answer({vbOK});
    ASSERT_TRUE(run());
    EXPECT_EQ(writer2->calls,
              QStringList({"reset", "add " + temp + "a.mp3", "burn 0 iso 1 joliet 1 udf 0 volume Songs"}));
    EXPECT_EQ(
        log(),
        QStringList({"Preparing to burn: 1 tracks.", "Destination format: MP3", "StartBurning...", "12 files to burn.",
                     "1 dirs to burn.", "Adding:a.mp3", "BurnerInitializing...", "BurnerFinalization - Please wait...",
                     "BurnerCompleted.", "BurnerDoneBurn.", "BurnerEnd.", "Erase temp files...", "Done.", ""}));
    // the file count is one entry of two lines
    EXPECT_TRUE(form->txtLog->toPlainText().contains(":12 files to burn.\n1 dirs to burn.\n"));
    // the tray opens through the first writer, at the letter of the chosen drive
    EXPECT_TRUE(writer1->calls.contains("eject D"));
    EXPECT_FALSE(form->cmdAbort->isEnabled());
    EXPECT_TRUE(form->lblOpenCDDoor->isEnabled());

    // an error: its text and code, the controls back, and nothing of a finished burn
    form->chkTurnOffComputer->setChecked(true);
    form->chkOpenCDdrive->setChecked(false);
    writer2->errorCode = "5";
    writer2->errorText = "Disc full";
    answer({vbOK});
    ASSERT_TRUE(run());
    EXPECT_EQ(log().mid(log().size() - 3), QStringList({"BurnerInitializing...", "Disc full (5)", ""}));
    EXPECT_EQ(form->lblCurrentTrack->text(), "Disc full (5)");
    EXPECT_EQ(log().count("Done."), 1);
    EXPECT_EQ(sortedFiles(temp), QStringList{"a.mp3"});
    EXPECT_EQ(platform::Forms::loaded<g_frmTurnOff>(), nullptr);
    EXPECT_TRUE(form->cmdExit->isEnabled() && form->lblCloseCDDoor->isEnabled());
    EXPECT_EQ(balloons(), QStringList{"Done."});

    // the second writer gone by burn time: the message, nothing burned, nothing logged, files kept
    writer2->installed = false;
    writer2->calls.clear();
    fakes::MessageBox().calls.clear();
    answer({vbOK, vbNo});
    ASSERT_TRUE(run());
    EXPECT_EQ(asked().size(), 2);
    EXPECT_TRUE(asked().last().startsWith("Windows XP/2003 users"));
    EXPECT_TRUE(writer2->calls.isEmpty());
    EXPECT_EQ(log().mid(log().size() - 3),
              QStringList({"Preparing to burn: 1 tracks.", "Destination format: MP3", ""}));
    EXPECT_EQ(sortedFiles(temp), QStringList{"a.mp3"});
}

TEST_F(DataBurnerTest, TheFirstWriterReportsRefusedFilesAndErrorsWithoutDone)
{
    openBurner();
    addRow(testenv::WriteFile(src + "a.mp3", "a"));
    addRow(testenv::WriteFile(src + "b.mp3", "b"));
    form->chkDoNotConvertSource->click();
    writer1->refused = {temp + "b.mp3"};
    writer1->errorCode = 5;
    writer1->errorText = "Disc full";
    form->chkTurnOffComputer->setChecked(true);
    answer({vbOK});
    ASSERT_TRUE(run());
    EXPECT_EQ(fakes::MessageBox().calls.last().text, "Couldn't add the file " + temp + "b.mp3");
    EXPECT_EQ(fakes::MessageBox().calls.last().title, "Error");
    EXPECT_EQ(fakes::MessageBox().calls.last().buttons, vbExclamation);
    EXPECT_EQ(log().mid(2),
              QStringList({"Add files to burn.", "Couldn't add the file b.mp3", "Start the burning process...",
                           "Disc full", ""}));
    EXPECT_FALSE(writer1->calls.contains("eject E"));
    EXPECT_EQ(platform::Forms::loaded<g_frmTurnOff>(), nullptr);
    EXPECT_TRUE(form->cmdConvert->isEnabled());

    // Abort while it burns cancels the burn, which ends in the writer's error
    writer1->errorCode = 0;
    writer1->hold = true;
    answer({vbOK, vbYes});
    form->cmdConvert_Click();
    // the copies are made off the window's thread: the burn starts once they are there
    ASSERT_TRUE(QTest::qWaitFor([this] { return writer1->calls.count("burn E 65535") == 2; }, 5000));
    ASSERT_TRUE(form->IsBusy());
    form->cmdAbort_Click();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !form->IsBusy(); }, 5000));
    EXPECT_TRUE(writer1->calls.contains("abort"));
    EXPECT_EQ(log().mid(log().size() - 2), QStringList({"The burn was aborted.", ""}));
    EXPECT_EQ(balloons().last(), "Aborted.");
}

// ---- whole runs on a writer folder -------------------------------------------------------------------

TEST_F(DataBurnerTest, ConvertedFilesReachTheImageOfEitherToolByteForByte)
{
    for (const QString &tool : {Mp3Tool, WmaTool}) {
        openBurner(Writers::Folder, tool, true);
        for (const char *name : {"first song", "second"})
            addRow(fixtures::WriteWav(src + name + ".wav", 22050, 1, 16, 0.5));
        usePattern("[file_name].[dest_extension]");
        form->chkEraseTempfiles->setChecked(false);
        answer({vbOK});
        ASSERT_TRUE(run());
        const QString ext = tool == Mp3Tool ? "mp3" : "wma";
        EXPECT_EQ(
            log(),
            QStringList({"Preparing to burn: 2 tracks.", "Destination format: " + ext.toUpper(),
                         "Start to convert: first song.wav...", "Start to convert: second.wav...", "Add files to burn.",
                         "Start the burning process...", "Closing session...", "Finished", "Done.", ""}));
        EXPECT_EQ(sortedFiles(temp), QStringList({"first song." + ext, "second." + ext}));
        const IsoRead iso = ReadIso(writerFolder + "disc.iso");
        EXPECT_EQ(iso.volumeId, "Songs");
        EXPECT_TRUE(iso.files == folderFiles(temp)) << ext.toStdString();
        ASSERT_TRUE(unloadBurner(form));
        QFile::remove(writerFolder + "disc.iso");
    }
}

// A tour.wav and a tour.wma both become tour.mp3 (or tour.wma): every item reaches the disc, with
// either writer, under the name the desktop gives a copy; names that differ only in case are one.
TEST_F(DataBurnerTest, ItemsOfOneNameAllReachTheImageNamedApart)
{
    const QString other = testenv::NewFolder(QStringLiteral("other"));
    const QStringList sources = {fixtures::WriteWav(src + "tour.wav", 22050, 1, 16, 0.5),
                                 writeWma(src + "tour.wma", 1.5),
                                 fixtures::WriteWav(other + "TOUR.wav", 22050, 1, 16, 3)};
    ASSERT_FALSE(sources.contains(QString()));
    for (const QString &tool : {Mp3Tool, WmaTool}) {
        for (const int engine : {0, 1}) {
            SCOPED_TRACE(tool.toStdString() + " writer " + std::to_string(engine + 1));
            openBurner(Writers::Folder, tool, true);
            form->cmbEngine->setCurrentIndex(engine);
            for (const QString &source : sources)
                addRow(source);
            usePattern("[file_name].[dest_extension]");
            form->chkEraseTempfiles->setChecked(false);
            fakes::MessageBox().calls.clear();
            answer({vbOK});
            ASSERT_TRUE(run());
            EXPECT_EQ(asked(), QStringList{BurnQuestion});
            const QString ext = tool == Mp3Tool ? "mp3" : "wma";
            const QStringList names = {"tour." + ext, "tour (2)." + ext, "TOUR (3)." + ext};
            const IsoRead iso = ReadIso(writerFolder + "disc.iso");
            EXPECT_EQ(QSet<QString>(iso.files.keyBegin(), iso.files.keyEnd()),
                      QSet<QString>(names.begin(), names.end()));
            EXPECT_TRUE(iso.files == folderFiles(temp));
            // each row under its own name: the longer the item, the larger its file
            EXPECT_LT(iso.files.value(names[0]).size(), iso.files.value(names[1]).size());
            EXPECT_LT(iso.files.value(names[1]).size(), iso.files.value(names[2]).size());
            ASSERT_TRUE(unloadBurner(form));
            QFile::remove(writerFolder + "disc.iso");
        }
    }
}

TEST_F(DataBurnerTest, ATimeInThePatternStillBurnsEveryFile)
{
    openBurner(Writers::Folder);
    addRow(testenv::WriteFile(src + "a.mp3", "first file"));
    addRow(testenv::WriteFile(src + "b.mp3", "second file"));
    usePattern("[file_name] [time].[dest_extension]");
    form->chkDoNotConvertSource->click();
    // the clock moves on while the question is open
    fakes::MessageBox().onShow = [](const QString &text) {
        if (text.startsWith("Burn CD?"))
            QTest::qWait(1100);
    };
    answer({vbOK});
    ASSERT_TRUE(run());
    EXPECT_FALSE(log().join('\n').contains("Couldn't add"));
    const IsoRead iso = ReadIso(writerFolder + "disc.iso");
    ASSERT_EQ(iso.files.size(), 2);
    EXPECT_EQ(iso.files.values(), QList<QByteArray>({"first file", "second file"}));
}

TEST_F(DataBurnerTest, TheSecondWriterWritesJolietNamesAndNeverASilentIsoForUdf)
{
    platform::UserSettings::SaveSetting(mdlModes::g_sProductName, "BurnerEngine", "cmbEngine", "1");
    openBurner(Writers::Folder);
    ASSERT_EQ(form->cboDrv->count(), 1);
    addRow(testenv::WriteFile(src + "A long song name, with blanks.mp3", "song"));
    form->chkDoNotConvertSource->click();

    // UDF alone: the writer's error, no image
    form->chkISO->setChecked(false);
    form->chkJOLIET->setChecked(false);
    form->chkUDF->setChecked(true);
    answer({vbOK});
    ASSERT_TRUE(run());
    EXPECT_EQ(log().mid(log().size() - 2), QStringList({"UDF is not supported. (UDF)", ""}));
    EXPECT_FALSE(QFileInfo::exists(writerFolder + "disc.iso"));

    // UDF beside the others: said, and the disc is written without it
    form->chkJOLIET->setChecked(true);
    answer({vbOK});
    ASSERT_TRUE(run());
    EXPECT_TRUE(log().contains("UDF is not supported: the disc is written without it."));
    EXPECT_EQ(log().mid(log().size() - 3), QStringList({"Erase temp files...", "Done.", ""}));
    const IsoRead iso = ReadIso(writerFolder + "disc.iso");
    EXPECT_EQ(iso.volumeId, "Songs");
    EXPECT_EQ(iso.files.keys(), QStringList{"A long song name, with blanks.mp3"});
    EXPECT_EQ(iso.files.first(), "song");
}

// ---- the hand-over -----------------------------------------------------------------------------------

TEST_F(DataBurnerTest, TheToolKeysHandTheMarkedRowsOverForTheirFormat)
{
    open();
    openBurner(); // the scripted writers stay installed for the launches
    ASSERT_TRUE(form->Unload());
    Engines::InstallConverterEngine(
        [this](QObject *parent) { return converter = new fixtures::ScriptedConverter(parent); });
    bool cancel = false;
    main->cTreeView1_AfterLabelEdit(main->cTreeView1->SelectedItem(), "Road Trip, Day 1", cancel);
    const auto item = [this](int row, const QString &name, bool marked) {
        main->cGrid1->SetCell(row, COL_INC, QString(), ICON_CELL_FORMAT, marked ? ICON_MARKED : ICON_UNMARKED);
        main->cGrid1->SetCell(row, COL_ITEM_NAME, name);
        main->cGrid1->SetCell(row, COL_TIME, "00:01:05");
        main->cGrid1->SetCell(row, COL_FILE, "/music/" + name);
        main->cGrid1->SetCell(row, COL_RANGE_ALL, "1");
    };
    item(1, "a.mp3", true);
    item(2, "b.mp3", false);
    item(3, "c.wav", true);

    for (const QString &key : {QStringLiteral("MP3 CD Maker"), QStringLiteral("WMA CD Maker")}) {
        QStringList seen;
        bool titleCut = true;
        whenShown<g_frmDataBurner3>([&seen, &titleCut](g_frmDataBurner3 *w) {
            seen << w->Caption() << w->lblTitle->text() << w->lblFilesToConvert->text()
                 << w->cboTargetFormat->currentText() << w->txtCDName->text()
                 << QString::number(w->g_ltmrItemSecsTotal);
            titleCut = w->lblTitle->width() < w->lblTitle->sizeHint().width();
            for (int r = 1; r <= w->cGrid1->Rows(); ++r)
                seen << w->cGrid1->CellText(r, COL_ITEM_NAME);
            w->cmdExit_Click();
        });
        command(key.toLatin1().constData());
        EXPECT_EQ(seen,
                  QStringList({key, key, "2 items to burn.", key.startsWith("MP3") ? Mp3Tool : WmaTool,
                               "Road-Trip--Day-1", "130", "a.mp3", "c.wav"}));
        EXPECT_FALSE(titleCut) << key.toStdString();
    }

    // no marks: the message, no window
    item(1, "a.mp3", false);
    item(3, "c.wav", false);
    fakes::MessageBox().calls.clear();
    command("MP3 CD Maker");
    EXPECT_EQ(asked(), QStringList{"Mark the items to burn." + QString(29, ' ')});
    EXPECT_EQ(platform::Forms::loaded<g_frmDataBurner3>(), nullptr);
}
