// The splitter with the real component on WAV sources made at test time: the pieces' lengths as
// the component reads them back, their samples end to end, MP3 pieces and their tags, a piece
// that fails, and the overwrite question on a piece already there.
#include "SplitterFixture.h"

#include "app/mdlModes.h"
#include "engines/ConverterEngine.h"
#include "platform/cStatusBar.h"
#include "support/EngineEvents.h"
#include "support/Mp3Fixture.h"

#include <QDate>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <memory>

#include <taglib/fileref.h>
#include <taglib/tag.h>

using namespace ItemRow;

namespace {

// Helpers read back the pieces the splitter writes into out, or into a given sub folder.
class SplitterFiles : public fixtures::SplitterTest
{
protected:
    // The pieces in the destination, in their order.
    QStringList pieces(const QString &folder = QString()) const
    {
        // Pieces are sorted by the number between the first and second underscore. Part_10 then
        // follows Part_9, where plain name order would put it after Part_1.
        QStringList names = QDir(folder.isEmpty() ? out : folder).entryList({"Part_*"}, QDir::Files);
        std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
            return a.section('_', 1, 1).toInt() < b.section('_', 1, 1).toInt();
        });
        return names;
    }
    // Each piece's length as the component reads it.
    QList<qint32> lengths(const QStringList &names) const
    {
        // A real converter component reads each piece's duration. The unique_ptr deletes it when
        // lengths returns.
        std::unique_ptr<ConverterEngine> reader(Engines::NewConverterEngine(nullptr));
        QList<qint32> ms;
        for (const QString &name : names) {
            reader->OpenFile(out + name);
            ms << reader->DurationMs();
            reader->CloseFile();
        }
        return ms;
    }
    // Removes every file and folder in out, so the next case counts only its own pieces.
    void clearOut() const
    {
        for (const QString &name : QDir(out).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot))
            QFileInfo(out + name).isDir() ? void(QDir(out + name).removeRecursively())
                                          : void(QFile::remove(out + name));
    }
};

} // namespace

