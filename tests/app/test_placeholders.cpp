// The three placeholder sets: output file names, tag texts and the end-of-job command line, and the
// speech output's name.
#include "app/mdlModes.h"
#include "app/mdlPlaceholders.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

using namespace mdlPlaceholders;

namespace {

// A fixed time makes the date and time placeholders predictable: "09-05-03" and "12-13-2026" in
// file names, "12/13/2026 9:05:03 AM" in tag texts.
const QDateTime kNow(QDate(2026, 12, 13), QTime(9, 5, 3));

// Builds one row's values. The dest extension comes from the target format text through
// PatternDestExtension: kAcm gives "acm", kMp3 "mp3", and an empty format leaves [dest_extension]
// unexpanded.
FileNameValues row(qint32 r, const QString &source, const QString &item, const QString &target)
{
    FileNameValues v;
    v.row = r;
    v.sourceFile = source;
    v.itemName = item;
    v.destExtension = PatternDestExtension(target);
    v.now = kNow;
    return v;
}

const QString kMp3 = QStringLiteral("MP3 - MPEG-1 Audio Layer 3 (*.mp3)");
const QString kWav = QStringLiteral("WAV - Waveform Audio Format (*.wav)");
// ACM shares "*.wav" with WAV, yet file-name patterns use "acm" for it, while TargetExtension
// gives "wav".
const QString kAcm = QStringLiteral("ACM - Waveform ACM Codecs (*.wav)");

} // namespace

