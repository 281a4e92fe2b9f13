#pragma once
#include <QString>
#include <QtGlobal>

// Ending the session or turning the computer off, and the 30-second countdown before it.
namespace mdlShutDown {

// The flag word of ShutdownSystem, by the usual values; 0 alone logs off.
constexpr qint32 EWX_LOGOFF = 0;
constexpr qint32 EWX_SHUTDOWN = 1;
constexpr qint32 EWX_REBOOT = 2;
constexpr qint32 EWX_FORCE = 4;
constexpr qint32 EWX_POWEROFF = 8;
constexpr qint32 EWX_FORCEIFHUNG = 16;

// Error numbers left by ShutdownSystem and EnableShutdownPrivilege.
constexpr qint32 ERR_SHUTDOWN_FAILED = qint32(0x8004062Bu);
constexpr qint32 ERR_NO_PRIVILEGE_VALUE = qint32(0x8004062Cu);
constexpr qint32 ERR_NO_PROCESS = qint32(0x8004062Du);
constexpr qint32 ERR_NO_PRIVILEGE = qint32(0x8004062Eu);
constexpr qint32 ERR_INVALID_FLAGS = qint32(0x8004062Fu);

struct ErrorRecord {
    qint32 Number = 0;
    QString Source;
    QString Description;
};
// What the last failure left; Number 0 when the last call succeeded.
ErrorRecord LastError();

// Loads the countdown window, starts it at the given seconds and shows it modally.
void ShowTurnOffCountdown(qint32 seconds);

// Asks the session manager to end the session (0), turn off (1 or 8) or restart (2); the force
// bits (4, 16) are accepted and change nothing. False when the flags are out of range or the
// request was refused.
bool ShutdownSystem(qint32 flags);

// Whether a privilege must be enabled in the process before a shutdown request. The session
// manager checks the request itself, so this is false here.
bool IsWinNT();
bool EnableShutdownPrivilege();

// The system's text for an error number; "" when it has none.
QString ApiErrorText(qint32 code);

} // namespace mdlShutDown
