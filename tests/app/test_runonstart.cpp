// The autostart entry written for "start with the session".
#include "app/mdlModes.h"
#include "app/mdlRunOnStart.h"
#include "platform/ProgramFolder.h"
#include "support/TestEnv.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

// The autostart file is removed before and after each test, so no test sees or leaves an entry.
class RunOnStart : public testing::Test
{
protected:
    void SetUp() override
    {
        mdlModes::InitModes();
        QFile::remove(mdlRunOnStart::AutostartFile());
    }
    void TearDown() override { QFile::remove(mdlRunOnStart::AutostartFile()); }
};

TEST_F(RunOnStart, WritesTestsAndRemovesTheEntry)
{
    EXPECT_FALSE(mdlRunOnStart::IsRunOnStart());
    // SetRunOnStart returns 2 when there is no entry to remove, -1 when it creates one and 0 when
    // it removes one.
    EXPECT_EQ(mdlRunOnStart::SetRunOnStart(false), 2); // nothing to remove

    EXPECT_EQ(mdlRunOnStart::SetRunOnStart(true), -1);
    const QString file = mdlRunOnStart::AutostartFile();
    EXPECT_EQ(file, platform::ConfigHome() + "autostart/Corvane.desktop");
    // The command is the executable's full path in double quotes, followed by -st.
    const QString expected =
        QLatin1Char('"') + platform::ExecutableFolder() + platform::ExecutableName() + QStringLiteral("\" -st");
    EXPECT_EQ(mdlRunOnStart::RunOnStartCommand(), expected);
    EXPECT_TRUE(QString::fromUtf8(testenv::ReadFile(file)).contains("\nExec=" + expected + "\n"));
    EXPECT_TRUE(mdlRunOnStart::IsRunOnStart());

    EXPECT_EQ(mdlRunOnStart::SetRunOnStart(false), 0);
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_FALSE(mdlRunOnStart::IsRunOnStart());
}

TEST_F(RunOnStart, AnyOtherCommandIsNotOurs)
{
    const QString exact = mdlRunOnStart::RunOnStartCommand();
    // IsRunOnStart needs the Exec line to equal the command exactly. A change of case, another
    // path, other text, a trailing space or an empty Exec each count as not this program's entry.
    const QString others[] = {exact.toUpper(), QStringLiteral("\"/elsewhere/corvane\" -st"), QStringLiteral("5"),
                              exact + QLatin1Char(' '), QString()};
    for (const QString &exec : others) {
        testenv::WriteFile(mdlRunOnStart::AutostartFile(),
                           ("[Desktop Entry]\nType=Application\nExec=" + exec + "\n").toUtf8());
        EXPECT_FALSE(mdlRunOnStart::IsRunOnStart()) << exec.toStdString();
    }
}

} // namespace
