#include "app/mdlMain.h"

#include "app/RegistryRoutines.h"
#include "app/TempFolders.h"
#include "app/frmOptions.h"
#include "app/g_frmSplash.h"
#include "app/mdlEndSignals.h"
#include "app/mdlModes.h"
#include "convert/g_frmAudioProp.h"
#include "engines/Engines.h"
#include "mainwindow/frmMain.h"
#include "platform/CommandLine.h"
#include "platform/Forms.h"
#include "platform/HeapTuning.h"
#include "platform/MsgBox.h"
#include "platform/RegistryHive.h"
#include "platform/cContextMenu.h"

#include <QCoreApplication>
#include <QLocale>
#include <QPointer>
#include <cmath>
#include <cstdlib>
#include <malloc.h>

using namespace mdlModes;

using platform::Forms;

namespace mdlMain {

bool g_bSplashUp = false;
bool g_bUnloading = false;
std::function<void(const QString &)> g_statusObserver;

namespace {
// start-up's own settings object; it lives as long as the program
RegistryRoutines &mainRegistry()
{
    static RegistryRoutines reg;
    return reg;
}
// set when start-up found the program cannot work on this machine
bool g_bCannotRun = false;
} // namespace

void TuneHeap()
{
    // FFmpeg's decoders take and give back some hundreds of KB for every file opened: with the heap
    // trimmed after each, or such blocks mapped and unmapped, every page of the next file's is
    // faulted in anew (a row's probe cost up to three times its work). They come from the heap,
    // and a few megabytes freed stay in it for the next file.
    ::mallopt(M_MMAP_THRESHOLD, platform::kHeapMmapThreshold);
    ::mallopt(M_TRIM_THRESHOLD, platform::kHeapTrimThreshold);
}

void Main()
{
    TuneHeap();
    g_bCannotRun = false;
    try {
        mdlModes::InitModes();
    } catch (...) {
    }

    // what a write of the settings killed with the program left behind
    platform::RegistryHive::RemoveStaleTemporaries();

    bool rootExists = false;
    try {
        RegistryRoutines &reg = mainRegistry();
        reg.hkey = HKEY_LOCAL_MACHINE;
        reg.KeyRoot = QStringLiteral("SOFTWARE\\") + g_sCompanyKey + QLatin1Char('\\') + g_sProductName;
        reg.Subkey = QStringLiteral("General");
        rootExists = reg.KeyExists();
    } catch (...) {
        rootExists = false;
    }
    if (!rootExists) {
        MsgBox(
            QStringLiteral("This program cannot run, please reinstall the software or connect to the sofrware aurhor.")
                + QStringLiteral("\r\n\r\n") + QStringLiteral("The main reistry key doesn't existed."),
            vbInformation | vbOKOnly, g_sProductName);
        return;
    }

    // The common controls need no start here.

    // the temporary files that copies of the program which have ended could not take away
    TempFolders::SweepLeftFolders();

    g_bSplashUp = true;
    const QPointer<g_frmSplash> splash = Forms::get<g_frmSplash>();
    splash->SetCaption(g_sProductName + QLatin1Char(' ') + g_sVersion);
    splash->Show(platform::vbModeless);
    splash->repaint();
    Engines::StartOpeningCodecs();
    splash->FadeIn();

    SetSplashStatus(QStringLiteral("Loading options..."));
    Forms::get<frmOptions>();
    // the output-format dialog is the first to call FFmpeg, which every engine needs
    const QString codecsMissing = Engines::CodecsMissing();
    if (!codecsMissing.isEmpty()) {
        Forms::unload<g_frmSplash>(); // it stays on top and would hide the box
        MsgBox(codecsMissing, vbCritical | vbOKOnly);
        g_bCannotRun = true;
        return;
    }
    SetSplashStatus(QStringLiteral("Loading audio properties..."));
    Forms::get<g_frmAudioProp>();
    SetSplashStatus(QStringLiteral("Loading GUI..."));
    frmMain *main = Forms::get<frmMain>();

    if (g_bSplashUp)
        Forms::unload<g_frmSplash>();

    main->Show(platform::vbModeless);
    if (platform::CommandLine() == QLatin1String("-st"))
        main->GoSysTray();
}

int Run()
{
    Main();
    frmMain *main = Forms::loaded<frmMain>();
    if (!main)
        return g_bCannotRun ? EXIT_FAILURE : 0;
    // The program ends with its main window, whatever other window is still loaded. Not quit(): that
    // first asks every shown window to close, and the main window, still in its unload when it would
    // ask, refuses; so would a window that will not go.
    QObject::connect(main, &platform::Form::Unloaded, QCoreApplication::instance(), [] { QCoreApplication::exit(0); });
    // a kill or Ctrl+C ends it as Exit does, with no question
    const mdlEndSignals::Watch endSignals([] {
        if (frmMain *loaded = Forms::loaded<frmMain>())
            loaded->EndUnasked();
        else
            QCoreApplication::exit(0);
    });
    return QCoreApplication::exec();
}

void SetSplashStatus(const QString &text)
{
    if (!g_bSplashUp)
        return;
    if (g_statusObserver)
        g_statusObserver(text);
    // a splash closed by a double-click stays closed
    if (g_frmSplash *splash = Forms::loaded<g_frmSplash>())
        splash->SetStatus(text);
}

void EmptyHook()
{
}

void DisableGPFaultBox()
{
    // There is no crash dialog to suppress here.
    if (InIDE())
        return;
}

bool InIDE()
{
    static bool inIde = false;
    return inIde;
}

QString FormatByteCount(qint64 bytes)
{
    if (bytes < 0)
        return QString();
    if (bytes == 0)
        return QStringLiteral("0");
    static const char *const units[] = {"", " KB", " MB", " GB", " TB"};
    double v = double(bytes);
    int n = 0;
    while (v >= 1000.0 && n < 4) {
        v /= 1024.0;
        ++n;
    }
    const int decimals = v < 10.0 ? 2 : (v < 100.0 ? 1 : 0);
    const double scale = std::pow(10.0, decimals);
    const double rounded = std::round(v * scale) / scale; // halves away from zero
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale.toString(rounded, 'f', decimals) + QLatin1String(units[n]);
}

} // namespace mdlMain
