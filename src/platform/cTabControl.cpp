#include "platform/cTabControl.h"

namespace platform {

cTabControl::cTabControl(QWidget *parent) : QTabBar(parent)
{
    // The bar reports a click before it changes tabs: a new tab reports once it is the selected
    // one, so the handler reads back the tab the user chose (by mouse or by keyboard).
    connect(this, &QTabBar::currentChanged, this, [this](int i) {
        if (i >= 0 && !m_selectingByCode)
            emit TabClick(i + 1);
    });
    connect(this, &QTabBar::tabBarClicked, this, [this](int i) {
        if (i >= 0 && i == currentIndex())
            emit TabClick(i + 1);
    });
}

int cTabControl::AddTab(const QString &key, const QString &caption)
{
    m_selectingByCode = true;
    const int i = addTab(caption);
    setTabData(i, key);
    m_selectingByCode = false;
    return i + 1;
}

void cTabControl::Clear()
{
    m_selectingByCode = true;
    while (count() > 0)
        removeTab(count() - 1);
    m_selectingByCode = false;
}

int cTabControl::TabIndex(const QString &key) const
{
    for (int i = 0; i < count(); ++i)
        if (tabData(i).toString() == key)
            return i + 1;
    return 0;
}

QString cTabControl::TabKey(int index) const
{
    return tabData(index - 1).toString();
}
QString cTabControl::TabCaption(int index) const
{
    return tabText(index - 1);
}

void cTabControl::SelectTab(const QString &key)
{
    const int i = TabIndex(key);
    if (i <= 0)
        return;
    // a selection by the program raises no click: the caller runs the handler itself
    m_selectingByCode = true;
    setCurrentIndex(i - 1);
    m_selectingByCode = false;
}

} // namespace platform
