// The small windows: turn-off countdown and shutdown requests, buffered file copy and its window,
// notes, About box and placeholder help.
#include "app/FileCopyClass.h"
#include "app/frmAbout.h"
#include "app/g_frmFileCopy.h"
#include "app/g_frmNotes.h"
#include "app/g_frmProgParameters.h"
#include "app/g_frmTurnOff.h"
#include "app/mdlModes.h"
#include "app/mdlOptions.h"
#include "app/mdlShutDown.h"
#include "mainwindow/frmMain.h"
#include "platform/Forms.h"
#include "platform/LinkLabel.h"
#include "platform/MsgBox.h"
#include "platform/ProgramFolder.h"
#include "platform/cStatusBar.h"
#include "platform/cTabControl.h"
#include "support/Fakes.h"
#include "support/FileRights.h"
#include "support/FormsReset.h"
#include "support/TestEnv.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace mdlModes;

using platform::Forms;

namespace {

// Each test starts with modes initialized, an emptied registry, exit confirmation off and no notes
// file. All forms are unloaded afterwards, so no window carries into the next test.
class SmallWindows : public testing::Test
{
protected:
    void SetUp() override
    {
        mdlModes::InitModes();
        testenv::ClearRegistry();
        testenv::CreateSettingsRoot();
        mdlOptions::g_bConfirmExit = false;
        QFile::remove(g_frmNotes::NotesFile());
    }
    void TearDown() override { testenv::UnloadAllForms(); }
};

// Random bytes make it very unlikely that a copy which drops or reorders blocks still matches.
QByteArray randomBytes(qint64 size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = char(QRandomGenerator::global()->bounded(256));
    return bytes;
}

// ---- turn-off countdown ------------------------------------------------------------------------

TEST_F(SmallWindows, CountdownShows30TicksDownAndAtZeroTurnsOffOnce)
{
    // The main window is loaded first, so the test can see the countdown's end unload it.
    Forms::get<frmMain>();
    QPointer<g_frmTurnOff> countdown = Forms::get<g_frmTurnOff>();
    EXPECT_EQ(countdown->lblApplInfo->text(), "Corvane 1.2");
    EXPECT_EQ(countdown->windowTitle(), "Turn Off Computer");

    // Starting at 30 shows "30" and runs Timer1 at a 1000 ms interval.
    countdown->StartShutDown(30);
    EXPECT_EQ(countdown->lblSecToShutDown->text(), "30");
    EXPECT_TRUE(countdown->Timer1->isActive());
    EXPECT_EQ(countdown->Timer1->interval(), 1000);

    // The handler is called directly rather than waited for. 29 ticks take the label from 30 down
    // to 1 with no power request.
    for (int second = 1; second < 30; ++second) {
        countdown->Timer1_Timer();
        ASSERT_EQ(countdown->lblSecToShutDown->text(), QString::number(30 - second));
    }
    EXPECT_TRUE(fakes::Power().requests.isEmpty());

    // The thirtieth tick reaches 0. It makes one PowerOff request and unloads both windows; the
    // countdown object still exists, with its label at 0 and its timer stopped.
    countdown->Timer1_Timer();
    EXPECT_EQ(fakes::Power().requests, QStringList{"PowerOff"});
    EXPECT_EQ(Forms::loaded<g_frmTurnOff>(), nullptr);
    EXPECT_EQ(Forms::loaded<frmMain>(), nullptr);
    ASSERT_TRUE(countdown);
    EXPECT_EQ(countdown->lblSecToShutDown->text(), "0");
    EXPECT_FALSE(countdown->Timer1->isActive());
}

TEST_F(SmallWindows, CancelAndTheCloseBoxEndTheCountdownWithoutARequest)
{
    frmMain *main = Forms::get<frmMain>();
    // Both the Cancel button and the close box are tried. Deferred deletes are run after each
    // round so that the next round starts clean.
    for (bool closeBox : {false, true}) {
        g_frmTurnOff *countdown = Forms::get<g_frmTurnOff>();
        countdown->StartShutDown(30);
        if (closeBox)
            countdown->close();
        else
            countdown->cmdCancel_Click();
        EXPECT_EQ(Forms::loaded<g_frmTurnOff>(), nullptr);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_TRUE(fakes::Power().requests.isEmpty());
    // The main window stays loaded.
    EXPECT_EQ(Forms::loaded<frmMain>(), main);
}

TEST_F(SmallWindows, ShutdownNowRequestsAtOnceEvenWhenRefused)
{
    Forms::get<frmMain>();
    // The fake refuses the request, which is still made once. The main window is still unloaded,
    // and the failure is kept in LastError.
    fakes::Power().result = false;
    g_frmTurnOff *countdown = Forms::get<g_frmTurnOff>();
    countdown->StartShutDown(30);
    countdown->cmdTurnOffNow_Click();
    EXPECT_EQ(fakes::Power().requests, QStringList{"PowerOff"});
    EXPECT_EQ(Forms::loaded<frmMain>(), nullptr);
    EXPECT_EQ(mdlShutDown::LastError().Number, mdlShutDown::ERR_SHUTDOWN_FAILED);
    EXPECT_TRUE(mdlShutDown::LastError().Description.startsWith("ShutdownSystem failed: "));
}

TEST_F(SmallWindows, ShutdownSystemChecksItsFlagsBeforeAnyRequest)
{
    const struct {
        qint32 flags;
        bool accepted;
        const char *request;
    } cases[] = {{-1, false, nullptr}, {32, false, nullptr},  {0, true, "LogOff"},   {1, true, "PowerOff"},
                 {2, true, "Reboot"},  {8, true, "PowerOff"}, {5, true, "PowerOff"}, {31, true, "Reboot"}};
    for (const auto &c : cases) {
        // The list is cleared each time, so each case sees only its own call.
        fakes::Power().requests.clear();
        EXPECT_EQ(mdlShutDown::ShutdownSystem(c.flags), c.accepted) << c.flags;
        if (!c.request) {
            EXPECT_TRUE(fakes::Power().requests.isEmpty()) << c.flags;
            const mdlShutDown::ErrorRecord error = mdlShutDown::LastError();
            EXPECT_EQ(error.Number, qint32(0x8004062F));
            EXPECT_EQ(error.Description, "Invalid parameter to ShutdownSystem: " + QString::number(c.flags));
            EXPECT_EQ(error.Source, platform::ExecutableName() + ".mShutDown");
        } else {
            EXPECT_EQ(fakes::Power().requests, QStringList{QLatin1String(c.request)}) << c.flags;
            // An accepted call leaves LastError's number at 0, even right after a refused case set
            // it.
            EXPECT_EQ(mdlShutDown::LastError().Number, 0);
        }
    }
}

// ---- buffered copy -------------------------------------------------------------------------------

// Runs one copy to its end, as the window's event loop would; false unless it ended exactly once.
bool copyToEnd(FileCopyClass &copy, const QString &source, const QString &dest)
{
    int ends = 0;
    // The lambda counts into a local, so the connection is removed before returning; a later
    // emission would otherwise write to a dead stack variable.
    const QMetaObject::Connection counting = QObject::connect(&copy, &FileCopyClass::Finished, [&ends] { ++ends; });
    copy.Copy(source, dest);
    const bool ended = QTest::qWaitFor([&ends] { return ends > 0; }, 20000);
    // Events are processed once more after the first end, so a second Finished would be counted.
    QCoreApplication::processEvents();
    QObject::disconnect(counting);
    return ended && ends == 1 && !copy.IsRunning();
}

TEST_F(SmallWindows, CopyArrivesWholeOverAnOlderFile)
{
    const QString folder = testenv::NewFolder("copy");
    // The sizes sit around the 8000-byte cache: one byte less, exactly one block, several blocks,
    // empty, and over a megabyte with a partial last block.
    for (const qint64 size : {qint64(20000), qint64(7999), qint64(8000), qint64(40000), qint64(0), qint64(1048593)}) {
        const QByteArray data = randomBytes(size);
        const QString source = testenv::WriteFile(folder + "source.wav", data);
        // The target already holds other bytes, so a copy that did not truncate it would leave
        // some of them behind, as in the empty case.
        const QString dest = testenv::WriteFile(folder + "dest.wav", "an older file that the copy replaces");
        FileCopyClass copy;
        copy.CacheSize = 8000;
        ASSERT_TRUE(copyToEnd(copy, source, dest)) << size;
        EXPECT_TRUE(copy.Sucessfull) << size;
        // PercentREady reaches 100 even for an empty file.
        EXPECT_EQ(copy.PercentREady, 100) << size;
        EXPECT_TRUE(testenv::ReadFile(dest) == data) << size;
        EXPECT_TRUE(copy.ErrorText.isEmpty());
    }
}

TEST_F(SmallWindows, ACopyOntoItselfIsRefusedAndLeavesTheFileWhole)
{
    const QString folder = testenv::NewFolder("self");
    const QByteArray data = randomBytes(20000);
    const QString file = testenv::WriteFile(folder + "song.wav", data);
    QFile::link(file, folder + "alias.wav");
    // The same path, a symlink to it, and a path through "./" all name one file. Each is refused
    // with the same message, and the file stays whole.
    for (const QString &dest : {file, folder + "alias.wav", folder + "./song.wav"}) {
        FileCopyClass copy;
        copy.CacheSize = 8000;
        ASSERT_TRUE(copyToEnd(copy, file, dest));
        EXPECT_FALSE(copy.Sucessfull) << dest.toStdString();
        EXPECT_EQ(copy.ErrorText, "A file cannot be copied onto itself.");
        EXPECT_EQ(testenv::ReadFile(file), data);
    }
}

TEST_F(SmallWindows, AMissingSourceOrAnUnwritableDestinationTouchesNothing)
{
    const QString folder = testenv::NewFolder("missing");
    const QString dest = testenv::WriteFile(folder + "dest.wav", "keep me");
    FileCopyClass copy;
    // A missing source gives a message naming its path, and the existing target keeps its bytes.
    ASSERT_TRUE(copyToEnd(copy, folder + "nowhere.wav", dest));
    EXPECT_FALSE(copy.Sucessfull);
    EXPECT_EQ(copy.ErrorText, "The file " + folder + "nowhere.wav was not found.");
    EXPECT_EQ(testenv::ReadFile(dest), "keep me");

    const QString source = testenv::WriteFile(folder + "source.wav", randomBytes(100));
    // The same object is used again after a failure; a target in a folder that does not exist
    // fails with some error text.
    ASSERT_TRUE(copyToEnd(copy, source, folder + "no/such/folder/dest.wav"));
    EXPECT_FALSE(copy.Sucessfull);
    EXPECT_FALSE(copy.ErrorText.isEmpty());
}

TEST_F(SmallWindows, CopyWindowReportsReadyOnlyAfterAGoodCopy)
{
    const QString folder = testenv::NewFolder("window");
    const QByteArray data = randomBytes(20000);
    const QString source = testenv::WriteFile(folder + "a.wav", data);

    QPointer<g_frmFileCopy> window = Forms::get<g_frmFileCopy>();
    // A copy onto itself shows one message box. It joins a fixed first line and the copy's error
    // with a blank line, and leaves the progress short of 100 and Exit enabled.
    window->FileCopyEx(source, source);
    ASSERT_TRUE(QTest::qWaitFor([] { return !fakes::MessageBox().calls.isEmpty(); }, 5000));
    EXPECT_EQ(fakes::MessageBox().calls.size(), 1);
    EXPECT_EQ(fakes::MessageBox().calls.first().text,
              "The file could not be copied.\r\n\r\nA file cannot be copied onto itself.");
    EXPECT_EQ(window->lblState->text(), "The file was not copied.");
    EXPECT_NE(window->ProgressBar1->value(), 100);
    EXPECT_FALSE(window->tmrEnd->isActive());
    EXPECT_TRUE(window->cmdExit->isEnabled());
    EXPECT_EQ(testenv::ReadFile(source), data);

    window->FileCopyEx(source, folder + "b.wav");
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->lblState->text() == "Ready"; }, 5000));
    EXPECT_EQ(window->ProgressBar1->value(), 100);
    EXPECT_EQ(testenv::ReadFile(folder + "b.wav"), data);
    // Only a good copy starts tmrEnd, and its handler unloads the window.
    EXPECT_TRUE(window->tmrEnd->isActive());
    window->tmrEnd_Timer();
    EXPECT_EQ(Forms::loaded<g_frmFileCopy>(), nullptr);
}

