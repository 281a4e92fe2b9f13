#pragma once
#include "platform/Form.h"

#include <QList>

class QLabel;
class QFrame;

// The splash window shown while the program loads its windows.
class g_frmSplash : public platform::Form
{
    Q_OBJECT
public:
    g_frmSplash();
    void Form_Load() override;
    void FadeIn();
    void SetStatus(const QString &text);

    QFrame *picTitle;
    QLabel *lblAppTitle;
    QLabel *lblVersion;
    QLabel *lblStat;
    QFrame *Shape1;

    // Every alpha the fade has set, in order.
    const QList<int> &AlphaHistory() const { return m_alphaHistory; }

protected:
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    void setAlpha(int alpha);
    QList<int> m_alphaHistory;
};
