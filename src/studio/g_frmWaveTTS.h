#pragma once
#include "platform/Form.h"

#include <QList>

class QComboBox;
class QFrame;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QSlider;
class SpeechEngine;
namespace platform {
class LinkLabel;
class cStatusBar;
} // namespace platform

// Text to speech: speaks the text aloud with the chosen output, voice, format, rate and volume,
// marking each word as it is heard, or speaks it into "tmptts.wav" (SpeechTempFile) and
// converts that to the chosen target format, either to a file the user names ("Save As...") or to
// a "TTS_" file in the program folder added to the current items list. The format and the voice
// are kept for the next opening.
class g_frmWaveTTS : public platform::Form
{
    Q_OBJECT
public:
    g_frmWaveTTS();
    void Form_Load() override;
    void Form_Unload(bool &cancel) override;

    void FillVoices();
    void FillAudioOutputs();
    // Speaks the text into a WAV file at rate 0 and volume 100 (the sliders are for speaking aloud).
    void SpeakToFile(const QString &Path);
    // The spoken text before its conversion: "tmptts.wav" in this copy's own folder in the program
    // folder's "tmp", where no other copy of the program writes or deletes it.
    static QString SpeechTempFile();
    // "TTS_" and the time-and-date stamp, with the target format's extension; a name already
    // taken in the program folder gets "_2", "_3", ... before its extension.
    QString NewItemFileName() const;
    // The name itself when no file of that name is in the folder, else the first free one of
    // "name_2.ext", "name_3.ext", ...
    static QString FreeFileName(const QString &folder, const QString &name);

    void cmdSay_Click();
    void cmdStop_Click();
    void cmdAdd_Click();
    void cmdSaveAs_Click();
    void cmdEditTargetFormat_Click();
    void lblID3Tags_Click();
    void lblClearText_Click();
    void txtSpeak_Change();
    void sldRate_Change();
    void sldVolume_Change();
    void SpeechEngine1_FormatFound(const QString &Name, qint32 Id);
    void SpeechEngine1_WordPosition(qint32 SelStart, qint32 SelLength);
    void SpeechEngine1_SpeakDone();
    void SpeechEngine1_SpeakFailed(const QString &Text);

    QFrame *picTitle;
    QLabel *lblTitle;
    QComboBox *cboAudioOutputs;
    QComboBox *cboVoices;
    QComboBox *cboFormats;
    QLabel *lblValumeVal;
    QSlider *sldVolume;
    QLabel *lblRateVal;
    QSlider *sldRate;
    platform::LinkLabel *lblClearText;
    QPlainTextEdit *txtSpeak;
    QPushButton *cmdSay;
    QPushButton *cmdStop;
    platform::LinkLabel *lblID3Tags;
    QComboBox *cboTargetFormat;
    QPushButton *cmdEditTargetFormat;
    QPushButton *cmdAdd;
    QPushButton *cmdSaveAs;
    QList<QPushButton *> cmdToolsIcon;
    platform::cStatusBar *cStatusBar1;
    SpeechEngine *SpeechEngine1;

private:
    // Speaks the text into the temporary file and converts it to the target format at target.
    void speakAndConvert(const QString &target);
};
