#pragma once
#include <QString>

namespace platform {

// The text after the program's own path: its arguments joined by single blanks.
QString CommandLine();

// Replaces what CommandLine() answers (tests, and a program started by another entry point).
void SetCommandLine(const QString &text);
void ResetCommandLine();

} // namespace platform
