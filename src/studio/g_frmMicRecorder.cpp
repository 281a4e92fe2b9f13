/*
 * Records from a chosen sound-card input into a WAV file, plays that file back and hands it to the
 * items list. The constructor lays out the widgets and wires every button, both timers and the
 * recorder engine's DoneRecord, MeterLevel and DonePlay signals. Form_Load then fills the lists,
 * fixes the recording format from their defaults and lists the input devices. Recording runs under
 * a one-second clock (tmrRec) that stops it at RecordLimitSecs. Playback runs under a 100 ms
 * refresh (tmSlider) that copies the engine's position into the slider and label. Form_Unload
 * stops both timers before it stops and closes the engine.
 */
#include "studio/g_frmMicRecorder.h"

#include "app/mdlCommDialog.h"
#include "app/mdlFileSystem.h"
#include "app/mdlFunctions.h"
#include "app/mdlModes.h"
#include "app/mdlOptions.h"
#include "app/mdlSetFormIcon32.h"
#include "app/mdlWindowSkin.h"
#include "engines/Engines.h"
#include "platform/ColorValue.h"
#include "platform/LinkLabel.h"
#include "platform/MsgBox.h"
#include "platform/ProgramFolder.h"
#include "platform/ProgressBarControl.h"
#include "platform/Twips.h"
#include "studio/StudioParts.h"

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTimer>

using platform::MoveTwips;

namespace {

// The dialog's size, in the units MoveTwips takes; the notice strip at the bottom is sized from
// kHeight, so 7425 - 6450 gives it a height of 975.
constexpr qint64 kWidth = 7380;
constexpr qint64 kHeight = 7425;

// A 495 by 420 button showing only a 16-pixel menu icon and a tooltip; with auto-default off, a
// focused button does not become the dialog's default for the Enter key.
QPushButton *pictureButton(int icon, const QString &toolTip, QWidget *parent, qint64 left, qint64 top)
{
    auto *b = new QPushButton(parent);
    b->setIcon(StudioParts::MenuIcon(icon));
    b->setIconSize(QSize(16, 16));
    b->setToolTip(toolTip);
    b->setAutoDefault(false);
    MoveTwips(b, left, top, 495, 420);
    return b;
}

// A text button 375 high, also kept from becoming the dialog's default button.
QPushButton *button(const QString &text, QWidget *parent, qint64 left, qint64 top, qint64 width)
{
    auto *b = new QPushButton(text, parent);
    b->setAutoDefault(false);
    MoveTwips(b, left, top, width, 375);
    return b;
}

// A drop-down list 315 high; its entries are added in Form_Load, not here.
QComboBox *list(QWidget *parent, qint64 left, qint64 top, qint64 width)
{
    auto *c = new QComboBox(parent);
    MoveTwips(c, left, top, width, 315);
    return c;
}

} // namespace

// The notice link shows this address as its text and opens it when clicked, so changing it here
// changes both.
QString g_frmMicRecorder::RecorderPageUrl()
{
    return mdlModes::g_sSiteRoot + QStringLiteral("recorder.html");
}

