#pragma once
#include <QFont>
#include <QKeySequence>
#include <QList>
#include <QObject>
#include <QString>

class QMenu;
class QAction;
class QWidget;

namespace platform {

class cImageList;

// The program's popup menus: items addressed by number (from 1) and key; an item added with parent
// 0 is the root of a group whose items form one popup menu. A chosen item arrives as Click(number).
class cContextMenu : public QObject
{
    Q_OBJECT
public:
    explicit cContextMenu(QWidget *owner = nullptr);
    ~cContextMenu() override;

    // Set-up values: the pictures of IconIndex, the font of the items, and the style switch (on:
    // the flat menus with an icon column).
    void SetImageList(const cImageList *images) { m_images = images; }
    void SetFont(const QFont &font) { m_font = font; }
    QFont Font() const { return m_font; }
    bool XPStyle() const { return m_xpStyle; }
    void SetXPStyle(bool on);

    // Adds an item under parentIndex (0: the root of a new group); a caption of "-" is a separator.
    int AddItem(const QString &caption, const QString &helpText, qint32 itemData, int parentIndex, int iconIndex,
                bool checked, bool enabled, const QString &key);
    int AddItem(const QString &caption, const QString &key, int parentIndex = 0, int iconIndex = -1);
    // Called once after the last item.
    void Finish(int) {}

    int IndexOfKey(const QString &key) const; // the first item with the key; 0 when there is none
    QString KeyAt(int index) const;
    QString ItemKey(int index) const { return KeyAt(index); }
    int ParentOf(int index) const;
    int IconIndex(int index) const;
    QString Caption(int index) const;
    void SetCaption(int index, const QString &text);
    bool Enabled(int index) const;
    void SetEnabled(int index, bool enabled);
    bool Checked(int index) const;
    void SetChecked(int index, bool checked);
    bool Visible(int index) const;
    void SetVisible(int index, bool visible);
    // The key sequence shown beside an item (the owner window runs the item by it).
    void SetShortcut(int index, const QKeySequence &keys);
    QKeySequence Shortcut(int index) const;
    int Count() const { return int(m_items.size()); }
    // The numbers of a group's items, in order.
    QList<int> GroupItems(int root) const;
    int GroupOf(int index) const;

    // Shows the group holding the item at the screen point (x, y) in pixels.
    void Popup(int x, int y, int index);
    void PopupAtCursor(int x, int y, int index) { Popup(x, y, index); }
    // The Qt menu of the group holding the item, built afresh from the items.
    QMenu *MenuOf(int index);

signals:
    void Click(int index);

private:
    struct Item {
        QString caption, key, helpText;
        qint32 itemData = 0;
        int parent = 0;
        int icon = -1;
        bool enabled = true, checked = false, visible = true;
        QKeySequence shortcut;
    };
    bool valid(int index) const { return index >= 1 && index <= m_items.size(); }
    void fill(QMenu *menu, int group);
    QList<Item> m_items;
    QWidget *m_owner;
    QList<QPair<int, QMenu *>> m_menus;
    const cImageList *m_images = nullptr;
    QFont m_font;
    bool m_xpStyle = false;
};

} // namespace platform
