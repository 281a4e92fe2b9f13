#pragma once
#include "app/RegistryRoutines.h"
#include "platform/Form.h"

#include <QIcon>
#include <QList>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
namespace platform {
class LinkLabel;
class cTreeItem;
class cTreeView;
} // namespace platform

// The Options dialog. It stays loaded, hidden, for the whole run: its controls are the edit buffer
// of the option values (mdlOptions), its OK stores them under the settings root, and other windows
// read and set cboTargetFormat and cboFileName directly.
class frmOptions : public platform::Form
{
    Q_OBJECT
public:
    frmOptions();
    void Form_Load() override;
    void Form_Unload(bool &cancel) override;
    void Form_Activate() override;

    // Registry to controls, then controls to the option values.
    void GetOptions();
    // Opens the dialog modally at the page with this key ("General", "Events", "View",
    // "ID3 Tags", "Advanced"); returns when it is hidden again.
    void ShowPage(const QString &key);

    void cTreeView1_NodeClick(platform::cTreeItem *Node);
    void cmdOk_Click();
    void cmdCancel_Click();
    void chkPlaySound_Click();
    void chkNoticeApp_Click();
    void chkCopyID3FromSource_Click();
    void cmdAddSound_Click();
    void cmdTestSound_Click();
    void cmdTestApp_Click();
    void cmdSelectPath_Click();
    void cmdEditTargetFormat_Click();
    void lblOpenDestinationDestinationFolder_Click();
    void lblMoreAdvancedOptions_Click();
    void lblNoticParameters_Click();
    void lblID3TagParameters_Click();
    void lblParameters_Click();
    void picColor_Click();
    void picTextColor_Click();

    void BuildTree();
    void HideAllPages();
    void LoadFileNameFormats();
    void UpdatePlaySoundEnabled();
    void UpdateNoticeAppEnabled();
    void UpdateTagFieldsEnabled();

    // The built-in output-name patterns, replaced by the lines of "FileNameFormats.txt".
    static QStringList BuiltInFileNameFormats();
    static QString FileNameFormatsFile();

    // The full path of the end-of-job sound (txtPlayAtEnd shows only its file name).
    QString PlayAtEndPath() const;

    QFrame *picTitle;
    QLabel *lblTitle;
    platform::cTreeView *cTreeView1;
    QList<QIcon> imgMenu; // by index; the tree uses 9, 10, 11, 6 and 59
    QFrame *froGeneral;
    QFrame *froEvents;
    QFrame *froView;
    QFrame *froTags;
    QFrame *froAdvanced;
    QPushButton *cmdOk;
    QPushButton *cmdCancel;
    QComboBox *cboDevices;
    QLabel *lblAudioDevice;

    // General
    platform::LinkLabel *lblParameters;
    QComboBox *cboFileName;
    QComboBox *cboTargetFormat;
    QPushButton *cmdEditTargetFormat;
    QCheckBox *chkGoToNextItem;
    QCheckBox *chkClearOnExit;
    QCheckBox *chkSelectTheLastItem;
    QCheckBox *chkAutoFreeDB;
    platform::LinkLabel *lblMoreAdvancedOptions;

    // Events
    QCheckBox *chkPlaySound;
    QLineEdit *txtPlayAtEnd;
    QPushButton *cmdAddSound;
    QPushButton *cmdTestSound;
    QCheckBox *chkNoticeApp;
    QPlainTextEdit *txtAppNotice;
    platform::LinkLabel *lblNoticParameters;
    QPushButton *cmdTestApp;
    QCheckBox *chkOpenDestFolder;
    QCheckBox *chkTurnOffComputer;

    // View
    QCheckBox *chkDisplayTitle;
    QCheckBox *chkDisplayPlayer;
    QCheckBox *chkDisplayAudioGraph;
    QCheckBox *chkDisplayGridHotTrack;
    QCheckBox *chkDisplayGridLine;
    QCheckBox *chkMenuXPStyle;
    QFrame *picColor;
    QFrame *picTextColor;

    // ID3 Tags
    QCheckBox *chkCopyID3FromSource;
    platform::LinkLabel *lblID3TagParameters;
    QLabel *lblTagArtist;
    QLineEdit *txtTagArtist;
    QLabel *lblTagSong;
    QLineEdit *txtTagSong;
    QLabel *lblTagAlbum;
    QLineEdit *txtTagAlbum;
    QLabel *lblTagGenre;
    QLineEdit *txtTagGenre;
    QLabel *lblTagTrack;
    QLineEdit *txtTagTrack;
    QLabel *lblTagYear;
    QLineEdit *txtTagYear;
    QLabel *lblTagComment;
    QPlainTextEdit *txtTagComment;

    // Advanced
    platform::LinkLabel *lblOpenDestinationDestinationFolder;
    QComboBox *txtToPath;
    QPushButton *cmdSelectPath;
    QCheckBox *chkDisplayMSGWhenErase;
    QCheckBox *chkDisplayMSGWhenExit;
    QCheckBox *chkSaveLogWhenExit;
    QCheckBox *chkRunWhenWinStarts;
    QCheckBox *chkAutoUpdate;
    QCheckBox *chkDisplayLiveUpdateWindow;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setPlayAtEnd(const QString &path);
    QList<QCheckBox *> checkBoxes() const;

    RegistryRoutines m_oRegistry;
    QString m_sPlayAtEndPath;
};
