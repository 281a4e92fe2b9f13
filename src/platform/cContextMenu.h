#pragma once
#include <QList>
#include <QObject>
#include <QString>

class QMenu;
class QAction;
class QWidget;

namespace platform {

// The program's popup menus: items addressed by index (from 1) and key; a top-level item is a
// group whose children form one popup menu. A chosen item arrives as Click(index).
class cContextMenu : public QObject
{
    Q_OBJECT
public:
    explicit cContextMenu(QWidget *owner = nullptr);
    ~cContextMenu() override;

    // Adds an item under parentIndex (0: a new group); a caption of "-" is a separator.
    int AddItem(const QString &caption, const QString &key, int parentIndex = 0, int iconIndex = -1);
    int IndexOfKey(const QString &key) const; // 0 when there is none
    QString ItemKey(int index) const;
    QString Caption(int index) const;
    void SetCaption(int index, const QString &text);
    bool Enabled(int index) const;
    void SetEnabled(int index, bool enabled);
    bool Checked(int index) const;
    void SetChecked(int index, bool checked);
    int Count() const { return m_items.size(); }

    // Shows the group holding the item at screen position (x, y) in pixels.
    void Popup(int x, int y, int index);
    // The Qt menu of the group holding the item (built on demand).
    QMenu *MenuOf(int index);

signals:
    void Click(int index);

private:
    struct Item {
        QString caption, key;
        int parent = 0;
        int icon = -1;
        bool enabled = true, checked = false;
    };
    void rebuild(int group);
    int groupOf(int index) const;
    QList<Item> m_items;
    QWidget *m_owner;
    QList<QPair<int, QMenu *>> m_menus;
};

} // namespace platform