g_frmMicRecorder::g_frmMicRecorder()
{
    SetCaption(QStringLiteral("Audio Recorder"));
    SetUpDialog(kWidth, kHeight);
    mdlWindowSkin::AddTitleStrip(this, picTitle, lblTitle, kWidth, QStringLiteral("Audio Recorder"));

    StudioParts::Caption(QStringLiteral("Devices:"), this, 240, 630);
    cboDevices = list(this, 240, 870, 6900);
    StudioParts::Caption(QStringLiteral("Destination Wave File:"), this, 240, 1290);
    // The destination starts as a fixed name in the home folder; only cmdPath_Click replaces it,
    // and only after the user picks a path.
    txtAudioFile = new QLineEdit(platform::HomeFolder() + QStringLiteral("wave_file.wav"), this);
    MoveTwips(txtAudioFile, 240, 1530, 6300, 315);
    cmdPath = button(QStringLiteral("..."), this, 6660, 1500, 480);

    StudioParts::Caption(QStringLiteral("Recorder:"), this, 240, 2010, true);
    StudioParts::Caption(QStringLiteral("Bits per sample:"), this, 240, 2310);
    cboBitPerSample = list(this, 240, 2550, 2100);
    StudioParts::Caption(QStringLiteral("Samples per second:"), this, 2520, 2310);
    cboSamplesPerSec = list(this, 2520, 2550, 2100);
    StudioParts::Caption(QStringLiteral("Channels:"), this, 4800, 2310);
    cboChannels = list(this, 4800, 2550, 2340);

    cmdRecord = pictureButton(70, QStringLiteral("Record"), this, 240, 3030);
    cmdStopRec = pictureButton(40, QStringLiteral("Stop"), this, 780, 3030);
    cmdPauseIn = button(QStringLiteral("Pause Record"), this, 1440, 3053, 1455);
    cmdUnPauseIn = button(QStringLiteral("Unpause Record"), this, 2985, 3053, 1455);
    // lblRecTime is rewritten on each clock tick; Label6 beside it shows the limit as fixed text,
    // not derived from RecordLimitSecs.
    lblRecTime = StudioParts::Caption(QStringLiteral("0:00:00"), this, 5040, 3120, true);
    Label6 = StudioParts::Caption(QStringLiteral("0:00:30"), this, 6360, 3120);
    prgMeter = new platform::ProgressBarControl(this);
    // Levels arrive through WaveRecorderEngine1_MeterLevel and are set on the meter as they come,
    // against this maximum of 120.
    prgMeter->SetMax(120);
    MoveTwips(prgMeter, 240, 3570, 6900, 255);

    StudioParts::Caption(QStringLiteral("Player:"), this, 240, 4020, true);
    cmdPlay = pictureButton(55, QStringLiteral("Play"), this, 240, 4320);
    cmdStop = pictureButton(40, QStringLiteral("Stop"), this, 780, 4320);
    cmdPauseOut = button(QStringLiteral("Pause Play"), this, 1440, 4343, 1455);
    cmdUnPauseOut = button(QStringLiteral("Unpause Play"), this, 2985, 4343, 1455);
    cSlider1 = new QSlider(Qt::Horizontal, this);
    // tmSlider_Timer writes PlayPosition straight into the slider, so the engine's position is
    // shown on this 0 to 100 scale.
    cSlider1->setRange(0, 100);
    // it shows the position only: no seeking
    cSlider1->setEnabled(false);
    MoveTwips(cSlider1, 240, 4860, 6900, 330);
    lblCurrentPositionSec = StudioParts::Caption(QStringLiteral("0:00:00"), this, 240, 5250);
    lbTotalLengthSec = StudioParts::Caption(QStringLiteral("0:00:00"), this, 6600, 5250);

    cmdAdd = button(QStringLiteral("Add"), this, 3960, 5790, 1455);
    QFont bold = cmdAdd->font();
    bold.setBold(true);
    cmdAdd->setFont(bold);
    cmdExit = button(QStringLiteral("Exit"), this, 5685, 5790, 1455);

    picNotice = new QFrame(this);
    picNotice->setFrameShape(QFrame::StyledPanel);
    // The notice strip runs from 6450 down to the window's bottom edge across its full width.
    MoveTwips(picNotice, 0, 6450, kWidth, kHeight - 6450);
    lblNoticParameters = new platform::LinkLabel(RecorderPageUrl(), picNotice);
    lblNoticParameters->setToolTip(QStringLiteral("Record sound without any limitation to: MP3, WMA, ACM, PCM, OGG and "
                                                  "APE audio files. Full featured!"));
    MoveTwips(lblNoticParameters, 240, 150);
    lblNoticParameters->adjustSize();
    Label7 = StudioParts::Caption(QStringLiteral(" - Record a sound without limitation to: MP3/WMA/WAV/OGG/APE .."),
                                  picNotice, 240, 480);

    tmrRec = new QTimer(this);
    // One tick a second; each tick adds one to m_lRecSecs, so the clock counts whole seconds since
    // the recording started.
    tmrRec->setInterval(1000);
    tmSlider = new QTimer(this);
    // Ten position refreshes a second while playback runs.
    tmSlider->setInterval(100);

    // Created before the connections below, which all need the engine to exist.
    WaveRecorderEngine1 = Engines::NewWaveRecorderEngine(this);

    connect(cmdPath, &QPushButton::clicked, this, &g_frmMicRecorder::cmdPath_Click);
    connect(cmdRecord, &QPushButton::clicked, this, &g_frmMicRecorder::cmdRecord_Click);
    connect(cmdStopRec, &QPushButton::clicked, this, &g_frmMicRecorder::cmdStopRec_Click);
    connect(cmdPauseIn, &QPushButton::clicked, this, &g_frmMicRecorder::cmdPauseIn_Click);
    connect(cmdUnPauseIn, &QPushButton::clicked, this, &g_frmMicRecorder::cmdUnPauseIn_Click);
    connect(tmrRec, &QTimer::timeout, this, &g_frmMicRecorder::tmrRec_Timer);
    connect(lblNoticParameters, &platform::LinkLabel::Click, this, &g_frmMicRecorder::lblNoticParameters_Click);
    connect(cmdPlay, &QPushButton::clicked, this, &g_frmMicRecorder::cmdPlay_Click);
    connect(tmSlider, &QTimer::timeout, this, &g_frmMicRecorder::tmSlider_Timer);
    connect(cmdPauseOut, &QPushButton::clicked, this, &g_frmMicRecorder::cmdPauseOut_Click);
    connect(cmdUnPauseOut, &QPushButton::clicked, this, &g_frmMicRecorder::cmdUnPauseOut_Click);
    connect(cmdStop, &QPushButton::clicked, this, &g_frmMicRecorder::cmdStop_Click);
    connect(cmdAdd, &QPushButton::clicked, this, &g_frmMicRecorder::cmdAdd_Click);
    connect(cmdExit, &QPushButton::clicked, this, &g_frmMicRecorder::cmdExit_Click);
    connect(WaveRecorderEngine1, &WaveRecorderEngine::DoneRecord, this,
            &g_frmMicRecorder::WaveRecorderEngine1_DoneRecord);
    connect(WaveRecorderEngine1, &WaveRecorderEngine::MeterLevel, this,
            &g_frmMicRecorder::WaveRecorderEngine1_MeterLevel);
    connect(WaveRecorderEngine1, &WaveRecorderEngine::DonePlay, this, &g_frmMicRecorder::WaveRecorderEngine1_DonePlay);
}

