#pragma once
#include <QLabel>

namespace platform {

// A label that acts as a link: blue, underlined, a hand pointer, and Click when pressed.
class LinkLabel : public QLabel
{
    Q_OBJECT
public:
    explicit LinkLabel(const QString &text = QString(), QWidget *parent = nullptr);

signals:
    void Click();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
};

} // namespace platform
