#pragma once
#include "platform/Form.h"

#include <QHash>
#include <QString>

#include <memory>

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QWidget;
class cMP3ID3v1;
class cMP3ID3v2;
namespace platform {
class cTabControl;
}

// The MP3 tag editor: one MP3 file chosen by the user, its ID3v1 tag, its ID3v2 tag or both shown
// in the boxes, and Apply writing them back. It works on the file alone, never on the items lists.
// The main window shows it modeless; it exists once.
class g_frmMP3TagsEditor : public platform::Form
{
    Q_OBJECT
public:
    g_frmMP3TagsEditor();
    ~g_frmMP3TagsEditor() override;
    void Form_Load() override;

    void cboID3_Click();
    void cTabControl1_TabClick(int lTab);
    void cmdSelectFile_Click();
    void cmdApply_Click();
    void cmdClose_Click();

    QFrame *picTitle;
    QLabel *lblTitleMain;
    QLabel *lblSourceFIle;
    QPlainTextEdit *sSourceFile;
    QPushButton *cmdSelectFile;
    QLabel *Label1;
    QComboBox *cboID3;
    platform::cTabControl *cTabControl1;
    QFrame *froGeneral;
    QFrame *froAdvanced;
    QFrame *froLyric;
    QLineEdit *txtArtist;
    QLineEdit *txtTitle;
    QLineEdit *txtAlbum;
    QLineEdit *txtYear;
    QLineEdit *txtTrackNum;
    QComboBox *cboGenre;
    QPlainTextEdit *txtDescription;
    QLineEdit *txtOriginalArtist;
    QLineEdit *txtURL;
    QLineEdit *txtEncodedBy;
    QLineEdit *txtCopyright;
    QPlainTextEdit *txtLyric;
    QPushButton *cmdApply;
    QPushButton *cmdClose;

private:
    void LoadTags(const QString &sPath);
    void RememberBoxes();
    // The genre list entry for the box's text: the one whose name equals it, without regard to
    // case; the blank entry for an empty text or a name the list does not hold.
    int GenreEntry(const QString &text) const;
    cMP3ID3v1 &ID3v1();
    cMP3ID3v2 &ID3v2();

    std::unique_ptr<cMP3ID3v1> m_oID3v1;
    std::unique_ptr<cMP3ID3v2> m_oID3v2;
    bool m_bReadV1 = false;
    bool m_bReadV2 = false;
    bool m_bWriteV1 = false;
    bool m_bWriteV2 = false;
    // What each box showed after the last read or Apply. A box that still shows it writes nothing
    // into the ID3v2 tag, where that tag holds its field: the frames behind the box stay as the
    // file holds them (a second link or lyrics frame, a full date, several values).
    QHash<const QWidget *, QString> m_asLoaded;
    // What the genre box showed after the last read, and whether the user has typed in it or
    // picked from it since. The box shows only names of the list, so until the user changes it
    // Apply leaves the ID3v2 genre as the file holds it ("Rock;Blues", "(17)X").
    QString m_sGenreAsLoaded;
    bool m_bGenreEdited = false;
};
