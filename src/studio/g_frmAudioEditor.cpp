/*
 * Wraps an EditorEngine component in a window that shows the open file's figures and the current
 * selection in read-out labels fed by the component's events, plays, zooms and saves through a
 * toolbar, and with "Add Selection" saves the selection, hands the saved file to the items list
 * and closes. The time read-outs are shared state: SaveSelection reads the selection to save back
 * out of lblTimeStart and lblTimeEnd. The toolbar buttons exist only after Form_Load, and every
 * key-based call depends on the keys added there.
 */
#include "studio/g_frmAudioEditor.h"

#include "app/mdlCommDialog.h"
#include "app/mdlFunctions.h"
#include "app/mdlOptions.h"
#include "app/mdlSetFormIcon32.h"
#include "app/mdlWindowSkin.h"
#include "engines/EditorEngine.h"
#include "engines/Engines.h"
#include "platform/ProgressBarControl.h"
#include "platform/Twips.h"
#include "platform/cReBar.h"
#include "platform/cStatusBar.h"
#include "platform/cToolbar.h"
#include "studio/StudioParts.h"

#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using platform::cToolbar;
using platform::MoveTwips;

namespace {

constexpr qint64 kWidth = 8775;
// the toolbar shows its captions under the pictures: what lies below it moves down by as much
constexpr qint64 kToolbarHeight = 660;
// Worked through: kBelow = 660 - 400 = 260 twips, so the frames sit at 3600 + 260 = 3860, the
// buttons at 6740 and the window is 7410 + 260 = 7670 twips high.
constexpr qint64 kBelow = kToolbarHeight - 400;
constexpr qint64 kHeight = 7410 + kBelow;

// A read-out line of a frame: its caption, a "-" and the value label.
QLabel *readout(QGroupBox *frame, const QString &caption, qint64 top, bool bold = false)
{
    const auto place = [frame, top](const QString &text, qint64 left) {
        auto *l = new QLabel(text, frame);
        l->setTextFormat(Qt::PlainText);
        MoveTwips(l, left, top);
        l->adjustSize();
        return l;
    };
    place(caption, 240);
    place(QStringLiteral("-"), 1440);
    QLabel *value = place(QString(), 1680);
    // The frame must already be placed, since its width sets the value's. For fraInfo, 3855 twips
    // wide, the value gets about 3855 - 1800 = 2055 twips from left 1680, ending about 120 twips
    // short of the frame's right side.
    value->resize(platform::TwipsToPixels(frame->width() * platform::TwipsPerPixel - 1800), value->height());
    if (bold) {
        QFont f = value->font();
        f.setBold(true);
        value->setFont(f);
    }
    return value;
}

QPushButton *button(const QString &text, QWidget *parent, qint64 left, qint64 width)
{
    auto *b = new QPushButton(text, parent);
    b->setAutoDefault(false);
    // Every bottom button shares this one row; only left and width differ.
    MoveTwips(b, left, 6480 + kBelow, width, 375);
    return b;
}

// The number in front of the first blank of a read-out; none when there is none.
std::optional<qint32> leadingMs(const QLabel *label)
{
    bool ok = false;
    // For a read-out such as "1500 ms [..]", the text before the first blank is "1500", giving
    // 1500. An empty label, as before any file information arrives, fails toInt and gives none.
    const qint32 ms = label->text().section(QLatin1Char(' '), 0, 0).toInt(&ok);
    if (!ok)
        return std::nullopt;
    return ms;
}

} // namespace

QString g_frmAudioEditor::TimeReadout(qint64 ms)
{
    // The bracket shows whole seconds rounded half to even: 1500 ms gives 2 and 2500 ms also gives
    // 2. The text keeps the "<ms> ms [" shape that leadingMs reads back.
    const qint32 seconds = qint32(mdlFunctions::RoundHalfEven(double(ms) / 1000.0));
    return QString::number(ms) + QStringLiteral(" ms [") + mdlFunctions::FormatHMS(seconds) + QLatin1Char(']');
}

