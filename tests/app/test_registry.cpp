// Settings access: what callers read back after writes of every kind, and the hive file itself.
#include "app/RegistryRoutines.h"
#include "platform/ProgramFolder.h"
#include "platform/RegistryHive.h"
#include "support/FileRights.h"
#include "support/TestEnv.h"
#include "support/ThreadSanitizer.h"

#include <QFile>
#include <QSaveFile>
#include <gtest/gtest.h>

#include <cstdio>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace platform;

namespace {

// Fixture giving each test an emptied registry with the settings root created, and a
// RegistryRoutines aimed at the General subkey under HKEY_LOCAL_MACHINE. Tests that need another
// key copy reg and change KeyRoot or Subkey, so hkey stays the same.
class Registry : public testing::Test
{
protected:
    void SetUp() override
    {
        // The registry is cleared before the root is created, so the root always starts empty and
        // no value left by an earlier test can decide a missing-value check.
        testenv::ClearRegistry();
        testenv::CreateSettingsRoot();
        reg.hkey = HKEY_LOCAL_MACHINE;
        reg.KeyRoot = QStringLiteral("SOFTWARE\\Pellmarsh\\Corvane");
        reg.Subkey = QStringLiteral("General");
    }
    // hkey, KeyRoot and Subkey together form KeyPath(), the one key that every Get, Set and Delete
    // call of this object acts on.
    RegistryRoutines reg;
};

TEST_F(Registry, TextRoundTripAndEmptyTextReadsAsDefault)
{
    // The text mixes non-ASCII letters, double quotes and backslashes. The hive file writes quotes
    // and backslashes escaped, so this round trip checks the escaping and its decoding together.
    EXPECT_TRUE(reg.SetRegistryValue("sText", QStringLiteral("Grüße \"quoted\" C:\\path"), REG_SZ));
    EXPECT_EQ(reg.GetRegistryValue("sText").toString(), QStringLiteral("Grüße \"quoted\" C:\\path"));

    // an empty text is stored without data: it exists, but reads as the caller's default
    EXPECT_TRUE(reg.SetRegistryValue("sEmpty", QString(), REG_SZ));
    // ValueNames reads the hive directly. It shows that the empty value was written, even though
    // GetRegistryValue reports it as invalid.
    EXPECT_TRUE(RegistryHive::ValueNames(HKEY_LOCAL_MACHINE, reg.KeyPath()).contains("sEmpty"));
    // Without a default the empty value gives an invalid QVariant; with one, the default comes
    // back, so "dflt" is returned here.
    EXPECT_FALSE(reg.GetRegistryValue("sEmpty").isValid());
    EXPECT_EQ(reg.GetRegistryValue("sEmpty", QStringLiteral("dflt")).toString(), "dflt");

    // a number written as text comes back as its decimal text
    EXPECT_TRUE(reg.SetRegistryValue("lNumber", 42, REG_SZ));
    // With REG_SZ the int 42 is stored as text, so the read gives the QString "42" and not an int.
    EXPECT_EQ(reg.GetRegistryValue("lNumber").toString(), "42");
}

TEST_F(Registry, LongTextIsReadWhole)
{
    // A value thousands of characters long must come back equal, not as a prefix of itself.
    const QString text(5000, QLatin1Char('x'));
    ASSERT_TRUE(reg.SetRegistryValue("sLong", text, REG_SZ));
    EXPECT_EQ(reg.GetRegistryValue("sLong").toString(), text);
}

TEST_F(Registry, MissingValuesAndKeys)
{
    // A value that is not there reads as invalid, or as the default when one is given: 7 here.
    EXPECT_FALSE(reg.GetRegistryValue("nothing").isValid());
    EXPECT_EQ(reg.GetRegistryValue("nothing", 7).toInt(), 7);

    // The copy keeps hkey and KeyRoot; only Subkey changes, to a key that is never created.
    RegistryRoutines missing = reg;
    missing.Subkey = QStringLiteral("NoSuchKey");
    EXPECT_FALSE(missing.KeyExists());
    EXPECT_EQ(missing.GetRegistryValue("x", QStringLiteral("d")).toString(), "d");

    // The hive's bytes are kept first. A write into a missing key must fail, must not create the
    // key, and must leave the file byte for byte as it was.
    const QByteArray before = testenv::ReadFile(RegistryHive::HiveFile(HKEY_LOCAL_MACHINE));
    EXPECT_FALSE(missing.SetRegistryValue("x", QStringLiteral("y"), REG_SZ));
    EXPECT_FALSE(missing.KeyExists());
    EXPECT_EQ(testenv::ReadFile(RegistryHive::HiveFile(HKEY_LOCAL_MACHINE)), before);
}

TEST_F(Registry, OtherValueTypes)
{
    // A REG_DWORD reads back as a QVariant of type Int, not as text.
    EXPECT_TRUE(reg.SetRegistryValue("dw", 5, REG_DWORD));
    const QVariant dw = reg.GetRegistryValue("dw");
    EXPECT_EQ(dw.typeId(), QMetaType::Int);
    EXPECT_EQ(dw.toInt(), 5);

    // -2 comes back as -2, so the DWORD keeps its sign through the write and the read.
    EXPECT_TRUE(reg.SetRegistryValue("neg", -2, REG_DWORD));
    EXPECT_EQ(reg.GetRegistryValue("neg").toInt(), -2);

    // The items are "a" and "b", each ending in a NUL, 4 characters in all. The read drops the
    // last terminator and gives "a\0b", 3 characters.
    const QString multi = QStringLiteral("a") + QChar(0) + QStringLiteral("b") + QChar(0);
    EXPECT_TRUE(reg.SetRegistryValue("multi", multi, REG_MULTI_SZ));
    const QString back = reg.GetRegistryValue("multi").toString();
    EXPECT_EQ(back.size(), 3);
    EXPECT_EQ(back, QStringLiteral("a") + QChar(0) + QStringLiteral("b"));

    // The explicit length keeps the leading zero byte that a C string would end at, so the data
    // must round-trip byte for byte.
    const QByteArray bytes("\x00\x01\xfe\xff", 4);
    EXPECT_TRUE(reg.SetRegistryValue("bin", bytes, REG_BINARY));
    EXPECT_EQ(reg.GetRegistryValue("bin").toByteArray(), bytes);

    // A REG_EXPAND_SZ is expanded against the process environment when read: "[%name%]" reads as
    // "[expanded]" while the variable is set. It is unset afterwards so that no later test sees
    // it.
    qputenv("CORVANE_TEST_VAR", "expanded");
    EXPECT_TRUE(reg.SetRegistryValue("exp", QStringLiteral("[%CORVANE_TEST_VAR%]"), REG_EXPAND_SZ));
    EXPECT_EQ(reg.GetRegistryValue("exp").toString(), "[expanded]");
    qunsetenv("CORVANE_TEST_VAR");

    // an unknown type code writes nothing and still answers True
    EXPECT_TRUE(reg.SetRegistryValue("odd", QStringLiteral("v"), 11));
    // Nothing was stored under "odd", so the read is invalid despite the True result above.
    EXPECT_FALSE(reg.GetRegistryValue("odd").isValid());
}

TEST_F(Registry, DeleteValueCodes)
{
    ASSERT_TRUE(reg.SetRegistryValue("gone", QStringLiteral("v"), REG_SZ));
    // DeleteValue returns 0 when it removes the value and 2 when the value is already gone. So the
    // second delete of the same name gives 2, as does a delete in a key that does not exist.
    EXPECT_EQ(reg.DeleteValue("gone"), 0);
    EXPECT_EQ(reg.DeleteValue("gone"), 2);
    EXPECT_FALSE(reg.GetRegistryValue("gone").isValid());

    RegistryRoutines missing = reg;
    missing.Subkey = QStringLiteral("NoSuchKey");
    EXPECT_EQ(missing.DeleteValue("x"), 2);
}

TEST_F(Registry, KeysAreFoundWithoutRegardToCaseAndEmptySubkeyIsTheRootKey)
{
    RegistryRoutines other = reg;
    // The same path in other capitals still finds the keys that CreateSettingsRoot made, such as
    // "id3 tags".
    other.KeyRoot = QStringLiteral("software\\PELLMARSH\\corvane");
    other.Subkey = QStringLiteral("id3 tags");
    EXPECT_TRUE(other.KeyExists());
    // With an empty Subkey, KeyPath is KeyRoot itself, which exists.
    other.Subkey.clear();
    EXPECT_TRUE(other.KeyExists());
    other.Subkey = QStringLiteral("Formats");
    EXPECT_TRUE(other.KeyExists()); // exists through its listed children
}

TEST(RegistryTrimNull, CutsAtTheFirstNul)
{
    // TrimNull changes its argument as well as returning it: "abc\0def" becomes "abc" in both. A
    // string without a NUL stays unchanged.
    QString item = QStringLiteral("abc") + QChar(0) + QStringLiteral("def");
    EXPECT_EQ(RegistryRoutines::TrimNull(item), "abc");
    EXPECT_EQ(item, "abc");
    QString plain = QStringLiteral("plain");
    EXPECT_EQ(RegistryRoutines::TrimNull(plain), "plain");
}

TEST(RegistryHiveFile, IsRegedit4TextWithCrLf)
{
    // This test is not on the fixture, so it prepares the registry and its own RegistryRoutines
    // itself.
    testenv::ClearRegistry();
    testenv::CreateSettingsRoot();
    RegistryRoutines reg;
    reg.hkey = HKEY_LOCAL_MACHINE;
    reg.KeyRoot = QStringLiteral("SOFTWARE\\Pellmarsh\\Corvane");
    reg.Subkey = QStringLiteral("Events");
    ASSERT_TRUE(reg.SetRegistryValue("txtPath", QStringLiteral("C:\\a \"b\""), REG_SZ));
    ASSERT_TRUE(reg.SetRegistryValue("sEmpty", QString(), REG_SZ));
    ASSERT_TRUE(reg.SetRegistryValue("dw", 255, REG_DWORD));
    const QByteArray text = testenv::ReadFile(RegistryHive::HiveFile(HKEY_LOCAL_MACHINE));
    EXPECT_TRUE(text.startsWith("REGEDIT4\r\n"));
    // The file layout expected: the full key path in brackets, and text with its backslashes and
    // quotes escaped. Empty text is written as hex(1): with no bytes, and a dword as eight
    // lowercase hex digits, so 255 becomes 000000ff.
    EXPECT_TRUE(text.contains("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Pellmarsh\\Corvane\\Events]\r\n"
                              "\"txtPath\"=\"C:\\\\a \\\"b\\\"\"\r\n"
                              "\"sEmpty\"=hex(1):\r\n"
                              "\"dw\"=dword:000000ff\r\n"));
    // Once every CRLF is removed, any LF left would be a line ended by a bare LF; there must be
    // none.
    EXPECT_FALSE(QByteArray(text).replace("\r\n", "").contains('\n'));
}

TEST(RegistryHiveFile, ReadsHandWrittenFilesWithLfAndContinuedHexLines)
{
    testenv::ClearRegistry();
    // A hand-written file: LF line ends, a blank line, a comment line, an @ default value, a hex
    // value continued with a trailing backslash onto an indented line, and a hex(7) multi-string.
    testenv::WriteFile(RegistryHive::HiveFile(HKEY_CURRENT_USER),
                       "REGEDIT4\n\n; a comment\n[HKEY_CURRENT_USER\\Software\\Test]\n"
                       "\"name\"=\"value\"\n@=\"default\"\n\"bin\"=hex:01,02,\\\n  03,04\n"
                       "\"multi\"=hex(7):61,00,62,00,00\n");
    RegistryRoutines reg;
    reg.hkey = HKEY_CURRENT_USER;
    reg.KeyRoot = QStringLiteral("Software");
    reg.Subkey = QStringLiteral("Test");
    EXPECT_EQ(reg.GetRegistryValue("name").toString(), "value");
    // The empty name reads the @ default value.
    EXPECT_EQ(reg.GetRegistryValue("").toString(), "default");
    // The two hex lines join into one value of four bytes.
    EXPECT_EQ(reg.GetRegistryValue("bin").toByteArray(), QByteArray("\x01\x02\x03\x04"));
    // The multi-string reads as three characters, as in the REG_MULTI_SZ round trip, with its
    // final terminator dropped.
    EXPECT_EQ(reg.GetRegistryValue("multi").toString().size(), 3);
}

// A key of 200000 values, as another tool may fill one: every value is found, names compare
// without regard to case, a later line of a name already there gives its data (the name keeps its
// first spelling and place), and a write gives back the file in its own order.
TEST(RegistryHiveFile, AKeyOfHundredsOfThousandsOfValues)
{
    testenv::ClearRegistry();
    constexpr int count = 200000;
    // line builds one quoted "name"="data" entry ended by CRLF.
    const auto line = [](const QByteArray &name, const QByteArray &data) {
        return "\"" + name + "\"=\"" + data + "\"\r\n";
    };
    // valueLines builds "Value i"="i*7" for every i below count. Index 5 gets "five", and the name
    // equal to changed gets changedData. An empty changed matches no name, so nothing else
    // changes.
    const auto valueLines = [&](const QByteArray &changed, const QByteArray &changedData) {
        QByteArray lines;
        for (int i = 0; i < count; ++i) {
            const QByteArray name = "Value " + QByteArray::number(i);
            lines += line(name, name == changed ? changedData : i == 5 ? "five" : QByteArray::number(i * 7));
        }
        return lines;
    };
    const QByteArray big = "\r\n[HKEY_CURRENT_USER\\Software\\Big]\r\n";
    const QByteArray other = "\r\n[HKEY_CURRENT_USER\\Software\\Other]\r\n" + line("x", "y");
    const QString file = RegistryHive::HiveFile(HKEY_CURRENT_USER);
    // The layout: Big with 200000 values, then a duplicate spelled "VALUE 5", then Other. After
    // that comes Big again as SOFTWARE\big, holding "late". Reads must join both sections of Big.
    testenv::WriteFile(file,
                       "REGEDIT4\r\n" + big + valueLines("", "") + line("VALUE 5", "five") + other
                           + "\r\n[HKEY_CURRENT_USER\\SOFTWARE\\big]\r\n" + line("late", "1"));

    RegistryRoutines reg;
    reg.hkey = HKEY_CURRENT_USER;
    // KeyRoot and Subkey are spelled in other capitals than the file's, so the key lookup must
    // ignore case.
    reg.KeyRoot = QStringLiteral("software");
    reg.Subkey = QStringLiteral("BIG");
    EXPECT_EQ(reg.GetRegistryValue("value 0").toString(), "0");
    EXPECT_EQ(reg.GetRegistryValue("VALUE 123456").toString(), QString::number(123456 * 7));
    EXPECT_EQ(reg.GetRegistryValue("value 5").toString(), "five");
    EXPECT_EQ(reg.GetRegistryValue("Value 199999").toString(), QString::number(199999 * 7));
    EXPECT_EQ(reg.GetRegistryValue("LATE").toString(), "1");
    EXPECT_FALSE(reg.GetRegistryValue("Value 200000").isValid());
    const QStringList names = RegistryHive::ValueNames(HKEY_CURRENT_USER, reg.KeyPath());
    // count + 1: the 200000 names plus "late". The duplicate "VALUE 5" adds no name.
    ASSERT_EQ(names.size(), count + 1);
    // The duplicate keeps the first spelling and the first place of its name.
    EXPECT_EQ(names.at(5), "Value 5");
    EXPECT_EQ(names.last(), "late");

    // "value 42" in other capitals updates the existing "Value 42" and keeps its spelling.
    ASSERT_TRUE(reg.SetRegistryValue("value 42", QStringLiteral("changed"), REG_SZ));
    ASSERT_TRUE(reg.SetRegistryValue("added", QStringLiteral("new"), REG_SZ));
    // After a write the second Big section is folded into the first. "late" follows the 200000
    // values, "added" comes next, the duplicate VALUE 5 line is gone, and Other stays last.
    EXPECT_TRUE(testenv::ReadFile(file)
                == "REGEDIT4\r\n" + big + valueLines("Value 42", "changed") + line("late", "1") + line("added", "new")
                    + other);
    EXPECT_EQ(reg.GetRegistryValue("Value 42").toString(), "changed");
}

// What another writer puts in the file is what the next read gives, also when the file keeps its
// place, its size and its modification time to the nanosecond.
TEST(RegistryHiveFile, AChangeByAnotherWriterIsRead)
{
    testenv::ClearRegistry();
    const QString file = RegistryHive::HiveFile(HKEY_CURRENT_USER);
    // Only the four data characters differ between cases, so every rewrite gives a file of the
    // same size.
    const auto hive = [](const char *data) {
        return QByteArray("REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Test]\r\n\"name\"=\"") + data + "\"\r\n";
    };
    RegistryRoutines reg;
    reg.hkey = HKEY_CURRENT_USER;
    reg.KeyRoot = QStringLiteral("Software\\Test");
    testenv::WriteFile(file, hive("aaaa"));
    // The first read loads the file; each later read must see what the other writer changed.
    ASSERT_EQ(reg.GetRegistryValue("name").toString(), "aaaa");

    // The cases overwrite the same file in place, then replace it with a new file that QSaveFile
    // renames over it, and then write in place again after that replacement.
    const struct {
        const char *how;
        bool inPlace;
        const char *data;
    } cases[] = {{"rewritten in place", true, "bbbb"},
                 {"replaced by a new file", false, "cccc"},
                 {"rewritten in place again", true, "dddd"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.how);
        struct stat before {};
        ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &before), 0);
        if (c.inPlace) {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(hive(c.data));
        } else {
            QSaveFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(hive(c.data));
            ASSERT_TRUE(f.commit());
        }
        // The access and modification times from before the write are put back. Size and mtime
        // then match to the nanosecond, so only the contents tell the versions apart.
        const timespec times[2] = {before.st_atim, before.st_mtim};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(file).constData(), times, 0), 0);
        struct stat after {};
        ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &after), 0);
        ASSERT_EQ(after.st_size, before.st_size);
        ASSERT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
        ASSERT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
        EXPECT_EQ(reg.GetRegistryValue("name").toString(), QString::fromLatin1(c.data));
    }
}

