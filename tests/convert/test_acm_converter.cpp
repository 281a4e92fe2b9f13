// The ACM converter: its codec lists, its runs to untagged WAV files through the chosen codec, and
// its captions and labels.
#include "app/mdlModes.h"
#include "convert/g_frmACMConverter.h"
#include "platform/ProgressBarControl.h"
#include "platform/cTabControl.h"
#include "support/ConverterFixture.h"
#include "support/ListingConverter.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QtEndian>
#include <taglib/fileref.h>
#include <taglib/tag.h>

using namespace mdlModes;

using fixtures::ListingConverter;
using platform::Forms;

namespace {

// Collects a combo box's item texts in display order, so a whole list can be checked with one
// expectation; an empty box gives an empty list.
QStringList entries(const QComboBox *box)
{
    QStringList list;
    for (int i = 0; i < box->count(); ++i)
        list << box->itemText(i);
    return list;
}

// Fixture for the ACM converter window on top of the shared converter fixture; whichever opener a
// test calls stores the window in acm, and the other members act on it.
class AcmConverter : public fixtures::ConverterTest
{
protected:
    // Installs an empty converter factory before the base teardown, so a factory set by a test
    // does not outlive it.
    void TearDown() override
    {
        Engines::InstallConverterEngine({});
        ConverterTest::TearDown();
    }

    // The window over a component with a small codec catalogue.
    g_frmACMConverter *openListing()
    {
        // The fake's static records (enumerations, opened files, the catalogue flags) are shared
        // across tests, so they are reset first; the first test relies on exactly one enumeration
        // after load.
        ListingConverter::Reset();
        // The window creates its component while it loads, so the listing fake must be the
        // installed factory before open() runs.
        Engines::InstallConverterEngine([](QObject *parent) { return new ListingConverter(parent); });
        open();
        acm = Forms::get<g_frmACMConverter>();
        // Cleared right after load; the window goes on using the listing component it created, as
        // the later checks on ListingConverter's records show.
        Engines::InstallConverterEngine({});
        return acm;
    }
    // Opens the window through the fixture's job-window helper; the run test passes false and then
    // reads real files from out, while the others keep the default true.
    g_frmACMConverter *openAcm(bool scripted = true)
    {
        acm = openJobWindow<g_frmACMConverter>(scripted);
        return acm;
    }
    // Selects an entry by its exact text; a missing text fails with that text in the message, and
    // the fatal assertion returns only from this helper, not from the calling test.
    void choose(QComboBox *box, const QString &text)
    {
        const int i = box->findText(text);
        ASSERT_GE(i, 0) << text.toStdString();
        box->setCurrentIndex(i);
    }
    // The caption expected during and after a run: product name, one space, version.
    QString productCaption() const { return g_sProductName + " " + g_sVersion; }

    // Null until openListing or openAcm runs.
    g_frmACMConverter *acm = nullptr;
};

} // namespace