// What a folder holds besides the named files: a temporary file left by a copy.
QStringList leftovers(const QString &folder, const QStringList &known)
{
    // Hidden entries are listed too, so a dot-named temporary is also counted as a leftover.
    QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &k : known)
        names.removeAll(k);
    return names;
}

TEST_F(SmallWindows, SaveAsCopiesOffTheWindowsThreadWhileItsLoopTurns)
{
    const QString folder = testenv::NewFolder("turning");
    // 8000 random bytes repeated 4000 times make 32,000,000 bytes, so the copy is still running
    // when the start returns.
    const QByteArray data = randomBytes(8000).repeated(4000);
    const QString source = testenv::WriteFile(folder + "a.wav", data);
    const QString dest = testenv::WriteFile(folder + "b.wav", "an older file that the copy replaces");
    QPointer<g_frmFileCopy> window = Forms::get<g_frmFileCopy>();
    window->g_sSourceFile = source;
    window->g_sDestFile = dest;
    // The timer is started and its handler called directly, as its timeout would; the handler
    // stops tmrStart.
    window->tmrStart->start();
    window->tmrStart_Timer();

    // the start has returned to the event loop with the copy under way
    EXPECT_FALSE(window->tmrStart->isActive());
    EXPECT_EQ(window->lblState->text(), "Copying");
    EXPECT_FALSE(window->cmdOK->isEnabled());
    EXPECT_FALSE(window->cmdExit->isEnabled());
    EXPECT_TRUE(window->Timer1->isActive());
    // neither an unload nor the close box ends it
    EXPECT_FALSE(window->Unload());
    EXPECT_FALSE(window->close());
    // A 1 ms timer counts its ticks while the label says Copying. Any count above zero shows the
    // event loop turned during the copy.
    int ticksWhileCopying = 0;
    QTimer tick;
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        if (window && window->lblState->text() == "Copying")
            ++ticksWhileCopying;
    });
    tick.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->lblState->text() != "Copying"; }, 30000));
    tick.stop();
    EXPECT_GT(ticksWhileCopying, 0);
    EXPECT_EQ(window->lblState->text(), "Ready");
    EXPECT_EQ(window->ProgressBar1->value(), 100);
    EXPECT_FALSE(window->Timer1->isActive());
    EXPECT_TRUE(window->tmrEnd->isActive());
    EXPECT_TRUE(fakes::MessageBox().calls.isEmpty());
    EXPECT_TRUE(testenv::ReadFile(dest) == data);
    // No temporary is left beside the target.
    EXPECT_TRUE(leftovers(folder, {"a.wav", "b.wav"}).isEmpty());
    // and it closes itself
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.isNull(); }, 5000));
}

