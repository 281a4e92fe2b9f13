#pragma once
#include <QList>
#include <QString>
#include <QToolBar>

class QAction;
class QToolButton;

namespace platform {

class cImageList;

// A toolbar of keyed buttons, numbered from 1 in the order they were added (separators count).
// A click on a button reports ButtonClick(number); a click on the arrow of a drop-down button
// reports ButtonDropDown(number) instead.
class cToolbar : public QToolBar
{
    Q_OBJECT
public:
    // Button styles.
    static constexpr int tbrDefault = 0;
    static constexpr int tbrSeparator = 1;
    static constexpr int tbrCheck = 2;
    static constexpr int tbrDropDown = 8;

    explicit cToolbar(QWidget *parent = nullptr);

    void SetImageList(const cImageList *images) { m_images = images; }
    // Square pictures of buttonSize pixels; with captions a button shows its caption under the
    // picture; flat buttons show their frame only under the mouse.
    void BuildToolbar(int buttonSize, bool vertical, bool captions, bool flat);

    // Adds a button (or, with style tbrSeparator, a separator) and returns its number.
    int AddButton(const QString &toolTip, int imageIndex, int state, const QString &caption, int style,
                  const QString &key);
    int ButtonCount() const { return int(m_buttons.size()); }
    QString ButtonKey(int index) const;
    int ButtonIndex(const QString &key) const; // 0 when there is none
    int ButtonStyle(int index) const;
    QString ButtonCaption(int index) const;
    QString ButtonToolTip(int index) const;
    int ButtonImage(int index) const;
    bool ButtonChecked(int index) const;
    void SetButtonChecked(int index, bool checked);
    bool ButtonEnabled(int index) const;
    void SetButtonEnabled(int index, bool enabled);
    QToolButton *Button(int index) const;
    // The screen point (pixels) below the button, where its drop-down menu opens.
    void GetButtonPosition(int index, int &x, int &y) const;

signals:
    void ButtonClick(int index);
    void ButtonDropDown(int index);

private:
    struct Entry {
        QString key, caption, toolTip;
        int image = -1;
        int style = tbrDefault;
        QAction *action = nullptr;
        QToolButton *button = nullptr;
    };
    bool valid(int index) const { return index >= 1 && index <= m_buttons.size(); }
    QList<Entry> m_buttons;
    const cImageList *m_images = nullptr;
    int m_buttonSize = 16;
    bool m_captions = true;
    bool m_flat = true;
};

} // namespace platform