// Follows one window from load through a chosen file, another file, all codecs, a user-chosen tag
// and a file with no convertible codec.
TEST_F(AcmConverter, CodecListsOfEveryCodecAndOfAChosenFile)
{
    openListing();
    // at load: every tag for 44.1 kHz 16-bit stereo PCM, sorted, "PCM" and its first format chosen
    ASSERT_EQ(ListingConverter::enumerations.size(), 1);
    // The five fields are compared as one list, so a mismatch shows all of them at once.
    auto e = ListingConverter::enumerations.last();
    EXPECT_EQ(QList<qint32>({e.tag, e.rate, e.channels, e.bits, e.flags}), QList<qint32>({1, 44100, 2, 16, 0}));
    EXPECT_EQ(entries(acm->cboTags), QStringList({"GSM 6.10", "IMA ADPCM", "MPEG Layer-3", "PCM"}));
    EXPECT_EQ(acm->cboTags->currentText(), "PCM");
    EXPECT_EQ(entries(acm->cboFormats), ListingConverter::catalogue.value("PCM"));
    EXPECT_EQ(acm->cboFormats->currentIndex(), 0);

    // AddSortedItem keeps the list sorted whatever order items arrive in: "/music/a.wav" sorts
    // before "/music/b.wav", and "All ACM Codecs" comes last.
    for (const char *source : {"All ACM Codecs", "/music/b.wav", "/music/a.wav"})
        mdlFunctions::AddSortedItem(acm->cboBestAccordItem, source);
    EXPECT_EQ(entries(acm->cboBestAccordItem), QStringList({"/music/a.wav", "/music/b.wav", "All ACM Codecs"}));
    // Filling the source list does not enumerate again; the count stays at the one load-time
    // request.
    EXPECT_EQ(ListingConverter::enumerations.size(), 1);

    // a file of 22050 Hz, 1 channel, 8 bits: only the tags it converts to; no "PCM" among them
    ListingConverter::bits = 8;
    // Setting bits to 8 beforehand makes the fake report an 8-bit file, so choosing it opens the
    // file and enumerates with that file's shape.
    choose(acm->cboBestAccordItem, "/music/b.wav");
    EXPECT_EQ(ListingConverter::opened, QStringList({"/music/b.wav"}));
    e = ListingConverter::enumerations.last();
    // A file enumeration carries the file's own rate, channels and bits and flags 0x100000, where
    // the all-codec enumeration passes 0.
    EXPECT_EQ(QList<qint32>({e.tag, e.rate, e.channels, e.bits, e.flags}), QList<qint32>({1, 22050, 1, 8, 0x100000}));
    EXPECT_EQ(entries(acm->cboTags), QStringList({"IMA ADPCM", "MPEG Layer-3"}));
    // With PCM absent no tag is selected, so the formats request gets an empty tag name and the
    // format list stays empty.
    EXPECT_EQ(acm->cboTags->currentIndex(), -1);
    EXPECT_EQ(ListingConverter::formatRequests.last(), "");
    EXPECT_EQ(acm->cboFormats->count(), 0);

    // one that converts to PCM as well
    ListingConverter::convertibleFromSource << "PCM";
    // Once PCM is among the convertible tags it is chosen again, together with its first format.
    choose(acm->cboBestAccordItem, "/music/a.wav");
    EXPECT_EQ(entries(acm->cboTags), QStringList({"IMA ADPCM", "MPEG Layer-3", "PCM"}));
    EXPECT_EQ(acm->cboTags->currentText(), "PCM");
    EXPECT_EQ(acm->cboFormats->currentText(), "44100 Hz, 16 Bit, Stereo");

    // every codec again, for the shape the component holds now
    choose(acm->cboBestAccordItem, "All ACM Codecs");
    e = ListingConverter::enumerations.last();
    // "All ACM Codecs" enumerates with the shape left by the last file (22050 Hz, 1 channel, 8
    // bits) and flags back at 0.
    EXPECT_EQ(QList<qint32>({e.tag, e.rate, e.channels, e.bits, e.flags}), QList<qint32>({1, 22050, 1, 8, 0}));
    EXPECT_EQ(acm->cboTags->count(), 4);
    EXPECT_EQ(acm->cboTags->currentText(), "PCM");

    // a tag chosen by the user lists its formats, the first chosen
    choose(acm->cboTags, "IMA ADPCM");
    EXPECT_EQ(entries(acm->cboFormats), ListingConverter::catalogue.value("IMA ADPCM"));
    EXPECT_EQ(acm->cboFormats->currentText(), "22050 Hz, 4 Bit, Mono");

    // a component that reports no codec: both lists stay empty, and a run passes two empty texts
    ListingConverter::convertibleFromSource.clear();
    // With convertibleFromSource empty the chosen file converts to nothing.
    choose(acm->cboBestAccordItem, "/music/b.wav");
    EXPECT_EQ(acm->cboTags->count(), 0);
    EXPECT_EQ(acm->cboFormats->count(), 0);
    // SetDestination still returns 0 with both lists empty, and the engine gets output format 2
    // with empty tag and format names.
    EXPECT_EQ(acm->SetDestination(), 0);
    EXPECT_EQ(acm->ConverterEngine1->OutputFormat(), 2);
    EXPECT_EQ(acm->ConverterEngine1->AcmTagName(), "");
    EXPECT_EQ(acm->ConverterEngine1->AcmFormatName(), "");
    EXPECT_TRUE(acm->txtLog->toPlainText().contains("Destination format: ACM WAV"));
}

