#pragma once
#include <QTabBar>

namespace platform {

// A tab strip whose tabs are addressed by key; tab indexes count from 1. TabClick comes when the
// user picks a tab, after it has become the selected one; AddTab and SelectTab raise none.
class cTabControl : public QTabBar
{
    Q_OBJECT
public:
    explicit cTabControl(QWidget *parent = nullptr);
    int AddTab(const QString &key, const QString &caption);
    // Removes every tab; the next tab added becomes the selected one. Raises no TabClick.
    void Clear();
    int TabIndex(const QString &key) const; // 0 when there is none
    QString TabKey(int index) const;
    QString TabCaption(int index) const;
    int TabCount() const { return count(); }
    void SelectTab(const QString &key);
    int SelectedTab() const { return currentIndex() + 1; }
    QString SelectedKey() const { return TabKey(SelectedTab()); }

signals:
    void TabClick(int index);

private:
    bool m_selectingByCode = false;
};

} // namespace platform