TEST_F(SmallWindows, ACopyCutOffByTheWindowsEndLeavesTheOldTargetAndNoPartialFile)
{
    const QString folder = testenv::NewFolder("cut");
    {
        QFile big(folder + "big.wav");
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        // resize gives a 256 MB file without writing it, so the copy is surely still running when
        // the window is deleted.
        ASSERT_TRUE(big.resize(qint64(256) * 1024 * 1024));
    }
    const QString dest = testenv::WriteFile(folder + "b.wav", "keep me");
    QPointer<g_frmFileCopy> window = Forms::get<g_frmFileCopy>();
    window->g_sSourceFile = folder + "big.wav";
    window->g_sDestFile = dest;
    window->tmrStart->start();
    window->tmrStart_Timer();
    ASSERT_EQ(window->lblState->text(), "Copying");
    // as the program's end does to a window that refused to unload
    delete window.data();
    // Deleting the window mid-copy keeps the old target's bytes and leaves no partial file.
    EXPECT_EQ(testenv::ReadFile(dest), "keep me");
    EXPECT_TRUE(leftovers(folder, {"big.wav", "b.wav"}).isEmpty());
}

// ---- notes ---------------------------------------------------------------------------------------------

TEST_F(SmallWindows, NotesAreCreatedSavedAndLoadedBackAsTheyWere)
{
    g_frmNotes *notes = Forms::get<g_frmNotes>();
    // Opening the notes creates an empty notes file when there is none.
    EXPECT_TRUE(notes->Text1->toPlainText().isEmpty());
    EXPECT_TRUE(QFile::exists(g_frmNotes::NotesFile()));
    EXPECT_EQ(testenv::ReadFile(g_frmNotes::NotesFile()), "");

    const struct {
        const char *text;
        QByteArray file;
    } cases[] = {{"first line\nsecond line", "first line\r\nsecond line\r\n"},
                 {"ends with a break\n", "ends with a break\r\n\r\n"},
                 {"", "\r\n"}};
    for (const auto &c : cases) {
        Forms::get<g_frmNotes>()->Text1->setPlainText(QString::fromUtf8(c.text));
        ASSERT_TRUE(Forms::unload<g_frmNotes>());
        EXPECT_EQ(testenv::ReadFile(g_frmNotes::NotesFile()), c.file);
        EXPECT_EQ(Forms::get<g_frmNotes>()->Text1->toPlainText(), QString::fromUtf8(c.text));
    }
}

