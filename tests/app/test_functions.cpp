// Path parts, file names, folders, text files, the path history and log lines.
#include "app/mdlFileSystem.h"
#include "app/mdlFunctions.h"
#include "platform/BalloonTip.h"
#include "platform/MsgBox.h"
#include "platform/ProgramFolder.h"
#include "support/Fakes.h"
#include "support/TestEnv.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QLocale>
#include <QMap>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QToolTip>
#include <gtest/gtest.h>

using namespace mdlFunctions;

namespace {

// One input and its expected output for the table-driven checks below.
struct TextCase {
    const char *in;
    const char *out;
};

// Lists a combo box's texts in order, so a whole fill can be compared in one check.
QStringList comboItems(const QComboBox &box)
{
    QStringList items;
    for (int i = 0; i < box.count(); ++i)
        items << box.itemText(i);
    return items;
}

} // namespace

TEST(PathParts, FileName)
{
    // Only '/' separates folders: a backslash path comes back whole, and a path ending in '/' has
    // an empty file name.
    const TextCase cases[] = {{"/music/a.wav", "a.wav"},
                              {"a.wav", "a.wav"},
                              {"/music/", ""},
                              {"", ""},
                              {"/", ""},
                              {"C:\\Music\\a.wav", "C:\\Music\\a.wav"},
                              {"/a b/c d.mp3", "c d.mp3"}};
    for (const auto &c : cases)
        EXPECT_EQ(GetFileName(c.in), QString::fromUtf8(c.out)) << c.in;
}

TEST(PathParts, FolderPartAndFolderOfFile)
{
    // GetFolderPart keeps everything up to and including the last '/', so a path without one gives
    // an empty folder.
    const TextCase folderPart[] = {{"/music/a.wav", "/music/"},
                                   {"/music/", "/music/"},
                                   {"a.wav", ""},
                                   {"//server/share/a.wav", "//server/share/"},
                                   {"", ""}};
    for (const auto &c : folderPart)
        EXPECT_EQ(GetFolderPart(c.in), QString::fromUtf8(c.out)) << c.in;

    // a folder named like its file keeps its own name
    const TextCase folderOfFile[] = {{"/song/song", "/song/"},    {"/music/", ""},     {"a.wav", ""},
                                     {"/music/a.wav", "/music/"}, {"/a/a/a", "/a/a/"}, {"", ""}};
    // GetFolderOfFile needs a file name after the last '/', so '/music/' gives empty. '/song/song'
    // cuts only the last part, not every place the name occurs.
    for (const auto &c : folderOfFile)
        EXPECT_EQ(GetFolderOfFile(c.in), QString::fromUtf8(c.out)) << c.in;
}