// The cases divide the length: 60 s into 6 parts gives 10 s each, and 59.6 s into 2 parts gives 30
// s and 29.6 s. 62 s into 6 gives two 11 s pieces among 10 s ones, which sum to 62 s. Splitting 25
// s by 10 s leaves a 5 s last piece, and "10.5" yields the same pieces as "10".
TEST_F(SplitterFiles, PiecesHoldTheSourceEndToEnd)
{
    const struct {
        double seconds;
        bool parts;
        const char *number;
        QList<qint32> lengths;
    } cases[] = {
        {60.0, true, "6", {10000, 10000, 10000, 10000, 10000, 10000}},
        {62.0, true, "6", {10000, 11000, 10000, 10000, 11000, 10000}},
        {59.6, true, "2", {30000, 29600}},
        {25.0, false, "10", {10000, 10000, 5000}},
        {25.0, false, "10.5", {10000, 10000, 5000}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(QString("%1 s, %2 %3").arg(c.seconds).arg(c.parts ? "parts" : "seconds", c.number).toStdString());
        // The source is 8000 Hz, mono, 16-bit, with a ramp wave.
        const QString song = fixtures::WriteWav(src + "Song.wav", 8000, 1, 16, c.seconds, fixtures::Wave::Ramp);
        openSplitter(song, false);
        c.parts ? byParts(c.number) : bySeconds(c.number);
        ASSERT_TRUE(split());
        EXPECT_FALSE(splitLog().join('\n').contains("Error")) << splitLog().join('\n').toStdString();
        EXPECT_EQ(splitter->lblCurrentTrack->text(), "Done.");

        const QStringList names = pieces();
        QStringList expected;
        for (int k = 1; k <= c.lengths.size(); ++k)
            expected << QString("Part_%1_Song.WAV").arg(k);
        EXPECT_EQ(names, expected);
        EXPECT_EQ(lengths(names), c.lengths);
        // no sample missing, none twice
        QByteArray joined;
        for (const QString &name : names)
            joined += fixtures::WavData(out + name);
        EXPECT_TRUE(joined == fixtures::WavData(song)) << joined.size() << " of " << fixtures::WavData(song).size();
        splitter->Unload();
        clearOut();
    }
}

// MP3 files joined end to end, whose first frame tells another length than the sound's: split by
// the second, every piece holds sound and the pieces hold all of it, none twice.
TEST_F(SplitterFiles, JoinedMp3FilesSplitIntoPiecesThatHoldAllTheirSound)
{
    // Only the three misleading shapes named here are split.
    for (const fixtures::Mp3Shape &shape : fixtures::MisleadingMp3s()) {
        if (!shape.name.startsWith("CBR 128 + CBR 320") && !shape.name.startsWith("CBR 320 + CBR 128")
            && !shape.name.startsWith("two VBR files"))
            continue;
        SCOPED_TRACE(shape.name.toStdString());
        ASSERT_FALSE(shape.bytes.isEmpty());
        const QString song = testenv::WriteFile(src + "Song.mp3", shape.bytes);
        const qint64 whole = fixtures::DecodedSamples(song);
        openSplitter(song, false);
        bySeconds("1");
        ASSERT_TRUE(split());
        EXPECT_FALSE(splitLog().join('\n').contains("Error")) << splitLog().join('\n').toStdString();
        EXPECT_EQ(splitter->lblCurrentTrack->text(), "Done.");

        const QStringList names = pieces();
        // One piece per started second at 44100 samples per second. For example, 88201 samples
        // give (88201 + 44099) / 44100 = 3 pieces.
        EXPECT_EQ(names.size(), (whole + 44099) / 44100);
        qint64 samples = 0;
        for (const QString &name : names)
            samples += fixtures::DecodedSamples(out + name);
        EXPECT_EQ(samples, whole);
        splitter->Unload();
        clearOut();
    }
}

TEST_F(SplitterFiles, Mp3PiecesCarryTheExpandedTags)
{
    const QString song = fixtures::WriteWav(src + "Song.wav", 44100, 2, 16, 3.0);
    openSplitter(song, false);
    // Index 2 selects MP3, as the .MP3 names below show.
    splitter->cboTargetFormat->setCurrentIndex(2);
    byParts("3");
    splitter->cGrid1->SetCell(1, COL_TAG_ARTIST, "[PROG_NAME]");
    splitter->cGrid1->SetCell(1, COL_TAG_YEAR, "[YEAR]");
    splitter->cGrid1->SetCell(1, COL_TAG_TITLE, "[SOURCE_NAME]");
    splitter->cGrid1->SetCell(1, COL_TAG_TRACK, "[TRACK_NUM]");
    ASSERT_TRUE(split());
    EXPECT_FALSE(splitLog().join('\n').contains("Error")) << splitLog().join('\n').toStdString();

    const QStringList names = pieces();
    EXPECT_EQ(names, QStringList({"Part_1_Song.MP3", "Part_2_Song.MP3", "Part_3_Song.MP3"}));
    // a second each, within one frame, past the encoder's delay of 1105 samples that the frames carry
    for (const qint32 ms : lengths(names))
        EXPECT_NEAR(ms - 1105 * 1000 / 44100, 1000, 1152 * 1000 / 44100);
    for (const QString &name : names) {
        SCOPED_TRACE(name.toStdString());
        TagLib::FileRef file(QFile::encodeName(out + name).constData());
        ASSERT_FALSE(file.isNull());
        // [PROG_NAME] and [YEAR] are expanded while [SOURCE_NAME] stays literal. Every piece gets
        // track 1.
        EXPECT_EQ(QString::fromStdString(file.tag()->artist().to8Bit(true)), mdlModes::g_sProductName);
        EXPECT_EQ(QString::fromStdString(file.tag()->title().to8Bit(true)), "[SOURCE_NAME]");
        EXPECT_EQ(file.tag()->year(), unsigned(QDate::currentDate().year()));
        EXPECT_EQ(file.tag()->track(), 1u);
    }
}

// A folder already standing at the path of piece 2 makes that piece fail. The failure is logged
// once, with a code in parentheses, and the other five pieces are still made. The end sound plays
// and the folder opens either way, but the turn-off prompt appears only when no piece failed.
TEST_F(SplitterFiles, AFailedPieceIsLoggedAndTheRestAreMade)
{
    const QString song = fixtures::WriteWav(src + "Song.wav", 8000, 1, 16, 6.0, fixtures::Wave::Ramp);
    for (const bool failing : {true, false}) {
        SCOPED_TRACE(failing ? "piece 2 fails" : "no piece fails");
        openSplitter(song, false);
        splitter->chkCreateSubFolder->setChecked(true);
        splitter->txtUndeForlder->setText("Album");
        if (failing)
            QDir().mkpath(out + "Album/Part_2_Song.WAV");
        for (QCheckBox *box : {splitter->chkPlaySound, splitter->chkOpenDestFolder, splitter->chkTurnOffComputer})
            box->setChecked(true);
        cancelTurnOffWhenShown(splitter);
        fakes::Sound().played.clear();
        fakes::Shell().opened.clear();
        ASSERT_TRUE(split());

        QStringList errors;
        for (const QString &line : splitLog())
            if (line.startsWith("Error: "))
                errors << line;
        if (failing) {
            ASSERT_EQ(errors.size(), 1);
            EXPECT_TRUE(errors[0].endsWith(')') && errors[0].contains('(')) << errors[0].toStdString();
        } else {
            EXPECT_TRUE(errors.isEmpty());
        }
        EXPECT_TRUE(boxes().isEmpty());
        QStringList made;
        for (int k = 1; k <= 6; ++k)
            if (!failing || k != 2)
                made << QString("Part_%1_Song.WAV").arg(k);
        EXPECT_EQ(pieces(out + "Album/"), made);
        EXPECT_EQ(splitter->lblCurrentTrack->text(), "Done.");
        EXPECT_EQ(splitLog().mid(splitLog().size() - 2), QStringList({"Done.", ""}));
        EXPECT_EQ(fakes::Sound().played, QStringList({"/sounds/end.wav"}));
        EXPECT_EQ(fakes::Shell().opened, QStringList({out + "Album/"}));
        EXPECT_EQ(turnOffShown, failing ? 0 : 1);
        EXPECT_TRUE(fakes::Power().requests.isEmpty());
        splitter->Unload();
        // The prompt count is reset so the next case counts only its own prompts.
        turnOffShown = 0;
        clearOut();
    }
}

// The existing third piece is asked about when the split reaches it. "Yes" overwrites it and the
// split goes on to all six pieces. "No" and "Cancel" both stop after piece 2, keep "old" in the
// file and end as "Aborted.", with no end sound.
TEST_F(SplitterFiles, APieceThereAlreadyIsAskedAbout)
{
    const QString song = fixtures::WriteWav(src + "Song.wav", 8000, 1, 16, 6.0, fixtures::Wave::Ramp);
    const QString third = out + "Part_3_Song.WAV";
    const struct {
        int answer;
        QStringList files;
        QStringList logEnd;
    } cases[] = {
        {vbYes,
         {"Part_1_Song.WAV", "Part_2_Song.WAV", "Part_3_Song.WAV", "Part_4_Song.WAV", "Part_5_Song.WAV",
          "Part_6_Song.WAV"},
         {"File already exists.", "Overwrite it...", "Done."}},
        {vbNo,
         {"Part_1_Song.WAV", "Part_2_Song.WAV", "Part_3_Song.WAV"},
         {"Start to split: Song.wav...", "File already exists.", ""}},
        {vbCancel, {"Part_1_Song.WAV", "Part_2_Song.WAV", "Part_3_Song.WAV"}, {"File already exists.", "Aborted.", ""}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.answer);
        boxes().clear();
        testenv::WriteFile(third, "old");
        openSplitter(song, false);
        fakes::Tray().last()->balloons.clear();
        splitter->chkPlaySound->setChecked(true);
        fakes::Sound().played.clear();
        answer({c.answer});
        ASSERT_TRUE(split());

        ASSERT_EQ(boxes().size(), 1);
        EXPECT_EQ(boxes()[0].text, "The file: '" + third + "' already exists.\r\n\r\nOverwrite it?");
        EXPECT_EQ(boxes()[0].buttons, vbYesNoCancel | vbInformation);
        EXPECT_EQ(pieces(), c.files);
        const QStringList lines = splitLog();
        if (c.answer == vbYes) {
            EXPECT_EQ(lines.mid(7, 3), c.logEnd);
            // A 1 s piece of 8000 mono 16-bit samples holds 2 * 8000 bytes of data.
            EXPECT_EQ(fixtures::WavData(third).size(), 2 * 8000);
            EXPECT_EQ(splitter->lblCurrentTrack->text(), "Done.");
            EXPECT_EQ(balloons(), QStringList({"Done."}));
        } else {
            EXPECT_EQ(lines.mid(lines.size() - 3), c.logEnd);
            EXPECT_EQ(QString::fromUtf8(testenv::ReadFile(third)), "old");
            EXPECT_EQ(splitter->lblCurrentTrack->text(), "Aborted.");
            EXPECT_EQ(balloons(), QStringList({"Aborted."}));
            EXPECT_TRUE(fakes::Sound().played.isEmpty());
        }
        // ticked, nothing is asked
        boxes().clear();
        // With the overwrite box ticked, the same split asks nothing and writes all six pieces.
        // Only the log lines after the first split are searched.
        splitter->chkOverWrite->setChecked(true);
        ASSERT_TRUE(split());
        EXPECT_TRUE(boxes().isEmpty());
        EXPECT_EQ(pieces().size(), 6);
        EXPECT_FALSE(splitLog().mid(lines.size()).contains("File already exists."));
        splitter->Unload();
        clearOut();
    }
}

// The main window passes its selected row, with that row's tags, to the splitter. The sub folder
// name comes from the list file's name, "Songs.flst".
TEST_F(SplitterFiles, TheMainWindowHandsOverItsSelectedRow)
{
    const QString song = fixtures::WriteWav(src + "Song.wav", 8000, 1, 16, 3.0, fixtures::Wave::Ramp);
    const QString other = fixtures::WriteWav(src + "Other.wav", 8000, 1, 16, 1.0);
    QString text;
    for (const QString &wav : {other, song})
        text += "<ITEM><Inc>1</Inc><Type>Audio</Type><Item Name>" + mdlFunctions::GetFileName(wav)
            + "</Item Name><COL_FILE>" + wav + "</COL_FILE><COL_RANGE_ALL>1</COL_RANGE_ALL></ITEM>";
    testenv::WriteFile(folder + "Songs.flst", (text + "\r\n").toUtf8());
    open();
    freshOptions();
    ASSERT_EQ(main->cGrid1->Rows(), 2);
    // Row 2 is Song.wav, because Other.wav was written first in the list file.
    main->cGrid1->SetSelectedRow(2);
    main->cGrid1->SetCell(2, COL_TAG_ARTIST, "Band");

    QString label, file, artist, subFolder, timePanel, sizePanel;
    // The callback runs when the splitter is shown. It records what the window received, then
    // splits into 3 parts, waits up to 60 s and exits.
    whenShown<g_frmSplitter>([&](g_frmSplitter *w) {
        label = w->lblFilesToConvert->text();
        file = w->g_sFileToSplit;
        artist = w->cGrid1->CellText(1, COL_TAG_ARTIST);
        subFolder = w->txtUndeForlder->text();
        timePanel = w->cStatusBar1->PanelText("Total Time");
        sizePanel = w->cStatusBar1->PanelText("Total Size");
        w->txtToPath->setEditText(out);
        w->cboTargetFormat->setCurrentIndex(0);
        w->txtSplitParts->setText("3");
        w->cmdConvert_Click();
        EXPECT_TRUE(QTest::qWaitFor([w] { return !w->IsBusy(); }, 60000));
        w->cmdExit_Click();
    });
    command("Audio Splitter");

    EXPECT_EQ(label, "Split: Song.wav");
    EXPECT_EQ(file, song);
    EXPECT_EQ(artist, "Band");
    EXPECT_EQ(subFolder, "Songs");
    EXPECT_EQ(timePanel, "Total Time: 00:00:03");
    // Three seconds at 8000 Hz, mono, 16-bit is 48000 bytes of samples; divided by 1024, that
    // shows as 46.9 KB.
    EXPECT_EQ(sizePanel, "Total Size: 46.9 KB");
    // cmdExit_Click unloaded the splitter once its run had finished.
    EXPECT_EQ(platform::Forms::loaded<g_frmSplitter>(), nullptr);
    EXPECT_EQ(pieces(), QStringList({"Part_1_Song.WAV", "Part_2_Song.WAV", "Part_3_Song.WAV"}));
    EXPECT_EQ(lengths(pieces()), QList<qint32>({1000, 1000, 1000}));
}