// A hive of 16 MB of keys, as another tool may fill one: groups of a thousand keys, each with a
// subkey, some with a value, and keys listed again later under another spelling of their path.
struct ManyKeys {
    // 150 groups of 1000 keys, so there are 150000 keys in all.
    static constexpr int groups = 150;
    QByteArray text = "REGEDIT4\r\n";
    ManyKeys()
    {
        // 17 << 20 bytes is 17 MB of room. The text ends just over 16 MB, so the appends need no
        // further growth.
        text.reserve(17 << 20);
        // Key i belongs to group i / 1000, so Key 7001 is in Group 7.
        for (int i = 0; i < groups * 1000; ++i) {
            const QByteArray key = "\r\n[HKEY_CURRENT_USER\\Software\\Many\\Group " + QByteArray::number(i / 1000)
                + "\\Key " + QByteArray::number(i);
            text += key + "]\r\n";
            // Every hundredth key gets a value "n" holding its index. Key 123400 has n = "123400",
            // and Key 123401 has no value.
            if (i % 100 == 0)
                text += "\"n\"=\"" + QByteArray::number(i) + "\"\r\n";
            text += key + "\\Options]\r\n";
            // After the last key of each group, where i % 1000 == 999, a Late key is listed in
            // other capitals. It holds a quoted value named "@" of type hex(0) with no data.
            if (i % 1000 == 999)
                text += "\r\n[HKEY_CURRENT_USER\\SOFTWARE\\many\\GROUP " + QByteArray::number(i / 1000)
                    + "\\Late]\r\n\"@\"=hex(0):\r\n";
        }
    }
};

