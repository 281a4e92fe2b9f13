#pragma once
#include "platform/Form.h"

class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
namespace platform {
class cTabControl;
class LinkLabel;
} // namespace platform

// The items list properties window: a list's or drive's name, what the loaded list holds and its
// path; OK gives the node the typed name (and an items list's file the matching name).
class g_frmDirProperties : public platform::Form
{
    Q_OBJECT
public:
    g_frmDirProperties();
    void Form_Load() override;

    void cmdOk_Click();
    void cmdCancel_Click();
    void txtFolderName_KeyPress(qint32 &KeyAscii);
    void lblOpenDestinationDestinationFolder_Click();

    // OK applies the name only while this is set; the main window sets it each time it shows the window.
    bool bEditFolderName = false;
    // The key of the node the window shows, fixed when it is filled: OK renames that node, whatever
    // is selected in the tree by then.
    QString m_sNodeKey;

    QFrame *picTitle;
    QLabel *lblTitle;
    platform::cTabControl *cTabControl1;
    QFrame *TabGeneral;
    QLabel *lblFolderName;
    QLineEdit *txtFolderName;
    QLabel *lblThisFolderContain;
    QLabel *lblContain;
    QLabel *lblPath;
    QLabel *imgOpenDestFolder;
    platform::LinkLabel *lblOpenDestinationDestinationFolder;
    QPlainTextEdit *txtPath;
    QPushButton *cmdOk;
    QPushButton *cmdCancel;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QFrame *buttonLine;
    void refuse(const QString &message);
};
