// Settings access: what callers read back after writes of every kind, and the hive file itself.
#include "app/RegistryRoutines.h"
#include "platform/ProgramFolder.h"
#include "platform/RegistryHive.h"
#include "support/TestEnv.h"

#include <QFile>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace platform;

namespace {

class Registry : public testing::Test
{
protected:
    void SetUp() override
    {
        testenv::ClearRegistry();
        testenv::CreateSettingsRoot();
        reg.hkey = HKEY_LOCAL_MACHINE;
        reg.KeyRoot = QStringLiteral("SOFTWARE\\Pellmarsh\\Corvane");
        reg.Subkey = QStringLiteral("General");
    }
    RegistryRoutines reg;
};

TEST_F(Registry, TextRoundTripAndEmptyTextReadsAsDefault)
{
    EXPECT_TRUE(reg.SetRegistryValue("sText", QStringLiteral("Grüße \"quoted\" C:\\path"), REG_SZ));
    EXPECT_EQ(reg.GetRegistryValue("sText").toString(), QStringLiteral("Grüße \"quoted\" C:\\path"));

    // an empty text is stored without data: it exists, but reads as the caller's default
    EXPECT_TRUE(reg.SetRegistryValue("sEmpty", QString(), REG_SZ));
    EXPECT_TRUE(RegistryHive::ValueNames(HKEY_LOCAL_MACHINE, reg.KeyPath()).contains("sEmpty"));
    EXPECT_FALSE(reg.GetRegistryValue("sEmpty").isValid());
    EXPECT_EQ(reg.GetRegistryValue("sEmpty", QStringLiteral("dflt")).toString(), "dflt");

    // a number written as text comes back as its decimal text
    EXPECT_TRUE(reg.SetRegistryValue("lNumber", 42, REG_SZ));
    EXPECT_EQ(reg.GetRegistryValue("lNumber").toString(), "42");
}

TEST_F(Registry, LongTextIsReadWhole)
{
    const QString text(5000, QLatin1Char('x'));
    ASSERT_TRUE(reg.SetRegistryValue("sLong", text, REG_SZ));
    EXPECT_EQ(reg.GetRegistryValue("sLong").toString(), text);
}

TEST_F(Registry, MissingValuesAndKeys)
{
    EXPECT_FALSE(reg.GetRegistryValue("nothing").isValid());
    EXPECT_EQ(reg.GetRegistryValue("nothing", 7).toInt(), 7);

    RegistryRoutines missing = reg;
    missing.Subkey = QStringLiteral("NoSuchKey");
    EXPECT_FALSE(missing.KeyExists());
    EXPECT_EQ(missing.GetRegistryValue("x", QStringLiteral("d")).toString(), "d");

    const QByteArray before = testenv::ReadFile(RegistryHive::HiveFile(HKEY_LOCAL_MACHINE));
    EXPECT_FALSE(missing.SetRegistryValue("x", QStringLiteral("y"), REG_SZ));
    EXPECT_FALSE(missing.KeyExists());
    EXPECT_EQ(testenv::ReadFile(RegistryHive::HiveFile(HKEY_LOCAL_MACHINE)), before);
}

TEST_F(Registry, OtherValueTypes)
{
    EXPECT_TRUE(reg.SetRegistryValue("dw", 5, REG_DWORD));
    const QVariant dw = reg.GetRegistryValue("dw");
    EXPECT_EQ(dw.typeId(), QMetaType::Int);
    EXPECT_EQ(dw.toInt(), 5);

    EXPECT_TRUE(reg.SetRegistryValue("neg", -2, REG_DWORD));
    EXPECT_EQ(reg.GetRegistryValue("neg").toInt(), -2);

    const QString multi = QStringLiteral("a") + QChar(0) + QStringLiteral("b") + QChar(0);
    EXPECT_TRUE(reg.SetRegistryValue("multi", multi, REG_MULTI_SZ));
    const QString back = reg.GetRegistryValue("multi").toString();
    EXPECT_EQ(back.size(), 3);
    EXPECT_EQ(back, QStringLiteral("a") + QChar(0) + QStringLiteral("b"));

    const QByteArray bytes("\x00\x01\xfe\xff", 4);
    EXPECT_TRUE(reg.SetRegistryValue("bin", bytes, REG_BINARY));
    EXPECT_EQ(reg.GetRegistryValue("bin").toByteArray(), bytes);

    qputenv("CORVANE_TEST_VAR", "expanded");
    EXPECT_TRUE(reg.SetRegistryValue("exp", QStringLiteral("[%CORVANE_TEST_VAR%]"), REG_EXPAND_SZ));
    EXPECT_EQ(reg.GetRegistryValue("exp").toString(), "[expanded]");
    qunsetenv("CORVANE_TEST_VAR");

    // an unknown type code writes nothing and still answers True
    EXPECT_TRUE(reg.SetRegistryValue("odd", QStringLiteral("v"), 11));
    EXPECT_FALSE(reg.GetRegistryValue("odd").isValid());
}

TEST_F(Registry, DeleteValueCodes)
{
    ASSERT_TRUE(reg.SetRegistryValue("gone", QStringLiteral("v"), REG_SZ));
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
    other.KeyRoot = QStringLiteral("software\\PELLMARSH\\corvane");
    other.Subkey = QStringLiteral("id3 tags");
    EXPECT_TRUE(other.KeyExists());
    other.Subkey.clear();
    EXPECT_TRUE(other.KeyExists());
    other.Subkey = QStringLiteral("Formats");
    EXPECT_TRUE(other.KeyExists()); // exists through its listed children
}

TEST(RegistryTrimNull, CutsAtTheFirstNul)
{
    QString item = QStringLiteral("abc") + QChar(0) + QStringLiteral("def");
    EXPECT_EQ(RegistryRoutines::TrimNull(item), "abc");
    EXPECT_EQ(item, "abc");
    QString plain = QStringLiteral("plain");
    EXPECT_EQ(RegistryRoutines::TrimNull(plain), "plain");
}

TEST(RegistryHiveFile, IsRegedit4TextWithCrLf)
{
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
    EXPECT_TRUE(text.contains("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Pellmarsh\\Corvane\\Events]\r\n"
                              "\"txtPath\"=\"C:\\\\a \\\"b\\\"\"\r\n"
                              "\"sEmpty\"=hex(1):\r\n"
                              "\"dw\"=dword:000000ff\r\n"));
    EXPECT_FALSE(QByteArray(text).replace("\r\n", "").contains('\n'));
}

TEST(RegistryHiveFile, ReadsHandWrittenFilesWithLfAndContinuedHexLines)
{
    testenv::ClearRegistry();
    testenv::WriteFile(RegistryHive::HiveFile(HKEY_CURRENT_USER),
                       "REGEDIT4\n\n; a comment\n[HKEY_CURRENT_USER\\Software\\Test]\n"
                       "\"name\"=\"value\"\n@=\"default\"\n\"bin\"=hex:01,02,\\\n  03,04\n"
                       "\"multi\"=hex(7):61,00,62,00,00\n");
    RegistryRoutines reg;
    reg.hkey = HKEY_CURRENT_USER;
    reg.KeyRoot = QStringLiteral("Software");
    reg.Subkey = QStringLiteral("Test");
    EXPECT_EQ(reg.GetRegistryValue("name").toString(), "value");
    EXPECT_EQ(reg.GetRegistryValue("").toString(), "default");
    EXPECT_EQ(reg.GetRegistryValue("bin").toByteArray(), QByteArray("\x01\x02\x03\x04"));
    EXPECT_EQ(reg.GetRegistryValue("multi").toString().size(), 3);
}

} // namespace

TEST_F(Registry, AWriteInProgressKeepsItsTemporary)
{
    // another process of the program writing a hive holds the folder's lock, shared
    const QString folder = RegistryFolder();
    const QString temporary = testenv::WriteFile(folder + "HKEY_CURRENT_USER.reg.QwErTy", "REGEDIT4\r\n");
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_SH), 0);
    RegistryHive::RemoveStaleTemporaries();
    EXPECT_TRUE(QFile::exists(temporary));
    // writes of this process go on meanwhile
    EXPECT_TRUE(reg.SetRegistryValue("sText", QStringLiteral("x"), REG_SZ));
    ::close(fd);
    RegistryHive::RemoveStaleTemporaries();
    EXPECT_FALSE(QFile::exists(temporary));
    EXPECT_EQ(reg.GetRegistryValue("sText").toString(), QStringLiteral("x"));
}