TEST(PathParts, Extensions)
{
    // GetExtension takes everything after the last dot, even across a '/'. GetFileExt does the
    // same but keeps at most 12 characters. RemoveExtension keeps the part before the last dot and
    // drops its remaining dots: 'my.song.mp3' becomes 'mysong', and '/v1.2/song' becomes '/v1'.
    const struct {
        const char *in, *ext, *fileExt, *removed;
    } cases[] = {
        {"a.b.WAV", "WAV", "WAV", "ab"},
        {"song", "", "", ""},
        {"song.", "", "", "song"},
        {".wav", "wav", "wav", ""},
        {"my.song.mp3", "mp3", "mp3", "mysong"},
        {"Track03.cda", "cda", "cda", "Track03"},
        {"/v1.2/song", "2/song", "2/song", "/v1"},
        {"x.abcdefghijklmnop", "abcdefghijklmnop", "abcdefghijkl", "x"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(GetExtension(c.in), QString::fromUtf8(c.ext)) << c.in;
        EXPECT_EQ(GetFileExt(c.in), QString::fromUtf8(c.fileExt)) << c.in;
        EXPECT_EQ(RemoveExtension(c.in), QString::fromUtf8(c.removed)) << c.in;
    }
}

TEST(FileNames, MakeLegalReplacesEachTableCharacter)
{
    // Each table character becomes exactly one '-', so the length never changes. In 'Track 1:
    // Intro?' the two spaces, the colon and the '?' turn into four dashes. Accented letters stay.
    const TextCase cases[] = {{"Track 1: Intro?", "Track-1--Intro-"},
                              {"Rock & Roll (Live)", "Rock---Roll--Live-"},
                              {"a.b_c-d", "a.b_c-d"},
                              {"Grüße Ärger", "Grüße-Ärger"},
                              {"", ""}};
    for (const auto &c : cases)
        EXPECT_EQ(MakeLegalFileName(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;

    // The whole table of 37 characters, with escapes for the non-ASCII ones; each must map to one
    // dash.
    const QString all =
        QString::fromUtf8("!/\\;:, $+&[]()\x7B\x7D?*|<>\u05D6\uF893\u20AC@\u00A8~\u00B4`=%\u00BD#\u00A3'\"\u05D9");
    ASSERT_EQ(all.size(), 37);
    EXPECT_EQ(MakeLegalFileName(all), QString(37, QLatin1Char('-')));
    // other Hebrew letters and ordinary punctuation stay
    EXPECT_EQ(MakeLegalFileName(QString::fromUtf8("\u05D0^.-_")), QString::fromUtf8("\u05D0^.-_"));
}

TEST(FileNames, IsLegal)
{
    // Only these nine characters make a name illegal. The empty name, '&', '!', brackets and
    // accents are accepted, unlike in the wider table that MakeLegalFileName replaces.
    for (const char *bad : {"a/b", "a\\b", "a:b", "a?b", "a*b", "a<b", "a>b", "say \"hi\"", "a|b"})
        EXPECT_FALSE(IsLegalFileName(QString::fromUtf8(bad))) << bad;
    for (const char *good : {"", "New list", "a-b!", "Rock & Roll (Live)", "Grüße.flst"})
        EXPECT_TRUE(IsLegalFileName(QString::fromUtf8(good))) << good;
}

TEST(FileNames, KeyFilterRefusesTheNineWithABalloon)
{
    QLineEdit box;
    box.setText(QStringLiteral("abc"));
    box.show();

    // FilterFileNameKey takes the key code by reference and sets a refused key to 0 so the box
    // never receives it. It also aims a balloon with the CR LF message at the box, and Qt's
    // tooltip shows the same text with plain line breaks.
    qint32 key = '?';
    FilterFileNameKey(&box, key);
    EXPECT_EQ(key, 0);
    EXPECT_EQ(box.text(), QStringLiteral("abc"));
    const QString balloon = QStringLiteral("Illegal name.\r\n\r\nThe chars:   /\\:?*<>\"|   are not legal.");
    EXPECT_EQ(platform::BalloonTip::LastShownText(), balloon);
    EXPECT_EQ(platform::BalloonTip::LastShownTarget(), &box);
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), QStringLiteral("Illegal name.\n\nThe chars:   /\\:?*<>\"|   are not legal."));

    for (const char c : {'/', '\\', ':', '*', '<', '>', '"', '|'}) {
        qint32 k = c;
        FilterFileNameKey(&box, k);
        EXPECT_EQ(k, 0) << c;
    }
    // everything else passes untouched, and no balloon points at the box
    QLineEdit other;
    other.show();
    // Allowed keys, including a control code and a non-ASCII letter, come back unchanged. The last
    // balloon target still being the first box proves no new balloon appeared.
    for (const qint32 c :
         {qint32('-'), qint32('!'), qint32('a'), qint32('5'), qint32(' '), qint32(8), qint32(0x00E9)}) {
        qint32 k = c;
        FilterFileNameKey(&other, k);
        EXPECT_EQ(k, c);
    }
    EXPECT_EQ(platform::BalloonTip::LastShownTarget(), &box);
}

TEST(Folders, CreateFolderPathMakesTheMissingLevels)
{
    const QString base = testenv::NewFolder("create");
    // CreateFolderPath returns 0 on success, also when the folder already exists, with or without
    // a trailing '/'. It copes with the empty level a doubled slash makes.
    EXPECT_EQ(CreateFolderPath(base + "Out/Sub/"), 0);
    EXPECT_TRUE(QFileInfo(base + "Out/Sub").isDir());
    EXPECT_EQ(CreateFolderPath(base + "Out/Sub/"), 0); // exists: nothing to do
    EXPECT_EQ(CreateFolderPath(base + "Out/Sub"), 0);
    EXPECT_EQ(CreateFolderPath(base + "a//b/"), 0);
    EXPECT_TRUE(QFileInfo(base + "a/b").isDir());

    // a file in the way: an error number, and the levels made before it stay
    testenv::WriteFile(base + "x/file", "data");
    // A nonzero result is the error number, and nothing past the blocking file is created.
    EXPECT_NE(CreateFolderPath(base + "x/file/deeper/"), 0);
    EXPECT_TRUE(QFileInfo(base + "x").isDir());
    EXPECT_FALSE(QFileInfo::exists(base + "x/file/deeper"));
}

TEST(Folders, OfferToCreateFolderAsksOnlyForAMissingOneAndTellsAFailure)
{
    const QString base = testenv::NewFolder("offer");
    // An existing folder needs no question, so no message box is shown.
    EXPECT_EQ(OfferToCreateFolder(base), FolderOffer::Exists);
    EXPECT_TRUE(fakes::MessageBox().calls.isEmpty());

    // The fake message box answers from a queue and records each call. No leaves the folder
    // missing, and Yes creates it. The question pads its first sentence with 44 spaces before the
    // blank line.
    fakes::MessageBox().answers.enqueue(vbNo);
    EXPECT_EQ(OfferToCreateFolder(base + "new/"), FolderOffer::Declined);
    EXPECT_FALSE(QFileInfo::exists(base + "new"));
    fakes::MessageBox().answers.enqueue(vbYes);
    EXPECT_EQ(OfferToCreateFolder(base + "new/"), FolderOffer::Created);
    EXPECT_TRUE(QFileInfo(base + "new").isDir());
    ASSERT_EQ(fakes::MessageBox().calls.size(), 2);
    EXPECT_EQ(fakes::MessageBox().calls.at(1).text,
              "The folder " + base + "new/ does not exist." + QString(44, ' ')
                  + "\r\n\r\nWould you like to create it?");

    // a file in the way
    testenv::WriteFile(base + "file", "data");
    // When creation fails after Yes, a second box reports the failure, so this one offer adds two
    // calls.
    fakes::MessageBox().answers.enqueue(vbYes);
    EXPECT_EQ(OfferToCreateFolder(base + "file/sub/"), FolderOffer::NotCreated);
    ASSERT_EQ(fakes::MessageBox().calls.size(), 4);
    EXPECT_EQ(fakes::MessageBox().calls.at(3).text, "The path: " + base + "file/sub/ cannot be created.");
}

TEST(Folders, IsFolderFileExistsAndDelete)
{
    const QString base = testenv::NewFolder("files");
    const QString file = testenv::WriteFile(base + "a.wav", "x");
    const QString readOnly = testenv::WriteFile(base + "ro.wav", "x");
    // A file the owner can only read still counts as existing.
    QFile::setPermissions(readOnly, QFile::ReadOwner);
    const QString hidden = testenv::WriteFile(base + ".hidden.wav", "x");
    const QString inDotFolder = testenv::WriteFile(base + ".config/b.wav", "x");

    EXPECT_TRUE(IsFolder(base));
    EXPECT_TRUE(IsFolder(base.chopped(1)));
    EXPECT_FALSE(IsFolder(file));
    EXPECT_FALSE(IsFolder(base + "missing/"));
    EXPECT_FALSE(IsFolder(QString()));

    EXPECT_TRUE(mdlFileSystem::FileExists(file));
    EXPECT_TRUE(mdlFileSystem::FileExists(readOnly));
    EXPECT_TRUE(mdlFileSystem::FileExists(inDotFolder)); // only the name itself counts as hidden
    // Besides hidden names, folders, empty text and device nodes such as /dev/null also report
    // false.
    EXPECT_FALSE(mdlFileSystem::FileExists(hidden));
    EXPECT_FALSE(mdlFileSystem::FileExists(base));
    EXPECT_FALSE(mdlFileSystem::FileExists(base + "missing.wav"));
    EXPECT_FALSE(mdlFileSystem::FileExists(base + "*.wav")); // no wildcard matching
    EXPECT_FALSE(mdlFileSystem::FileExists(QString()));
    EXPECT_FALSE(mdlFileSystem::FileExists(QStringLiteral("/dev/null")));

    // DeleteFile reports true only when it removed a file. A second call on the same path gives
    // false, and so does a folder, which stays in place.
    EXPECT_TRUE(mdlFileSystem::DeleteFile(file));
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_FALSE(mdlFileSystem::DeleteFile(file));
    EXPECT_FALSE(mdlFileSystem::DeleteFile(base + ".config"));
    EXPECT_TRUE(QFileInfo(base + ".config").isDir());
}

TEST(TextFiles, WriteEndsEveryLineWithCrLf)
{
    const QString base = testenv::NewFolder("write");
    const struct {
        const char *text;
        const char *bytes;
    } cases[] = {{"", "\r\n"}, {"a\r\nb", "a\r\nb\r\n"}, {"a\nb\n", "a\r\nb\r\n\r\n"}, {"Grüße", "Grüße\r\n"}};
    for (const auto &c : cases) {
        // WriteTextFile turns each bare LF into CR LF, keeps CR LF pairs and adds one CR LF at the
        // end. So an empty text writes just a line break, and a text ending in LF ends with two.
        WriteTextFile(QString::fromUtf8(c.text), base + "t.txt");
        EXPECT_EQ(testenv::ReadFile(base + "t.txt"), QByteArray(c.bytes)) << c.text;
    }
    // a longer file is replaced whole by a shorter one
    WriteTextFile(QStringLiteral("a long first text"), base + "t.txt");
    WriteTextFile(QStringLiteral("x"), base + "t.txt");
    EXPECT_EQ(testenv::ReadFile(base + "t.txt"), QByteArray("x\r\n"));
    // no folder to write into: nothing happens, nothing breaks
    WriteTextFile(QStringLiteral("x"), base + "missing/t.txt");
    EXPECT_FALSE(QFileInfo::exists(base + "missing/t.txt"));
}

TEST(TextFiles, ReadJoinsLinesWithCrLfAndDropsTheLastBreak)
{
    const QString base = testenv::NewFolder("read");
    const struct {
        const char *bytes;
        const char *text;
    } cases[] = {{"a\r\nb\r\n", "a\r\nb"}, {"a\r\nb", "a\r\nb"},   {"", ""},
                 {"\r\n", "\r\n"},         {"a\nb\n", "a\r\nb"},   {"a\n\nb", "a\r\n\r\nb"},
                 {"a\rb", "a\r\nb"},       {"Grüße\r\n", "Grüße"}, {"x", "x"}};
    // ReadTextFile accepts CR, LF or CR LF as a break, joins lines with CR LF and drops the final
    // break. Non-ASCII text is read as UTF-8, and a missing file gives an empty string.
    for (const auto &c : cases) {
        testenv::WriteFile(base + "t.txt", c.bytes);
        EXPECT_EQ(ReadTextFile(base + "t.txt"), QString::fromUtf8(c.text)) << c.bytes;
    }
    EXPECT_EQ(ReadTextFile(base + "missing.txt"), QString());

    // what was written comes back
    WriteTextFile(QStringLiteral("line 1\r\nline 2"), base + "round.txt");
    EXPECT_EQ(ReadTextFile(base + "round.txt"), QStringLiteral("line 1\r\nline 2"));
}

TEST(TextFiles, LoadComboTakesTheNonEmptyLines)
{
    const QString file = testenv::WriteFile(testenv::NewFolder("combo") + "FileNameFormats.txt",
                                            "[123] - [file_name]\r\n\r\n[file_name]\nlast");
    QComboBox box;
    box.addItems({"built-in 1", "built-in 2"});
    // Blank lines are skipped, both break styles split lines, and the items the box held before
    // are replaced.
    LoadComboFromFile(file, &box);
    EXPECT_EQ(comboItems(box), QStringList({"[123] - [file_name]", "[file_name]", "last"}));
}

namespace {

// Each test starts and ends without a history file, so tests never see each other's paths. The box
// is editable because save() types into its edit field.
class PathHistory : public testing::Test
{
protected:
    void SetUp() override
    {
        QFile::remove(PathHistoryFile());
        box.setEditable(true); // the path boxes take typed folders
    }
    void TearDown() override { QFile::remove(PathHistoryFile()); }

    static void writeHistory(const QStringList &lines)
    {
        QByteArray bytes;
        for (const QString &line : lines)
            bytes += line.toUtf8() + "\r\n";
        testenv::WriteFile(PathHistoryFile(), bytes);
    }
    // Checks that every LF belongs to a CR LF, then splits on CR LF. The last part is the empty
    // text after the final break.
    static QStringList history()
    {
        const QByteArray bytes = testenv::ReadFile(PathHistoryFile());
        EXPECT_EQ(bytes.count('\n'), bytes.count("\r\n")) << "every line ends with CR LF";
        QStringList lines = QString::fromUtf8(bytes).split(QStringLiteral("\r\n"));
        lines.removeLast(); // after the final break
        return lines;
    }
    // Puts the path in the edit field and saves it, without adding it to the box's items.
    void save(const QString &text)
    {
        box.setEditText(text);
        SavePathHistory(&box);
    }

    QComboBox box;
};

} // namespace

TEST_F(PathHistory, NewestFirstWithoutRepeats)
{
    // The history lives in a file named PathHistory in the program folder. A saved path goes to
    // the top, and its earlier copy is removed, with matching that is case-sensitive. Even an
    // empty text is saved as a line.
    EXPECT_EQ(PathHistoryFile(), platform::ProgramFolder() + "PathHistory");
    writeHistory({"/A/", "/B/"});
    save("/B/");
    EXPECT_EQ(history(), QStringList({"/B/", "/A/"}));
    save("/C/");
    EXPECT_EQ(history(), QStringList({"/C/", "/B/", "/A/"}));
    save("/a/"); // case counts
    EXPECT_EQ(history(), QStringList({"/a/", "/C/", "/B/", "/A/"}));
    EXPECT_EQ(box.currentText(), QStringLiteral("/a/")); // saving leaves the box alone
    EXPECT_EQ(box.count(), 0);
    save("");
    EXPECT_EQ(history(), QStringList({"", "/a/", "/C/", "/B/", "/A/"}));
}

TEST_F(PathHistory, OnlyTheSavedPathLeavesItsOldPlace)
{
    // lines repeated by hand stay where they are; only the saved path moves to the top
    writeHistory({"/A/", "/B/", "/A/", "/C/", "/B/"});
    save("/C/");
    EXPECT_EQ(history(), QStringList({"/C/", "/A/", "/B/", "/A/", "/B/"}));
}

TEST_F(PathHistory, KeepsSixteenLines)
{
    // At most sixteen lines are kept. A new path drops the oldest, while re-saving a listed path
    // only moves it, so the count stays at 16 and nothing is lost.
    QStringList lines;
    for (int i = 1; i <= 16; ++i)
        lines << QStringLiteral("/p%1/").arg(i);
    writeHistory(lines);

    save("/p16/"); // the oldest moves to the top, nothing is lost
    QStringList expected = QStringList{"/p16/"} + lines.mid(0, 15);
    EXPECT_EQ(history(), expected);

    save("/new/"); // a new path pushes the oldest out
    expected = QStringList{"/new/"} + expected.mid(0, 15);
    EXPECT_EQ(history(), expected);
    EXPECT_EQ(history().size(), 16);
}

TEST_F(PathHistory, MissingFileIsCreatedEmpty)
{
    box.addItems({"/old/", "/older/"});
    // LoadPathHistory creates an empty history file when none exists and clears the box, leaving
    // nothing selected. A later save still works once the file is removed again.
    LoadPathHistory(&box);
    EXPECT_TRUE(QFileInfo::exists(PathHistoryFile()));
    EXPECT_EQ(testenv::ReadFile(PathHistoryFile()), QByteArray());
    EXPECT_EQ(box.count(), 0);
    EXPECT_EQ(box.currentIndex(), -1);

    QFile::remove(PathHistoryFile());
    save("/first/");
    EXPECT_EQ(history(), QStringList({"/first/"}));
}

TEST_F(PathHistory, LoadFillsInFileOrderAndSelectsTheNewest)
{
    box.addItem(QStringLiteral("/stale/"));
    testenv::WriteFile(PathHistoryFile(), "/x/\r\n\r\n/y/\n");
    int changes = 0;
    QObject::connect(&box, &QComboBox::currentIndexChanged, [&](int) { ++changes; });
    // Loading keeps file order, includes empty lines unlike LoadComboFromFile, accepts LF breaks
    // and replaces old items. It selects the first entry, so currentIndexChanged fires at least
    // once.
    LoadPathHistory(&box);
    EXPECT_EQ(comboItems(box), QStringList({"/x/", "", "/y/"}));
    EXPECT_EQ(box.currentIndex(), 0);
    EXPECT_EQ(box.currentText(), QStringLiteral("/x/"));
    EXPECT_GE(changes, 1);
}

TEST(Log, LineIsTimeColonMessageCrLfAtTheEnd)
{
    QPlainTextEdit log;
    // AddLogLine appends the time in the default locale's format, a colon, the message and a line
    // break.
    AddLogLine(QStringLiteral("Done."), &log);
    // the harness runs with en_US: 12-hour clock with AM/PM, no time zone
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{1,2}:\\d{2}:\\d{2} (AM|PM):Done\\.\\n$"))
                    .match(log.toPlainText())
                    .hasMatch())
        << log.toPlainText().toStdString();

    // Switching the default locale between calls gives a 24-hour clock without AM/PM. Existing
    // text is kept, and new lines follow it in order.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    QPlainTextEdit log24;
    log24.setPlainText(QStringLiteral("earlier line\n"));
    AddLogLine(QStringLiteral("Converting: a.wav"), &log24);
    AddLogLine(QStringLiteral("Done."), &log24);
    QLocale::setDefault(saved);
    EXPECT_TRUE(QRegularExpression(
                    QStringLiteral(
                        "^earlier line\\n\\d{2}:\\d{2}:\\d{2}:Converting: a\\.wav\\n\\d{2}:\\d{2}:\\d{2}:Done\\.\\n$"))
                    .match(log24.toPlainText())
                    .hasMatch())
        << log24.toPlainText().toStdString();
    // After adding, the cursor sits at the very end. characterCount includes the document's
    // closing paragraph separator, hence the minus one.
    EXPECT_EQ(log24.textCursor().position(), log24.document()->characterCount() - 1);
}

TEST(Shell, OpenGoesToTheShellService)
{
    // ShellOpen hands the path to the shell service, and the fake records each opened path in
    // order.
    ShellOpen(nullptr, QStringLiteral("/music/out/"));
    EXPECT_EQ(fakes::Shell().opened, QStringList({"/music/out/"}));
}

TEST(Collections, ClearEmptiesAKeyedCollection)
{
    QMap<QString, int> keyed{{"a", 1}, {"b", 2}};
    // ClearCollection also works on a keyed QMap and leaves it empty.
    ClearCollection(keyed);
    EXPECT_TRUE(keyed.isEmpty());
}
