// The batch converter with the real component: generated files converted into the chosen format,
// named by the pattern and tagged from the templates, read back with TagLib.
#include "support/ConverterFixture.h"

#include "app/mdlModes.h"
#include "engines/ffmpeg/AudioDecoder.h"
#include "engines/taggate/TagLimits.h"
#include "support/AudioFixtures.h"
#include "support/HostileFiles.h"

#include <QDate>
#include <QDir>
#include <QLineEdit>

#include <taglib/fileref.h>
#include <taglib/tag.h>

using namespace ItemRow;

namespace {

// The tag values that readTags returns; a file TagLib cannot open, or one without a tag, leaves
// every string empty and track and year at zero.
struct Tags {
    QString album, artist, comment, genre, title;
    unsigned track = 0, year = 0;
};

// Opens the file through TagLib's FileRef using the platform's encoding of the path. It returns
// the empty Tags when FileRef is null or has no tag, so a missing output shows up as mismatched
// fields rather than a crash. Otherwise it copies the five text fields and the two numbers.
Tags readTags(const QString &path)
{
    Tags t;
    TagLib::FileRef file(QFile::encodeName(path).constData());
    if (file.isNull() || !file.tag())
        return t;
    const TagLib::Tag *tag = file.tag();
    // to8Bit(true) asks TagLib for UTF-8 bytes, which QString::fromStdString reads as UTF-8, so
    // non-ASCII text survives the round trip.
    const auto text = [](const TagLib::String &s) { return QString::fromStdString(s.to8Bit(true)); };
    t.album = text(tag->album());
    t.artist = text(tag->artist());
    t.comment = text(tag->comment());
    t.genre = text(tag->genre());
    t.title = text(tag->title());
    t.track = tag->track();
    t.year = tag->year();
    return t;
}

class ConverterFiles : public fixtures::ConverterTest
{};

} // namespace

// Each case converts two rows into a subfolder named Live, then reads both outputs back to check
// that every template placeholder was expanded per row.
TEST_F(ConverterFiles, NamesAndTagsFollowThePatternAndTheTemplates)
{
    // Judging by the expected extensions, index 2 gives MP3 and index 4 gives Ogg. The names show
    // [file_name] of two.part.wav coming out as twopart, and [123] as the row number.
    const struct {
        int format; // position in the target list
        const char *pattern;
        QStringList names;
    } cases[] = {
        {2, "[file_name]_[123].[source_extension].[dest_extension]", {"one_1.wav.mp3", "twopart_2.wav.mp3"}},
        {4, "[123].[dest_extension]", {"1.ogg", "2.ogg"}},
    };
    // Read before the run, so [YEAR] is compared with the year the test started in.
    const int year = QDate::currentDate().year();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.pattern);
        openConverter(false);
        form->cboTargetFormat->setCurrentIndex(c.format);
        usePattern(QString::fromUtf8(c.pattern));
        form->chkCreateSubFolder->setChecked(true);
        form->txtUndeForlder->setText("Live");
        // Row 1 has no range. Row 2 is 3 s long and, as in the run tests, the last two arguments
        // are a range start and length of 1 and 1, which its comment tag reflects.
        addRow(fixtures::WriteWav(src + "one.wav", 22050, 1, 16, 1.0), "one.wav");
        addRow(fixtures::WriteWav(src + "two.part.wav", 44100, 2, 16, 3.0), "two.part.wav", "00:00:03", 1, 1);
        // Grid rows are numbered from 1, and every row gets the same templates.
        for (int row : {1, 2}) {
            setTag(row, COL_TAG_ARTIST, "[PROG_NAME] [PROG_VERSION]");
            setTag(row, COL_TAG_TITLE, "[ITEM_NAME] from [SOURCE_NAME]");
            setTag(row, COL_TAG_ALBUM, "Plain Album");
            setTag(row, COL_TAG_COMMENT, "range [RANGE]");
            setTag(row, COL_TAG_GEN, "Rock");
            setTag(row, COL_TAG_TRACK, "[TRACK_NUM]");
            setTag(row, COL_TAG_YEAR, "[YEAR]");
        }
        ASSERT_TRUE(run());
        // The whole log is printed when this fails, so the offending line is visible.
        EXPECT_FALSE(log().join('\n').contains("Error")) << log().join('\n').toStdString();
        EXPECT_EQ(form->Caption(), "Done.");
        // entryList sorts by name by default, which matches the order of c.names.
        EXPECT_EQ(QDir(out + "Live").entryList(QDir::Files), c.names);

        for (int row : {1, 2}) {
            // Row r wrote the (r-1)th expected name.
            const Tags t = readTags(out + "Live/" + c.names.at(row - 1));
            const QString item = row == 1 ? "one.wav" : "two.part.wav";
            EXPECT_EQ(t.artist, mdlModes::g_sProductName + " " + mdlModes::g_sVersion);
            // Both placeholders expand to the item name here, because each row's item name equals
            // its source file name.
            EXPECT_EQ(t.title, item + " from " + item);
            EXPECT_EQ(t.album, "Plain Album");
            // A row without a range expands [RANGE] to All, while row 2 uses RangeText of its 1 s
            // start and 1 s length.
            EXPECT_EQ(t.comment, row == 1 ? QString("range All") : "range " + RangeText(1, 1));
            EXPECT_EQ(t.genre, "Rock");
            EXPECT_EQ(t.track, unsigned(row));
            EXPECT_EQ(t.year, unsigned(year));
        }
        // Unloading the converter and deleting Live keeps the next case's directory listing free
        // of this case's files.
        form->Unload();
        QDir(out + "Live").removeRecursively();
    }
}

