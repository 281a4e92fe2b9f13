// The real shell service opens files and folders with the program the desktop registers for their
// type, and says so when there is none, so that the caller can tell the user.
#include "platform/Services.h"
#include "support/ScopedEnv.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

bool write(const QString &path, const QByteArray &text)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
}

QByteArray read(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// A desktop that knows a program for folders and none for anything else (the desktop's own
// program lists are hidden, so nothing of this machine's answers).
TEST(RealShell, OpensWhatTheDesktopHasAProgramForAndSaysWhenItHasNone)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString home = root.path() + QStringLiteral("/home"), system = root.path() + QStringLiteral("/system");
    const QString config = root.path() + QStringLiteral("/config");
    const QString folder = root.path() + QStringLiteral("/Music folder");
    ASSERT_TRUE(QDir().mkpath(home + QStringLiteral("/applications")) && QDir().mkpath(system) && QDir().mkpath(config)
                && QDir().mkpath(folder));
    fixtures::ScopedEnv configHome("XDG_CONFIG_HOME", QFile::encodeName(config));
    fixtures::ScopedEnv dataHome("XDG_DATA_HOME", QFile::encodeName(home));
    fixtures::ScopedEnv dataDirs("XDG_DATA_DIRS", QFile::encodeName(system));
    fixtures::ScopedEnv configDirs("XDG_CONFIG_DIRS", QFile::encodeName(system));

    // the folder program writes down what it was given
    const QString marker = root.path() + QStringLiteral("/opened.txt");
    const QString script = root.path() + QStringLiteral("/open-folder.sh");
    ASSERT_TRUE(write(script, "printf '%s' \"$1\" > '" + QFile::encodeName(marker) + "'\n"));
    ASSERT_TRUE(write(home + QStringLiteral("/applications/corvane-test-folders.desktop"),
                      "[Desktop Entry]\nType=Application\nName=Folders\nExec=/bin/sh " + QFile::encodeName(script)
                          + " %f\nMimeType=inode/directory;\n"));
    ASSERT_TRUE(write(config + QStringLiteral("/mimeapps.list"),
                      "[Default Applications]\ninode/directory=corvane-test-folders.desktop\n"));

    platform::Services::Install(std::unique_ptr<platform::IShellService>()); // the real one
    platform::IShellService &shell = platform::Services::Shell();

    EXPECT_TRUE(shell.Open(folder));
    EXPECT_TRUE(QTest::qWaitFor([&] { return read(marker) == QFile::encodeName(folder); }, 10000))
        << read(marker).constData();

    const QString file = root.path() + QStringLiteral("/notes.bin");
    ASSERT_TRUE(write(file, QByteArray("\x01\x02\x03", 3)));
    EXPECT_FALSE(shell.Open(file));
    EXPECT_FALSE(shell.Open(root.path() + QStringLiteral("/gone")));
    EXPECT_FALSE(shell.Open(QString()));
}
