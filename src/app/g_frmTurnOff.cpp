/*
 * Runs the shutdown countdown window. StartShutDown sets the seconds and starts a one-second
 * timer; each tick shows the remaining count and lowers it. The tick that shows 0 asks the system
 * to shut down and unloads this window and the main window. Cancel and the close box stop the
 * timer, and Shutdown Now skips straight to the end.
 */
#include "app/g_frmTurnOff.h"

#include "app/mdlModes.h"
#include "app/mdlShutDown.h"
#include "mainwindow/frmMain.h"
#include "platform/Forms.h"
#include "platform/Twips.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTimer>

using namespace mdlModes;

using platform::MoveTwips;

g_frmTurnOff::g_frmTurnOff()
{
    // top-most from the start, without taking the focus from the user's work
    SetUpDialog(5235 - 90, 1560, DialogFlags | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_ShowWithoutActivating);
    SetCaption(QStringLiteral("Turn Off Computer"));

    Image1 = new QLabel(this);
    // Uses a themed shutdown icon when the platform has one, otherwise the standard warning icon.
    QIcon icon = QIcon::fromTheme(QStringLiteral("system-shutdown"));
    if (icon.isNull())
        icon = style()->standardIcon(QStyle::SP_MessageBoxWarning);
    Image1->setPixmap(icon.pixmap(platform::TwipsToPixels(480)));
    MoveTwips(Image1, 240, 120, 480, 480);

    lblStatus = new QLabel(QStringLiteral("Computer will shutdown in"), this);
    MoveTwips(lblStatus, 1200, 240);
    lblSecToShutDown = new QLabel(QStringLiteral("100"), this);
    QFont bold = font();
    bold.setBold(true);
    lblSecToShutDown->setFont(bold);
    lblSecToShutDown->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    MoveTwips(lblSecToShutDown, 3120, 240, 555, 255);
    lblSeconds = new QLabel(QStringLiteral("Seconds"), this);
    MoveTwips(lblSeconds, 3720, 240);

    cmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
    cmdCancel->setDefault(true);
    MoveTwips(cmdCancel, 1560, 840, 1695, 375);
    cmdTurnOffNow = new QPushButton(QStringLiteral("Shutdown Now"), this);
    // Only Cancel reacts to Enter, so a stray key press cannot start the shutdown.
    cmdTurnOffNow->setAutoDefault(false);
    MoveTwips(cmdTurnOffNow, 3360, 840, 1695, 375);

    lblApplInfo = new QLabel(this);
    QFont small = font();
    small.setPointSizeF(6.75);
    lblApplInfo->setFont(small);
    MoveTwips(lblApplInfo, 120, 1320);

    Timer1 = new QTimer(this);
    Timer1->setInterval(1000);

    connect(Timer1, &QTimer::timeout, this, &g_frmTurnOff::Timer1_Timer);
    connect(cmdCancel, &QPushButton::clicked, this, &g_frmTurnOff::cmdCancel_Click);
    connect(cmdTurnOffNow, &QPushButton::clicked, this, &g_frmTurnOff::cmdTurnOffNow_Click);
}

void g_frmTurnOff::Form_Load()
{
    lblApplInfo->setText(g_sProductName + QLatin1Char(' ') + g_sVersion);
    lblApplInfo->adjustSize();
    // the status line keeps its design places unless the font makes its text wider
    lblStatus->adjustSize();
    lblSeconds->adjustSize();
    const int gap = platform::TwipsToPixels(60);
    // Each label is pushed right only when the label before it now ends closer than 60 twips to
    // it; a label is never moved left.
    lblSecToShutDown->move(qMax(lblSecToShutDown->x(), lblStatus->geometry().right() + gap), lblSecToShutDown->y());
    lblSeconds->move(qMax(lblSeconds->x(), lblSecToShutDown->geometry().right() + gap), lblSeconds->y());
    CenterOnScreen();
}

void g_frmTurnOff::StartShutDown(qint32 lNumOfSec)
{
    lNumOfSecToShutDown = lNumOfSec;
    lblSecToShutDown->setText(QString::number(lNumOfSecToShutDown));
    Timer1->start();
    // The first tick runs now, not a second later. For 3, it shows 3 at once, then 2, 1 and 0 at
    // one-second steps, and shuts down on the tick showing 0, three seconds after the start. A
    // count of 0 or less shuts down immediately.
    Timer1_Timer();
}

void g_frmTurnOff::Timer1_Timer()
{
    lblSecToShutDown->setText(QString::number(lNumOfSecToShutDown));
    if (lNumOfSecToShutDown > 0) {
        --lNumOfSecToShutDown;
        return;
    }
    Timer1->stop();
    ShutDown();
}

void g_frmTurnOff::cmdCancel_Click()
{
    Timer1->stop();
    Unload();
}

void g_frmTurnOff::cmdTurnOffNow_Click()
{
    Timer1->stop();
    // The count and the label both show 0, so the window agrees with the immediate shutdown.
    lNumOfSecToShutDown = 0;
    lblSecToShutDown->setText(QStringLiteral("0"));
    ShutDown();
}

void g_frmTurnOff::ShutDown()
{
    // whether or not the request was accepted, the program ends
    mdlShutDown::ShutdownSystem(mdlShutDown::EWX_SHUTDOWN);
    Unload();
    platform::Forms::unload<frmMain>();
}

void g_frmTurnOff::Form_Unload(bool &)
{
    // the close box ends the countdown like Cancel
    Timer1->stop();
}
