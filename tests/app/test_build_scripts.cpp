// scripts/run and scripts/test on a tree of their own, with cmake and ctest standing in as
// recorders: run builds the program alone, test builds everything, and a parallel level the user
// set is left to the tools.
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

// A tool that records how it was called in the tree's calls.log.
QByteArray recorder(const QByteArray &extra = {})
{
    return "#!/bin/sh\necho \"$(basename \"$0\") $*\" >> \"$CALLS\"\n" + extra;
}

// A copy of the run, test and install scripts with stand-ins for everything they call.
QString tree(const QString &name)
{
    const QString root = testenv::NewFolder(name);
    for (const char *script : {"run", "test", "install"}) {
        QDir().mkpath(root + "scripts");
        QFile::copy(QStringLiteral(CORVANE_SCRIPTS "/") + script, root + "scripts/" + script);
    }
    const QList<QPair<QString, QByteArray>> files = {
        {"scripts/settings-root", "exit 0\n"},
        {"scripts/check-format", "exit 0\n"},
        {"resources/sound/notify.wav", "RIFF"},
        {"resources/SysIcon/systrayicon.ico", "ico"},
        {"resources/Help.html", "<html>"},
        {"build/corvane", recorder()},
        {"bin/cmake", recorder()},
        {"bin/ctest", recorder()},
        {"bin/nproc", "echo 7\n"},
        // every package is there: nothing is installed
        {"bin/dpkg-query", "printf 'install ok installed'\n"},
    };
    for (const auto &[path, text] : files) {
        QDir().mkpath(QFileInfo(root + path).path());
        testenv::WriteFile(root + path, text);
        QFile(root + path).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    return root;
}

TEST(BuildScripts, RunBuildsTheProgramAloneAndTestEverythingKeepingTheUsersParallelLevel)
{
    const struct {
        const char *script;
        QStringList environment;
        QStringList calls; // of cmake --build, ctest and the program
    } cases[] = {
        {"run", {}, {"cmake --build build -j7 --target corvane", "corvane -st"}},
        {"run", {"CMAKE_BUILD_PARALLEL_LEVEL=2"}, {"cmake --build build --target corvane", "corvane -st"}},
        {"test", {}, {"cmake --build build -j7", "ctest --test-dir build --output-on-failure -j7 --timeout 600"}},
        {"test",
         {"CMAKE_BUILD_PARALLEL_LEVEL=2", "CTEST_PARALLEL_LEVEL=3"},
         {"cmake --build build", "ctest --test-dir build --output-on-failure --timeout 600"}},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(c.script, c.environment.join(' ')).toStdString());
        const QString root = tree(QStringLiteral("scripts%1").arg(++n));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("CMAKE_BUILD_PARALLEL_LEVEL"));
        env.remove(QStringLiteral("CTEST_PARALLEL_LEVEL"));
        for (const QString &pair : c.environment)
            env.insert(pair.section('=', 0, 0), pair.section('=', 1));
        env.insert(QStringLiteral("PATH"), root + "bin:" + env.value(QStringLiteral("PATH")));
        env.insert(QStringLiteral("CALLS"), root + "calls.log");
        env.insert(QStringLiteral("CORVANE_HOME"), root + "home/");
        QProcess script;
        script.setProcessEnvironment(env);
        script.start(QStringLiteral("bash"), {root + "scripts/" + c.script, QStringLiteral("-st")});
        ASSERT_TRUE(script.waitForFinished(60000));
        EXPECT_EQ(script.exitCode(), 0) << script.readAllStandardError().toStdString();

        QStringList calls;
        for (const QString &line : QString::fromUtf8(testenv::ReadFile(root + "calls.log")).split('\n'))
            if (line.startsWith("cmake --build") || line.startsWith("ctest") || line.startsWith("corvane"))
                calls << line;
        EXPECT_EQ(calls, c.calls);
    }
}

} // namespace