// The child of the test below: reads the hive it is pointed to, then writes one value into it. It
// reports what it read and its peak memory before, after the read and after the write.
int ChildManyKeys()
{
    // The folder the parent passed is copied into the variable named here before any hive call, so
    // the first parse already sees it.
    qputenv("CORVANE_REGISTRY", qgetenv("CORVANE_TEST_REGISTRY"));
    // This is the peak at start; the parent subtracts it, so only the growth from reading and
    // writing counts.
    const qint64 start = testenv::PeakMemoryKb();
    // text gives the value's data as UTF-8, or "(none)" when the value is absent.
    const auto text = [](const QString &path, const QString &name) {
        const auto v = RegistryHive::Value(HKEY_CURRENT_USER, path, name);
        return v ? QString::fromUtf8(v->data) : QStringLiteral("(none)");
    };
    // The group list is asked for under other capitals. The parent expects 150 groups, with Group
    // 0 first and Group 149 at index 149.
    const QStringList groups = RegistryHive::SubKeys(HKEY_CURRENT_USER, QStringLiteral("software\\MANY"));
    const QStringList group7 = RegistryHive::SubKeys(HKEY_CURRENT_USER, QStringLiteral("Software\\Many\\Group 7"));
    std::printf("groups=%lld %s %s\n", static_cast<long long>(groups.size()), qPrintable(groups.value(0)),
                qPrintable(groups.value(149)));
    // Group 7 holds its 1000 keys plus Late, 1001 in all. Index 999 is Key 7999 and index 1000 is
    // Late, so children are listed in the order they first appear.
    std::printf("group7=%lld %s %s %s\n", static_cast<long long>(group7.size()), qPrintable(group7.value(0)),
                qPrintable(group7.value(999)), qPrintable(group7.value(1000)));
    // Three 0/1 digits, expected "100". The deepest Options key exists despite its capitals, and
    // Key 150000 and Group 150 do not.
    std::printf(
        "exists=%d%d%d\n",
        int(RegistryHive::KeyExists(HKEY_CURRENT_USER,
                                    QStringLiteral("SOFTWARE\\many\\group 149\\key 149999\\OPTIONS"))),
        int(RegistryHive::KeyExists(HKEY_CURRENT_USER, QStringLiteral("Software\\Many\\Group 149\\Key 150000"))),
        int(RegistryHive::KeyExists(HKEY_CURRENT_USER, QStringLiteral("Software\\Many\\Group 150"))));
    // "N" finds "n" without regard to case, and Key 123401 gives "(none)". The empty "@" data
    // turns into empty hex, which leaves two spaces before the name list "@".
    std::printf("values=%s %s %s %s\n", qPrintable(text("Software\\Many\\Group 123\\Key 123400", "N")),
                qPrintable(text("Software\\Many\\Group 123\\Key 123401", "n")),
                qPrintable(text("Software\\Many\\Group 5\\late", "@").toUtf8().toHex()),
                qPrintable(RegistryHive::ValueNames(HKEY_CURRENT_USER, "Software\\Many\\Group 5\\Late").join(',')));
    const qint64 read = testenv::PeakMemoryKb();
    RegValue added;
    // The data includes a terminating NUL; the parent expects the plain text line "Added"="new".
    added.data = QByteArray("new") + '\0';
    std::printf("written=%d\n",
                int(RegistryHive::SetValue(HKEY_CURRENT_USER, "Software\\Many\\Group 7\\Key 7001", "Added", added)));
    std::printf("startKb=%lld\nreadKb=%lld\nwrittenKb=%lld\n", static_cast<long long>(start),
                static_cast<long long>(read), static_cast<long long>(testenv::PeakMemoryKb()));
    return 0;
}
// Registration runs at static initialization under the name the parent passes to
// RunChildForValues; the bool only makes that call happen.
const bool childManyKeys = testenv::RegisterChild("many-keys", ChildManyKeys);

} // namespace

