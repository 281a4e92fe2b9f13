// The player of the main window: the selected item plays with its position slider, its time
// labels and the two level graphs; when an item has played to its end the next marked row may
// follow.
#include "mainwindow/frmMain.h"

#include "app/mdlFileSystem.h"
#include "app/mdlOptions.h"
#include "engines/LevelGraphView.h"
#include "engines/PlayerEngine.h"
#include "lists/ItemRow.h"
#include "platform/MsgBox.h"
#include "platform/Twips.h"
#include "platform/cGrid.h"
#include "platform/cStatusBar.h"
#include "platform/cToolbar.h"
#include "platform/cTreeView.h"

#include <QLabel>
#include <QProxyStyle>
#include <QSlider>
#include <QTimer>

using namespace ItemRow;

namespace {

// A click on the slider's groove takes the handle there and starts a drag, so that it seeks.
class SeekingSliderStyle : public QProxyStyle
{
public:
    using QProxyStyle::QProxyStyle;
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override
    {
        if (hint == QStyle::SH_Slider_AbsoluteSetButtons)
            return Qt::LeftButton;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

constexpr int kIconPlaying = 38;
constexpr int kIconReady = 47;

} // namespace

void frmMain::buildPlayer()
{
    LevelGraphFreq = new LevelGraphView(picPlayback);
    LevelGraphFreq->SetGraphStyle(LevelGraphView::Frequency);
    LevelGraphFreq->SetBorderStyle(1);
    platform::MoveTwips(LevelGraphFreq, 1560, 700, 1815, 360);
    // beside the time labels, above the buttons: the panel (1215 twips high) has no room below
    LevelGraphAmp = new LevelGraphView(picPlayback);
    LevelGraphAmp->SetGraphStyle(LevelGraphView::Amplitude);
    LevelGraphAmp->SetBorderStyle(1);
    platform::MoveTwips(LevelGraphAmp, 100, 480, 1755, 180);
    // the frequency graph reads the samples behind each level it is given
    LevelGraphFreq->SetSampleSource(
        [this] { return PlayerEngine1 ? PlayerEngine1->RecentSamples(LevelGraphView::FftSize) : PlayedSamples(); });

    tmrPlayer = new QTimer(this);
    tmrPlayer->setInterval(200);
    tmrPlayer->setSingleShot(true);
    tmSlider = new QTimer(this);
    tmSlider->setInterval(200);
    tmrAudioData = new QTimer(this);
    tmrAudioData->setInterval(100);
    connect(tmrPlayer, &QTimer::timeout, this, &frmMain::tmrPlayer_Timer);
    connect(tmSlider, &QTimer::timeout, this, &frmMain::tmSlider_Timer);
    connect(tmrAudioData, &QTimer::timeout, this, &frmMain::tmrAudioData_Timer);

    auto *style = new SeekingSliderStyle(cSlider1->style()->name());
    style->setParent(cSlider1);
    cSlider1->setStyle(style);
    connect(cSlider1, &QSlider::sliderPressed, this, &frmMain::cSlider1_SlideStart);
    connect(cSlider1, &QSlider::sliderReleased, this, &frmMain::cSlider1_SlideEnd);
    if (PlayerEngine1)
        connect(PlayerEngine1, &PlayerEngine::PlayEnded, this, &frmMain::PlayerEngine1_PlayEnded);
}

void frmMain::SetPlayerColors()
{
    LevelGraphAmp->SetBackgroundColor(mdlOptions::g_lAppColor);
    LevelGraphAmp->SetForeColor(mdlOptions::g_lTextColor);
    LevelGraphFreq->SetBackgroundColor(mdlOptions::g_lAppColor);
    LevelGraphFreq->SetAltColor(mdlOptions::g_lTextColor);
}

void frmMain::releasePauseButton()
{
    tlbrPlayButtons->SetButtonChecked(tlbrPlayButtons->ButtonIndex(QStringLiteral("Pause")), false);
}

void frmMain::StartPlay()
{
    if (cGrid1->Rows() == 0 || !PlayerEngine1)
        return;
    if (PlayerEngine1->IsPaused()) {
        PlayerEngine1->Resume();
        releasePauseButton();
        return;
    }
    if (!tmrPlayer->isActive() && PlayerEngine1->IsPlaying()) {
        // the end of this item comes first; the restart plays the row selected by then
        PlayerEngine1->StopPlay();
        tmrPlayer->start();
        return;
    }
    const qint32 row = cGrid1->SelectedRow();
    const QString path = row >= 1 ? CellByKey(cGrid1, row, Key(COL_FILE)) : QString();
    if (!mdlFileSystem::FileExists(path)) {
        MsgBox(path + QStringLiteral(" is not existed."), vbOKOnly | vbInformation);
        // the list loader drops rows whose files are gone
        cTreeView1_NodeClick(cTreeView1->SelectedItem());
        return;
    }
    const qint32 result = PlayerEngine1->Play(path, mdlOptions::g_lDeviceIndex);
    if (result != 0) {
        PlayerEngine1->ReportError(result);
        return;
    }
    cStatusBar1->SetPanelText(QStringLiteral("Main"), QStringLiteral("Playing"));
    cStatusBar1->SetPanelIcon(QStringLiteral("Main"), kIconPlaying);
    const qint32 seconds = PlayerLengthSeconds(row);
    cSlider1->setMaximum(qMax(seconds, 1));
    m_nodPlaying = cTreeView1->SelectedItem();
    if (m_nodPlaying)
        m_nodPlaying->SetBold(true);
    lbTotalLengthSec->setText(PlayerEngine1->FormatSeconds(seconds));
    lbTotalLengthSec->adjustSize();
    tmSlider->start();
    tmrAudioData->start();
    SetRowBold(row, true);
}

void frmMain::StopPlay()
{
    tlbrPlayButtons->SetButtonEnabled(tlbrPlayButtons->ButtonIndex(QStringLiteral("Play")), true);
    releasePauseButton();
    if (!PlayerEngine1 || !PlayerEngine1->IsPlaying())
        return;
    tmrAudioData->stop();
    PlayerEngine1->StopPlay();
    LevelGraphFreq->Clear();
    LevelGraphAmp->Clear();
    // forgetting the list that played keeps the end of playback from starting the next marked row
    if (m_nodPlaying)
        m_nodPlaying->SetBold(false);
    m_nodPlaying = nullptr;
    tmSlider->stop();
}

void frmMain::StopAction()
{
    if (!PlayerEngine1)
        return;
    if (PlayerEngine1->IsPaused())
        PlayerEngine1->Resume();
    if (PlayerEngine1->IsPlaying())
        StopPlay();
}

void frmMain::tlbrPlayButtons_ButtonClick(int Button)
{
    const QString key = tlbrPlayButtons->ButtonKey(Button);
    if (key == QLatin1String("Play")) {
        StartPlay();
    } else if (key == QLatin1String("Pause")) {
        // the click has already toggled the button
        const bool pressed = tlbrPlayButtons->ButtonChecked(Button);
        if (PlayerEngine1 && PlayerEngine1->IsPlaying()) {
            if (pressed)
                PlayerEngine1->Pause();
            else
                PlayerEngine1->Resume();
        } else {
            releasePauseButton();
        }
    } else if (key == QLatin1String("Stop")) {
        StopAction();
    }
}

void frmMain::tmrPlayer_Timer()
{
    tmrPlayer->stop();
    StartPlay();
}

void frmMain::tmSlider_Timer()
{
    const qint32 position = PlayerEngine1 ? PlayerEngine1->Position() : 0;
    cSlider1->setValue(position);
    lblCurrentPositionSec->setText(PlayerEngine1 ? PlayerEngine1->FormatSeconds(position) : QStringLiteral("0:00:00"));
    lblCurrentPositionSec->adjustSize();
}

void frmMain::tmrAudioData_Timer()
{
    if (!PlayerEngine1 || !PlayerEngine1->IsPlaying())
        return;
    LevelGraphAmp->AddValue(PlayerEngine1->LevelValue());
    LevelGraphAmp->Draw();
    LevelGraphFreq->AddValue(PlayerEngine1->LevelValue());
    LevelGraphFreq->Draw();
}

void frmMain::cSlider1_SlideStart()
{
    if (PlayerEngine1 && PlayerEngine1->IsPlaying())
        tmSlider->stop();
}

void frmMain::cSlider1_SlideEnd()
{
    if (!PlayerEngine1 || !PlayerEngine1->IsPlaying())
        return;
    PlayerEngine1->Seek(cSlider1->value());
    tmSlider->start();
}

void frmMain::PlayerEngine1_PlayEnded(bool atEndOfFile)
{
    tmrAudioData->stop();
    tmSlider->stop();
    cSlider1->setValue(0);
    LevelGraphFreq->Clear();
    LevelGraphAmp->Clear();
    lblCurrentPositionSec->setText(QStringLiteral("0:00:00"));
    lblCurrentPositionSec->adjustSize();
    StopAction();
    cStatusBar1->SetPanelText(QStringLiteral("Main"), QStringLiteral("Ready."));
    cStatusBar1->SetPanelIcon(QStringLiteral("Main"), kIconReady);
    SetRowUnBold();
    if (!m_nodPlaying)
        return; // stopped through StopPlay, or nothing played
    m_nodPlaying->SetBold(false);
    // Only an item that played to its end leads on: a stop by a command or an error does not.
    const qint32 selected = cGrid1->SelectedRow();
    if (!mdlOptions::g_bGoToNextItem || tmrPlayer->isActive() || !atEndOfFile || selected >= cGrid1->Rows())
        return;
    const int inc = cGrid1->ColumnIndex(Key(COL_INC));
    for (qint32 row = selected + 1; row <= cGrid1->Rows(); ++row) {
        if (cGrid1->CellIcon(row, inc) == ICON_MARKED) {
            cGrid1->SetSelectedRow(row);
            StartPlay();
            return;
        }
    }
}
