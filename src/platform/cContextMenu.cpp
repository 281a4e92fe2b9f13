#include "platform/cContextMenu.h"

#include <QMenu>
#include <functional>
#include <QWidget>

namespace platform {

cContextMenu::cContextMenu(QWidget *owner) : QObject(owner), m_owner(owner) {}

cContextMenu::~cContextMenu()
{
    for (auto &pair : m_menus)
        delete pair.second;
}

int cContextMenu::AddItem(const QString &caption, const QString &key, int parentIndex, int iconIndex)
{
    Item item;
    item.caption = caption;
    item.key = key;
    item.parent = parentIndex;
    item.icon = iconIndex;
    m_items.append(item);
    return m_items.size();
}

int cContextMenu::IndexOfKey(const QString &key) const
{
    for (int i = 0; i < m_items.size(); ++i)
        if (m_items.at(i).key == key)
            return i + 1;
    return 0;
}

QString cContextMenu::ItemKey(int index) const { return index >= 1 && index <= m_items.size() ? m_items.at(index - 1).key : QString(); }
QString cContextMenu::Caption(int index) const { return index >= 1 && index <= m_items.size() ? m_items.at(index - 1).caption : QString(); }

void cContextMenu::SetCaption(int index, const QString &text)
{
    if (index >= 1 && index <= m_items.size())
        m_items[index - 1].caption = text;
}

bool cContextMenu::Enabled(int index) const { return index >= 1 && index <= m_items.size() && m_items.at(index - 1).enabled; }
void cContextMenu::SetEnabled(int index, bool enabled)
{
    if (index >= 1 && index <= m_items.size())
        m_items[index - 1].enabled = enabled;
}
bool cContextMenu::Checked(int index) const { return index >= 1 && index <= m_items.size() && m_items.at(index - 1).checked; }
void cContextMenu::SetChecked(int index, bool checked)
{
    if (index >= 1 && index <= m_items.size())
        m_items[index - 1].checked = checked;
}

int cContextMenu::groupOf(int index) const
{
    int i = index;
    while (i >= 1 && i <= m_items.size() && m_items.at(i - 1).parent != 0)
        i = m_items.at(i - 1).parent;
    // an item with children is its own group; a child belongs to its parent's group
    if (i == index && index >= 1 && index <= m_items.size()) {
        for (const Item &it : m_items)
            if (it.parent == index)
                return index;
    }
    return i;
}

void cContextMenu::rebuild(int group)
{
    QMenu *menu = nullptr;
    for (auto &pair : m_menus)
        if (pair.first == group)
            menu = pair.second;
    if (!menu) {
        menu = new QMenu(m_owner);
        m_menus.append({group, menu});
    }
    menu->clear();
    std::function<void(QMenu *, int)> fill = [&](QMenu *into, int parent) {
        for (int i = 0; i < m_items.size(); ++i) {
            const Item &it = m_items.at(i);
            if (it.parent != parent)
                continue;
            const int index = i + 1;
            bool hasChildren = false;
            for (const Item &c : m_items)
                hasChildren = hasChildren || c.parent == index;
            if (it.caption == QLatin1String("-")) {
                into->addSeparator();
            } else if (hasChildren) {
                QMenu *sub = into->addMenu(it.caption);
                sub->setEnabled(it.enabled);
                fill(sub, index);
            } else {
                QAction *a = into->addAction(it.caption);
                a->setEnabled(it.enabled);
                a->setCheckable(it.checked);
                a->setChecked(it.checked);
                connect(a, &QAction::triggered, this, [this, index] { emit Click(index); });
            }
        }
    };
    fill(menu, group);
}

QMenu *cContextMenu::MenuOf(int index)
{
    const int group = groupOf(index);
    rebuild(group);
    for (auto &pair : m_menus)
        if (pair.first == group)
            return pair.second;
    return nullptr;
}

void cContextMenu::Popup(int x, int y, int index)
{
    if (QMenu *menu = MenuOf(index))
        menu->popup(QPoint(x, y));
}

} // namespace platform
