// The main window's load: its size, caption, status panels, first list and the start switches.
#include "app/RegistryRoutines.h"
#include "platform/CommandLine.h"
#include "platform/RegistryHive.h"
#include "platform/Twips.h"
#include "platform/cStatusBar.h"
#include "support/AudioFixtures.h"
#include "support/MainListsFixture.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <optional>

using platform::TwipsToPixels;

namespace {

class MainStartUp : public fixtures::MainListsTest
{
protected:
    void TearDown() override
    {
        // The command line is reset before the base teardown, so a switch set by one test never
        // reaches the next open.
        platform::ResetCommandLine();
        fixtures::MainListsTest::TearDown();
    }
    // A nullopt value leaves that registry value unwritten, which is how the case with no stored
    // size is made.
    static void storeSize(const std::optional<QString> &width, const std::optional<QString> &height)
    {
        RegistryRoutines reg;
        reg.hkey = platform::HKEY_LOCAL_MACHINE;
        reg.KeyRoot = mdlModes::SettingsRoot();
        reg.Subkey = QStringLiteral("General");
        if (width)
            reg.SetRegistryValue(QStringLiteral("lWidth"), *width, 1);
        if (height)
            reg.SetRegistryValue(QStringLiteral("lHeight"), *height, 1);
    }
};

TEST_F(MainStartUp, StoredSizeIsRestored)
{
    struct Case {
        std::optional<QString> width, height;
        qint64 expectWidth, expectHeight;
    } cases[] = {
        {std::nullopt, std::nullopt, 13140, 7440},
        {QStringLiteral("2999"), QStringLiteral("999"), 13740, 7440},
        {QStringLiteral("3000"), QStringLiteral("1000"), 3000, 1000},
        {QStringLiteral("wide"), QStringLiteral("tall"), 13740, 7440},
        {QStringLiteral("15000"), QStringLiteral("9000"), 15000, 9000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.width.value_or("none").toStdString());
        // The registry is cleared and the settings root is made again for each case, so one case's
        // size never reaches the next.
        testenv::ClearRegistry();
        testenv::CreateSettingsRoot();
        storeSize(c.width, c.height);
        open();
        EXPECT_EQ(main->width(), TwipsToPixels(c.expectWidth));
        EXPECT_EQ(main->height(), TwipsToPixels(c.expectHeight));
        testenv::UnloadAllForms();
    }
}

TEST_F(MainStartUp, SizeIsStoredBackHeightFirst)
{
    open();
    main->Show(platform::vbModeless);
    // The inner area is resized, but Width and Height report the outer size, frame included, which
    // is what gets stored.
    main->resize(TwipsToPixels(12000), TwipsToPixels(8100));
    // the outer size, frame included
    const qint64 width = main->Width(), height = main->Height();
    ASSERT_TRUE(main->Unload());
    const QString hive =
        QString::fromUtf8(testenv::ReadFile(platform::RegistryHive::HiveFile(platform::HKEY_LOCAL_MACHINE)));
    const qsizetype heightAt = hive.indexOf("\"lHeight\"=\"" + QString::number(height) + "\"");
    const qsizetype widthAt = hive.indexOf("\"lWidth\"=\"" + QString::number(width) + "\"");
    EXPECT_GE(heightAt, 0);
    // Stored height first: lHeight's text must come before lWidth's in the hive file.
    EXPECT_GT(widthAt, heightAt);

    // the next start opens with that outer size
    open();
    EXPECT_EQ(main->Width(), width);
    EXPECT_EQ(main->Height(), height);
}

TEST_F(MainStartUp, CaptionTrayAndStatusPanels)
{
    open();
    EXPECT_EQ(main->Caption(), "Corvane 1.2");
    EXPECT_EQ(main->lblTitle->text(), "Corvane 1.2");
    ASSERT_NE(fakes::Tray().last(), nullptr);
    EXPECT_TRUE(fakes::Tray().last()->shown);
    EXPECT_EQ(fakes::Tray().last()->toolTip, "Corvane 1.2");

    platform::cStatusBar *bar = main->cStatusBar1;
    struct Panel {
        const char *key;
        int icon;
        QString text;
    } panels[] = {
        {"Main", 47, "Ready."},
        {"Items List Properties", -1, "0 Items, 0 KB, 00:00:00"},
        {"Notes", 8, "Notes [ Empty ]"},
        {"Master Volume", 79, "Master Volume"},
    };
    // Exactly four panels, with keys numbered from 1; the properties panel is expected to report
    // icon -1.
    ASSERT_EQ(bar->PanelCount(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(bar->PanelKey(i + 1), panels[i].key);
        EXPECT_EQ(bar->PanelIcon(panels[i].key), panels[i].icon);
        EXPECT_EQ(bar->PanelText(panels[i].key), panels[i].text);
    }
}

TEST_F(MainStartUp, AFolderOfOtherFilesGetsANewListInEditing)
{
    testenv::WriteFile(folder + "notes.txt", "x");
    open();
    platform::cTreeItem *node = main->cTreeView1->SelectedItem();
    ASSERT_NE(node, nullptr);
    // A folder holding only other files gets "New Items List 1", opened for in-place editing as
    // New Items List does.
    EXPECT_EQ(node->Key(), folder + "New Items List 1.flst");
    EXPECT_TRUE(QFile::exists(folder + "New Items List 1.flst"));
    EXPECT_FALSE(main->cTreeView1->viewport()->findChildren<QLineEdit *>().isEmpty());
}

TEST_F(MainStartUp, AddFilesSwitchAddsTheChosenFilesOnceTheWindowIsUp)
{
    const QString audio = testenv::NewFolder("switch");
    const QStringList files = {fixtures::WriteWav(audio + "one.wav", 8000, 1, 16, 0.2),
                               fixtures::WriteWav(audio + "two.wav", 8000, 1, 16, 0.2)};
    // The switch is matched without letter case in all three spellings.
    for (const char *line : {"-addfiles", "-AddFiles", "-ADDFILES"}) {
        SCOPED_TRACE(line);
        platform::SetCommandLine(QLatin1String(line));
        fakes::CommonDialog().openRequests.clear();
        fakes::CommonDialog().openAnswers.enqueue(files);
        open();
        // nothing during the load itself
        EXPECT_TRUE(fakes::CommonDialog().openRequests.isEmpty());
        EXPECT_TRUE(QTest::qWaitFor([] { return !fakes::CommonDialog().openRequests.isEmpty(); }, 3000));
        EXPECT_EQ(fakes::CommonDialog().openRequests.first().title, "Add audio files");
        EXPECT_EQ(main->cGrid1->Rows(), 2);
        testenv::UnloadAllForms();
        // Each pass removes the list it made, so the next open starts again from a folder with no
        // list.
        QFile::remove(folder + "New Items List 1.flst");
    }
    // A switch followed by an extra word, an unknown switch, an empty line and -addaudiocd with no
    // disc must not open the file dialog or change the selection.
    for (const char *line : {"-addfiles x", "-st", "", "-addaudiocd"}) {
        SCOPED_TRACE(line);
        platform::SetCommandLine(QLatin1String(line));
        fakes::CommonDialog().openRequests.clear();
        open();
        platform::cTreeItem *selected = main->cTreeView1->SelectedItem();
        QTest::qWait(400);
        EXPECT_TRUE(fakes::CommonDialog().openRequests.isEmpty());
        // no drive with a disc: the selection stays
        EXPECT_EQ(main->cTreeView1->SelectedItem(), selected);
        testenv::UnloadAllForms();
    }
}

} // namespace
