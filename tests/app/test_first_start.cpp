// The first start after an install: the settings the install script creates give every job window a
// target format and a name pattern, and a job whose format box shows none writes nothing.
#include "app/frmOptions.h"
#include "app/mdlMain.h"
#include "app/mdlOptions.h"
#include "app/mdlSupportedDestination.h"
#include "cd/g_frmCDRipper.h"
#include "convert/g_frmConverter.h"
#include "lists/ItemRow.h"
#include "platform/CommandLine.h"
#include "platform/Forms.h"
#include "platform/MsgBox.h"
#include "platform/ProgramFolder.h"
#include "platform/cGrid.h"
#include "splitjoin/g_frmJoiner.h"
#include "splitjoin/g_frmSplitter.h"
#include "studio/g_frmWaveTTS.h"
#include "support/AudioFixtures.h"
#include "support/Fakes.h"
#include "support/FormsReset.h"
#include "support/TestEnv.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <taglib/mpegfile.h>

using platform::Forms;

namespace {

const QString Mp3Entry = QStringLiteral("MP3 - MPEG-1 Audio Layer 3 (*.mp3)");
const QString DefaultPattern = QStringLiteral("[file_name].[source_extension].[dest_extension]");
const QString NoFormatText = QStringLiteral("Select the audio format to convert to.");

class FirstStart : public testing::Test
{
protected:
    void SetUp() override
    {
        testenv::ClearRegistry();
        ASSERT_TRUE(testenv::InstallSettingsRoot());
        platform::SetCommandLine(QString());
        mdlMain::Main();
        ASSERT_NE(Forms::loaded<frmOptions>(), nullptr);
        out = testenv::NewFolder("out");
        src = testenv::NewFolder("src");
    }
    void TearDown() override
    {
        for (JobForm *job : {static_cast<JobForm *>(Forms::loaded<g_frmConverter>()),
                             static_cast<JobForm *>(Forms::loaded<g_frmSplitter>()),
                             static_cast<JobForm *>(Forms::loaded<g_frmJoiner>())}) {
            if (job) {
                EXPECT_TRUE(QTest::qWaitFor([job] { return !job->IsBusy(); }, 30000));
            }
        }
        testenv::UnloadAllForms();
        platform::ResetCommandLine();
    }

    // A job window with one row of a generated WAV file, writing into the test's folder.
    template <class W> W *jobWindow()
    {
        W *w = Forms::get<W>();
        const QString wav = fixtures::WriteWav(src + "one.wav", 8000, 1, 16, 1.0);
        w->cGrid1->SetCell(1, ItemRow::COL_ITEM_NAME, QStringLiteral("one.wav"));
        w->cGrid1->SetCell(1, ItemRow::COL_FILE, wav);
        w->cGrid1->SetCell(1, ItemRow::COL_TIME, QStringLiteral("00:00:01"));
        w->cGrid1->SetCell(1, ItemRow::COL_RANGE_ALL, QStringLiteral("1"));
        w->txtToPath->setEditText(out);
        return w;
    }
    static bool waitIdle(JobForm *w)
    {
        return QTest::qWaitFor([w] { return !w->IsBusy(); }, 30000);
    }
    QStringList written() const { return QDir(out).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot); }
    QStringList boxTexts() const
    {
        QStringList texts;
        for (const auto &box : fakes::MessageBox().calls)
            texts << box.text;
        return texts;
    }

    QString out, src;
};

TEST_F(FirstStart, EveryFormatBoxShowsMp3AndThePatternBoxTheDefaultPattern)
{
    const frmOptions *options = Forms::loaded<frmOptions>();
    EXPECT_EQ(options->cboTargetFormat->currentText(), Mp3Entry);
    EXPECT_EQ(options->cboFileName->currentText(), DefaultPattern);
    EXPECT_EQ(mdlOptions::g_sTargetFormat, Mp3Entry);
    EXPECT_EQ(mdlOptions::g_sFileNameFormat, DefaultPattern);

    const std::pair<const char *, std::function<JobForm *()>> windows[] = {
        {"converter", [] { return Forms::get<g_frmConverter>(); }},
        {"splitter", [] { return Forms::get<g_frmSplitter>(); }},
        {"joiner", [] { return Forms::get<g_frmJoiner>(); }},
        {"ripper", [] { return Forms::get<g_frmCDRipper>(); }},
    };
    for (const auto &[name, load] : windows) {
        SCOPED_TRACE(name);
        JobForm *w = load();
        EXPECT_EQ(w->cboTargetFormat->currentText(), Mp3Entry);
        if (w->cboFileName) {
            EXPECT_EQ(w->cboFileName->currentText(), DefaultPattern);
        }
        w->Unload();
    }
    EXPECT_EQ(Forms::get<g_frmWaveTTS>()->cboTargetFormat->currentText(), Mp3Entry);
}

