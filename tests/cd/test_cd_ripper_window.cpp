// The CD ripper window: its set-up, the drive list and the disc check over image drives, "Open",
// the names its patterns give, and closing.
#include "support/CdRipperFixture.h"

#include "platform/cTabControl.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace ItemRow;
using fixtures::CdTrack;

namespace {

// CdRipperWindow adds nothing to fixtures::CdRipperTest. It gives this file's tests their own
// suite name over the fixture's images folder, window, engine and helpers.
class CdRipperWindow : public fixtures::CdRipperTest
{};

// Returns the WindowText colour of the label's palette. That is the colour its text is drawn in,
// and the tests compare it with pure red for a failed check and black for a good one.
QColor textColour(const QLabel *label)
{
    return label->palette().color(QPalette::WindowText);
}

} // namespace

TEST_F(CdRipperWindow, SetUpAndTheDiscCheckOfEachDrive)
{
    // Three images: all audio, all tracks built with false as their first field, and two audio
    // tracks before such a track. The expectations below show the mixed disc still passes the
    // check with 3 CDA tracks.
    const QString audio = fixtures::MakeCdImage(images, "audio", {CdTrack{}, CdTrack{}, CdTrack{}});
    const QString data = fixtures::MakeCdImage(images, "data", {CdTrack{false, 75}});
    const QString mixed = fixtures::MakeCdImage(images, "mixed", {CdTrack{}, CdTrack{}, CdTrack{false, 75}});
    // No cue file is written at this path. The fourth image drive therefore has nothing behind it,
    // and its check gives the same "not an Audio CD" text as the data image.
    const QString missing = images + "missing.cue";
    openRipper({audio, data, mixed, missing});

    EXPECT_EQ(form->Caption(), "Audio CD Ripper");
    EXPECT_EQ(form->cmdConvert->text(), "Rip");
    EXPECT_EQ(form->cTabControl1->TabCaption(1), "Ripper Options    ");
    EXPECT_TRUE(form->chkOpenCDdrive->isChecked());
    ASSERT_EQ(form->cboFileName->count(), 6);
    EXPECT_EQ(form->cboFileName->currentText(), "[file_name].[source_extension].[dest_extension]");
    EXPECT_EQ(form->cboFileName->itemText(5), "[123].[source_extension].[dest_extension]");
    EXPECT_FALSE(form->txtUndeForlder->isEnabled());

    // the images follow the machine's own drives, if it has any
    const int first = form->cboDevices->count() - 4;
    ASSERT_GE(first, 0);
    // The window selects entry 0 on opening, which is a machine drive rather than an image
    // whenever the machine has one.
    EXPECT_EQ(form->cboDevices->currentIndex(), 0);

    struct Case {
        int drive;
        QString status;
        bool red;
    };
    // Each case selects a drive and gives the status and colour that must follow. A drive of -2 is
    // not an index: it makes the engine call the mixed image's drive unusable before selecting it.
    const QList<Case> cases = {
        {first, "OK: 3 CDA tracks", false},
        {first + 1, "'" + letter(first + 1) + "/' is not an Audio CD.", true},
        {first + 2, "OK: 3 CDA tracks", false},
        {first + 3, "'" + letter(first + 3) + "/' is not an Audio CD.", true},
        {-2, "Cannot select '" + letter(first + 2) + "/' as an Audio CD.", true},
        {first, "OK: 3 CDA tracks", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.status.toStdString());
        if (c.drive == -2) {
            engine->unusable = first + 2;
            form->cboDevices->setCurrentIndex(first + 2);
        } else {
            form->cboDevices->setCurrentIndex(c.drive);
        }
        EXPECT_EQ(form->lblCDStatus->text(), c.status);
        EXPECT_EQ(textColour(form->lblCDStatus), c.red ? QColor(255, 0, 0) : QColor(0, 0, 0));
        // Unlike the duplicator, this window leaves Rip and the drive list enabled after a failed
        // check as well as a good one.
        EXPECT_TRUE(form->cmdConvert->isEnabled());
        EXPECT_TRUE(form->cboDevices->isEnabled());
    }

    // "Open" asks the component to open the tray of the drive last checked; nothing else changes
    engine->calls.clear();
    // The slot is called directly, so only the handler runs and no button press is needed.
    form->cmdOpenCD_Click();
    EXPECT_EQ(engine->calls, QStringList({"eject"}));
    // The last case selected the audio image again, so its three-track status is what must survive
    // the click.
    EXPECT_EQ(form->lblCDStatus->text(), "OK: 3 CDA tracks");
}

