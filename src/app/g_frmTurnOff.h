#pragma once
#include "platform/Form.h"

class QLabel;
class QPushButton;
class QTimer;

// The turn-off countdown: counts down once a second, then turns the computer off and closes the
// program. Cancel (or the close box) ends it without a request.
class g_frmTurnOff : public platform::Form
{
    Q_OBJECT
public:
    g_frmTurnOff();
    void Form_Load() override;
    void Form_Unload(bool &cancel) override;

    void StartShutDown(qint32 lNumOfSec);
    void ShutDown();

    void Timer1_Timer();
    void cmdCancel_Click();
    void cmdTurnOffNow_Click();

    qint32 lNumOfSecToShutDown = 0;

    QLabel *Image1;
    QLabel *lblStatus;
    QLabel *lblSecToShutDown;
    QLabel *lblSeconds;
    QLabel *lblApplInfo;
    QPushButton *cmdCancel;
    QPushButton *cmdTurnOffNow;
    QTimer *Timer1;
};