g_frmAudioEditor::g_frmAudioEditor()
{
    SetCaption(QStringLiteral("Audio Editor"));
    SetUpDialog(kWidth, kHeight);
    mdlWindowSkin::AddTitleStrip(this, picTitle, lblTitle, kWidth, QStringLiteral("Audio Analyzer"));
    MoveTwips(picTitle, 360, 120, 8055, 375);
    MoveTwips(lblTitle, 120, 60);
    lblTitle->adjustSize();

    // The component is parented to the window and fills the area between the title and the toolbar
    // strip.
    EditorEngine1 = Engines::NewEditorEngine(this);
    MoveTwips(EditorEngine1, 360, 600, 8055, 2610);

    picList = new QFrame(this);
    // The strip is kToolbarHeight tall so the captioned toolbar and its rebar fit before the
    // frames below.
    MoveTwips(picList, 360, 3210, 8085, kToolbarHeight);
    tlbrList = new cToolbar(picList);
    rbrList = new platform::cReBar(picList);

    fraInfo = new QGroupBox(QStringLiteral("File Information"), this);
    MoveTwips(fraInfo, 360, 3600 + kBelow, 3855, 2175);
    lblInfoSamples = readout(fraInfo, QStringLiteral("Info Samples"), 360);
    lblInfoBits = readout(fraInfo, QStringLiteral("Info Bits"), 720);
    lblInfoChannels = readout(fraInfo, QStringLiteral("Info Channels"), 1080);
    lblNumOfSamples = readout(fraInfo, QStringLiteral("Total Samples"), 1440);
    lblLength = readout(fraInfo, QStringLiteral("Time Length"), 1800, true);

    fraPosition = new QGroupBox(QStringLiteral("Selection Position"), this);
    MoveTwips(fraPosition, 4320, 3600 + kBelow, 4095, 2175);
    lblSamplesStart = readout(fraPosition, QStringLiteral("Samples Start"), 360);
    lblSamplesEnd = readout(fraPosition, QStringLiteral("Samples End"), 720);
    lblTimeStart = readout(fraPosition, QStringLiteral("Time Start"), 1080);
    lblTimeEnd = readout(fraPosition, QStringLiteral("Time End"), 1440);
    lblSelectedTime = readout(fraPosition, QStringLiteral("Selected Time"), 1800);

    prgCurrnet = new platform::ProgressBarControl(this);
    MoveTwips(prgCurrnet, 360, 6000 + kBelow, 8055, 255);

    cmdAddSelection = button(QStringLiteral("Add Selection"), this, 360, 1815);
    // the etched line between "Add Selection" and "Abort"
    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Sunken);
    MoveTwips(line, 2280, 6480 + kBelow, 30, 375);
    cmdAbort = button(QStringLiteral("Abort"), this, 2400, 1815);
    cmdExit = button(QStringLiteral("Exit"), this, 6840, 1575);

    cStatusBar1 = new platform::cStatusBar(this);
    cStatusBar1->setSizeGripEnabled(false);
    MoveTwips(cStatusBar1, 0, kHeight - 330, kWidth, 330);

    // Never shown; its text is what SaveSelection passes to the component as the source file.
    txtWavFile = new QLineEdit(this);
    txtWavFile->setVisible(false);

    connect(tlbrList, &cToolbar::ButtonClick, this, &g_frmAudioEditor::tlbrList_ButtonClick);
    connect(cmdAddSelection, &QPushButton::clicked, this, &g_frmAudioEditor::cmdAddSelection_Click);
    connect(cmdAbort, &QPushButton::clicked, this, &g_frmAudioEditor::cmdAbort_Click);
    connect(cmdExit, &QPushButton::clicked, this, &g_frmAudioEditor::cmdExit_Click);
    // Every later read-out, button state and the save flag change only through these component
    // events.
    connect(EditorEngine1, &EditorEngine::FileInfo, this, &g_frmAudioEditor::EditorEngine1_FileInfo);
    connect(EditorEngine1, &EditorEngine::SelectionChanged, this, &g_frmAudioEditor::EditorEngine1_SelectionChanged);
    connect(EditorEngine1, &EditorEngine::Progress, this, &g_frmAudioEditor::EditorEngine1_Progress);
    connect(EditorEngine1, &EditorEngine::OpenDone, this, &g_frmAudioEditor::EditorEngine1_OpenDone);
    connect(EditorEngine1, &EditorEngine::PlayDone, this, &g_frmAudioEditor::EditorEngine1_PlayDone);
    connect(EditorEngine1, &EditorEngine::SaveDone, this, &g_frmAudioEditor::EditorEngine1_SaveDone);
    connect(EditorEngine1, &EditorEngine::SaveFailed, this, &g_frmAudioEditor::EditorEngine1_SaveFailed);
}

