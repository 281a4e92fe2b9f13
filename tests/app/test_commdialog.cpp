// The standard dialogs: what the program passes to them and what it makes of their answers.
#include "app/mdlCommDialog.h"
#include "platform/ColorValue.h"
#include "platform/ProgramFolder.h"
#include "platform/Services.h"
#include "platform/UserSettings.h"
#include "support/Fakes.h"
#include "support/TestEnv.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

using namespace mdlCommDialog;

namespace {

QString lastPath()
{
    return platform::UserSettings::GetSetting(LastPathAppName, "path", "last_path", "(none)");
}

class CommDialog : public testing::Test
{
protected:
    void SetUp() override
    {
        testenv::ClearRegistry();
        g_OFN = OpenFileName();
    }
    fakes::FakeCommonDialog &dialogs() { return fakes::CommonDialog(); }
};

TEST_F(CommDialog, OpenRemembersASingleFileAndStartsThereNextTime)
{
    const QString rock = testenv::NewFolder("rock");
    dialogs().openAnswers.enqueue({testenv::WriteFile(rock + "a.wav", "x")});
    g_OFN.Title = "Add audio files";
    const OpenFileResult one = ShowOpen(nullptr);
    ASSERT_EQ(dialogs().openRequests.size(), 1);
    EXPECT_EQ(dialogs().openRequests.first().initialFolder, platform::HomeFolder());
    EXPECT_EQ(dialogs().openRequests.first().title, "Add audio files");
    EXPECT_TRUE(dialogs().openRequests.first().multiSelect);
    EXPECT_EQ(g_OFN.Flags, 3678724);
    EXPECT_FALSE(one.Cancelled);
    EXPECT_EQ(one.Count, 1);
    EXPECT_EQ(one.Folder, rock.chopped(1));
    EXPECT_EQ(one.Files, QStringList{"a.wav"});
    EXPECT_EQ(lastPath(), rock + "a.wav");

    dialogs().openAnswers.enqueue({"/b.wav"});
    const OpenFileResult root = ShowOpen(nullptr);
    EXPECT_EQ(dialogs().openRequests.last().initialFolder, rock + "a.wav");
    EXPECT_EQ(root.Folder, "/");
    EXPECT_EQ(root.Files, QStringList{"b.wav"});
}

TEST_F(CommDialog, OpenReturnsEveryChosenFileAndRemembersNone)
{
    QStringList chosen;
    for (int i = 1; i <= 1200; ++i)
        chosen << QString("/music/track%1.wav").arg(i);
    dialogs().openAnswers.enqueue(chosen);
    const OpenFileResult many = ShowOpen(nullptr);
    EXPECT_EQ(many.Count, 1200);
    ASSERT_EQ(many.Files.size(), 1200);
    EXPECT_EQ(many.Files.first(), "track1.wav");
    EXPECT_EQ(many.Files.last(), "track1200.wav");
    EXPECT_EQ(many.Folder, "/music");
    EXPECT_EQ(lastPath(), "(none)");

    const OpenFileResult cancelled = ShowOpen(nullptr);
    EXPECT_TRUE(cancelled.Cancelled);
    EXPECT_EQ(cancelled.Count, 0);
    EXPECT_TRUE(cancelled.Folder.isEmpty());
    EXPECT_TRUE(cancelled.Files.isEmpty());
    EXPECT_EQ(lastPath(), "(none)");
}

TEST_F(CommDialog, SaveGivesTheFullPathAndPromptsBeforeOverwriting)
{
    const QString music = testenv::NewFolder("music");
    dialogs().openAnswers.enqueue({music + "a.wav"});
    ShowOpen(nullptr);
    g_OFN.DefaultExt = "txt";
    dialogs().saveAnswers.enqueue("/out/list.txt");
    const OpenFileResult saved = ShowSave(nullptr, "list.txt");
    const platform::FileDialogRequest &request = dialogs().saveRequests.last();
    EXPECT_TRUE(request.overwritePrompt);
    EXPECT_FALSE(request.multiSelect);
    EXPECT_EQ(request.fileName, "list.txt");
    EXPECT_EQ(request.defaultExt, "txt");
    EXPECT_EQ(request.initialFolder, music); // where the open dialog's file is
    EXPECT_EQ(saved.Count, 1);
    EXPECT_EQ(saved.Folder, "/out/");
    EXPECT_EQ(saved.Files, QStringList{"/out/list.txt"});

    // flags a caller sets itself are kept
    g_OFN.Flags = OFN_EXPLORER;
    ShowSave(nullptr, "x.txt");
    EXPECT_FALSE(dialogs().saveRequests.last().overwritePrompt);
    EXPECT_TRUE(ShowSave(nullptr, "y.txt").Cancelled);
}

// Before any open dialog has returned a file, a save dialog starts where the next open dialog would:
// in the folder of the file stored as the last one chosen, else in the home folder. It fills in no
// name, so Enter cannot replace a file the user never picked. The open dialog starts on the stored
// file only while it is there: it would fill in the name of a gone one.
TEST_F(CommDialog, BeforeAnyOpenedFileSaveStartsWhereTheNextOpenDialogWould)
{
    const QString folder = testenv::NewFolder("last");
    const QString file = testenv::WriteFile(folder + "picked.wav", "x");
    const struct {
        const char *name;
        QString lastPath, start, openStart;
    } cases[] = {
        {"nothing stored", QString(), platform::HomeFolder(), platform::HomeFolder()},
        {"a file", file, folder, file},
        {"a file that is gone", folder + "gone.wav", folder, folder},
        {"a hidden file", testenv::WriteFile(folder + ".hidden.wav", "x"), folder, folder},
        {"a file in the root", "/corvane-gone.wav", "/", "/"},
        {"a folder", folder, folder, folder},
        {"a folder without its slash", folder.chopped(1), folder.chopped(1), folder.chopped(1)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.lastPath.isEmpty())
            platform::UserSettings::DeleteSetting(LastPathAppName, "path", "last_path");
        else
            platform::UserSettings::SaveSetting(LastPathAppName, "path", "last_path", c.lastPath);
        ShowSave(nullptr, QString());
        const platform::FileDialogRequest &request = dialogs().saveRequests.last();
        EXPECT_EQ(request.initialFolder, c.start);
        EXPECT_TRUE(request.fileName.isEmpty()) << request.fileName.toStdString();
        ShowOpen(nullptr); // cancelled: it returned no file
        EXPECT_EQ(dialogs().openRequests.last().initialFolder, c.openStart);
        ShowSave(nullptr, QString());
        EXPECT_EQ(dialogs().saveRequests.last().initialFolder, c.start);
        EXPECT_EQ(g_OFN.InitialDir, dialogs().openRequests.last().initialFolder); // the record keeps it
    }
}

// After an open dialog has returned files, save dialogs start in their folder, not one choice
// behind where that dialog started; a cancelled open dialog changes nothing.
TEST_F(CommDialog, SaveStartsInTheFolderOfTheFilesTheLastOpenDialogReturned)
{
    const QString first = testenv::NewFolder("first"), other = testenv::NewFolder("other"),
                  many = testenv::NewFolder("many");
    platform::UserSettings::SaveSetting(LastPathAppName, "path", "last_path", first + "a.wav");
    const struct {
        const char *name;
        QStringList chosen;
        QString start, lastPath;
    } steps[] = {
        {"one file in another folder", {other + "b.wav"}, other, other + "b.wav"},
        {"several files", {many + "c.wav", many + "d.wav"}, many, other + "b.wav"},
        {"cancelled", {}, many, other + "b.wav"},
        {"one file in the root", {"/e.wav"}, "/", "/e.wav"},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.name);
        dialogs().openAnswers.enqueue(step.chosen);
        ShowOpen(nullptr);
        ShowSave(nullptr, QString());
        EXPECT_EQ(dialogs().saveRequests.last().initialFolder, step.start);
        EXPECT_TRUE(dialogs().saveRequests.last().fileName.isEmpty());
        EXPECT_EQ(lastPath(), step.lastPath);
    }
}