// Unticking the box before closing shows the next opening resets it rather than keeping the last
// choice.
TEST_F(CdRipperWindow, EjectBoxIsTickedAtEveryOpeningAndClosingReleases)
{
    const QString audio = fixtures::MakeCdImage(images, "audio", {CdTrack{}});
    openRipper({audio});
    form->chkOpenCDdrive->setChecked(false);
    // The pointer to this opening's engine is kept so that its release count can be read once the
    // window has closed.
    fixtures::RecordingRipper *first = engine;
    form->cmdExit_Click();
    // Forms::loaded returns nullptr once the window is unloaded.
    EXPECT_EQ(platform::Forms::loaded<g_frmCDRipper>(), nullptr);
    EXPECT_EQ(first->releases, 1);

    openRipper({audio});
    EXPECT_TRUE(form->chkOpenCDdrive->isChecked());
}

TEST_F(CdRipperWindow, NoDriveLeavesTheStatusReady)
{
    openRipper({});
    // A machine drive always fills the list, so the empty-list case can only be checked on a
    // machine without one.
    if (form->cboDevices->count() > 0)
        GTEST_SKIP() << "this machine has a CD drive of its own";
    // With no entry, the index stays -1 and no check runs, so the status keeps its opening text.
    EXPECT_EQ(form->cboDevices->currentIndex(), -1);
    EXPECT_EQ(form->lblCDStatus->text(), "Ready.");
}

TEST_F(CdRipperWindow, PatternsNameTheThirdTrack)
{
    const QString audio = fixtures::MakeCdImage(images, "audio", {CdTrack{}, CdTrack{}, CdTrack{}});
    openRipper({audio});
    takeTracks(0);
    // MP3 is found by the start of its list text; it gives "mp3" for [dest_extension] in every
    // name below.
    form->cboTargetFormat->setCurrentIndex(form->cboTargetFormat->findText("MP3", Qt::MatchStartsWith));
    // a CD database lookup names the item, the file stays the track's
    form->cGrid1->SetCell(3, COL_ITEM_NAME, "Intro.cda");

    const QStringList patterns = {"[file_name].[dest_extension]",
                                  "[file_name].[source_extension].[dest_extension]",
                                  "[file_name]_[123].[dest_extension]",
                                  "[file_name]_[123].[source_extension].[dest_extension]",
                                  "[123].[dest_extension]",
                                  "[123].[source_extension].[dest_extension]"};
    // For row 3: [file_name] gives Track03, [source_extension] gives cda, [dest_extension] gives
    // mp3 and [123] gives 3. So "[file_name]_[123].[dest_extension]" becomes Track03_3.mp3.
    const QStringList names = {"Track03.mp3",       "Track03.cda.mp3", "Track03_3.mp3",
                               "Track03_3.cda.mp3", "3.mp3",           "3.cda.mp3"};
    for (int i = 0; i < patterns.size(); ++i) {
        // The ASSERT stops the loop if the list order differs from the table, because patterns and
        // names are paired by index.
        ASSERT_EQ(form->cboFileName->itemText(i), patterns[i]);
        form->cboFileName->setCurrentIndex(i);
        // BuildTargetFileName is given a variable, set to 3 afresh on each pass.
        qint32 row = 3;
        EXPECT_EQ(form->BuildTargetFileName(row), names[i]);
    }
    // This pattern becomes entry 6. [item_name] takes the whole cell set above, extension
    // included, while [file_name] still comes from the track and [convert_extension] gives mp3.
    form->cboFileName->addItem("[item_name] by [file_name].[convert_extension]");
    form->cboFileName->setCurrentIndex(6);
    qint32 row = 3;
    EXPECT_EQ(form->BuildTargetFileName(row), "Intro.cda by Track03.mp3");
}
