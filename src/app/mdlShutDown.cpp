/*
 * Ends the session through the platform power service, choosing reboot, power-off or log-off from
 * the flag bits. A failure is kept as an ErrorRecord that LastError returns. ShowTurnOffCountdown
 * starts the countdown and then shows its form modally.
 */
#include "app/mdlShutDown.h"

#include "app/g_frmTurnOff.h"
#include "platform/Forms.h"
#include "platform/ProgramFolder.h"
#include "platform/Services.h"

#include <cerrno>
#include <cstring>

namespace mdlShutDown {

namespace {
// Persists between calls and is reset at the start of every ShutdownSystem call.
ErrorRecord g_lastError;

void setError(qint32 number, const QString &description)
{
    g_lastError.Number = number;
    g_lastError.Source = platform::ExecutableName() + QStringLiteral(".mShutDown");
    g_lastError.Description = description;
}
} // namespace

ErrorRecord LastError()
{
    return g_lastError;
}

void ShowTurnOffCountdown(qint32 seconds)
{
    g_frmTurnOff *form = platform::Forms::get<g_frmTurnOff>();
    form->StartShutDown(seconds);
    form->Show(platform::vbModal);
}

bool ShutdownSystem(qint32 flags)
{
    g_lastError = ErrorRecord();
    // Only values 0 to 31 are accepted; anything else is refused before the power service is
    // asked.
    if (flags < 0 || flags > 31) {
        setError(ERR_INVALID_FLAGS, QStringLiteral("Invalid parameter to ShutdownSystem: ") + QString::number(flags));
        return false;
    }
    if (IsWinNT() && !EnableShutdownPrivilege())
        return false;

    platform::IPowerService &power = platform::Services::Power();
    bool accepted = false;
    // The reboot bit wins over shutdown and power-off. Flags with none of these bits set log off.
    if (flags & EWX_REBOOT)
        accepted = power.Reboot();
    else if (flags & (EWX_SHUTDOWN | EWX_POWEROFF))
        accepted = power.PowerOff();
    else
        accepted = power.LogOff();
    if (!accepted) {
        setError(ERR_SHUTDOWN_FAILED, QStringLiteral("ShutdownSystem failed: ") + ApiErrorText(EPERM));
        return false;
    }
    return true;
}

bool IsWinNT()
{
    // Always false, so ShutdownSystem never calls EnableShutdownPrivilege.
    return false;
}

bool EnableShutdownPrivilege()
{
    return true;
}

QString ApiErrorText(qint32 code)
{
    // Zero and negative codes give an empty text.
    if (code <= 0)
        return QString();
    char buffer[256] = {};
    // the GNU strerror_r returns the text, which may or may not be the buffer
    const char *text = strerror_r(code, buffer, sizeof buffer);
    return text ? QString::fromLocal8Bit(text) : QString();
}

} // namespace mdlShutDown