TEST_F(SmallWindows, ClosingTheNotesRefreshesTheMainWindowsPanel)
{
    frmMain *main = Forms::get<frmMain>();
    EXPECT_EQ(main->cStatusBar1->PanelText("Notes"), "Notes [ Empty ]");
    Forms::get<g_frmNotes>()->Text1->setPlainText("Call the studio\nabout the mix");
    Forms::unload<g_frmNotes>();
    // Unloading the notes updates the main window's Notes panel, with line breaks shown as spaces.
    EXPECT_EQ(main->cStatusBar1->PanelText("Notes"), "Notes [ Call the studio about the mix ]");
}

TEST_F(SmallWindows, NotesPanelTextCutsAfter35Characters)
{
    frmMain *main = Forms::get<frmMain>();
    const QString n35 = QString(35, 'n');
    const struct {
        const char *file; // nullptr: no file
        QString panel;
    } cases[] = {{nullptr, "Notes [ Empty ]"},
                 {"", "Notes [ Empty ]"},
                 {"\r\n", "Notes [ Empty ]"},
                 {"short\r\n", "Notes [ short ]"},
                 {"two\r\nlines\r\n", "Notes [ two lines ]"},
                 {"123456789012345678901234567890123456\r\n", "Notes [ 123456789012345678901234567890123456 ]"},
                 {"1234567890123456789012345678901234567\r\n", "Notes [ 12345678901234567890123456789012345... ]"}};
    for (const auto &c : cases) {
        QFile::remove(g_frmNotes::NotesFile());
        if (c.file)
            testenv::WriteFile(g_frmNotes::NotesFile(), c.file);
        EXPECT_EQ(main->GetNotesToStatus(), c.panel) << (c.file ? c.file : "(none)");
    }
}