void g_frmAudioEditor::Form_Load()
{
    mdlSetFormIcon32::SetFormIcon(this, QStringLiteral("document_pulse"), true);
    mdlWindowSkin::PaintTitle(picTitle, lblTitle);
    mdlWindowSkin::PaintBackColor({this, fraInfo, fraPosition, picList});
    EditorEngine1->SetTextColor(mdlOptions::g_lTextColor);
    EditorEngine1->SetAppColor2(mdlOptions::g_lAppColor);
    EditorEngine1->SetAppColor1(mdlOptions::g_lAppColor);
    prgCurrnet->SetBarColor(mdlOptions::g_lAppColor);
    mdlWindowSkin::PaintBackPicture({this});
    mdlWindowSkin::PaintTitlePicture(picTitle);

    // Falls back to a separately filled image list when the main window is not loaded, so the icon
    // indexes below still resolve.
    tlbrList->SetImageList(StudioParts::MenuImages());
    tlbrList->BuildToolbar(16, false, true, true);
    // The last argument is the key that tlbrList_ButtonClick and setButtonEnabled match on; for
    // saving it is "Save Selection" while the caption reads "Save As".
    const auto add = [this](const char *key, const char *caption, const char *tip, int icon) {
        tlbrList->AddButton(QLatin1String(tip), icon, 0, QLatin1String(caption), cToolbar::tbrDefault,
                            QLatin1String(key));
    };
    const auto separator = [this] {
        tlbrList->AddButton(QString(), -1, 0, QString(), cToolbar::tbrSeparator, QString());
    };
    add("Play", "Play", "Play", 55);
    add("Pause", "Pause", "Pause", 67);
    add("Stop", "Stop", "Stop", 40);
    separator();
    add("Zoom", "Zoom", "Zoom", 68);
    add("Restore", "Restore", "Restore", 62);
    separator();
    add("Save Selection", "Save As", "Save Selection As...", 5);
    separator();
    add("Abort", "Abort", "Abort Operation", 27);
    rbrList->BuildRebar(picList);
    rbrList->AddBand(tlbrList, QString(), QStringLiteral("Toolbar1"));
    CenterOnScreen();
}

void g_frmAudioEditor::setButtonEnabled(const QString &key, bool enabled)
{
    // The key must be one added in Form_Load; the index is looked up anew on each call.
    tlbrList->SetButtonEnabled(tlbrList->ButtonIndex(key), enabled);
}

// ---- the component's events ----------------------------------------------------------------------

void g_frmAudioEditor::EditorEngine1_FileInfo(qint32 SampleRate, qint32 Bits, qint32 Channels, qint32 LengthSeconds,
                                              qint64 TotalSamples)
{
    lblInfoSamples->setText(QString::number(SampleRate));
    lblInfoBits->setText(QString::number(Bits));
    lblInfoChannels->setText(QString::number(Channels));
    lblNumOfSamples->setText(QString::number(TotalSamples));
    lblLength->setText(mdlFunctions::FormatHMS(LengthSeconds));
    // the selection is the whole file
    lblSamplesStart->setText(QStringLiteral("0"));
    lblSamplesEnd->setText(QString::number(TotalSamples));
    lblTimeStart->setText(TimeReadout(0));
    // Built from whole seconds times 1000 rather than from milliseconds, yet in the same "<ms> ms
    // [" shape, so leadingMs can read it back. For 125 seconds it reads "125000 ms [" followed by
    // the formatted time.
    lblTimeEnd->setText(QString::number(qint64(LengthSeconds) * 1000) + QStringLiteral(" ms [")
                        + mdlFunctions::FormatHMS(LengthSeconds) + QLatin1Char(']'));
    // With the selection starting at 0, the selected time equals the end time.
    lblSelectedTime->setText(lblTimeEnd->text());
}

void g_frmAudioEditor::EditorEngine1_SelectionChanged(qint64 StartSample, qint64 EndSample, qint32 StartMs,
                                                      qint32 EndMs)
{
    lblSamplesStart->setText(QString::number(StartSample));
    lblSamplesEnd->setText(QString::number(EndSample));
    lblTimeStart->setText(TimeReadout(StartMs));
    lblTimeEnd->setText(TimeReadout(EndMs));
    // Subtracted in 64 bits. For StartMs 1200 and EndMs 4700 it shows 3500 ms, with 4 whole
    // seconds in the bracket.
    lblSelectedTime->setText(TimeReadout(qint64(EndMs) - StartMs));
}

void g_frmAudioEditor::EditorEngine1_Progress(qint32 Percent)
{
    prgCurrnet->SetValue(Percent);
}

void g_frmAudioEditor::EditorEngine1_OpenDone()
{
    // Play, the toolbar save and Add Selection become usable once a file has opened.
    setButtonEnabled(QStringLiteral("Play"), true);
    setButtonEnabled(QStringLiteral("Save Selection"), true);
    cmdAddSelection->setEnabled(true);
}

void g_frmAudioEditor::EditorEngine1_PlayDone()
{
    setButtonEnabled(QStringLiteral("Play"), true);
}

