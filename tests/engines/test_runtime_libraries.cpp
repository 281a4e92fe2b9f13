// Every library the program opens at run time, under the one rule: a missing file, a broken file
// and a library without the functions each leave the table empty with the loader's own reason, and
// the real library opens again once the test's file is taken back.
#include "engines/RuntimeLibrary.h"
#include "engines/burn/BurnFunctions.h"
#include "engines/burn/IsoburnLibrary.h"
#include "engines/ffmpeg/Av.h"
#include "engines/sdl/SdlLibrary.h"
#include "engines/speech/Espeak.h"
#include "support/TestEnv.h"

#include <QFile>
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <functional>

namespace {

struct Library {
    const char *name;
    std::function<void(const QString &)> setFile;
    std::function<bool()> opened;
    std::function<QString()> error;
};

template <class Table> Library Of(const char *name, engines::RuntimeLibrary<Table> &library)
{
    return {name, [&library](const QString &file) { library.SetFileName(file); },
            [&library] { return library.Get() != nullptr; }, [&library] { return library.Error(); }};
}

// What the loader itself says of a file.
QString DlopenReason(const QString &file)
{
    void *handle = dlopen(QFile::encodeName(file).constData(), RTLD_NOW | RTLD_LOCAL);
    if (handle) {
        dlclose(handle);
        return QString();
    }
    return QString::fromLocal8Bit(dlerror());
}

} // namespace

TEST(RuntimeLibraries, AMissingOrBrokenLibraryLeavesNoTableAndTheLoadersReason)
{
    const QString folder = testenv::NewFolder(QStringLiteral("libs"));
    const QString missing = folder + QStringLiteral("libnot-installed.so.1");
    const QString broken = testenv::WriteFile(folder + QStringLiteral("libbroken.so.1"), QByteArray(64, '\x5A'));
    const Library libraries[] = {
        Of("FFmpeg", ffmpeg::FfmpegLibrary()),     Of("SDL2", sdl::SdlLibrary()),
        Of("espeak-ng", espeak::EspeakLibrary()),  Of("libburn", burner::LibburnLibrary()),
        Of("libisofs", burner::LibisofsLibrary()), Of("libisoburn", burner::IsoburnLibrary()),
    };
    for (const Library &library : libraries) {
        SCOPED_TRACE(library.name);
        struct Case {
            QString file, reason;
        };
        const Case cases[] = {
            {missing, DlopenReason(missing)},
            {broken, DlopenReason(broken)},
            // a real library, but not this one
            {QStringLiteral("libz.so.1"), QString()},
        };
        for (const Case &c : cases) {
            SCOPED_TRACE(c.file.toStdString());
            library.setFile(c.file);
            EXPECT_FALSE(library.opened());
            if (c.reason.isEmpty())
                EXPECT_TRUE(library.error().startsWith(QStringLiteral("function "))) << library.error().toStdString();
            else
                EXPECT_EQ(library.error(), c.reason);
        }
        library.setFile(QString());
        EXPECT_TRUE(library.opened()) << library.error().toStdString();
        EXPECT_EQ(library.error(), QString());
    }
}