TEST_F(SmallWindows, UnreadableNotesAreNotOverwrittenAtClose)
{
    testenv::WriteFile(g_frmNotes::NotesFile(), "private\r\n");
    // The file is made write-only and WithoutOverrideRights makes that apply. The window cannot
    // read it, and closing must not save its empty editor over the text.
    QFile::setPermissions(g_frmNotes::NotesFile(), QFile::WriteOwner);
    {
        const fixtures::WithoutOverrideRights ordinaryUser;
        Forms::get<g_frmNotes>();
        Forms::unload<g_frmNotes>();
    }
    // Read permission is restored so the test can check the contents.
    QFile::setPermissions(g_frmNotes::NotesFile(), QFile::ReadOwner | QFile::WriteOwner);
    EXPECT_EQ(testenv::ReadFile(g_frmNotes::NotesFile()), "private\r\n");
}

// ---- About box -------------------------------------------------------------------------------------------

TEST_F(SmallWindows, AboutShowsTheEditionAndItsLinksOpenThePages)
{
    QPointer<frmAbout> about = Forms::get<frmAbout>();
    // The title, labels and the padded tab caption "About   " are as the box sets them.
    EXPECT_EQ(about->windowTitle(), "About");
    EXPECT_EQ(about->lblTitle->text(), "Corvane 1.2");
    EXPECT_EQ(about->lblAppName->text(), "Corvane 1.2");
    EXPECT_EQ(about->lblHomePage->text(), "Corvane 1.2 - Home Page");
    EXPECT_EQ(about->lblSite->text(), g_sSiteUrl);
    EXPECT_EQ(about->lblVersionInside->text(), "Inside version: 1.2.0");
    EXPECT_EQ(about->lblDesc->text(), g_sProductDescription);
    EXPECT_EQ(about->cTabControl1->TabCaption(1), "About   ");
    EXPECT_TRUE(about->picAbout->isVisibleTo(about));
    EXPECT_FALSE(about->lblQuillonAddress->isEnabled());
    // the tab pane keeps the margin on its right that it has on its left
    EXPECT_EQ(about->width() - 1 - about->picAbout->geometry().right(), about->picAbout->x());

    // Each link is opened through the shell fake in the order clicked.
    about->lblSite_Click();
    about->lblHomePage_Click();
    about->lblSupport_Click();
    about->lblDeveloper_Click();
    about->lblProducts_Click();
    EXPECT_EQ(fakes::Shell().opened,
              QStringList({g_sSiteUrl, g_sSiteUrl + "/", g_sSiteUrl + "/support.html", frmAbout::DeveloperUrl(),
                           g_sSiteUrl + "/products.html"}));

    // The close box does not unload the About box; only cmdOK_Click does.
    about->close();
    EXPECT_EQ(Forms::loaded<frmAbout>(), about.data());
    about->cmdOK_Click();
    EXPECT_EQ(Forms::loaded<frmAbout>(), nullptr);
}