void g_frmAudioEditor::EditorEngine1_SaveDone()
{
    // This flag is what cmdAddSelection_Click reads to tell a finished save from one that failed
    // or has not ended.
    m_bSaveDone = true;
    cStatusBar1->clearMessage();
    setButtonEnabled(QStringLiteral("Save Selection"), true);
    cmdAddSelection->setEnabled(true);
}

// The toolbar's "Save Selection" stays off until a later save ends well or a file is opened.
void g_frmAudioEditor::EditorEngine1_SaveFailed(qint32, const QString &Text)
{
    // m_bSaveDone stays false here, so a pending Add Selection adds nothing.
    cStatusBar1->showMessage(Text);
    cmdAddSelection->setEnabled(true);
}

// ---- toolbar and buttons -------------------------------------------------------------------------

void g_frmAudioEditor::tlbrList_ButtonClick(int Index)
{
    const QString key = tlbrList->ButtonKey(Index);
    if (key == QLatin1String("Play")) {
        // A result of 0 means playback began. Play then stays off until PlayDone or Stop turns it
        // back on; any other code goes to the component's own error report.
        const qint32 result = EditorEngine1->Play();
        if (result == 0)
            setButtonEnabled(key, false);
        else
            EditorEngine1->ReportError(result);
    } else if (key == QLatin1String("Pause")) {
        // One button both pauses and resumes, depending on the component's state.
        if (EditorEngine1->IsPaused())
            EditorEngine1->Resume();
        else
            EditorEngine1->Pause();
    } else if (key == QLatin1String("Stop")) {
        EditorEngine1->StopPlay();
        setButtonEnabled(QStringLiteral("Play"), true);
    } else if (key == QLatin1String("Zoom")) {
        EditorEngine1->Zoom();
    } else if (key == QLatin1String("Restore")) {
        EditorEngine1->RestoreZoom();
    } else if (key == QLatin1String("Save Selection")) {
        SaveSelection();
    } else if (key == QLatin1String("Abort")) {
        // the same as the Abort button
        EditorEngine1->Abort();
    }
}

QString g_frmAudioEditor::SaveSelection()
{
    // Description and pattern, each followed by a NUL character, as the common dialog expects.
    mdlCommDialog::g_OFN.Filter =
        QStringLiteral("Wav Audio Files (*.wav)") + QChar(0) + QStringLiteral("*.wav") + QChar(0);
    mdlCommDialog::g_OFN.Title = QStringLiteral("Save Selection As");
    mdlCommDialog::g_OFN.DefaultExt = QStringLiteral("wav");
    const mdlCommDialog::OpenFileResult result = mdlCommDialog::ShowSave(this, QString(), true);
    // An empty return tells the caller that no save was started.
    if (result.Cancelled || result.Files.isEmpty())
        return QString();
    const QString path = result.Files.at(0);
    EditorEngine1->SetSourceFile(txtWavFile->text());
    EditorEngine1->SetDestinationFile(path);
    // A read-out that does not start with a number leaves its setter uncalled. With start 1200 and
    // end 4700, the length given is 3500.
    const std::optional<qint32> start = leadingMs(lblTimeStart);
    const std::optional<qint32> end = leadingMs(lblTimeEnd);
    if (start)
        EditorEngine1->SetSelectionStartMs(*start);
    if (start && end)
        EditorEngine1->SetSelectionLengthMs(*end - *start);
    setButtonEnabled(QStringLiteral("Save Selection"), false);
    cmdAddSelection->setEnabled(false);
    // Cleared before the save starts, so a SaveDone that arrives during the SaveSelection call
    // still leaves it true for the caller.
    m_bSaveDone = false;
    EditorEngine1->SaveSelection();
    // The path is returned as soon as the save is started, whatever its outcome.
    return path;
}

// Only this save's own success adds its file: after a failed save an older file of that name may
// still lie there, and it is not what the user selected.
void g_frmAudioEditor::cmdAddSelection_Click()
{
    const QString path = SaveSelection();
    // A cancelled dialog returns an empty path, which passes this test. CheckProducedFile then
    // reports the empty name as not found and nothing is added.
    if (!path.isEmpty() && !m_bSaveDone)
        return;
    if (!StudioParts::CheckProducedFile(path))
        return;
    // The list gets the file before the window closes, which would release the component.
    StudioParts::AddToItemsList(path);
    Unload();
}

void g_frmAudioEditor::cmdAbort_Click()
{
    EditorEngine1->Abort();
}

void g_frmAudioEditor::cmdExit_Click()
{
    // Any running play or save is aborted before the window goes away.
    EditorEngine1->Abort();
    Unload();
}

void g_frmAudioEditor::Form_Unload(bool &)
{
    // Release is the component's last call; nothing uses EditorEngine1 after unloading.
    EditorEngine1->Release();
}
