// Every test binary starts here: the environment is set before Qt starts, so no test can reach the
// user's own settings, files, sound card, or the real power-off.
#include "support/ChildProcess.h"
#include "support/Fakes.h"
#include "support/TestEnv.h"
#include "support/ThreadSanitizer.h"

#include "app/RegistryRoutines.h"
#include "app/mdlModes.h"
#include "platform/ProgramFolder.h"
#include "platform/RegistryHive.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QUuid>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <string>
#include <thread>
#include <unistd.h>

#ifdef CORVANE_TSAN
// A helper program forked while other threads run (by QProcess, or by the harness where it must
// change user first) only runs a program: the sanitizer is not to end it for the fork. Qt and the
// disc and codec libraries are not built with the sanitizer: what they touch inside is not ours to
// judge. The longest history of each thread, so that a report can name both sides.
extern "C" const char *__tsan_default_options()
{
    return "die_after_fork=0:ignore_noninstrumented_modules=1:history_size=7";
}
// A queued call's functor is made on the calling thread and run on the receiver's; Qt hands it over
// under a lock of its own, which the sanitizer cannot see in a Qt not built with it. Both ends: the
// post (invokeMethod), and the call of the functor (Qt's slot object); a worker that posts and
// runs on for long (a conversion) no longer has the stack of its post when the call runs.
extern "C" const char *__tsan_default_suppressions()
{
    return "race:invokeMethod\nrace:qobjectdefs_impl.h\n";
}
#endif

namespace {

std::string g_root;

constexpr const char *ChildSwitch = "--corvane-child=";

std::map<std::string, int (*)()> &children()
{
    static std::map<std::string, int (*)()> entries;
    return entries;
}

// The entry named by the child switch, or null when the binary runs its tests.
int (*childEntry(int argc, char **argv))()
{
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], ChildSwitch, std::strlen(ChildSwitch)) == 0) {
            const auto found = children().find(argv[i] + std::strlen(ChildSwitch));
            if (found == children().end()) {
                std::fprintf(stderr, "no child entry %s\n", argv[i]);
                std::exit(2);
            }
            return found->second;
        }
    return nullptr;
}