void g_frmMicRecorder::Form_Load()
{
    mdlSetFormIcon32::SetFormIcon(this, QStringLiteral("document_pulse"), true);
    mdlWindowSkin::PaintTitle(picTitle, lblTitle);
    mdlWindowSkin::PaintBackColor({this, cSlider1, picNotice});
    // The meter's background follows the skin's back colour only when the skin defines one;
    // otherwise its palette is left as it is.
    if (const std::optional<qint64> back = mdlWindowSkin::BackColor()) {
        QPalette p = prgMeter->palette();
        p.setColor(QPalette::Base, platform::ColorFromValue(*back));
        prgMeter->setPalette(p);
    }
    prgMeter->SetBarColor(mdlOptions::g_lAppColor);
    mdlWindowSkin::PaintBackPicture({this, prgMeter});
    mdlWindowSkin::PaintTitlePicture(picTitle);

    // Each list gets its choices and a default; the format below is read straight from these
    // defaults, so recordings are always 16 bits, 44100 Hz, stereo.
    cboBitPerSample->addItems({QStringLiteral("8"), QStringLiteral("16")});
    cboBitPerSample->setCurrentText(QStringLiteral("16"));
    cboSamplesPerSec->addItems(
        {QStringLiteral("8000"), QStringLiteral("11025"), QStringLiteral("22050"), QStringLiteral("44100")});
    cboSamplesPerSec->setCurrentText(QStringLiteral("44100"));
    cboChannels->addItems({QStringLiteral("Mono"), QStringLiteral("Stereo")});
    cboChannels->setCurrentText(QStringLiteral("Stereo"));

    WaveRecorderEngine1->SetMeterIn(true);

    // The format is taken once from the lists: choosing another entry later changes nothing.
    m_tWaveFormat.wFormatTag = 1;
    m_tWaveFormat.nChannels = cboChannels->currentText() == QLatin1String("Stereo") ? 2 : 1;
    m_tWaveFormat.wBitsPerSample = quint16(cboBitPerSample->currentText().toUInt());
    m_tWaveFormat.nSamplesPerSec = cboSamplesPerSec->currentText().toUInt();
    // Bytes per frame and per second follow from the choices: 16 / 8 * 2 = 4 bytes a frame, and
    // 44100 * 4 = 176400 bytes a second.
    m_tWaveFormat.nBlockAlign = quint16(m_tWaveFormat.wBitsPerSample / 8 * m_tWaveFormat.nChannels);
    m_tWaveFormat.nAvgBytesPerSec = m_tWaveFormat.nSamplesPerSec * m_tWaveFormat.nBlockAlign;
    m_tWaveFormat.cbSize = 0;

    // Each input device becomes one entry, "number - name - channels"; entries are added in device
    // order, so an entry's list index equals its device number.
    const qint32 count = WaveRecorderEngine1->NumDevices(WaveRecorderEngine::KindInput);
    for (qint32 i = 0; i < count; ++i) {
        WaveDeviceRecord caps;
        qint32 index = i;
        WaveRecorderEngine1->DeviceCaps(index, caps, WaveRecorderEngine::KindInput);
        cboDevices->addItem(QString::number(i) + QStringLiteral(" - ") + caps.Name + QStringLiteral(" - ")
                            + QString::number(caps.Channels));
    }
    // With no input devices the list stays empty and selectedDevice returns -1.
    if (cboDevices->count() > 0)
        cboDevices->setCurrentIndex(0);
    CenterOnScreen();
}

