#pragma once
#include "platform/Form.h"

class DiscLookupClient;
class QFrame;
class QLabel;
class QPushButton;
namespace platform {
class ProgressBarControl;
}

// The CD database lookup of the drive selected in the main window's lists tree: it shows how the
// query goes and writes each track's title, artist and album into the drive's track rows, then
// names the drive's list after the artist and the album.
class g_frmFreeDB : public platform::Form
{
    Q_OBJECT
public:
    g_frmFreeDB();
    void Form_Load() override;
    void Form_Unload(bool &cancel) override;

    // Starts the lookup of the selected drive's disc with the connection check, and returns true:
    // the caller then shows the window modally. Without a connection the window tells the user
    // and unloads itself.
    bool GetFreeDB();

    void cmdAbort_Click();
    void DiscLookupClient1_ConnectionChecked(bool Connected);
    void DiscLookupClient1_Finished();
    void DiscLookupClient1_Error(qint32 Code, const QString &Text);
    void DiscLookupClient1_State(const QString &Text);
    void DiscLookupClient1_Notice(const QString &Text);
    void DiscLookupClient1_Artist(const QString &Artist);
    void DiscLookupClient1_AlbumName(const QString &Album);
    void DiscLookupClient1_TrackInfo(const QString &Artist, qint32 Track, const QString &Title);

    QFrame *picTitle;
    QLabel *lblTitle;
    QLabel *lblCurrentTrack;
    platform::ProgressBarControl *prgCurrnet;
    QPushButton *cmdAbort;
    QLabel *lblArtist;
    QLabel *lblAlbumName;
    DiscLookupClient *DiscLookupClient1;

private:
    void SetStatus(const QString &text);
    // Unloads once the event handler that asks for it has returned.
    void UnloadLater();
};