// A hive of 16 MB of keys costs memory about as its text does, is read as it is written, and a
// write gives it back as it was with the one value added.
TEST(RegistryHiveFile, AHiveOfManyKeysCostsAboutItsBytes)
{
    // The folder path ends in a separator, because the file name is appended to it directly.
    const QString folder = testenv::NewFolder("many-keys");
    const ManyKeys hive;
    ASSERT_GT(hive.text.size(), 16 << 20);
    testenv::WriteFile(folder + "HKEY_CURRENT_USER.reg", hive.text);

    // The read runs in a child process, so its peak memory is not raised by this test's own 16 MB
    // string.
    const auto out = testenv::RunChildForValues("many-keys", {"CORVANE_TEST_REGISTRY=" + folder});
    // writtenKb is printed last, so when it is missing the child stopped early.
    ASSERT_TRUE(out.contains("writtenKb")) << "the child did not finish";
    EXPECT_EQ(out.value("groups"), "150 Group 0 Group 149");
    EXPECT_EQ(out.value("group7"), "1001 Key 7000 Key 7999 Late");
    EXPECT_EQ(out.value("exists"), "100");
    EXPECT_EQ(out.value("values"), "123400 (none)  @");
    EXPECT_EQ(out.value("written"), "1");
    const qint64 fileKb = hive.text.size() / 1024;
    const qint64 readKb = out.value("readKb").toLongLong() - out.value("startKb").toLongLong();
    // Both values are the growth over the child's start. For a text of about 16900 KB, reading
    // must stay under about 84500 KB.
    const qint64 writtenKb = out.value("writtenKb").toLongLong() - out.value("startKb").toLongLong();
    // The memory limits are checked only when testenv::kMemoryBoundsHold is set.
    if (testenv::kMemoryBoundsHold) {
        EXPECT_LT(readKb, 5 * fileKb) << "reading " << fileKb << " KB of keys took " << readKb << " KB";
        EXPECT_LT(writtenKb, 6 * fileKb) << "writing " << fileKb << " KB of keys took " << writtenKb << " KB";
    }

    const QByteArray key7001 = "[HKEY_CURRENT_USER\\Software\\Many\\Group 7\\Key 7001]\r\n";
    QByteArray expected = hive.text;
    // The expected file is the original with one line after Key 7001's header, before its Options
    // key. The Late sections and the hex(0) values stay exactly as they were.
    expected.insert(expected.indexOf(key7001) + key7001.size(), "\"Added\"=\"new\"\r\n");
    EXPECT_TRUE(testenv::ReadFile(folder + "HKEY_CURRENT_USER.reg") == expected);
}