TEST_F(ConverterFiles, AnUnreadableSourceFailsOnlyItsRow)
{
    openConverter(false);
    // Index 0 writes WAV files, as the .wav output names in the checks show.
    form->cboTargetFormat->setCurrentIndex(0);
    usePattern("[file_name].[dest_extension]");
    // A file that only has a .wav name and holds plain text.
    addRow(testenv::WriteFile(src + "broken.wav", "not audio at all"), "broken.wav");
    addRow(fixtures::WriteWav(src + "fine.wav", 8000, 1, 16, 0.5), "fine.wav");
    ASSERT_TRUE(run());
    const QStringList lines = log();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const QString &l) { return l.startsWith("Error: "); }));
    // The failed row leaves no output behind, and the next row still converts.
    EXPECT_FALSE(QFileInfo::exists(out + "broken.wav"));
    // More than the 44 bytes of a plain WAV header, so sample data was written.
    EXPECT_TRUE(QFileInfo(out + "fine.wav").size() > 44);
    EXPECT_EQ(form->Caption(), "Done.");
}

// Sources whose tags hold more entries than any real tag: the Ogg file, whose comments FFmpeg has to
// parse to reach its sound, fails its row as damaged before FFmpeg sees them; the MP3 file, whose APE
// tag FFmpeg is not shown, converts its sound; the row after them converts as ever.
TEST_F(ConverterFiles, SourcesWhoseTagsCostTooMuchConvertTheirSoundAloneAndADamagedOneFails)
{
    openConverter(false);
    form->cboTargetFormat->setCurrentIndex(0);
    usePattern("[file_name].[source_extension].[dest_extension]");
    // Writes a file of the given kind whose tag holds one entry more than taggate::kMaxEntries.
    const auto costly = [this](const char *name, const QByteArray &kind) {
        return testenv::WriteFile(src + name, hostile::WithEntries(kind, taggate::kMaxEntries + 1, "Title", "Artist"));
    };
    addRow(costly("costly.ogg", ".ogg"), "costly.ogg");
    const QString damaged = testenv::WriteFile(src + "damaged.ogg", hostile::OggWithStreamsBeside(65));
    addRow(damaged, "damaged.ogg");
    addRow(costly("costly.mp3", ".mp3"), "costly.mp3");
    addRow(fixtures::WriteWav(src + "fine.wav", 8000, 1, 16, 0.5), "fine.wav");
    ASSERT_TRUE(run());

    const QStringList lines = log();
    // The log line has the form Error: Cannot read "path": message(code), quoting the full source
    // path.
    EXPECT_TRUE(lines.contains("Error: Cannot read \"" + damaged
                               + "\": The file holds more than 16 streams side by side, more than the program "
                                 "reads.(1)"))
        << lines.join('\n').toStdString();
    // Only the damaged file is an error, so neither costly row failed.
    EXPECT_EQ(lines.filter("Error").size(), 1);
    EXPECT_EQ(form->Caption(), "Done.");
    EXPECT_FALSE(QFileInfo::exists(out + "damaged.ogg.wav"));
    EXPECT_TRUE(QFileInfo(out + "fine.wav.wav").size() > 44);
    // the Ogg file's half second of sound
    const auto ogg = ffmpeg::AudioDecoder::Open(out + "costly.ogg.wav");
    ASSERT_TRUE(ogg);
    // The costly Ogg source yields half a second of audio, give or take 30 ms.
    EXPECT_NEAR(ogg->DurationMs(), 500, 30);
    // its 40 frames of MPEG audio
    const auto sound = ffmpeg::AudioDecoder::Open(out + "costly.mp3.wav");
    ASSERT_TRUE(sound);
    EXPECT_NEAR(sound->DurationMs(), 1045, 50);
}