// Converts a WAV and a VOC source through IMA ADPCM, then reads each result back with a second
// engine and with TagLib.
TEST_F(AcmConverter, RunsWriteUntaggedWavFilesWithTheChosenCodec)
{
    openAcm(false);
    choose(acm->cboTags, "IMA ADPCM");
    choose(acm->cboFormats, "22050 Hz, 4 Bit, Mono");
    // For row 1 named "one.wav" the pattern gives "1.wav.wav"; for row 2 named "song.mp3" it gives
    // "2.mp3.wav", so the source extension comes from the row's name, not from the .voc file.
    usePattern("[123].[source_extension].[dest_extension]");
    addRow(fixtures::WriteWav(src + "one.wav", 44100, 2, 16, 1.0), "one.wav");
    addRow(fixtures::WriteVoc(src + "two.voc", 8000, 1.0), "song.mp3");
    // Both rows get title and artist tags, so the checks below can show that none of them reaches
    // the output.
    for (int row : {1, 2}) {
        setTag(row, ItemRow::COL_TAG_TITLE, "Title [TRACK_NUM]");
        setTag(row, ItemRow::COL_TAG_ARTIST, "Someone");
    }
    ASSERT_TRUE(run());
    EXPECT_FALSE(log().join('\n').contains("Error")) << log().join('\n').toStdString();
    EXPECT_TRUE(log().contains("Destination format: ACM WAV"));
    EXPECT_EQ(QDir(out).entryList(QDir::Files), QStringList({"1.wav.wav", "2.mp3.wav"}));

    // A separate engine from the installed factory serves only as a reader; it is deleted after
    // the loop.
    ConverterEngine *reader = Engines::NewConverterEngine(nullptr);
    for (const char *name : {"1.wav.wav", "2.mp3.wav"}) {
        SCOPED_TRACE(name);
        const QString path = out + name;
        const QByteArray wav = testenv::ReadFile(path);
        // At least 61 bytes, enough for the header fields read below.
        ASSERT_GT(wav.size(), 60);
        EXPECT_EQ(wav.left(4), "RIFF");
        // In a canonical RIFF/WAVE layout the format tag follows the 12-byte RIFF header and the
        // 8-byte fmt chunk header, which puts it at byte 20.
        EXPECT_EQ(qFromLittleEndian<quint16>(wav.constData() + 20), 0x11); // IMA ADPCM
        // it decodes, with the codec's shape
        ASSERT_EQ(reader->OpenFile(path), 0);
        EXPECT_EQ(reader->SampleRate(), 22050);
        EXPECT_EQ(reader->Channels(), 1);
        // Within 60 ms of the 1.0 s source.
        EXPECT_NEAR(reader->DurationMs(), 1000, 60);
        reader->CloseFile();
        // and carries no tag
        TagLib::FileRef file(QFile::encodeName(path).constData());
        // An unreadable file, a missing tag and an empty tag all count as untagged.
        EXPECT_TRUE(file.isNull() || !file.tag() || file.tag()->isEmpty());
        // A raw byte search also catches the artist in a chunk that TagLib does not read.
        EXPECT_FALSE(wav.contains("Someone"));
    }
    delete reader;
}

// A row whose target is its own source is logged as an error and skipped, while the other row
// still converts.
TEST_F(AcmConverter, ASourceItWouldWriteOntoIsARowError)
{
    openAcm();
    usePattern("[file_name].[dest_extension]");
    // The source is written into out under the name the pattern produces, so its target path
    // equals its source path.
    const QString inPlace = fixtures::WriteWav(out + "same.wav", 8000, 1, 16, 0.2);
    const QByteArray before = testenv::ReadFile(inPlace);
    addRow(inPlace, "same.wav");
    addRow(fixtures::WriteWav(src + "other.wav", 8000, 1, 16, 0.2), "other.wav");
    // Overwriting is allowed, so the error cannot come from an existing target file.
    form->chkOverWrite->setChecked(true);
    ASSERT_TRUE(run());
    EXPECT_EQ(testenv::ReadFile(inPlace), before);
    // Only the other row starts the engine, and its one destination call names out + "other.wav".
    EXPECT_EQ(engine->started, 1);
    EXPECT_EQ(engine->calls.filter("dest ").join(' '), "dest " + out + "other.wav");
    EXPECT_TRUE(log().join('\n').contains("Error: The target is the source file itself: " + inPlace));
    // The run still ends with "Done." after a row error.
    EXPECT_EQ(acm->lblCurrentTrack->text(), "Done.");
}