// The file is parsed once and kept while it stays as it is: reads after the program's own writes
// give what was written, and a write that fails leaves what the file still holds.
TEST_F(Registry, TheFileIsParsedOnceAndWritesReadBack)
{
    const QString file = RegistryHive::HiveFile(HKEY_LOCAL_MACHINE);
    // as another program left it: nothing of it is kept yet
    testenv::WriteFile(file, testenv::ReadFile(file) + "; from elsewhere\r\n");
    // Parses counts across the whole process, so the test works only with differences from this
    // value.
    const qint64 before = RegistryHive::Parses();
    EXPECT_TRUE(reg.KeyExists());
    EXPECT_FALSE(reg.GetRegistryValue("sText").isValid());
    // KeyExists and the read together cost one parse.
    EXPECT_EQ(RegistryHive::Parses(), before + 1);

    // Each write reaches the file, and the next read gives the new text without parsing again.
    for (const char *text : {"one", "two"}) {
        ASSERT_TRUE(reg.SetRegistryValue("sText", QString::fromLatin1(text), REG_SZ));
        EXPECT_EQ(reg.GetRegistryValue("sText").toString(), text);
        EXPECT_TRUE(testenv::ReadFile(file).contains(QByteArray("\"sText\"=\"") + text + "\"\r\n"));
    }
    EXPECT_EQ(reg.DeleteValue("sText"), 0);
    EXPECT_FALSE(reg.GetRegistryValue("sText").isValid());
    ASSERT_TRUE(reg.SetRegistryValue("sText", QStringLiteral("kept"), REG_SZ));
    // Still one parse: the writes, the reads and the delete all used the hive already parsed.
    EXPECT_EQ(RegistryHive::Parses(), before + 1);

    const QString folder = RegistryFolder();
    const QByteArray written = testenv::ReadFile(file);
    // The folder loses its write bit, so the hive cannot be written. WithoutOverrideRights makes
    // that permission apply to this process.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
    {
        const fixtures::WithoutOverrideRights ordinaryUser;
        EXPECT_FALSE(reg.SetRegistryValue("sText", QStringLiteral("lost"), REG_SZ));
    }
    // The write bit comes back before anything else reads or cleans up the folder.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The failed write changed neither what reads give nor the file's bytes.
    EXPECT_EQ(reg.GetRegistryValue("sText").toString(), "kept");
    EXPECT_TRUE(testenv::ReadFile(file) == written);
}

TEST_F(Registry, AWriteInProgressKeepsItsTemporary)
{
    // another process of the program writing a hive holds the folder's lock, shared
    const QString folder = RegistryFolder();
    // A file named like the hive plus a suffix, as a write in progress leaves one.
    const QString temporary = testenv::WriteFile(folder + "HKEY_CURRENT_USER.reg.QwErTy", "REGEDIT4\r\n");
    // A shared flock on the folder, taken as another process of the program holds it while
    // writing.
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_SH), 0);
    // While any shared lock is held the temporary is not removed.
    RegistryHive::RemoveStaleTemporaries();
    EXPECT_TRUE(QFile::exists(temporary));
    // writes of this process go on meanwhile
    EXPECT_TRUE(reg.SetRegistryValue("sText", QStringLiteral("x"), REG_SZ));
    ::close(fd);
    // Once the lock is released, the temporary counts as stale and is removed.
    RegistryHive::RemoveStaleTemporaries();
    EXPECT_FALSE(QFile::exists(temporary));
    EXPECT_EQ(reg.GetRegistryValue("sText").toString(), QStringLiteral("x"));
}
