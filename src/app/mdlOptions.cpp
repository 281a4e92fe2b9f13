/*
 * Defines the program-wide option values with their starting defaults, which hold until the
 * options dialog fills them from its controls.
 */
#include "app/mdlOptions.h"

namespace mdlOptions {

QString g_sTargetFormat;
QString g_sFileNameFormat;
QString g_sMainFolder;
// Starts at -1, below any index a list gives, until the options are loaded.
qint32 g_lDeviceIndex = -1;
bool g_bSelectTheLastItem = false;
bool g_bAutoFreeDB = false;
bool g_bClearOnExit = false;
bool g_bGoToNextItem = false;
bool g_bDisplayTitle = false;
bool g_bDisplayPlayer = false;
bool g_bDisplayAudioGraph = false;
bool g_bMenuXPStyle = false;
bool g_bDisplayGridHotTrack = false;
bool g_bDisplayGridLine = false;
qint32 g_lAppColor = 0;
qint32 g_lTextColor = 0;
bool g_bConfirmErase = false;
bool g_bConfirmExit = false;
bool g_bSaveLogWhenExit = false;
bool g_bDisplayLiveUpdateWindow = false;
bool g_bAutoUpdate = false;

bool g_bOpenDestFolder = false;
bool g_bTurnOffComputer = false;
bool g_bPlaySound = false;
QString g_sPlayAtEnd;
bool g_bNoticeApp = false;
QString g_sAppNotice;

// The only boolean option that starts as true.
bool g_bCopyID3FromSource = true;
QString g_sTagArtist;
QString g_sTagSong;
QString g_sTagAlbum;
QString g_sTagGenre;
QString g_sTagTrack;
QString g_sTagYear;
QString g_sTagComment;

} // namespace mdlOptions
