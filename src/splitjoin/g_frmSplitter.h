#pragma once
#include "convert/ConverterJobForm.h"

class QFrame;
class QLabel;
class QLineEdit;
class QRadioButton;

// The splitter "Audio Splitter": cuts one file into pieces, by a number of parts or by a length in
// seconds, and converts each piece into the chosen format as "Part_<n>_<name><FMT>". Every piece
// is one job of its own ConverterEngine on a range of the source. The opener sets g_sFileToSplit
// and row 1 of the job grid, whose tag texts every piece gets.
class g_frmSplitter : public ConverterJobForm
{
    Q_OBJECT
public:
    g_frmSplitter();

    void Form_Load() override;

    // ---- the split mode ----
    void ptnSplitByParts_Click();
    void ptnSplitBySecs_Click();
    // Only the box of the chosen mode can be typed in; both keep their texts.
    void UpdateSplitModeFields();
    void txtSplitParts_KeyPress(qint32 &KeyAscii);
    void txtSplitSecs_KeyPress(qint32 &KeyAscii);

    // ---- the run ----
    // Prepares and starts piece lPart (the current one); a TaskResult.
    qint32 ConvertTask(qint32 &lPart) override;
    // "Part_<piece>_" and the source's file name, its last three characters replaced by the
    // target format's first three letters.
    QString GetPartFileName(const QString &sSource) const;

    // the source of every piece, set by the opener
    QString g_sFileToSplit;

    // ---- controls of its own ----
    QLabel *Label2;
    QRadioButton *ptnSplitByParts;
    QLineEdit *txtSplitParts;
    QRadioButton *ptnSplitBySecs;
    QLineEdit *txtSplitSecs;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    // nothing selects a row of the splitter's grid: its selected row and one
    qint32 TagTrackNumber() const override;

    // The run is the job form's, one job a piece (m_lCurRow counts the pieces).
    QString PreparingLine() const override;
    // Opens the source and works out its pieces; false (after telling the user) when a piece would
    // be shorter than a second or the number is none.
    bool SetUpJobs() override;
    qint32 JobCount() const override { return m_lPieces; }
    qint32 TotalBarMax() const override { return m_lTotalMax; }

private:
    void placeControls();
    qint32 sourceMs();
    // The start and length of piece n.
    void setPiece(qint32 n);

    qint32 m_lPartStartSecs = 0; // the piece's start in the source, whole seconds
    qint32 m_lPartSecs = 0;      // its length in whole seconds; -1 to the end of the source
    qint32 m_lSourceMs = 0;      // the source's length
    qint32 m_lParts = 0;         // pieces of a split by parts; 0 when split by seconds
    qint32 m_lPieceSecs = 0;     // the piece length of a split by seconds
    qint32 m_lPieces = 0;        // pieces of the run
    qint32 m_lTotalMax = 0;      // the whole-run bar's maximum
};
