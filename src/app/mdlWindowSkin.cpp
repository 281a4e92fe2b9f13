/*
 * Gives the windows their shared look. It builds the title strip and its label and paints them in
 * the option colours. It also paints the edition's back colour or pictures, named in mdlModes
 * settings, onto lists of widgets. Pictures load from the "View" folder under the program folder
 * and are set as each widget's palette Window brush.
 */
#include "app/mdlWindowSkin.h"

#include "app/mdlModes.h"
#include "app/mdlOptions.h"
#include "platform/ColorValue.h"
#include "platform/Form.h"
#include "platform/ProgramFolder.h"

#include <QFrame>
#include <QLabel>

namespace mdlWindowSkin {

namespace {
void setPicture(QWidget *widget, const QPixmap &picture, bool fill)
{
    // The picture becomes the palette's Window brush. Without autoFillBackground a child widget
    // does not paint that brush itself, so fill decides whether each widget shows the picture on
    // its own area.
    QPalette p = widget->palette();
    p.setBrush(QPalette::Window, picture);
    widget->setPalette(p);
    if (fill)
        widget->setAutoFillBackground(true);
}
} // namespace

void AddTitleStrip(QWidget *window, QFrame *&picTitle, QLabel *&lblTitle, qint64 width, const QString &text,
                   qint64 labelTop)
{
    picTitle = new QFrame(window);
    platform::MoveTwips(picTitle, 0, 0, width, 495);
    lblTitle = new QLabel(text, picTitle);
    QFont titleFont(QStringLiteral("Tahoma"));
    titleFont.setPointSizeF(9.75);
    titleFont.setBold(true);
    lblTitle->setFont(titleFont);
    platform::MoveTwips(lblTitle, 120, labelTop);
}

void PaintTitle(QWidget *picTitle, QLabel *lblTitle)
{
    platform::SetBackColor(picTitle, mdlOptions::g_lAppColor);
    platform::SetForeColor(lblTitle, mdlOptions::g_lTextColor);
}

std::optional<qint64> BackColor()
{
    bool ok = false;
    // A setting that is empty or not a whole number gives no colour, so PaintBackColor paints
    // nothing instead of painting colour 0.
    const qint64 back = mdlModes::g_sBackColor.toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return back;
}

bool PaintBackColor(const QList<QWidget *> &widgets)
{
    const std::optional<qint64> back = BackColor();
    if (!back)
        return false;
    for (QWidget *w : widgets)
        platform::SetBackColor(w, *back);
    return true;
}

QPixmap LoadPicture(const QString &name)
{
    if (name.isEmpty())
        return QPixmap();
    // The name is appended as given, so it may hold subfolders. A missing or unreadable file gives
    // a null pixmap, which the Paint functions treat as no picture.
    return QPixmap(platform::ProgramFolder() + QStringLiteral("View/") + name);
}

void PaintBackPicture(const QList<QWidget *> &widgets, bool fill)
{
    const QPixmap picture = LoadPicture(mdlModes::g_sBackPicture);
    if (picture.isNull())
        return;
    for (QWidget *w : widgets)
        setPicture(w, picture, fill);
}

void PaintTitlePicture(QWidget *picTitle)
{
    const QPixmap picture = LoadPicture(mdlModes::g_sTitlePicture);
    if (!picture.isNull())
        setPicture(picTitle, picture, false);
}

} // namespace mdlWindowSkin
