#pragma once
#include "app/mdlMain.h"
#include "platform/Forms.h"

#include <QCoreApplication>
#include <QEvent>
#include <QList>
#include <QPointer>

namespace testenv {

// Unloads every window as the program's shutdown does, and lets Qt delete them.
inline void UnloadAllForms()
{
    mdlMain::g_bUnloading = true;
    // a window's unload may wait in an event loop, in which one unloaded before it can go
    QList<QPointer<platform::Form>> forms;
    for (platform::Form *form : platform::Forms::all())
        forms << form;
    for (const QPointer<platform::Form> &form : forms)
        if (form)
            form->Unload();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    mdlMain::g_bUnloading = false;
    mdlMain::g_bSplashUp = false;
}

} // namespace testenv
