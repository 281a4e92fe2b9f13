#pragma once
#include "platform/Form.h"

class EditorEngine;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
namespace platform {
class ProgressBarControl;
class cReBar;
class cStatusBar;
class cToolbar;
} // namespace platform

// The audio editor window: one WAV file as a waveform that the user plays, zooms and selects a
// stretch of, and saves that stretch to a new WAV file ("Save Selection") or also adds it to the
// current items list ("Add Selection"). The main window's "Audio Analyser" loads it, writes the
// file into txtWavFile, opens it on EditorEngine1, captions it with the item's name and shows it
// modally.
class g_frmAudioEditor : public platform::Form
{
    Q_OBJECT
public:
    g_frmAudioEditor();
    void Form_Load() override;
    void Form_Unload(bool &cancel) override;

    // Asks for a file and saves the selection there; the chosen path, or "" when the dialog was
    // cancelled.
    QString SaveSelection();
    // A millisecond value as the time read-outs show it: "1500 ms [0:00:02]" (the seconds in
    // brackets rounded, a half to even).
    static QString TimeReadout(qint64 ms);

    void tlbrList_ButtonClick(int Index);
    void cmdAddSelection_Click();
    void cmdAbort_Click();
    void cmdExit_Click();
    void EditorEngine1_FileInfo(qint32 SampleRate, qint32 Bits, qint32 Channels, qint32 LengthSeconds,
                                qint64 TotalSamples);
    void EditorEngine1_SelectionChanged(qint64 StartSample, qint64 EndSample, qint32 StartMs, qint32 EndMs);
    void EditorEngine1_Progress(qint32 Percent);
    void EditorEngine1_OpenDone();
    void EditorEngine1_PlayDone();
    void EditorEngine1_SaveDone();
    void EditorEngine1_SaveFailed(qint32 Value, const QString &Text);

    QFrame *picTitle;
    QLabel *lblTitle;
    EditorEngine *EditorEngine1;
    QFrame *picList;
    platform::cReBar *rbrList;
    platform::cToolbar *tlbrList;
    QGroupBox *fraInfo;
    QLabel *lblInfoSamples;
    QLabel *lblInfoBits;
    QLabel *lblInfoChannels;
    QLabel *lblNumOfSamples;
    QLabel *lblLength;
    QGroupBox *fraPosition;
    QLabel *lblSamplesStart;
    QLabel *lblSamplesEnd;
    QLabel *lblTimeStart;
    QLabel *lblTimeEnd;
    QLabel *lblSelectedTime;
    platform::ProgressBarControl *prgCurrnet;
    QPushButton *cmdAddSelection;
    QPushButton *cmdAbort;
    QPushButton *cmdExit;
    platform::cStatusBar *cStatusBar1;
    // the WAV file on view (hidden); only the opener writes it
    QLineEdit *txtWavFile;

private:
    void setButtonEnabled(const QString &key, bool enabled);
    // whether the save under way has raised SaveDone
    bool m_bSaveDone = false;
};
