#pragma once
#include "platform/Form.h"

#include <QList>

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

// The placeholder help: for the external program's command line (section 0), the tag texts (1)
// and the file-name patterns (2), each placeholder in a read-only box with its explanation.
// Callers load it, set cboSections to the section and show it modally.
class g_frmProgParameters : public platform::Form
{
    Q_OBJECT
public:
    g_frmProgParameters();
    void Form_Load() override;

    // Loads the window, chooses the section (0 program, 1 tags, 2 file names) and shows it modally.
    static void ShowSection(int section);

    void cboSections_Click();
    void cmdOk_Click();

    QFrame *picTitle;
    QLabel *lblTitle;
    QComboBox *cboSections;
    QFrame *fraAppNotic;
    QFrame *fraID3Tags;
    QFrame *fraExt;
    QPushButton *cmdOk;

    // The placeholder boxes of each frame, top to bottom.
    QList<QLineEdit *> txtParameter(const QFrame *frame) const;
};
