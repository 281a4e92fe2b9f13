// scripts/check-format on trees of its own: it checks the C++ files git tracks, and where there are
// none to check it says so and fails, without waiting on its standard input.
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

const QByteArray Formatted = "int main()\n{\n    return 0;\n}\n";
const QByteArray Unformatted = "int  main( ){return 0;}\n";

bool git(const QString &tree, const QStringList &args)
{
    return QProcess::execute(QStringLiteral("git"), QStringList{QStringLiteral("-C"), tree} + args) == 0;
}

// A copy of the script and the style file with the given C++ files, tracked by git when asked.
QString tree(const QString &name, bool checkout, const QList<QPair<QString, QByteArray>> &files)
{
    const QString root = testenv::NewFolder(name);
    QDir().mkpath(root + "scripts");
    QFile::copy(QStringLiteral(CORVANE_SCRIPTS "/check-format"), root + "scripts/check-format");
    QFile::copy(QStringLiteral(CORVANE_SCRIPTS "/../.clang-format"), root + ".clang-format");
    for (const auto &[path, text] : files) {
        QDir().mkpath(QFileInfo(root + path).path());
        testenv::WriteFile(root + path, text);
    }
    if (checkout) {
        EXPECT_TRUE(git(root, {"init", "-q"}));
        for (const auto &file : files)
            EXPECT_TRUE(git(root, {"add", file.first}));
    }
    return root;
}

TEST(CheckFormat, FailsClearlyWhereThereIsNothingToCheck)
{
    const struct {
        const char *name;
        bool checkout;
        QList<QPair<QString, QByteArray>> files;
        QStringList args;
        int code;
        QString message; // a part of standard error
    } cases[] = {
        {"no checkout", false, {{"src/a.cpp", Formatted}}, {}, 2, "is not a git checkout"},
        {"no checkout, fixing", false, {{"src/a.cpp", Unformatted}}, {"--fix"}, 2, "is not a git checkout"},
        {"a checkout without C++ files", true, {{"README.md", "text\n"}}, {}, 2, "found no C++ file"},
        {"a formatted file", true, {{"src/a.cpp", Formatted}}, {}, 0, ""},
        {"a file to format", true, {{"src/a.cpp", Formatted}, {"src/b.h", Unformatted}}, {}, 1, "  src/b.h\n"},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString root = tree(QStringLiteral("format%1").arg(++n), c.checkout, c.files);
        QProcess check;
        // standard input stays open: a run that read it would never end
        check.start(QStringLiteral("bash"), QStringList{root + "scripts/check-format"} + c.args);
        ASSERT_TRUE(check.waitForFinished(60000)) << "still running: it reads standard input";
        const QString err = QString::fromUtf8(check.readAllStandardError());
        EXPECT_EQ(check.exitCode(), c.code) << err.toStdString();
        EXPECT_TRUE(err.contains(c.message)) << err.toStdString();
        // nothing is formatted: a check only lists, and a fix that finds no file does nothing
        EXPECT_EQ(testenv::ReadFile(root + c.files.first().first), c.files.first().second);
    }
}

// What git prints for args in tree, one entry a line; fails the test when git does.
QStringList gitLines(const QString &tree, const QStringList &args)
{
    QProcess git;
    git.start(QStringLiteral("git"), QStringList{QStringLiteral("-C"), tree} + args);
    EXPECT_TRUE(git.waitForFinished(60000));
    EXPECT_EQ(git.exitCode(), 0) << git.readAllStandardError().toStdString();
    return QString::fromUtf8(git.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// A name libFuzzer gives what it leaves where it runs: its workers' logs, the inputs it found.
bool fuzzerOutput(const QString &path)
{
    static const QRegularExpression name(
        QStringLiteral("(^|/)(fuzz-[0-9]+\\.log|(crash|leak|timeout|oom|slow-unit)-[0-9a-f]+)$"));
    return name.match(path).hasMatch();
}

// What libFuzzer leaves where it runs stays out of the tree: git holds none of it and offers none
// of it to be added, whatever a fuzz run (with -jobs as well) has left beside the sources.
TEST(SourceTree, FuzzerOutputIsNeitherCommittedNorOfferedToGit)
{
    const QString source = QStringLiteral(CORVANE_SCRIPTS "/..");
    for (const QString &file : gitLines(source, {"ls-files"}))
        EXPECT_FALSE(fuzzerOutput(file)) << "committed: " << file.toStdString();
    // "?? name": untracked and not ignored, so offered to "git add"
    for (const QString &line : gitLines(source, {"status", "--porcelain", "--untracked-files=all"}))
        EXPECT_FALSE(line.startsWith(QLatin1String("?? ")) && fuzzerOutput(line.mid(3)))
            << "offered: " << line.toStdString();

    const QString root = testenv::NewFolder(QStringLiteral("ignored"));
    QFile::copy(QStringLiteral(CORVANE_SCRIPTS "/../.gitignore"), root + ".gitignore");
    ASSERT_TRUE(git(root, {"init", "-q"}));
    for (const char *name :
         {"fuzz-0.log", "fuzz-12.log", "crash-4a06", "leak-9f", "timeout-1", "oom-2", "slow-unit-3", "src/a.cpp"}) {
        QDir().mkpath(QFileInfo(root + name).path());
        testenv::WriteFile(root + name, "x");
    }
    QProcess status;
    status.start(QStringLiteral("git"), {"-C", root, "status", "--porcelain", "--untracked-files=all"});
    ASSERT_TRUE(status.waitForFinished(30000));
    EXPECT_EQ(QString::fromUtf8(status.readAllStandardOutput()), "?? .gitignore\n?? src/a.cpp\n");
}

} // namespace