void makeEnv()
{
    char tmpl[] = "/tmp/corvane-test-XXXXXX";
    const char *dir = mkdtemp(tmpl);
    if (!dir) {
        std::perror("mkdtemp");
        std::exit(2);
    }
    g_root = dir;
    const auto set = [](const char *name, const std::string &value) { setenv(name, value.c_str(), 1); };
    set("QT_QPA_PLATFORM", "offscreen");
    set("LANG", "en_US.UTF-8");
    set("TZ", "UTC");
    tzset();
    set("SDL_AUDIODRIVER", "dummy");
    set("HOME", g_root + "/home");
    set("CORVANE_HOME", g_root + "/program");
    set("CORVANE_REGISTRY", g_root + "/registry");
    set("XDG_CONFIG_HOME", g_root + "/config");
    set("XDG_DATA_HOME", g_root + "/data");
    set("XDG_CACHE_HOME", g_root + "/cache");
    set("XDG_RUNTIME_DIR", g_root + "/runtime");
    unsetenv("CORVANE_DRIVES");
    // the CD database lookup never leaves the machine: tests that want a server start their own
    set("CORVANE_CDDB_SERVER", "127.0.0.1:1");
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    for (const char *sub : {"/home", "/program", "/registry", "/config", "/data", "/cache", "/runtime"})
        QDir().mkpath(QString::fromStdString(g_root + sub));
    QFile::setPermissions(QString::fromStdString(g_root + "/runtime"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// Puts the files the program ships into the program folder, as the install script does.
void copyShippedFiles()
{
    const QString from = QStringLiteral(CORVANE_RESOURCE_DIR) + QLatin1Char('/');
    const QString to = platform::ProgramFolder();
    for (const char *rel : {"sound/notify.wav", "SysIcon/systrayicon.ico", "Help.html"}) {
        const QString target = to + QLatin1String(rel);
        QDir().mkpath(QFileInfo(target).path());
        QFile::copy(from + QLatin1String(rel), target);
    }
}

class FreshFakes : public testing::EmptyTestEventListener
{
    void OnTestStart(const testing::TestInfo &) override { fakes::InstallAll(); }
};

} // namespace

namespace testenv {

QString Root()
{
    return QString::fromStdString(g_root);
}

void ClearRegistry()
{
    QDir(platform::RegistryFolder()).removeRecursively();
    QDir().mkpath(platform::RegistryFolder());
}

void CreateSettingsRoot()
{
    const QString root = QStringLiteral("SOFTWARE\\Pellmarsh\\Corvane\\");
    for (const char *sub : {"General", "Events", "ID3 Tags", "Display", "Formats\\WAV", "Formats\\ACM", "Formats\\MP3",
                            "Formats\\WMA", "Formats\\OGG", "Formats\\APE"})
        platform::RegistryHive::CreateKey(platform::HKEY_LOCAL_MACHINE, root + QLatin1String(sub));
}

bool InstallSettingsRoot()
{
    // the step reads where the hives are from the environment this harness set
    return RunProgram(QStringLiteral("bash"), {QStringLiteral(CORVANE_SCRIPTS "/settings-root")}).Ok();
}

namespace {
RegistryRoutines settingsKey(const QString &subkey)
{
    RegistryRoutines reg;
    reg.hkey = platform::HKEY_LOCAL_MACHINE;
    reg.KeyRoot = mdlModes::SettingsRoot();
    reg.Subkey = subkey;
    return reg;
}
} // namespace

bool StoreSetting(const QString &subkey, const QString &name, const QString &value)
{
    return settingsKey(subkey).SetRegistryValue(name, value, platform::REG_SZ);
}

QString StoredSetting(const QString &subkey, const QString &name)
{
    return RegText(settingsKey(subkey), name);
}

QString WriteFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(bytes);
    return path;
}

QByteArray ReadFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool RegisterChild(const char *name, int (*entry)())
{
    return children().emplace(name, entry).second;
}

QStringList ChildArguments(const char *name)
{
    return {QString::fromLatin1(ChildSwitch) + QString::fromLatin1(name)};
}

QByteArray RunChild(const char *name, const QStringList &environment)
{
    const std::unique_ptr<ChildProcess> child = StartChild(name, environment);
    return child->WaitForFinished(120000) && child->Ok() ? child->Output() : QByteArray();
}

QMap<QByteArray, QString> RunChildForValues(const char *name, const QStringList &environment)
{
    QMap<QByteArray, QString> values;
    for (const QByteArray &line : RunChild(name, environment).split('\n'))
        if (line.contains('='))
            values.insert(line.left(line.indexOf('=')), QString::fromUtf8(line.mid(line.indexOf('=') + 1)));
    return values;
}

QString NewFolder(const QString &name)
{
    const QString path = Root() + QStringLiteral("/work/") + name + QLatin1Char('-')
        + QUuid::createUuid().toString(QUuid::WithoutBraces).left(8) + QLatin1Char('/');
    QDir().mkpath(path);
    return path;
}

// (here beside the entries it starts, so that a benchmark that links the harness for its fixtures
// does not take this file's main with them)
std::unique_ptr<ChildProcess> StartChild(const char *name, const QStringList &environment, const ProgramStart &how)
{
    ProgramStart start = how;
    start.environment = environment + how.environment;
    return std::make_unique<ChildProcess>(QCoreApplication::applicationFilePath(), ChildArguments(name), start);
}

} // namespace testenv

int main(int argc, char **argv)
{
#ifdef CORVANE_TSAN
    // the sanitizer's own thread starts with the first thread: before any test counts threads
    std::thread([] {}).join();
#endif
    makeEnv();
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    fakes::InstallAll();
    copyShippedFiles();
    int rc = 0;
    if (int (*entry)() = childEntry(argc, argv)) {
        rc = entry();
    } else {
        testing::InitGoogleTest(&argc, argv);
        testing::UnitTest::GetInstance()->listeners().Append(new FreshFakes);
        rc = RUN_ALL_TESTS();
    }
    QDir(QString::fromStdString(g_root)).removeRecursively();
    return rc;
}
