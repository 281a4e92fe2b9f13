#pragma once
#include <QList>
#include <QPixmap>
#include <QString>
#include <optional>

class QFrame;
class QLabel;
class QWidget;

// The look the windows share: the title strip and the edition's colours and pictures.
namespace mdlWindowSkin {

// Makes the title strip picTitle (495 twips high, across the top of the window) with its label
// lblTitle in Tahoma 9.75 bold, placed 120 twips in and labelTop twips down.
void AddTitleStrip(QWidget *window, QFrame *&picTitle, QLabel *&lblTitle, qint64 width, const QString &text = QString(),
                   qint64 labelTop = 90);

// Paints the title strip in the option colours: g_lAppColor behind, g_lTextColor for the label.
void PaintTitle(QWidget *picTitle, QLabel *lblTitle);

// The edition's back colour; none when the edition does not set a number.
std::optional<qint64> BackColor();

// Paints the edition's back colour on each widget; false (and nothing painted) when it sets none.
bool PaintBackColor(const QList<QWidget *> &widgets);

// A picture of the "View" folder in the program folder; null when no name is given or the file
// does not load.
QPixmap LoadPicture(const QString &name);

// The edition's back picture on a window and its pages. With fill each paints its own background,
// which a page must do to show the picture without a back colour.
void PaintBackPicture(const QList<QWidget *> &widgets, bool fill = false);

// The edition's title picture on the title strip.
void PaintTitlePicture(QWidget *picTitle);

} // namespace mdlWindowSkin