// ---- placeholder help ---------------------------------------------------------------------------------

TEST_F(SmallWindows, HelpShowsOneSectionAtATimeWithItsExactTexts)
{
    g_frmProgParameters *help = Forms::get<g_frmProgParameters>();
    EXPECT_EQ(help->windowTitle(), "Parameters");
    const QStringList sectionNames{"Execute external application", "ID3 Audio Tags", "File Name Format"};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(help->cboSections->itemText(i), sectionNames.at(i));

    // rows gathers the texts of a frame's txtParameter boxes and checks that each box is
    // read-only.
    const auto rows = [help](QFrame *frame) {
        QStringList out;
        const QList<QLineEdit *> boxes = help->txtParameter(frame);
        for (QLineEdit *box : boxes) {
            EXPECT_TRUE(box->isReadOnly());
            out << box->text();
        }
        return out;
    };
    const QList<QFrame *> frames{help->fraAppNotic, help->fraID3Tags, help->fraExt};
    const QList<QStringList> placeholders{
        {"[PROG_NAME]", "[PROG_VERSION]", "[FILE_RECORDED]", "[FILE_SIZE]", "[FILE_TIME_LENGTH]", "[FILE_CREATED]"},
        {"[PROG_NAME]", "[PROG_VERSION]", "[DATE]", "[TIME]", "[TRACK_NUM]", "[YEAR]", "[SOURCE_NAME]", "[ITEM_NAME]",
         "[RANGE]"},
        {"[file_name]", "[date]", "[time]", "[123]", "[source_extension]", "[dest_extension]", "[item_name]"}};
    // The sections are visited as 2, 1, 0, so each one is shown after another. Only the frame at
    // the current index is visible, with its placeholders in order.
    for (int section : {2, 1, 0}) {
        help->cboSections->setCurrentIndex(section);
        for (int f = 0; f < 3; ++f)
            EXPECT_EQ(frames.at(f)->isVisibleTo(help), f == section) << section;
        EXPECT_EQ(rows(frames.at(section)), placeholders.at(section));
    }

    QStringList explanations;
    // Labels holding "-" are left out, which leaves the explanations in the order of their
    // placeholders.
    for (QLabel *l : help->fraID3Tags->findChildren<QLabel *>())
        if (l->text() != "-")
            explanations << l->text();
    EXPECT_EQ(explanations,
              QStringList({"The program name.", "The version.", "The creation date of the file.",
                           "The creation time of the file.", "The item number.", "The creation year of the file.",
                           "The source file name.", "The item name from the Items List.", "The processed range."}));
    QStringList extTexts;
    for (QLabel *l : help->fraExt->findChildren<QLabel *>())
        if (l->text() != "-")
            extTexts << l->text();
    EXPECT_EQ(extTexts,
              QStringList({"The file name.", "The current date.", "The current time.", "The track number.",
                           "The extension of the source file.", "The extension of the destination file.",
                           "The item name from the Items List."}));
    QStringList appTexts;
    for (QLabel *l : help->fraAppNotic->findChildren<QLabel *>())
        if (l->text() != "-")
            appTexts << l->text();
    EXPECT_EQ(
        appTexts,
        QStringList({"The program name.", "The version.", "The created file path and name.", "The created file size.",
                     "The created file time length.", "The date and time of the file."}));
}

} // namespace
