/*
 * Keeps a flat list of menu items addressed by 1-based index, each with a parent index that groups
 * it, and turns a group into a popup QMenu on demand. AddItem and the setters only edit the stored
 * records, and nothing reaches the screen until Popup. Popup finds the item's group, reuses or
 * creates that group's QMenu, and rebuilds its actions from the records. Choosing an action emits
 * Click with the item's index. An image list, when set, supplies icons, and SetXPStyle switches
 * every menu between a fixed style sheet and the default look.
 */
#include "platform/cContextMenu.h"

#include "platform/cImageList.h"

#include <QMenu>
#include <QWidget>

namespace platform {

namespace {
// The flat look: a white menu whose chosen item is framed in the selection colour.
const char *const kXPStyleSheet = "QMenu { background: #fcfcfc; border: 1px solid #9a9a9a; padding: 2px; }"
                                  "QMenu::item { padding: 4px 28px 4px 28px; border: 1px solid transparent; }"
                                  "QMenu::item:selected { background: #d8e6f7; border: 1px solid #6a9bd8; }"
                                  "QMenu::item:disabled { color: #9a9a9a; }"
                                  "QMenu::icon { padding-left: 4px; }"
                                  "QMenu::separator { height: 1px; background: #d0d0d0; margin: 3px 4px 3px 28px; }";
} // namespace

cContextMenu::cContextMenu(QWidget *owner) : QObject(owner), m_owner(owner)
{
}

cContextMenu::~cContextMenu()
{
    // The menus are children of the owner window, not of this object, so they are deleted here
    // rather than left to the owner.
    for (auto &pair : m_menus)
        delete pair.second;
}

void cContextMenu::SetXPStyle(bool on)
{
    m_xpStyle = on;
    // Menus created later get the sheet from fill, which reads m_xpStyle.
    for (auto &pair : m_menus)
        pair.second->setStyleSheet(on ? QLatin1String(kXPStyleSheet) : QString());
}

int cContextMenu::AddItem(const QString &caption, const QString &helpText, qint32 itemData, int parentIndex,
                          int iconIndex, bool checked, bool enabled, const QString &key)
{
    Item item;
    item.caption = caption;
    item.helpText = helpText;
    item.itemData = itemData;
    // A parent index that valid() rejects, such as 0, makes a top-level item, which starts its own
    // group.
    item.parent = valid(parentIndex) ? parentIndex : 0;
    item.icon = iconIndex;
    item.checked = checked;
    item.enabled = enabled;
    item.key = key;
    m_items.append(item);
    // Returns the new item's 1-based index, so the first item added is 1.
    return int(m_items.size());
}

int cContextMenu::AddItem(const QString &caption, const QString &key, int parentIndex, int iconIndex)
{
    return AddItem(caption, QString(), 0, parentIndex, iconIndex, false, true, key);
}

int cContextMenu::IndexOfKey(const QString &key) const
{
    for (int i = 0; i < m_items.size(); ++i)
        if (m_items.at(i).key == key)
            return i + 1;
    return 0;
}

QString cContextMenu::KeyAt(int index) const
{
    return valid(index) ? m_items.at(index - 1).key : QString();
}
int cContextMenu::ParentOf(int index) const
{
    return valid(index) ? m_items.at(index - 1).parent : 0;
}
int cContextMenu::IconIndex(int index) const
{
    return valid(index) ? m_items.at(index - 1).icon : -1;
}
QString cContextMenu::Caption(int index) const
{
    return valid(index) ? m_items.at(index - 1).caption : QString();
}

void cContextMenu::SetCaption(int index, const QString &text)
{
    if (valid(index))
        m_items[index - 1].caption = text;
}

bool cContextMenu::Enabled(int index) const
{
    return valid(index) && m_items.at(index - 1).enabled;
}
void cContextMenu::SetEnabled(int index, bool enabled)
{
    if (valid(index))
        m_items[index - 1].enabled = enabled;
}
bool cContextMenu::Checked(int index) const
{
    return valid(index) && m_items.at(index - 1).checked;
}
void cContextMenu::SetChecked(int index, bool checked)
{
    if (valid(index))
        m_items[index - 1].checked = checked;
}
bool cContextMenu::Visible(int index) const
{
    return valid(index) && m_items.at(index - 1).visible;
}
void cContextMenu::SetVisible(int index, bool visible)
{
    if (valid(index))
        m_items[index - 1].visible = visible;
}
void cContextMenu::SetShortcut(int index, const QKeySequence &keys)
{
    if (valid(index))
        m_items[index - 1].shortcut = keys;
}
QKeySequence cContextMenu::Shortcut(int index) const
{
    return valid(index) ? m_items.at(index - 1).shortcut : QKeySequence();
}

int cContextMenu::GroupOf(int index) const
{
    if (!valid(index))
        return 0;
    const int parent = m_items.at(index - 1).parent;
    // A top-level item is its own group; for item 5 under item 2, the group is 2.
    return parent != 0 ? parent : index;
}

QList<int> cContextMenu::GroupItems(int root) const
{
    QList<int> out;
    // Only direct children are listed, and root 0 yields nothing, so top-level items never appear
    // in a menu of their own.
    for (int i = 0; i < m_items.size(); ++i)
        if (root != 0 && m_items.at(i).parent == root)
            out << i + 1;
    return out;
}

void cContextMenu::fill(QMenu *menu, int group)
{
    // The previous actions, owned by the menu, go along with their connections, so each popup
    // reflects the current records and emits Click only once per choice.
    menu->clear();
    menu->setFont(m_font);
    menu->setStyleSheet(m_xpStyle ? QLatin1String(kXPStyleSheet) : QString());
    for (int index : GroupItems(group)) {
        const Item &it = m_items.at(index - 1);
        if (!it.visible)
            continue;
        if (it.caption == QLatin1String("-")) {
            menu->addSeparator();
            continue;
        }
        QAction *a = menu->addAction(it.caption);
        if (m_images && it.icon >= 0)
            a->setIcon(m_images->Icon(it.icon));
        a->setEnabled(it.enabled);
        // Only a checked item is made checkable; an unchecked one is drawn as a plain item.
        a->setCheckable(it.checked);
        a->setChecked(it.checked);
        if (!it.shortcut.isEmpty()) {
            // shown only: the owner window holds the working shortcut
            a->setShortcut(it.shortcut);
            a->setShortcutContext(Qt::WidgetShortcut);
        }
        connect(a, &QAction::triggered, this, [this, index] { emit Click(index); });
    }
}

QMenu *cContextMenu::MenuOf(int index)
{
    const int group = GroupOf(index);
    if (group == 0)
        return nullptr;
    QMenu *menu = nullptr;
    for (auto &pair : m_menus)
        if (pair.first == group)
            menu = pair.second;
    if (!menu) {
        // One menu per group is created on first use and then reused; for example, items 3 and 4
        // under item 1 share it.
        menu = new QMenu(m_owner);
        m_menus.append({group, menu});
    }
    fill(menu, group);
    return menu;
}

void cContextMenu::Popup(int x, int y, int index)
{
    // Any item picks its group's menu, and x and y go to QMenu::popup as global screen
    // coordinates.
    if (QMenu *menu = MenuOf(index))
        menu->popup(QPoint(x, y));
}

} // namespace platform
