#pragma once
#include "platform/Form.h"

#include <QTime>
#include <optional>

class ConverterEngine;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
namespace platform {
class DateTimePickerControl;
class LinkLabel;
class cGrid;
class cTabControl;
} // namespace platform

// The item properties dialog: one row of the main window's files grid on three pages (the file's
// facts and the item's name, the range that jobs process, the item's tags). "OK" and "Apply" write
// the pages back into the row and save the items list; "<<" and ">>" step through the grid's rows.
// The main window loads it (it takes the grid's selected row) and shows it modally.
class g_frmItem : public platform::Form
{
    Q_OBJECT
public:
    g_frmItem();
    void Form_Load() override;

    // fills the seven tag boxes from the row's tag cells
    void SetIDvTags();
    // fills the title strip and the information page, reads the file's audio facts and resets
    // both pickers
    void GetFileInfo();
    // shows the page of the selected tab; the argument is not used
    void cTabControl1_TabClick(int Tab);
    // sets the range option and the pickers from the row's range cells
    void GetRangeOptions();

    // Writes the name, the range and the tags into the row and saves the list: 0 when all of it
    // was written and saved, -1 for a refused name, 1 for a refused range, 2 when the list file
    // could not be written.
    qint32 ApplyChanges();

    void cmdOK_Click();
    void cmdApply_Click();
    void cmdExit_Click();
    void cmdNext_Click();
    void cmdBack_Click();
    void cmdGoTSoStart_Click();
    void cmdGoToEnd_Click();
    void dtStartAfter_ValueChanging(const QTime &NewValue, bool Cancel);
    void dtUntil_ValueChanging(const QTime &NewValue, bool Cancel);
    void lblFileName_Click();
    void lblPath_Click();
    void lblID3TagParameters_Click();
    void lblDefaultID3Tags_Click();
    void txtItemName_KeyPress(qint32 &KeyAscii);

    // the row shown, counted from 1; while the dialog waits for the user both hold the grid's
    // selected row
    qint32 lItem = 0;
    qint32 l_lGridRowNum = 0;

    QFrame *picTitle;
    QLabel *lblTitle;
    platform::cTabControl *cTabControl1;
    QFrame *TabInfo;
    QFrame *TabRange;
    QFrame *TabTags;
    // information page
    QLineEdit *txtItemName;
    platform::LinkLabel *lblFileName;
    platform::LinkLabel *lblPath;
    QLabel *lblTotalTime;
    QLabel *lblTotalSize;
    QLabel *lblCreated;
    QLabel *lblFormat;
    QLabel *lblSamples;
    QLabel *lblBitrate;
    QLabel *lblChannels;
    ConverterEngine *ConverterEngine1 = nullptr;
    // range page
    QRadioButton *ptnAllFile;
    QRadioButton *ptnConvertByTime;
    QLabel *Label20;
    platform::DateTimePickerControl *dtStartAfter;
    QPushButton *cmdGoTSoStart;
    QLabel *Label21;
    platform::DateTimePickerControl *dtUntil;
    QPushButton *cmdGoToEnd;
    // tag page
    QLineEdit *txtTagArtist;
    QLineEdit *txtTagSong;
    QLineEdit *txtTagAlbum;
    QLineEdit *txtTagGenre;
    QLineEdit *txtTagTrack;
    QLineEdit *txtTagYear;
    QPlainTextEdit *txtTagComment;
    QLabel *imgID3TagParameters;
    platform::LinkLabel *lblID3TagParameters;
    platform::LinkLabel *lblDefaultID3Tags;
    // buttons
    QPushButton *cmdOK;
    QPushButton *cmdApply;
    QPushButton *cmdExit;
    QPushButton *cmdBack;
    QPushButton *cmdNext;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void ShowGridRow(qint32 &row);
    void HideTabPages();
    void EnableRangeControls();
    void SetStepButtons(qint32 row);
    // the picker limit: a time later than the item's total time becomes that time
    void LimitToTotalTime(platform::DateTimePickerControl *picker, const QTime &value);

    platform::cGrid *Grid() const;
    QString Cell(qint32 row, int column) const;
    void SetCell(qint32 row, int column, const QString &text);
};
