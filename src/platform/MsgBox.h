#pragma once
#include <QString>

// Message box buttons, icons and answers, with their usual values.
enum MsgBoxStyle : int {
    vbOKOnly = 0,
    vbOKCancel = 1,
    vbAbortRetryIgnore = 2,
    vbYesNoCancel = 3,
    vbYesNo = 4,
    vbRetryCancel = 5,
    vbCritical = 16,
    vbQuestion = 32,
    vbExclamation = 48,
    vbInformation = 64,
    vbDefaultButton1 = 0,
    vbDefaultButton2 = 256,
    vbDefaultButton3 = 512,
};

enum MsgBoxResult : int {
    vbOK = 1,
    vbCancel = 2,
    vbAbort = 3,
    vbRetry = 4,
    vbIgnore = 5,
    vbYes = 6,
    vbNo = 7,
};

namespace platform {

// Shows a message box through the message-box service. An empty title shows the application title.
int MsgBox(const QString &prompt, int buttons = vbOKOnly, const QString &title = QString());

// The application title: the default caption of message boxes.
QString AppTitle();
void SetAppTitle(const QString &title);

// The buttons of a style, in their order, and the one chosen by default (for dialogs and fakes).
QList<int> MsgBoxButtons(int buttons);
int MsgBoxDefaultButton(int buttons);

} // namespace platform

using platform::MsgBox;
