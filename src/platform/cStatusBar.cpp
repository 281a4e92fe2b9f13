/*
 * Builds status bar panels, each a box holding an icon label and a text label, kept in a list
 * addressed by number from 1 or by key. AddPanel makes the widgets and hands the icon to
 * SetPanelIcon, which draws it from the image list. An event filter on every panel widget turns a
 * mouse release into PanelClick with that panel's number.
 */
#include "platform/cStatusBar.h"

#include "platform/cImageList.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>

namespace platform {

cStatusBar::cStatusBar(QWidget *parent) : QStatusBar(parent)
{
    setSizeGripEnabled(true);
}

int cStatusBar::AddPanel(const QString &key, int width, int iconIndex, const QString &text, const QString &toolTip)
{
    auto *box = new QWidget(this);
    auto *layout = new QHBoxLayout(box);
    layout->setContentsMargins(2, 0, 2, 0);
    layout->setSpacing(3);
    auto *icon = new QLabel(box);
    auto *label = new QLabel(text, box);
    layout->addWidget(icon);
    layout->addWidget(label, 1);
    // a panel is at least its width, and as wide as its text needs
    box->setMinimumWidth(width);
    box->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    box->setToolTip(toolTip);
    // The filter sits on all three widgets, so a click on the icon or the text counts for the
    // panel as much as a click on the box.
    box->installEventFilter(this);
    label->installEventFilter(this);
    icon->installEventFilter(this);
    addWidget(box);
    // The icon index starts at -1 and is set by SetPanelIcon just after, which finds the panel by
    // its key.
    m_panels.append(Panel{key, label, icon, box, -1});
    SetPanelIcon(key, iconIndex);
    return int(m_panels.size());
}

int cStatusBar::PanelIndex(const QString &key) const
{
    for (int i = 0; i < m_panels.size(); ++i)
        if (m_panels.at(i).key == key)
            return i + 1;
    return 0;
}

QString cStatusBar::PanelKey(int index) const
{
    return index >= 1 && index <= PanelCount() ? m_panels.at(index - 1).key : QString();
}
QString cStatusBar::PanelText(const QString &key) const
{
    // An unknown key gives number 0, which reads as an empty text.
    return PanelText(PanelIndex(key));
}
QString cStatusBar::PanelText(int index) const
{
    return index >= 1 && index <= PanelCount() ? m_panels.at(index - 1).label->text() : QString();
}
void cStatusBar::SetPanelText(const QString &key, const QString &text)
{
    SetPanelText(PanelIndex(key), text);
}
void cStatusBar::SetPanelText(int index, const QString &text)
{
    if (index >= 1 && index <= PanelCount())
        m_panels.at(index - 1).label->setText(text);
}

int cStatusBar::PanelIcon(const QString &key) const
{
    const int index = PanelIndex(key);
    return index >= 1 ? m_panels.at(index - 1).iconIndex : -1;
}

void cStatusBar::SetPanelIcon(const QString &key, int iconIndex)
{
    const int index = PanelIndex(key);
    if (index < 1)
        return;
    Panel &p = m_panels[index - 1];
    p.iconIndex = iconIndex;
    // Without an image list the picture is left as it was, while the label still shows or hides by
    // the index.
    if (iconIndex >= 0 && m_images)
        p.icon->setPixmap(m_images->Icon(iconIndex).pixmap(16, 16));
    p.icon->setVisible(iconIndex >= 0);
}

bool cStatusBar::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        for (int i = 0; i < m_panels.size(); ++i)
            if (watched == m_panels.at(i).box || watched == m_panels.at(i).label || watched == m_panels.at(i).icon) {
                emit PanelClick(i + 1);
                break;
            }
    }
    // The event is passed on, so panel widgets still get their clicks.
    return QStatusBar::eventFilter(watched, event);
}

} // namespace platform
