#pragma once
#include <QIcon>
#include <QString>
class QWidget;

// Window icons from the program's icon resources, by name without regard to case.
namespace mdlSetFormIcon32 {
// Sets the icon on the window and, with alsoOwner, on its top owner. A name the resources do not
// hold gives an empty icon.
void SetFormIcon(QWidget *window, const QString &name, bool alsoOwner);
QIcon LoadResourceIcon(const QString &name);
} // namespace mdlSetFormIcon32
