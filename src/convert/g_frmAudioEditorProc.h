#pragma once
#include "platform/Form.h"

#include <QString>

class ConverterEngine;
class QLabel;
class QPushButton;
class QTimer;
namespace platform {
class ProgressBarControl;
}

// Converts one file for another tool (the audio analyser, text to speech) in a small modal dialog
// that starts the conversion itself once it is shown and closes when it is done or aborted; an
// error stays in it until the user closes it. The caller loads it, arms g_bConvertTo and
// g_sConvertToTarget when it wants another format than WAV, calls ConvertFile and shows it modally.
class g_frmAudioEditorProc : public platform::Form
{
    Q_OBJECT
public:
    g_frmAudioEditorProc();
    void Form_Load() override;
    void Form_Unload(bool &cancel) override;

    // Stores the two paths and arms the start, which comes once the dialog is shown.
    void ConvertFile(const QString &sSource, const QString &sDest);
    void ConvertX();
    void SetDestination();
    void SetID3Tags();
    // A default tag text with the date, time, "1" as the track, the program's name and version and
    // the year filled in.
    QString CreateID3TagsString(const QString &sStr) const;

    void Timer1_Timer();
    void cmdAbort_Click();
    void ConverterEngine1_Progress(qint32 Percent);
    void ConverterEngine1_Done();
    void ConverterEngine1_Aborted();
    void ConverterEngine1_Error(qint32 Code, const QString &Text);

    // Whether the latest showing ended with its conversion done: the destination then holds the
    // whole result. An abort, an error or the close box leave it false.
    static bool ConversionDone() { return s_bDone; }

    // Armed by the caller and kept from one showing to the next: True converts to the format that
    // the first three letters of g_sConvertToTarget name, with its output settings and the default
    // tags; False converts to WAV with the WAV settings but the source's own channels, and no tags.
    // Every end of the dialog clears g_bConvertTo.
    static inline bool g_bConvertTo = false;
    static inline QString g_sConvertToTarget;

    QLabel *lblCurrentTrack;
    platform::ProgressBarControl *prgCurrnet;
    QPushButton *cmdAbort;
    QTimer *Timer1;
    ConverterEngine *ConverterEngine1;

private:
    // The conversion has ended one way or another: no later event of it changes anything.
    void endConversion(const QString &text);
    // Lays the window out so that the label's whole text shows above the bar, growing the window
    // for a long one.
    void fitMessage();

    QString m_sSource;
    QString m_sDest;
    bool m_bEnded = false;
    static inline bool s_bDone = false;
};
