#pragma once
class QWidget;

// Keeps a window above the others, or lets it go back among them. The window keeps its place and
// size, is shown if it was hidden, and does not take the focus.
namespace mdlOnTop {
void SetFormOnTop(QWidget *form, bool &onTop);
bool IsFormOnTop(const QWidget *form);
} // namespace mdlOnTop
