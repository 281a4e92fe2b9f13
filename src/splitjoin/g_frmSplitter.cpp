#include "splitjoin/g_frmSplitter.h"

#include "app/mdlFunctions.h"
#include "app/mdlModes.h"
#include "app/mdlWindowSkin.h"
#include "engines/ConverterEngine.h"
#include "platform/CaptionFit.h"
#include "platform/InputHold.h"
#include "platform/LinkLabel.h"
#include "platform/MsgBox.h"
#include "platform/ProgressBarControl.h"
#include "platform/Twips.h"
#include "platform/cGrid.h"
#include "platform/cStatusBar.h"
#include "platform/cTabControl.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

#include <cmath>
#include <memory>
#include <optional>

using mdlFunctions::AddLogLine;
using platform::MoveTwips;

namespace {

// Outer size in twips, frame included.
constexpr qint64 kWidth = 8685;
constexpr qint64 kHeight = 7920;

// A grey and white pair of lines that looks cut into the window.
void etchedLine(QWidget *parent, qint64 left, qint64 top, qint64 width, qint64 height, bool horizontal)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(horizontal ? QFrame::HLine : QFrame::VLine);
    line->setFrameShadow(QFrame::Sunken);
    MoveTwips(line, left, top, width, height);
}

// A number typed into one of the mode boxes: written the program's way ("10.5") or the user's
// ("10,5" where the comma is the decimal sign); none for anything else.
std::optional<double> typedNumber(const QString &text)
{
    const QString t = text.trimmed();
    bool ok = false;
    double value = QLocale::c().toDouble(t, &ok);
    if (!ok)
        value = QLocale().toDouble(t, &ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// a / b to the nearest whole number, a half going to the even one; a >= 0, b > 0
qint64 divideHalfEven(qint64 a, qint64 b)
{
    const qint64 q = a / b;
    const qint64 twice = 2 * (a % b);
    if (twice > b || (twice == b && q % 2 != 0))
        return q + 1;
    return q;
}

QString tooShortMessage()
{
    return QStringLiteral("Source file length is to small.") + QString(7, QLatin1Char(' '));
}

} // namespace

g_frmSplitter::g_frmSplitter()
    : ConverterJobForm(QStringLiteral("Audio Splitter"), QStringLiteral("cut"), QStringLiteral("Settings        "),
                       TargetFormat | TargetFormatDefault | Destination | OpenDestination | SubFolder | OverWrite,
                       kWidth, kHeight)
{
    m_iSettingsTabIcon = 9;
    cmdConvert->setText(QStringLiteral("Split"));
    chkNoticeApp->setText(QStringLiteral("Execute external program"));
    // no time-left estimate here
    lblTimeLeft->setVisible(false);
    m_look.hourglass = false;
    m_look.timeLeft = false;
    m_look.caption = CaptionLook::ProductNameOnly;
    // a No to the overwrite question ends the split; the bars keep what the last piece showed
    m_look.skipEndsRun = true;
    m_look.barsFullAtEnd = false;

    QWidget *p = TabSettings;
    Label2 = new QLabel(QStringLiteral("Splitter Mode:"), p);
    Label2->setObjectName(QStringLiteral("Label2"));
    QFont bold = Label2->font();
    bold.setBold(true);
    Label2->setFont(bold);
    ptnSplitByParts =
        new QRadioButton(QStringLiteral("Split to") + QString(25, QLatin1Char(' ')) + QStringLiteral("parts"), p);
    ptnSplitByParts->setObjectName(QStringLiteral("ptnSplitByParts"));
    ptnSplitByParts->setChecked(true);
    txtSplitParts = new QLineEdit(QStringLiteral("6"), p);
    txtSplitParts->setObjectName(QStringLiteral("txtSplitParts"));
    ptnSplitBySecs =
        new QRadioButton(QStringLiteral("Split each") + QString(20, QLatin1Char(' ')) + QStringLiteral("seconds"), p);
    ptnSplitBySecs->setObjectName(QStringLiteral("ptnSplitBySecs"));
    txtSplitSecs = new QLineEdit(QStringLiteral("10"), p);
    txtSplitSecs->setObjectName(QStringLiteral("txtSplitSecs"));
    for (QLineEdit *box : {txtSplitParts, txtSplitSecs}) {
        box->setAlignment(Qt::AlignCenter);
        box->installEventFilter(this);
    }
    placeControls();

    connect(ptnSplitByParts, &QRadioButton::clicked, this, &g_frmSplitter::ptnSplitByParts_Click);
    connect(ptnSplitBySecs, &QRadioButton::clicked, this, &g_frmSplitter::ptnSplitBySecs_Click);
}

void g_frmSplitter::placeControls()
{
    MoveTwips(picTitle, 360, 120, 7935, 375);
    MoveTwips(lblTitle, 120, 60);
    QFont bold = lblFilesToConvert->font();
    bold.setBold(true);
    lblFilesToConvert->setFont(bold);
    MoveTwips(lblFilesToConvert, 360, 720, 7935, 255);
    MoveTwips(prgTotal, 360, 960, 7935, 255);
    MoveTwips(lblCurrentTrack, 360, 1320, 7935, 255);
    MoveTwips(prgCurrnet, 360, 1560, 7935, 255);
    PlaceTabControl(360, 2160, 7935, 4575);
    MoveTwips(cmdConvert, 360, 6960, 1695, 375);
    MoveTwips(cmdAbort, 2280, 6960, 1695, 375);
    MoveTwips(cmdExit, 6720, 6960, 1575, 375);
    etchedLine(this, 2130, 6960, 60, 360, false);
    const qint64 clientWidth = platform::PixelsToTwips(width());
    const qint64 clientHeight = platform::PixelsToTwips(height());
    MoveTwips(cStatusBar1, 0, clientHeight - 375, clientWidth, 375);

    // the settings page: the mode on top, then the job form's format, destination and boxes
    MoveTwips(Label2, 360, 240);
    Label2->adjustSize();
    MoveTwips(ptnSplitByParts, 360, 600, 4815, 255);
    MoveTwips(txtSplitParts, 1440, 585, 615, 285);
    MoveTwips(ptnSplitBySecs, 360, 1080, 4815, 255);
    MoveTwips(txtSplitSecs, 1440, 1065, 615, 285);
    etchedLine(TabSettings, 360, 1530, 7200, 60, true);
    MoveTwips(Label5, 360, 1800);
    MoveTwips(lblSetAsDefaultFormat, 5520, 1800);
    MoveTwips(cboTargetFormat, 360, 2040, 6225, 315);
    MoveTwips(cmdEditTargetFormat, 6720, 2040, 855, 320);
    MoveTwips(Label4, 360, 2640);
    MoveTwips(lblSetAsDefaultDestination, 3360, 2655);
    MoveTwips(lblOpenDestinationDestinationFolder, 4560, 2655);
    MoveTwips(imgOpenDestFolder, 6360, 2640, 240, 240);
    imgOpenDestFolder->setVisible(false);
    MoveTwips(txtToPath, 360, 2895, 6225, 315);
    MoveTwips(cmdSelectPath, 6720, 2895, 855, 320);
    MoveTwips(chkCreateSubFolder, 360, 3240, 5625, 255);
    MoveTwips(txtUndeForlder, 2760, 3225, 3825, 285);
    MoveTwips(chkOverWrite, 360, 3600, 6225, 255);
    // the boxes that lie over captions leave the captions' words in sight at this desktop's font
    platform::PlaceInCaptionBlanks({{ptnSplitByParts, txtSplitParts}, {ptnSplitBySecs, txtSplitSecs}});
    platform::PlaceAfterCaption(chkCreateSubFolder, txtUndeForlder);

    // the events page
    MoveTwips(Label20, 360, 240);
    qint64 top = 720;
    for (QCheckBox *box : {chkPlaySound, chkOpenDestFolder, chkTurnOffComputer, chkNoticeApp}) {
        MoveTwips(box, 600, top, 2655, 255);
        top += 360;
    }
    MoveTwips(lblEventsSettings, 360, 2400);
}

void g_frmSplitter::Form_Load()
{
    ConverterJobForm::Form_Load();
    mdlWindowSkin::PaintBackColor({ptnSplitByParts, ptnSplitBySecs});
    UpdateSplitModeFields();
    CheckUnderFolderEna();
}

// ---- the split mode ---------------------------------------------------------------------------

void g_frmSplitter::ptnSplitByParts_Click()
{
    UpdateSplitModeFields();
}

void g_frmSplitter::ptnSplitBySecs_Click()
{
    UpdateSplitModeFields();
}

void g_frmSplitter::UpdateSplitModeFields()
{
    const bool byParts = ptnSplitByParts->isChecked();
    txtSplitParts->setEnabled(byParts);
    txtSplitSecs->setEnabled(!byParts);
}

void g_frmSplitter::txtSplitParts_KeyPress(qint32 &KeyAscii)
{
    mdlFunctions::FilterFileNameKey(txtSplitParts, KeyAscii);
}

void g_frmSplitter::txtSplitSecs_KeyPress(qint32 &KeyAscii)
{
    mdlFunctions::FilterFileNameKey(txtSplitSecs, KeyAscii);
}

bool g_frmSplitter::eventFilter(QObject *watched, QEvent *event)
{
    // typed characters only: a paste goes through unfiltered
    if ((watched == txtSplitParts || watched == txtSplitSecs) && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (!key->text().isEmpty()) {
            qint32 ascii = key->text().at(0).unicode();
            if (watched == txtSplitParts)
                txtSplitParts_KeyPress(ascii);
            else
                txtSplitSecs_KeyPress(ascii);
            if (ascii == 0)
                return true;
        }
    }
    return ConverterJobForm::eventFilter(watched, event);
}

// ---- the run ----------------------------------------------------------------------------------

QString g_frmSplitter::PreparingLine() const
{
    return QStringLiteral("Preparing to split: ") + mdlFunctions::GetFileName(g_sFileToSplit) + QStringLiteral("..");
}

// The source's length in ms, 0 where it is no audio: measured off the window's thread as a list's
// rows are (a file whose length only a walk over its frames tells is walked there), by the
// component here where it gives no instance for another thread.
qint32 g_frmSplitter::sourceMs()
{
    const QString path = g_sFileToSplit;
    const std::optional<qint32> measured =
        platform::RunRepainting([converter = ConverterEngine1, path]() -> std::optional<qint32> {
            const std::unique_ptr<ConverterEngine> own(converter->NewProbeInstance());
            if (!own)
                return std::nullopt;
            return own->OpenFile(path) == 0 ? own->DurationMs() : 0;
        });
    if (measured)
        return qMax(0, *measured);
    ConverterEngine1->OpenFile(path);
    return qMax(0, ConverterEngine1->DurationMs());
}

bool g_frmSplitter::SetUpJobs()
{
    // an unreadable source reads as 0 ms long, which no split accepts
    m_lSourceMs = sourceMs();
    m_lPieces = 0;
    if (ptnSplitByParts->isChecked()) {
        // P pieces, each at least a second long; one part would only copy the whole file
        const std::optional<double> typed = typedNumber(txtSplitParts->text());
        const double parts = typed ? platform::RoundHalfEvenD(*typed) : 0.0;
        if (parts < 2 || parts * 1000.0 > double(m_lSourceMs)) {
            MsgBox(tooShortMessage(), vbOKOnly | vbInformation);
            return false;
        }
        m_lParts = qint32(parts);
        m_lPieces = m_lParts;
        m_lTotalMax = m_lParts * 100;
        return true;
    }
    m_lParts = 0;
    const std::optional<double> seconds = typedNumber(txtSplitSecs->text());
    if (!seconds) {
        MsgBox(tooShortMessage(), vbOKOnly | vbInformation);
        return false;
    }
    // a shorter piece would never move the split on
    if (platform::RoundHalfEvenD(*seconds) < 1) {
        MsgBox(QStringLiteral("The piece length must be at least 1 second."), vbOKOnly | vbInformation);
        return false;
    }
    if (*seconds >= m_lSourceMs / 1000.0) {
        MsgBox(tooShortMessage(), vbOKOnly | vbInformation);
        return false;
    }
    m_lPieceSecs = qint32(platform::RoundHalfEven(*seconds));
    // one piece at every multiple of the length that lies inside the source
    const qint64 pieceMs = qint64(m_lPieceSecs) * 1000;
    m_lPieces = qint32((qint64(m_lSourceMs) + pieceMs - 1) / pieceMs);
    m_lTotalMax = qint32(platform::RoundHalfEven(m_lSourceMs / 1000.0 / *seconds * 100.0));
    return true;
}

void g_frmSplitter::setPiece(qint32 n)
{
    if (m_lParts > 0) {
        // piece k starts at (k - 1) * D / P seconds made whole and runs to the start of the next,
        // the last one to the end: every second of the source in exactly one piece
        const auto start = [this](qint64 k) {
            return qint32(divideHalfEven((k - 1) * qint64(m_lSourceMs), qint64(m_lParts) * 1000));
        };
        m_lPartStartSecs = start(n);
        m_lPartSecs = n < m_lParts ? start(n + 1) - m_lPartStartSecs : -1;
        return;
    }
    m_lPartStartSecs = qint32(qint64(n - 1) * m_lPieceSecs);
    m_lPartSecs = m_lPieceSecs;
}

qint32 g_frmSplitter::ConvertTask(qint32 &lPart)
{
    setPiece(lPart);
    lblCurrentTrack->setText(mdlFunctions::GetFileName(g_sFileToSplit));
    AddLogLine(QStringLiteral("Start to split: ") + lblCurrentTrack->text() + QStringLiteral("..."), txtLog);
    qint32 row = 1;
    SetID3Tags(row);
    ConverterEngine1->SetSourceFile(g_sFileToSplit);
    ConverterEngine1->SetRangeStart(m_lPartStartSecs);
    ConverterEngine1->SetRangeLength(m_lPartSecs);
    const QString name = GetPartFileName(g_sFileToSplit);
    const QString target = DestinationFolder() + name;
    const qint32 check = CheckTarget(g_sFileToSplit, name, target);
    if (check != TaskStarted)
        return check;
    ConverterEngine1->SetDestinationFile(target);
    if (!BeginJob())
        return TaskCancelled;
    ConverterEngine1->StartConversion();
    return TaskStarted;
}

QString g_frmSplitter::GetPartFileName(const QString &sSource) const
{
    QString name = mdlFunctions::GetFileName(sSource);
    name.chop(3);
    return QStringLiteral("Part_") + QString::number(m_lCurRow) + QLatin1Char('_') + name
        + cboTargetFormat->currentText().left(3);
}

qint32 g_frmSplitter::TagTrackNumber() const
{
    return cGrid1->SelectedRow() + 1;
}
