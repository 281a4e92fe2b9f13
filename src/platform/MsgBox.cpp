/*
 * Keeps the application title in a static and shows message boxes through the message-box service.
 * From a style value it also derives which buttons appear and which one is the default.
 */
#include "platform/MsgBox.h"

#include "platform/Services.h"

#include <QList>

namespace platform {

static QString &titleText()
{
    static QString title;
    return title;
}

QString AppTitle()
{
    return titleText();
}
void SetAppTitle(const QString &title)
{
    titleText() = title;
}

int MsgBox(const QString &prompt, int buttons, const QString &title)
{
    return Services::MessageBox().Show(prompt, buttons, title.isEmpty() ? AppTitle() : title);
}

QList<int> MsgBoxButtons(int buttons)
{
    // The low three bits choose the buttons; 0, 6 and 7 give OK only. The icon values 16 to 64
    // leave these bits alone.
    switch (buttons & 7) {
    case vbOKCancel: return {vbOK, vbCancel};
    case vbAbortRetryIgnore: return {vbAbort, vbRetry, vbIgnore};
    case vbYesNoCancel: return {vbYes, vbNo, vbCancel};
    case vbYesNo: return {vbYes, vbNo};
    case vbRetryCancel: return {vbRetry, vbCancel};
    default: return {vbOK};
    }
}

int MsgBoxDefaultButton(int buttons)
{
    const QList<int> list = MsgBoxButtons(buttons);
    // Bits 8 and 9 pick the default: vbYesNoCancel + vbDefaultButton2 = 259 gives index 1, vbNo.
    // An index past the list, as with vbDefaultButton3 and vbYesNo, falls back to the first
    // button.
    const int index = (buttons >> 8) & 3;
    return list.value(index, list.first());
}

} // namespace platform
