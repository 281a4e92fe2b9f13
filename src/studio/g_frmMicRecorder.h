#pragma once
#include "engines/WaveRecorderEngine.h"
#include "platform/Form.h"

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QTimer;
namespace platform {
class LinkLabel;
class ProgressBarControl;
} // namespace platform

// The sound recorder: records from a sound-card input into one PCM WAV file (44100 Hz, 16 bits,
// stereo) with a level meter and a clock that stops every recording after 30 seconds, plays the
// file back with its position and length, and adds it to the current items list. The main window
// loads it and shows it modally.
class g_frmMicRecorder : public platform::Form
{
    Q_OBJECT
public:
    g_frmMicRecorder();
    void Form_Load() override;
    void Form_Unload(bool &cancel) override;

    // The longest recording, in seconds (the clock's limit).
    static constexpr qint32 RecordLimitSecs = 30;
    // The maker's page on recording without that limit.
    static QString RecorderPageUrl();

    // recording
    void cmdPath_Click();
    void cmdRecord_Click();
    void cmdStopRec_Click();
    void cmdPauseIn_Click();
    void cmdUnPauseIn_Click();
    void tmrRec_Timer();
    void lblNoticParameters_Click();
    void WaveRecorderEngine1_DoneRecord();
    void WaveRecorderEngine1_MeterLevel(qint16 Level);
    // playback and adding
    void cmdPlay_Click();
    void tmSlider_Timer();
    void cmdPauseOut_Click();
    void cmdUnPauseOut_Click();
    void cmdStop_Click();
    void cmdAdd_Click();
    void cmdExit_Click();
    void WaveRecorderEngine1_DonePlay();

    QFrame *picTitle;
    QLabel *lblTitle;
    QComboBox *cboDevices;
    QLineEdit *txtAudioFile;
    QPushButton *cmdPath;
    QComboBox *cboBitPerSample;
    QComboBox *cboSamplesPerSec;
    QComboBox *cboChannels;
    QPushButton *cmdRecord;
    QPushButton *cmdStopRec;
    QPushButton *cmdPauseIn;
    QPushButton *cmdUnPauseIn;
    QLabel *lblRecTime;
    QLabel *Label6;
    platform::ProgressBarControl *prgMeter;
    QPushButton *cmdPlay;
    QPushButton *cmdStop;
    QPushButton *cmdPauseOut;
    QPushButton *cmdUnPauseOut;
    QSlider *cSlider1;
    QLabel *lblCurrentPositionSec;
    QLabel *lbTotalLengthSec;
    QPushButton *cmdAdd;
    QPushButton *cmdExit;
    QFrame *picNotice;
    platform::LinkLabel *lblNoticParameters;
    QLabel *Label7;
    QTimer *tmrRec;
    QTimer *tmSlider;
    WaveRecorderEngine *WaveRecorderEngine1;

    // the recording format, fixed at load
    WaveFormatRecord m_tWaveFormat;
    // whole seconds on the recording clock
    qint32 m_lRecSecs = 0;

private:
    qint32 selectedDevice() const;
};