TEST_F(FirstStart, ConvertWritesMp3NamedByTheDefaultPattern)
{
    g_frmConverter *converter = jobWindow<g_frmConverter>();
    converter->cmdConvert_Click();
    ASSERT_TRUE(waitIdle(converter));
    EXPECT_EQ(converter->lblCurrentTrack->text(), "Done.");
    ASSERT_EQ(written(), QStringList({"one.wav.mp3"}));
    TagLib::MPEG::File mp3(QFile::encodeName(out + "one.wav.mp3").constData());
    ASSERT_TRUE(mp3.isValid());
    ASSERT_NE(mp3.audioProperties(), nullptr);
    EXPECT_GT(mp3.audioProperties()->lengthInMilliseconds(), 500);
    EXPECT_FALSE(testenv::ReadFile(out + "one.wav.mp3").startsWith("RIFF"));
}

TEST_F(FirstStart, AJobMakesTheDestinationFolderItWritesInto)
{
    const std::pair<const char *, std::function<JobForm *()>> windows[] = {
        {"converter", [this] { return jobWindow<g_frmConverter>(); }},
        {"joiner",
         [this] {
             g_frmJoiner *w = jobWindow<g_frmJoiner>();
             w->cGrid1->SetCell(2, ItemRow::COL_ITEM_NAME, QStringLiteral("one.wav"));
             w->cGrid1->SetCell(2, ItemRow::COL_FILE, w->cGrid1->CellText(1, ItemRow::COL_FILE));
             w->cGrid1->SetCell(2, ItemRow::COL_RANGE_ALL, QStringLiteral("1"));
             return w;
         }},
    };
    for (const auto &[name, load] : windows) {
        SCOPED_TRACE(name);
        JobForm *w = load();
        const QString missing = out + name + QStringLiteral("/new/");
        w->txtToPath->setEditText(missing);
        w->cmdConvert->click();
        ASSERT_TRUE(waitIdle(w));
        EXPECT_FALSE(QDir(missing).isEmpty(QDir::Files)) << w->txtLog->toPlainText().toStdString();
        w->Unload();
    }
}

TEST_F(FirstStart, AJobWithoutAFormatIsRefusedAndWritesNothing)
{
    const std::pair<const char *, std::function<JobForm *()>> windows[] = {
        {"converter", [this] { return jobWindow<g_frmConverter>(); }},
        {"splitter",
         [this] {
             g_frmSplitter *w = jobWindow<g_frmSplitter>();
             w->g_sFileToSplit = w->cGrid1->CellText(1, ItemRow::COL_FILE);
             return w;
         }},
        {"joiner",
         [this] {
             g_frmJoiner *w = jobWindow<g_frmJoiner>();
             w->cGrid1->SetCell(2, ItemRow::COL_ITEM_NAME, QStringLiteral("one.wav"));
             w->cGrid1->SetCell(2, ItemRow::COL_FILE, w->cGrid1->CellText(1, ItemRow::COL_FILE));
             w->cGrid1->SetCell(2, ItemRow::COL_RANGE_ALL, QStringLiteral("1"));
             return w;
         }},
    };
    for (const auto &[name, load] : windows) {
        SCOPED_TRACE(name);
        fakes::MessageBox().calls.clear();
        out = testenv::NewFolder("out");
        JobForm *w = load();
        w->cboTargetFormat->setCurrentIndex(-1);
        w->cmdConvert->click();
        ASSERT_TRUE(waitIdle(w));
        EXPECT_EQ(boxTexts(), QStringList({NoFormatText}));
        EXPECT_EQ(fakes::MessageBox().calls.value(0).buttons, vbOKOnly | vbInformation);
        EXPECT_TRUE(written().isEmpty()) << written().join(',').toStdString();
        EXPECT_TRUE(w->txtLog->toPlainText().isEmpty());
        w->Unload();
    }
}

TEST_F(FirstStart, SpeechWithoutAFormatIsRefusedAndWritesNothing)
{
    g_frmWaveTTS *tts = Forms::get<g_frmWaveTTS>();
    tts->cboTargetFormat->setCurrentIndex(-1);
    const QStringList before = QDir(platform::ProgramFolder()).entryList(QDir::Files);
    tts->cmdSaveAs_Click();
    tts->cmdAdd_Click();
    EXPECT_EQ(boxTexts(), QStringList({NoFormatText, NoFormatText}));
    EXPECT_TRUE(fakes::CommonDialog().saveRequests.isEmpty());
    EXPECT_EQ(QDir(platform::ProgramFolder()).entryList(QDir::Files), before);
    EXPECT_EQ(Forms::loaded<g_frmWaveTTS>(), tts); // the window stays for a format to be chosen
}

} // namespace