// A remembered folder that has gone since: the dialogs start in the nearest folder above it that is
// there, else in the home folder, never in the working folder the system falls back on.
TEST_F(CommDialog, DialogsStartInTheNearestFolderThereIsWhenTheRememberedOneIsGone)
{
    const QString folder = testenv::NewFolder("kept");
    const QString home = platform::HomeFolder();
    const struct {
        const char *name;
        QString lastPath, start;
    } cases[] = {
        {"a file in a folder that is gone", folder + "gone/deeper/a.wav", folder},
        {"a folder that is gone", folder + "gone/", folder},
        {"under a file", testenv::WriteFile(folder + "file.wav", "x") + "/a.wav", folder},
        {"nothing of it there", "/corvane-gone-folder/a.wav", "/"},
        {"a drive root", "C:\\", home},
        {"a relative path", "gone/a.wav", home},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        g_OFN = OpenFileName();
        platform::UserSettings::SaveSetting(LastPathAppName, "path", "last_path", c.lastPath);
        ShowOpen(nullptr);
        EXPECT_EQ(dialogs().openRequests.last().initialFolder, c.start);
        ShowSave(nullptr, QString());
        EXPECT_EQ(dialogs().saveRequests.last().initialFolder, c.start);
        EXPECT_EQ(lastPath(), c.lastPath); // only a chosen file changes it
    }

    // the folder of the files an open dialog returned has gone since
    const QString opened = testenv::NewFolder("opened");
    ASSERT_TRUE(QDir().mkpath(opened + "sub"));
    dialogs().openAnswers.enqueue({opened + "sub/a.wav", opened + "sub/b.wav"});
    ShowOpen(nullptr);
    ASSERT_TRUE(QDir(opened).removeRecursively());
    ShowSave(nullptr, QString());
    EXPECT_EQ(dialogs().saveRequests.last().initialFolder, testenv::Root() + "/work/");
}

