/*
 * Shows a small window that copies g_sSourceFile to g_sDestFile through a FileCopyClass object and
 * reports progress. When tmrStart fires, the copy starts. Timer1 then copies PercentREady into the
 * progress bar once a second. copyFinished reports the result, and after a success tmrEnd unloads
 * the window 100 ms later. m_copy is non-null only while a copy runs, and the OK and Exit buttons
 * stay disabled for that time, which Form_Unload relies on to refuse closing.
 */
#include "app/g_frmFileCopy.h"

#include "app/FileCopyClass.h"
#include "app/mdlOptions.h"
#include "app/mdlWindowSkin.h"
#include "platform/ColorValue.h"
#include "platform/MsgBox.h"
#include "platform/Twips.h"

#include <QCoreApplication>
#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

using namespace mdlOptions;

using platform::MoveTwips;

g_frmFileCopy::g_frmFileCopy()
{
    SetCaption(QStringLiteral("File Copy"));
    // the design size 8355 x 2895 includes the frame
    SetUpDialog(8355 - 90, 2895 - 210);

    mdlWindowSkin::AddTitleStrip(this, picTitle, lblTitle, 8415, QStringLiteral("File Copy"));

    Label1 = new QLabel(QStringLiteral("From:"), this);
    MoveTwips(Label1, 240, 720);
    lblFrom = new QLabel(this);
    MoveTwips(lblFrom, 840, 720, 7095, 255);
    Label2 = new QLabel(QStringLiteral("To:"), this);
    MoveTwips(Label2, 240, 960);
    lblTo = new QLabel(this);
    MoveTwips(lblTo, 840, 960, 7095, 255);
    for (QLabel *path : {lblFrom, lblTo})
        path->setTextInteractionFlags(Qt::TextSelectableByMouse);

    lblState = new QLabel(QStringLiteral("State"), this);
    MoveTwips(lblState, 240, 1440, 7815, 255);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);
    MoveTwips(ProgressBar1, 240, 1680, 7815, 255);

    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    QFont bold = font();
    bold.setBold(true);
    cmdOK->setFont(bold);
    cmdOK->setDefault(true);
    MoveTwips(cmdOK, 240, 2280, 1695, 375);
    cmdExit = new QPushButton(QStringLiteral("Exit"), this);
    cmdExit->setAutoDefault(false);
    MoveTwips(cmdExit, 2160, 2280, 1695, 375);
    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Sunken);
    MoveTwips(line, 2040, 2280, 30, 375);

    tmrStart = new QTimer(this);
    tmrStart->setInterval(100);
    Timer1 = new QTimer(this);
    Timer1->setInterval(1000);
    tmrEnd = new QTimer(this);
    tmrEnd->setInterval(100);

    // a copy the window refused to leave is cut off cleanly when the program ends
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, &g_frmFileCopy::stopCopy);
    connect(tmrStart, &QTimer::timeout, this, &g_frmFileCopy::tmrStart_Timer);
    connect(Timer1, &QTimer::timeout, this, &g_frmFileCopy::Timer1_Timer);
    connect(tmrEnd, &QTimer::timeout, this, &g_frmFileCopy::tmrEnd_Timer);
    connect(cmdOK, &QPushButton::clicked, this, &g_frmFileCopy::cmdOK_Click);
    connect(cmdExit, &QPushButton::clicked, this, &g_frmFileCopy::cmdExit_Click);
}

g_frmFileCopy::~g_frmFileCopy()
{
    stopCopy();
}

// Deleting a null pointer does nothing, so the destructor and aboutToQuit can call this whether or
// not a copy is running.
void g_frmFileCopy::stopCopy()
{
    delete m_copy;
    m_copy = nullptr;
}

void g_frmFileCopy::Form_Load()
{
    mdlWindowSkin::PaintTitle(picTitle, lblTitle);
    QPalette bar = ProgressBar1->palette();
    bar.setColor(QPalette::Highlight, platform::ColorFromValue(g_lAppColor));
    ProgressBar1->setPalette(bar);
}

// The timer stops itself before copying, so each start of tmrStart begins at most one copy.
void g_frmFileCopy::tmrStart_Timer()
{
    tmrStart->stop();
    FileCopyEx(g_sSourceFile, g_sDestFile);
}

void g_frmFileCopy::FileCopyEx(const QString &sSource, const QString &sDest)
{
    // A second request while a copy runs is ignored. The disabled buttons are enabled again only
    // by copyFinished.
    if (m_copy)
        return;
    cmdOK->setEnabled(false);
    cmdExit->setEnabled(false);
    ProgressBar1->setValue(0);
    ProgressBar1->setVisible(true);
    lblState->setText(QStringLiteral("Copying"));

    m_copy = new FileCopyClass(this);
    m_copy->CacheSize = 8000;
    connect(m_copy, &FileCopyClass::Finished, this, &g_frmFileCopy::copyFinished);
    // Timer1 starts before Copy, so if Finished arrives during Copy, copyFinished still finds it
    // running and stops it.
    Timer1->start();
    m_copy->Copy(sSource, sDest);
}

void g_frmFileCopy::copyFinished()
{
    Timer1->stop();
    // The results are read before the object is handed to deleteLater and m_copy is cleared.
    const bool good = m_copy->Sucessfull;
    const QString why = m_copy->ErrorText;
    // it is still in its signal
    m_copy->deleteLater();
    m_copy = nullptr;

    cmdOK->setEnabled(true);
    cmdExit->setEnabled(true);
    if (!good) {
        // the window stays open: OK tries again, Exit closes it
        lblState->setText(QStringLiteral("The file was not copied."));
        MsgBox(QStringLiteral("The file could not be copied.\r\n\r\n") + why, vbExclamation | vbOKOnly);
        return;
    }
    // The last one-second poll may have shown less than 100, so the bar is set to full here.
    ProgressBar1->setValue(100);
    lblState->setText(QStringLiteral("Ready"));
    tmrEnd->start();
}

void g_frmFileCopy::Timer1_Timer()
{
    // Polls only while a copy exists; PercentREady goes into the 0 to 100 bar unchanged.
    if (m_copy)
        ProgressBar1->setValue(m_copy->PercentREady);
}

void g_frmFileCopy::tmrEnd_Timer()
{
    // Stopped first so the window unloads once, 100 ms after a successful copy.
    tmrEnd->stop();
    Unload();
}

void g_frmFileCopy::cmdOK_Click()
{
    FileCopyEx(g_sSourceFile, g_sDestFile);
}

void g_frmFileCopy::cmdExit_Click()
{
    Unload();
}

void g_frmFileCopy::Form_Unload(bool &cancel)
{
    // a running copy cannot be left half done
    if (!cmdExit->isEnabled())
        cancel = true;
    else
        tmrEnd->stop();
}