// The list index, equal to the device number because Form_Load adds devices in order; -1 when
// nothing is selected. cmdPlay_Click uses it for playback too.
qint32 g_frmMicRecorder::selectedDevice() const
{
    return cboDevices->currentIndex();
}

// ---- recording ---------------------------------------------------------------------------------

void g_frmMicRecorder::cmdPath_Click()
{
    // The filter holds a description and a pattern separated by a null character.
    mdlCommDialog::g_OFN.Filter = QStringLiteral("Audio Wav File (*.wav)") + QChar(0) + QStringLiteral("*.wav");
    mdlCommDialog::g_OFN.Title = QStringLiteral("Save as WAV file");
    mdlCommDialog::g_OFN.DefaultExt = QStringLiteral("*.wav");
    const mdlCommDialog::OpenFileResult result = mdlCommDialog::ShowSave(this, QString(), true);
    // A cancelled dialog leaves the destination unchanged.
    if (result.Cancelled || result.Files.isEmpty())
        return;
    const QString path = result.Files.at(0);
    // An existing file is taken only after a Yes; a No keeps the old destination.
    if (mdlFileSystem::FileExists(path)
        && MsgBox(QStringLiteral("The file ") + path + QStringLiteral(" is already exists, overwrite it?"),
                  vbYesNo | vbInformation)
            == vbNo)
        return;
    txtAudioFile->setText(path);
}

void g_frmMicRecorder::cmdRecord_Click()
{
    // The meter is switched on again and PreScreenClose called before every RecordStart.
    WaveRecorderEngine1->SetMeterIn(true);
    WaveRecorderEngine1->PreScreenClose();
    qint32 device = selectedDevice();
    const qint32 code = WaveRecorderEngine1->RecordStart(device, txtAudioFile->text(), m_tWaveFormat, 1600);
    // A nonzero code is reported through the engine and leaves the clock stopped and Record
    // enabled, so the user can try again.
    if (code != 0) {
        WaveRecorderEngine1->ReportError(code);
        return;
    }
    // Only a started recording resets the clock and disables Record; DoneRecord or the time limit
    // enables it again.
    m_lRecSecs = 0;
    tmrRec->start();
    cmdRecord->setEnabled(false);
}

void g_frmMicRecorder::cmdStopRec_Click()
{
    // Only asks the engine to stop; the clock and the Record button wait for DoneRecord.
    WaveRecorderEngine1->RecordStop();
}

void g_frmMicRecorder::cmdPauseIn_Click()
{
    WaveRecorderEngine1->RecordPause();
}

void g_frmMicRecorder::cmdUnPauseIn_Click()
{
    // Unpausing is passed on only when the engine reports a paused recording.
    if (WaveRecorderEngine1->IsRecordPaused())
        WaveRecorderEngine1->RecordUnPause();
}