TEST_F(CommDialog, BrowseGivesTheFolderWithoutItsClosingSlash)
{
    dialogs().folderAnswers.enqueue("/music/new/");
    EXPECT_EQ(BrowseForFolder("Select a new directory", "/music/", nullptr), "/music/new");
    dialogs().folderAnswers.enqueue("/");
    EXPECT_EQ(BrowseForFolder("Select a new directory", "/music/", nullptr), "/");
    EXPECT_EQ(BrowseForFolder("Select a new directory", "/music/", nullptr), "");
    EXPECT_EQ(dialogs().folderRequests.first(), qMakePair(QString("Select a new directory"), QString("/music/")));
}

// A picker that changes the third custom colour and picks it.
class ChangingPicker : public fakes::FakeCommonDialog
{
public:
    std::optional<QColor> PickColor(const QColor &initial, QList<QColor> &custom, QWidget *) override
    {
        initials << initial;
        seen = custom;
        custom[2] = Qt::red;
        return custom[2];
    }
    QList<QColor> initials, seen;
};

TEST_F(CommDialog, ColourPickerStartsWhiteAndKeepsCustomColoursForTheRun)
{
    EXPECT_EQ(ShowColor(nullptr, false).Color, -1);
    const QList<QColor> first = dialogs().lastCustomColors;
    ASSERT_EQ(first.size(), 16);
    EXPECT_EQ(first.at(0), QColor(139, 155, 184));
    EXPECT_EQ(first.at(7), QColor(236, 164, 236));
    EXPECT_EQ(first.at(15), QColor(160, 160, 160));

    auto picker = std::make_unique<ChangingPicker>();
    ChangingPicker *p = picker.get();
    platform::Services::Install(std::move(picker));
    const ColorChoice chosen = ShowColor(nullptr, false);
    EXPECT_FALSE(chosen.Cancelled);
    EXPECT_EQ(chosen.Color, 255); // red in the low byte
    ShowColor(nullptr, false);
    EXPECT_EQ(p->initials, QList<QColor>({Qt::white, Qt::white}));
    EXPECT_EQ(p->seen.at(2), QColor(Qt::red));
    EXPECT_EQ(CustomColors().at(2), QColor(Qt::red));
}

