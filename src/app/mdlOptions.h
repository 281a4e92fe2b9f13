#pragma once
#include <QString>
#include <QtGlobal>

// The program-wide option values. frmOptions.GetOptions fills them from its controls after it has
// loaded the stored values; every other window only reads them (the job windows' "Set as default"
// links also write g_sTargetFormat and g_sFileNameFormat).
namespace mdlOptions {

// "General"
extern QString g_sTargetFormat;
extern QString g_sFileNameFormat;
extern QString g_sMainFolder; // the lists folder, ending with "/"
extern qint32 g_lDeviceIndex;
extern bool g_bSelectTheLastItem;
extern bool g_bAutoFreeDB;
extern bool g_bClearOnExit;
extern bool g_bGoToNextItem;
extern bool g_bDisplayTitle;
extern bool g_bDisplayPlayer;
extern bool g_bDisplayAudioGraph;
extern bool g_bMenuXPStyle;
extern bool g_bDisplayGridHotTrack;
extern bool g_bDisplayGridLine;
extern qint32 g_lAppColor; // red in the low byte, then green, then blue
extern qint32 g_lTextColor;
extern bool g_bConfirmErase;
extern bool g_bConfirmExit;
extern bool g_bSaveLogWhenExit;
extern bool g_bDisplayLiveUpdateWindow;
extern bool g_bAutoUpdate;

// "Events"
extern bool g_bOpenDestFolder;
extern bool g_bTurnOffComputer;
extern bool g_bPlaySound;
extern QString g_sPlayAtEnd;
extern bool g_bNoticeApp;
extern QString g_sAppNotice;

// "ID3 Tags"
extern bool g_bCopyID3FromSource;
extern QString g_sTagArtist;
extern QString g_sTagSong;
extern QString g_sTagAlbum;
extern QString g_sTagGenre;
extern QString g_sTagTrack;
extern QString g_sTagYear;
extern QString g_sTagComment;

} // namespace mdlOptions