// Paused time counts: the clock runs on while a recording is paused.
void g_frmMicRecorder::tmrRec_Timer()
{
    // Record is disabled again on each tick, so it stays off for as long as the clock runs.
    cmdRecord->setEnabled(false);
    ++m_lRecSecs;
    lblRecTime->setText(WaveRecorderEngine1->FormatTime(m_lRecSecs));
    // On the 30th tick m_lRecSecs reaches 30 and the recording is stopped here; the clock is reset
    // and stopped and Record enabled without waiting for DoneRecord.
    if (m_lRecSecs >= RecordLimitSecs) {
        cmdStopRec_Click();
        m_lRecSecs = 0;
        tmrRec->stop();
        cmdRecord->setEnabled(true);
    }
}

void g_frmMicRecorder::lblNoticParameters_Click()
{
    mdlFunctions::ShellOpen(this, RecorderPageUrl());
}

void g_frmMicRecorder::WaveRecorderEngine1_DoneRecord()
{
    // Whether it ends by Stop or by the limit, the end of a recording stops the clock; after a
    // Stop, lblRecTime keeps the last time shown.
    cmdRecord->setEnabled(true);
    tmrRec->stop();
}

void g_frmMicRecorder::WaveRecorderEngine1_MeterLevel(qint16 Level)
{
    prgMeter->SetValue(Level);
}

// ---- playback and adding -----------------------------------------------------------------------

void g_frmMicRecorder::cmdPlay_Click()
{
    const QString path = txtAudioFile->text();
    // A missing file is reported by name and nothing starts.
    if (!mdlFileSystem::FileExists(path)) {
        MsgBox(QStringLiteral("The audio file ") + path + QStringLiteral(" doesn't exists"), vbOKOnly | vbInformation);
        return;
    }
    // A second Play while one is running is ignored without a message.
    if (WaveRecorderEngine1->IsPlaying())
        return;
    WaveFileInfo info;
    // The file's length is read before playback starts so the total can be shown once it has.
    WaveRecorderEngine1->GetFileInfo(path, info);
    // The device list's index serves as the playback device too, narrowed to 16 bits.
    const qint32 code = WaveRecorderEngine1->PlayStart(path, qint16(selectedDevice()), 8000);
    // On failure the length label keeps its previous text and the refresh timer is not started.
    if (code != 0) {
        WaveRecorderEngine1->ReportError(code);
        return;
    }
    lbTotalLengthSec->setText(WaveRecorderEngine1->FormatTime(info.SecondsLength));
    lbTotalLengthSec->adjustSize();
    tmSlider->start();
}

// Runs on after the end of the file until Stop, showing what the component reports.
void g_frmMicRecorder::tmSlider_Timer()
{
    // Both the slider and the position label are read fresh from the engine on each tick; the
    // window keeps no position of its own.
    cSlider1->setValue(WaveRecorderEngine1->PlayPosition());
    lblCurrentPositionSec->setText(WaveRecorderEngine1->FormatTime(WaveRecorderEngine1->PlaySeconds()));
    lblCurrentPositionSec->adjustSize();
}

void g_frmMicRecorder::cmdPauseOut_Click()
{
    WaveRecorderEngine1->PlayPause();
}

void g_frmMicRecorder::cmdUnPauseOut_Click()
{
    WaveRecorderEngine1->PlayUnPause();
}

void g_frmMicRecorder::cmdStop_Click()
{
    // Stop also ends the refresh and returns the slider to 0; the position label keeps its last
    // time.
    WaveRecorderEngine1->PlayStop();
    tmSlider->stop();
    cSlider1->setValue(0);
}

// A file still being recorded may be added: its header states every block written so far.
void g_frmMicRecorder::cmdAdd_Click()
{
    const QString path = txtAudioFile->text();
    // CheckProducedFile decides whether the file may be added; when it refuses, the window stays
    // open.
    if (!StudioParts::CheckProducedFile(path))
        return;
    StudioParts::AddToItemsList(path);
    // Adding closes the window.
    Unload();
}

void g_frmMicRecorder::cmdExit_Click()
{
    Unload();
}

// The window shows nothing of the end of a playback: the position refresh runs on until Stop.
void g_frmMicRecorder::WaveRecorderEngine1_DonePlay()
{
}

void g_frmMicRecorder::Form_Unload(bool &)
{
    // The timers stop first, so no tick reaches the engine after Close; playback and recording are
    // both stopped before Close, whatever state each is in.
    tmrRec->stop();
    tmSlider->stop();
    WaveRecorderEngine1->PlayStop();
    WaveRecorderEngine1->RecordStop();
    WaveRecorderEngine1->Close();
}
