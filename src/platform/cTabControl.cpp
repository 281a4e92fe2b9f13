#include "platform/cTabControl.h"

namespace platform {

cTabControl::cTabControl(QWidget *parent) : QTabBar(parent)
{
    connect(this, &QTabBar::tabBarClicked, this, [this](int i) {
        if (i >= 0)
            emit TabClick(i + 1);
    });
}

int cTabControl::AddTab(const QString &key, const QString &caption)
{
    const int i = addTab(caption);
    setTabData(i, key);
    return i + 1;
}

int cTabControl::TabIndex(const QString &key) const
{
    for (int i = 0; i < count(); ++i)
        if (tabData(i).toString() == key)
            return i + 1;
    return 0;
}

QString cTabControl::TabKey(int index) const { return tabData(index - 1).toString(); }
QString cTabControl::TabCaption(int index) const { return tabText(index - 1); }

void cTabControl::SelectTab(const QString &key)
{
    const int i = TabIndex(key);
    if (i > 0)
        setCurrentIndex(i - 1);
}

} // namespace platform
