/*
 * Builds a toolbar whose entries are kept in an ordered list, so a number from 1 maps to list
 * position minus one. BuildToolbar stores the size, caption and flat settings that AddButton reads
 * when it creates each button, so it must run before buttons are added; a later call changes only
 * the bar's orientation and icon size. Separators take a number too but have no button, so the
 * per-button accessors give null, -1 or false for them. Each button reports ButtonClick or
 * ButtonDropDown with the number it captured when it was made.
 */
#include "platform/cToolbar.h"

#include "platform/cImageList.h"

#include <QMenu>
#include <QMouseEvent>
#include <QStyleOptionToolButton>
#include <QToolButton>
#include <functional>

namespace platform {

namespace {

// A button with an arrow beside it: the arrow reports itself instead of opening a menu, so that
// the window decides what to show.
class DropDownButton : public QToolButton
{
public:
    DropDownButton(QWidget *parent, std::function<void()> onArrow) : QToolButton(parent), m_onArrow(std::move(onArrow))
    {
        // the arrow is drawn only for a button with a menu; this one stays empty
        setMenu(new QMenu(this));
        setPopupMode(QToolButton::MenuButtonPopup);
    }

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        // The arrow's rectangle is computed from the current style on each press. A left press
        // inside it runs the callback and is swallowed; any other press, including one on the
        // button body, goes to QToolButton, which raises clicked as usual.
        QStyleOptionToolButton option;
        initStyleOption(&option);
        const QRect arrow = style()->subControlRect(QStyle::CC_ToolButton, &option, QStyle::SC_ToolButtonMenu, this);
        if (event->button() == Qt::LeftButton && arrow.contains(event->position().toPoint())) {
            event->accept();
            m_onArrow();
            return;
        }
        QToolButton::mousePressEvent(event);
    }

private:
    std::function<void()> m_onArrow;
};

} // namespace

cToolbar::cToolbar(QWidget *parent) : QToolBar(parent)
{
    // The bar cannot be dragged, floated or given a context menu, so it stays where the window
    // laid it out.
    setMovable(false);
    setFloatable(false);
    setContextMenuPolicy(Qt::PreventContextMenu);
}

void cToolbar::BuildToolbar(int buttonSize, bool vertical, bool captions, bool flat)
{
    m_buttonSize = buttonSize;
    m_captions = captions;
    m_flat = flat;
    setOrientation(vertical ? Qt::Vertical : Qt::Horizontal);
    setIconSize(QSize(buttonSize, buttonSize));
}

int cToolbar::AddButton(const QString &toolTip, int imageIndex, int, const QString &caption, int style,
                        const QString &key)
{
    Entry entry;
    entry.style = style;
    // A separator stores only its style and action, so its key stays empty and its image stays -1.
    // Its number is the list size after appending: the third entry added gets 3.
    if (style == tbrSeparator) {
        entry.action = addSeparator();
        m_buttons.append(entry);
        return int(m_buttons.size());
    }
    entry.key = key;
    entry.caption = caption;
    entry.toolTip = toolTip;
    entry.image = imageIndex;
    // The number is fixed before the button exists, so the two lambdas below can capture it by
    // value.
    const int index = int(m_buttons.size()) + 1;
    QToolButton *button = style == tbrDropDown ? new DropDownButton(this, [this, index] { emit ButtonDropDown(index); })
                                               : new QToolButton(this);
    button->setFocusPolicy(Qt::NoFocus);
    button->setAutoRaise(m_flat);
    button->setIconSize(QSize(m_buttonSize, m_buttonSize));
    // Without an image list, or with a negative index, the button gets no icon.
    if (m_images && imageIndex >= 0)
        button->setIcon(m_images->Icon(imageIndex));
    button->setText(caption);
    button->setToolTip(toolTip);
    button->setCheckable(style == tbrCheck);
    // The caption goes under the picture only when captions are on and the button has one;
    // otherwise the button shows only its icon.
    button->setToolButtonStyle(m_captions && !caption.isEmpty() ? Qt::ToolButtonTextUnderIcon : Qt::ToolButtonIconOnly);
    connect(button, &QToolButton::clicked, this, [this, index] { emit ButtonClick(index); });
    entry.button = button;
    entry.action = addWidget(button);
    m_buttons.append(entry);
    return index;
}

QString cToolbar::ButtonKey(int index) const
{
    return valid(index) ? m_buttons.at(index - 1).key : QString();
}

int cToolbar::ButtonIndex(const QString &key) const
{
    // Separators are skipped, so an empty key never matches one, though it can match a button
    // added without a key. When keys repeat, the first match wins.
    for (int i = 0; i < m_buttons.size(); ++i)
        if (m_buttons.at(i).style != tbrSeparator && m_buttons.at(i).key == key)
            return i + 1;
    return 0;
}

int cToolbar::ButtonStyle(int index) const
{
    return valid(index) ? m_buttons.at(index - 1).style : -1;
}
QString cToolbar::ButtonCaption(int index) const
{
    return valid(index) ? m_buttons.at(index - 1).caption : QString();
}
QString cToolbar::ButtonToolTip(int index) const
{
    return valid(index) ? m_buttons.at(index - 1).toolTip : QString();
}
int cToolbar::ButtonImage(int index) const
{
    return valid(index) ? m_buttons.at(index - 1).image : -1;
}
QToolButton *cToolbar::Button(int index) const
{
    return valid(index) ? m_buttons.at(index - 1).button : nullptr;
}

bool cToolbar::ButtonChecked(int index) const
{
    // False for separators, for out-of-range numbers and for buttons that were not added as
    // tbrCheck.
    const QToolButton *b = Button(index);
    return b && b->isCheckable() && b->isChecked();
}

void cToolbar::SetButtonChecked(int index, bool checked)
{
    if (QToolButton *b = Button(index); b && b->isCheckable())
        b->setChecked(checked);
}

bool cToolbar::ButtonEnabled(int index) const
{
    const QToolButton *b = Button(index);
    return b && b->isEnabled();
}

void cToolbar::SetButtonEnabled(int index, bool enabled)
{
    if (QToolButton *b = Button(index))
        b->setEnabled(enabled);
}

void cToolbar::GetButtonPosition(int index, int &x, int &y) const
{
    const QToolButton *b = Button(index);
    // When the number names no button, for example a separator, the point falls back to the bar's
    // own lower-left corner, so the caller always gets a position.
    const QPoint at = b ? b->mapToGlobal(QPoint(0, b->height())) : mapToGlobal(QPoint(0, height()));
    x = at.x();
    y = at.y();
}

} // namespace platform