// Checks the window's texts at load, during a held run, after an error and a finish, and after an
// abort.
TEST_F(AcmConverter, CaptionsAndLabelsThroughARun)
{
    openAcm();
    // at load
    EXPECT_EQ(acm->Caption(), "ACM Converter");
    EXPECT_EQ(acm->lblTitle->text(), "ACM Converter");
    EXPECT_EQ(acm->lblCurrentTrack->text(), "Ready.");
    EXPECT_EQ(acm->lblTimeLeft->text(), "Time Left: 00:00:00");
    EXPECT_EQ(acm->cTabControl1->TabCaption(1), "ACM Converter        ");
    EXPECT_EQ(acm->lblTag->text(), "Target ACM Tag:");
    EXPECT_EQ(acm->lblFormat->text(), "Target ACM Format:");
    EXPECT_EQ(acm->chkNoticeApp->text(), "Execute external program");
    // This window has no target-format picker and no set-as-default label; both pointers stay
    // null.
    EXPECT_EQ(acm->cboTargetFormat, nullptr);
    EXPECT_EQ(acm->lblSetAsDefaultFormat, nullptr);

    const QString one = fixtures::WriteWav(src + "one.wav", 8000, 1, 16, 0.2);
    const QString two = fixtures::WriteWav(src + "two.wav", 8000, 1, 16, 0.2);
    // Each row lasts ten seconds, which matches the 20 total seconds set below.
    addRow(one, "one.wav", "00:00:10");
    addRow(two, "two.wav", "00:00:10");
    setTag(1, ItemRow::COL_TAG_TITLE, "Never written");
    // hold keeps the fake engine running until the test sends progress and finish events itself.
    engine->hold = true;
    // Total seconds for the time-left estimate; at 50 % progress a timer tick gives a time other
    // than zero.
    acm->g_ltmrItemSecsTotal = 20;
    acm->cmdConvert_Click();
    EXPECT_FALSE(acm->cboTags->isEnabled());
    EXPECT_FALSE(acm->cboBestAccordItem->isEnabled());
    // The run does not switch to the hourglass pointer.
    EXPECT_NE(acm->MousePointer(), platform::vbHourglass);
    engine->progress(50);
    EXPECT_EQ(acm->Caption(), productCaption());
    EXPECT_EQ(acm->prgTotal->Value(), 50);
    acm->Timer1_Timer();
    EXPECT_NE(acm->lblTimeLeft->text(), "Time Left: 00:00:00");

    // an error: logged; the caption stays
    engine->finishError(4, "Bad codec");
    EXPECT_EQ(acm->Caption(), productCaption());
    EXPECT_TRUE(log().join('\n').contains("Error: Bad codec(4)"));
    // The row's title tag is not passed to the engine.
    EXPECT_EQ(engine->TagTitle(), "");

    // Finishing ends the run: controls enabled again, time reset and one "Done." balloon.
    engine->finishDone();
    EXPECT_FALSE(acm->IsBusy());
    EXPECT_EQ(acm->Caption(), productCaption());
    EXPECT_EQ(acm->lblCurrentTrack->text(), "Done.");
    EXPECT_EQ(acm->lblTimeLeft->text(), "Time Left: 00:00:00");
    EXPECT_EQ(balloons(), QStringList({"Done."}));
    EXPECT_TRUE(acm->cboTags->isEnabled());
    EXPECT_TRUE(acm->cboBestAccordItem->isEnabled());

    // Abort: the component's aborted event shows in the label only
    fakes::MessageBox().answers.enqueue(vbYes);
    acm->cmdConvert_Click();
    acm->cmdAbort_Click();
    // The abort completes asynchronously, so the test waits for the window to stop being busy.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !acm->IsBusy(); }));
    EXPECT_EQ(acm->lblCurrentTrack->text(), "Aborted.");
    EXPECT_EQ(acm->Caption(), productCaption());
    // The balloon list grows across the test: first "Done.", then "Aborted.".
    EXPECT_EQ(balloons(), QStringList({"Done.", "Aborted."}));
}