// ---- the system's own dialogs, as the user sees them --------------------------------------------------

class RealDialogs : public CommDialog
{
protected:
    void SetUp() override
    {
        CommDialog::SetUp();
        platform::Services::Install(std::unique_ptr<platform::ICommonDialogService>()); // the real one
    }
    // Runs show, reads the file dialog it puts up, and cancels it.
    static void whileShown(const std::function<void()> &show, const std::function<void(QFileDialog &)> &read)
    {
        bool seen = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *dialog = qobject_cast<QFileDialog *>(w); dialog && dialog->isVisible()) {
                    poll.stop();
                    read(*dialog);
                    seen = true;
                    dialog->reject();
                    return;
                }
        });
        poll.start(10);
        show();
        EXPECT_TRUE(seen);
    }
    static QStringList shownFilters(QFileDialog &dialog)
    {
        QStringList texts;
        if (const auto *box = dialog.findChild<QComboBox *>("fileTypeCombo"))
            for (int i = 0; i < box->count(); ++i)
                texts << box->itemText(i);
        return texts;
    }
};

// The open dialog fills in the remembered file's name only while the file is there; the save
// dialog never does.
TEST_F(RealDialogs, StartInTheNearestFolderThereIsWithNoGoneNameFilledIn)
{
    const QString folder = testenv::NewFolder("kept");
    const QString expected = QDir(folder).absolutePath();
    const struct {
        const char *name;
        QString lastPath, filledIn;
    } cases[] = {
        {"a file in a folder that is gone", folder + "gone/a.wav", ""},
        {"a file that is gone", folder + "b.wav", ""},
        {"a file that is there", testenv::WriteFile(folder + "c.wav", "x"), "c.wav"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        platform::UserSettings::SaveSetting(LastPathAppName, "path", "last_path", c.lastPath);
        const auto shows = [&expected](const QString &filledIn) {
            return [&expected, filledIn](QFileDialog &dialog) {
                EXPECT_EQ(dialog.directory().absolutePath(), expected);
                const auto *name = dialog.findChild<QLineEdit *>("fileNameEdit");
                ASSERT_NE(name, nullptr);
                EXPECT_EQ(name->text(), filledIn);
            };
        };
        whileShown([] { ShowOpen(nullptr); }, shows(c.filledIn));
        whileShown([] { ShowSave(nullptr, QString()); }, shows(""));
    }
}

// The dialog shows each description as the program wrote it, whether or not it names its pattern,
// and filters by the pattern.
TEST_F(RealDialogs, ShowEachFilterDescriptionOnceAsWrittenAndFilterByItsPattern)
{
    const QChar nul(0);
    const struct {
        QString filter;
        QStringList shown, patterns;
    } cases[] = {
        {QString("Audio Files (*.mp3)") + nul + "*.mp3" + nul, {"Audio Files (*.mp3)"}, {"*.mp3"}},
        {QString("media files (*.wav; *.mp3)") + nul + "*.wav; *.mp3" + nul,
         {"media files (*.wav; *.mp3)"},
         {"*.wav", "*.mp3"}},
        {"Audio|*.wav;*.ogg|All files|*.*", {"Audio", "All files"}, {"*.wav", "*.ogg"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.filter.toStdString());
        g_OFN.Filter = c.filter;
        g_OFN.FilterIndex = 1;
        const auto read = [&c](QFileDialog &dialog) {
            EXPECT_EQ(shownFilters(dialog), c.shown);
            const auto *files = dialog.findChild<QFileSystemModel *>();
            ASSERT_NE(files, nullptr);
            EXPECT_EQ(files->nameFilters(), c.patterns);
        };
        whileShown([] { ShowSave(nullptr, QString()); }, read);
        whileShown([] { ShowOpen(nullptr); }, read);
    }
}

} // namespace
