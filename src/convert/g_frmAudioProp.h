#pragma once
#include "app/RegistryRoutines.h"
#include "platform/Form.h"

#include <QList>

class ConverterEngine;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QPushButton;
class QRadioButton;
class QSlider;
class QWidget;
namespace platform {
class LinkLabel;
class cTabControl;
} // namespace platform

// The output-format dialog: one tab per offered target format and a page of settings behind each.
// Its controls are both the editor and the source of AudioOutputSettings: OK stores them under
// "Formats\<format>" of the settings root and reads them back. It stays loaded, hidden, for the
// whole run; Exit only hides it, so edits stay in the controls until the next OK.
class g_frmAudioProp : public platform::Form
{
    Q_OBJECT
public:
    g_frmAudioProp();
    void Form_Load() override;
    void Form_Unload(bool &cancel) override;

    // Shows the page of the selected tab; the argument is not used.
    void cTabControl1_TabClick(int lTab);
    // Opens the dialog modally at the tab of a target-format entry (its first three letters).
    void ShowFormat(const QString &targetText);
    // Stored values to controls, then controls to AudioOutputSettings.
    void GetOptions();

    // OK stores every format, reads it back and selects the open tab's format in the Options
    // dialog's default-format box; Exit changes nothing.
    void cmdOk_Click();
    void cmdExit_Click();
    void chkBestAccordToSource_Click();
    void cboTags_Click();
    void cboWMACodecs_Click();
    void lblMP3Advanced_Click();
    void sldOGG_Scroll();
    void ConverterEngine1_AcmTagFound(const QString &tagName);
    void ConverterEngine1_AcmFormatFound(const QString &formatName);

    QFrame *picTitle;
    QLabel *lblTitle;
    QLabel *lblFormatDesc;
    platform::cTabControl *cTabControl1;
    QFrame *froToWAV;
    QFrame *froToACM;
    QFrame *froToMP3;
    QFrame *froToWMA;
    QFrame *froToOGG;
    QFrame *froToAPE;
    QPushButton *cmdOk;
    QPushButton *cmdExit;
    ConverterEngine *ConverterEngine1 = nullptr;

    // WAV
    QComboBox *cboSamplesWAV;
    QComboBox *cboBitrateWAV;
    QComboBox *cboChannelsWAV;
    // ACM
    QCheckBox *chkBestAccordToSource;
    QComboBox *cboTags;
    QComboBox *cboFormats;
    // MP3
    QComboBox *cboMP3Bitrate;
    QComboBox *cboMP3Quality;
    QComboBox *cboMP3Samplerate;
    QComboBox *cboMP3Mode;
    platform::LinkLabel *lblMP3Advanced;
    QFrame *picMP3Advanced;
    QCheckBox *chkMP3ErrorProtect;
    QCheckBox *chkMP3Original;
    QCheckBox *chkMP3Copyright;
    QCheckBox *chkMP3StrictISO;
    QCheckBox *chkMP3VBR;
    QComboBox *cboMP3VBRQuality;
    QComboBox *cboMP3MinBitrate;
    QComboBox *cboMP3MaxBitrate;
    QCheckBox *chkMP3VBRTag;
    QCheckBox *chkMP3VBRForceMinBitrate;
    QCheckBox *chkMP3ABR;
    QComboBox *cboMP3ABRBitrate;
    // WMA
    QComboBox *cboWMACodecs;
    QComboBox *cboWMAFormat;
    // OGG
    QRadioButton *ptnQualityOGG;
    QLabel *lblSensitivityVal;
    QSlider *sldOGG;
    QRadioButton *optOggBit;
    QComboBox *cboOggBitNom;
    // APE
    QComboBox *cboAPELevel;

private:
    void HideFormatPages();
    void FillWmaCodecs();
    void FillWmaFormats();
    void ToggleMp3Advanced();
    void StoreOptions();
    QList<QFrame *> formatPages() const;

    // the tab control's client area, which the pages cover
    QFrame *m_pane;
    RegistryRoutines m_oRegistry;
};
