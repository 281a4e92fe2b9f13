#pragma once
#include "platform/Form.h"

class FileCopyClass;
class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

// The progress window of "Save As": the caller sets g_sSourceFile and g_sDestFile, shows them in
// lblFrom and lblTo, enables tmrStart and shows the window modally. The copy runs off the window's
// thread; its end comes back as an event.
class g_frmFileCopy : public platform::Form
{
    Q_OBJECT
public:
    g_frmFileCopy();
    ~g_frmFileCopy() override;
    void Form_Load() override;
    void Form_Unload(bool &cancel) override;

    // Starts one copy with its display; the window shows its end when the copy has ended.
    void FileCopyEx(const QString &sSource, const QString &sDest);

    void tmrStart_Timer();
    void Timer1_Timer();
    void tmrEnd_Timer();
    void cmdOK_Click();
    void cmdExit_Click();

    QString g_sSourceFile;
    QString g_sDestFile;

    QFrame *picTitle;
    QLabel *lblTitle;
    QLabel *Label1;
    QLabel *lblFrom;
    QLabel *Label2;
    QLabel *lblTo;
    QLabel *lblState;
    QProgressBar *ProgressBar1;
    QPushButton *cmdOK;
    QPushButton *cmdExit;
    QTimer *tmrStart;
    QTimer *Timer1;
    QTimer *tmrEnd;

private:
    void copyFinished();
    // Stops a running copy and waits for it: the target stays as it was.
    void stopCopy();

    FileCopyClass *m_copy = nullptr; // while a copy runs
};
