/*
 * Gives the program's arguments joined by blanks. A text set through SetCommandLine replaces them
 * until ResetCommandLine, held in one function-local static for the whole process.
 */
#include "platform/CommandLine.h"

#include <QCoreApplication>
#include <QStringList>
#include <optional>

namespace platform {

static std::optional<QString> &overrideText()
{
    static std::optional<QString> text;
    return text;
}

QString CommandLine()
{
    if (overrideText())
        return *overrideText();
    QStringList args = QCoreApplication::arguments();
    // The first argument is the program's own path, so it is dropped.
    if (!args.isEmpty())
        args.removeFirst();
    return args.join(QLatin1Char(' '));
}

void SetCommandLine(const QString &text)
{
    overrideText() = text;
}
void ResetCommandLine()
{
    overrideText().reset();
}

} // namespace platform
