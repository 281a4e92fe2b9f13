#pragma once
#include "lists/ItemMeasurer.h"
#include "platform/Form.h"

#include <QStringList>

class QLabel;
class QPushButton;
class ConverterEngine;
class frmMain;
namespace platform {
class cGrid;
class ProgressBarControl;
} // namespace platform

// Set by the add-files window's Cancel and by its closing; the adding loop reads it before each path.
extern bool g_bAbortAddFiles;

// The add-files window: adds audio files as rows of a files grid, one path after another, with a
// progress bar and Cancel.
class g_frmStat : public platform::Form
{
    Q_OBJECT
public:
    g_frmStat();
    void Form_Load() override;
    void Form_Unload(bool &cancel) override;

    // True when the file's extension occurs in the supported-files filter (an empty one always does).
    bool SupportAudioFile(const QString &sFileName) const;
    // Adds the paths as rows of cGrid1 and refreshes frm's info grid, hint and panels. The window
    // is modal while it works, so nothing else can change the list meanwhile.
    void AddFilesToList(QStringList &Data, platform::cGrid *cGrid1, frmMain *frm, bool bHide);
    // The name without the first of each of the characters : ? < > \ / * |
    QString getLegaName(const QString &sPath) const;

    void cmdCancel_Click();

    // True while AddFilesToList runs.
    static bool Adding();

    ConverterEngine *ConverterEngine1;
    platform::ProgressBarControl *cProgressBar1;
    QPushButton *cmdCancel;
    QLabel *lblStat;

private:
    void addRow(platform::cGrid *grid, int row, const QString &path, const ItemMeasurer::Item &item);
};
