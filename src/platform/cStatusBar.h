#pragma once
#include <QList>
#include <QStatusBar>

class QLabel;

namespace platform {

class cImageList;

// A status bar of keyed panels (numbered from 1), left to right; a click on a panel reports its number.
class cStatusBar : public QStatusBar
{
    Q_OBJECT
public:
    explicit cStatusBar(QWidget *parent = nullptr);
    void SetImageList(const cImageList *images) { m_images = images; }
    int AddPanel(const QString &key, int width, int iconIndex = -1, const QString &text = QString(),
                 const QString &toolTip = QString());
    int PanelCount() const { return int(m_panels.size()); }
    int PanelIndex(const QString &key) const; // 0 when there is none
    QString PanelKey(int index) const;
    QString PanelText(const QString &key) const;
    QString PanelText(int index) const;
    void SetPanelText(const QString &key, const QString &text);
    void SetPanelText(int index, const QString &text);
    int PanelIcon(const QString &key) const; // -1 when the panel shows none
    void SetPanelIcon(const QString &key, int iconIndex);

signals:
    void PanelClick(int index);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Panel {
        QString key;
        QLabel *label;
        QLabel *icon;
        QWidget *box;
        int iconIndex;
    };
    QList<Panel> m_panels;
    const cImageList *m_images = nullptr;
};

} // namespace platform
