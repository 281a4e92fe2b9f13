/*
 * Holds its toolbar in a horizontal layout with no margins or spacing, aligned left. AddToolbar
 * reparents the toolbar into this frame and shows it. SetPictureFile stores the path even when
 * loading fails; when the picture loads, it paints the frame's window background with it.
 */
#include "platform/cToolbarHost.h"

#include "platform/cToolbar.h"

#include <QHBoxLayout>
#include <QPixmap>

namespace platform {

cToolbarHost::cToolbarHost(QWidget *parent) : QFrame(parent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

void cToolbarHost::AddToolbar(cToolbar *toolbar)
{
    if (!toolbar)
        return;
    m_toolbar = toolbar;
    toolbar->setParent(this);
    static_cast<QHBoxLayout *>(layout())->addWidget(toolbar, 0, Qt::AlignLeft);
    toolbar->show();
}

void cToolbarHost::SetPictureFile(const QString &path)
{
    m_pictureFile = path;
    const QPixmap picture(path);
    if (picture.isNull())
        return;
    QPalette p = palette();
    p.setBrush(QPalette::Window, picture);
    setPalette(p);
    setAutoFillBackground(true);
}

} // namespace platform
