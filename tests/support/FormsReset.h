#pragma once
#include "app/mdlMain.h"
#include "platform/Forms.h"

#include <QCoreApplication>
#include <QEvent>

namespace testenv {

// Unloads every window as the program's shutdown does, and lets Qt delete them.
inline void UnloadAllForms()
{
    mdlMain::g_bUnloading = true;
    for (platform::Form *form : platform::Forms::all())
        form->Unload();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    mdlMain::g_bUnloading = false;
    mdlMain::g_bSplashUp = false;
}

} // namespace testenv
