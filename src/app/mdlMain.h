#pragma once
#include <QString>
#include <QtGlobal>
#include <functional>

namespace mdlMain {

// True from just before the splash is loaded; status texts reach the splash only while it is set.
extern bool g_bSplashUp;
// Set as the main window starts to unload; until then the settings dialogs hide instead of unloading.
extern bool g_bUnloading;

// The program's start-up; returns once the main window is up (or the program must end).
void Main();
// The heap as the program keeps it, set first thing at start-up (and by what stands in for the
// program's workers): the blocks FFmpeg takes for every file opened stay in it for the next file.
void TuneHeap();
// Starts the program and runs its event loop until the main window has unloaded (SIGTERM and SIGINT
// unload it too, see mdlEndSignals); the exit code.
int Run();
void SetSplashStatus(const QString &text);
void EmptyHook();
void DisableGPFaultBox();
bool InIDE();

// Total size text: divided by 1024 until below 1000, with " KB" ... " TB".
QString FormatByteCount(qint64 bytes);

// Called with every status text as it is shown (for observers such as tests); empty by default.
extern std::function<void(const QString &)> g_statusObserver;

} // namespace mdlMain