// In the first case, the source "/music/my.song.mp3" gives [file_name] "mysong" with its dots
// removed, and [123] becomes the row number 3.
TEST(FileNamePatterns, ExpandPerRow)
{
    const struct {
        const char *pattern;
        FileNameValues values;
        const char *expected;
    } cases[] = {
        {"[file_name]_[123].[source_extension].[dest_extension]", row(3, "/music/my.song.mp3", "my.song.mp3", kMp3),
         "mysong_3.mp3.mp3"},
        {"[123].[dest_extension]", row(12, "/m/a.wav", "a.wav", kWav), "12.wav"},
        {"[file_name].[dest_extension]", row(1, "/m/a.wav", "a.wav", kAcm), "a.acm"},
        {"[file_name].[source_extension].[convert_extension]", row(5, "/cd/Track05.cda", "Track05.cda", kWav),
         "Track05.cda.wav"},
        // the item's extension in lower case; a name without a dot gives an empty file name part
        {"[file_name]|[source_extension]", row(1, "/m/noext", "Song.MP3", kWav), "|mp3"},
        {"[time] [date]", row(1, "/m/a.wav", "a.wav", kWav), "09-05-03 12-13-2026"},
        // upper-case tag placeholders are not file-name placeholders
        {"[DATE]_[Item_Name].[dest_extension]", row(1, "/m/a.wav", "a.wav", kWav), "[DATE]_[Item_Name].wav"},
        // no target format: the extension placeholders stay
        {"[file_name].[dest_extension]", row(1, "/m/a.wav", "a.wav", QString()), "a.[dest_extension]"},
        // a value holding a later placeholder is expanded too
        {"[file_name].[dest_extension]", row(4, "/m/x[123][date].wav", "i.wav", kMp3), "x[123]12-13-2026.mp3"},
        {"[item_name]", row(2, "/m/a.wav", "Live.ogg", kMp3), "Live.ogg"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ExpandFileNamePattern(QString::fromUtf8(c.pattern), c.values), QString::fromUtf8(c.expected))
            << c.pattern;
}

// Path separators and NUL in values become "-". In the second call, [file_name] is "a" from the
// source, and [source_extension] is the item's extension "b/c" plus NUL, giving "b-c-".
TEST(FileNamePatterns, ValuesFromNamesAndTagsNameNoFolder)
{
    // an item name (from tags or the CD database) cannot reach another folder
    EXPECT_EQ(ExpandFileNamePattern("[item_name].[dest_extension]", row(1, "/m/a.wav", "../../etc/x", kMp3)),
              "..-..-etc-x.mp3");
    EXPECT_EQ(
        ExpandFileNamePattern("[file_name].[source_extension]", row(1, "/m/a.wav", QString("a.b/c") + QChar(0), kMp3)),
        "a.b-c-");
}

TEST(TagTemplates, ExpandWithTheFullAndTheShortSet)
{
    // InitModes sets the product name and version read by [PROG_NAME] and [PROG_VERSION].
    mdlModes::InitModes();
    TagValues v;
    v.trackNumber = 2;
    v.sourceFile = "/music/Take [YEAR].wav";
    v.itemName = "Live [DATE].wav";
    v.range = "All";
    v.now = kNow;
    const QString name = mdlModes::g_sProductName, version = mdlModes::g_sVersion;
    const struct {
        const char *text;
        TagSet set;
        QString expected;
    } cases[] = {
        {"plain text", TagSet::Full, "plain text"},
        {"[PROG_NAME] [PROG_VERSION]", TagSet::Full, name + " " + version},
        {"note [DATE] [TIME]", TagSet::Full, "note 12/13/2026 9:05:03 AM"},
        {"[TRACK_NUM]", TagSet::Full, "2"},
        {"[RANGE] [YEAR]", TagSet::Full, "All 2026"},
        // a later placeholder inside a value is expanded, an earlier one is not
        {"[SOURCE_NAME]", TagSet::Full, "Take 2026.wav"},
        {"[ITEM_NAME]", TagSet::Full, "Live [DATE].wav"},
        {"[track_num] [Year]", TagSet::Full, "[track_num] [Year]"},
        // the short set leaves the row placeholders as they are
        {"[ITEM_NAME] [SOURCE_NAME] [RANGE] [TRACK_NUM] [YEAR]", TagSet::Short,
         "[ITEM_NAME] [SOURCE_NAME] [RANGE] 2 2026"},
    };
    // Each case is checked separately, with its text attached to any failure.
    for (const auto &c : cases)
        EXPECT_EQ(ExpandTagText(QString::fromUtf8(c.text), v, c.set), c.expected) << c.text;
}

TEST(NoticAppParameters, FillTheCommandLine)
{
    mdlModes::InitModes();
    NoticAppValues last;
    last.hasRow = true;
    last.itemName = "row 3 [FILE_SIZE].mp3";
    last.size = "1.20 MB";
    last.timeLength = "00:03:25";
    last.created = "12/13/2026 9:05:03 AM";
    const QString v = mdlModes::g_sVersion;
    EXPECT_EQ(ExpandNoticAppParameters("a [PROG_VERSION] b [PROG_VERSION] [prog_version]", last),
              "a " + v + " b " + v + " [prog_version]");
    EXPECT_EQ(ExpandNoticAppParameters("no placeholders here", last), "no placeholders here");
    EXPECT_EQ(ExpandNoticAppParameters("[FILE_RECORDED]|[FILE_TIME_LENGTH]|[FILE_CREATED]", last),
              "row 3 1.20 MB.mp3|00:03:25|12/13/2026 9:05:03 AM");
    // without a row the file placeholders stay
    EXPECT_EQ(ExpandNoticAppParameters("[PROG_NAME] [FILE_RECORDED]", NoticAppValues()),
              mdlModes::g_sProductName + " [FILE_RECORDED]");
}

// The template is split into words before the values are filled in, so quotes, blanks and ";"
// inside a value stay in a single argument. The quoted "[FILE_SIZE]" with no size gives an empty
// argument, and a blank template gives no command.
TEST(NoticAppParameters, ValuesNeverAddArgumentsOrChooseTheProgram)
{
    NoticAppValues last;
    last.hasRow = true;
    last.itemName = "a b\" ; rm -rf ~ \"c.mp3";
    const QStringList command =
        NoticAppCommand("\"/opt/my tools/notify\" --file=[FILE_RECORDED] \"[FILE_SIZE]\"", last);
    EXPECT_EQ(command, QStringList({"/opt/my tools/notify", "--file=a b\" ; rm -rf ~ \"c.mp3", ""}));
    EXPECT_TRUE(NoticAppCommand("   ", last).isEmpty());
    // the program's own word is taken as written
    EXPECT_EQ(NoticAppCommand("[FILE_RECORDED] x", last).value(0), "[FILE_RECORDED]");
}

// Speech files are named time, "_", date, ".", extension. TargetExtension lower-cases the format's
// leading word, maps ACM to "wav" and gives "" for FLAC or empty text. An empty extension still
// leaves the trailing dot.
TEST(SpeechNames, TimeDateAndExtension)
{
    const QDateTime at(QDate(2026, 12, 13), QTime(9, 3, 7));
    EXPECT_EQ(SpeechFileName(TargetExtension(kMp3), at), "09-03-07_12-13-2026.mp3");
    const struct {
        const char *target;
        const char *ext;
    } cases[] = {{"WAV - x", "wav"}, {"ACM - x", "wav"}, {"mp3", "mp3"}, {"WMA", "wma"},
                 {"OGG - y", "ogg"}, {"APE - z", "ape"}, {"FLAC", ""},   {"", ""}};
    for (const auto &c : cases)
        EXPECT_EQ(TargetExtension(QString::fromUtf8(c.target)), QString::fromUtf8(c.ext)) << c.target;
    EXPECT_EQ(SpeechFileName(QString(), at), "09-03-07_12-13-2026.");
}
