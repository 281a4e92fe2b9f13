#pragma once
#include <QString>

// The edition table: filled once by InitModes, read by every window.
namespace mdlModes {

extern QString g_sCompanyKey;
extern QString g_sSiteUrl;
extern QString g_sProductName;
extern QString g_sVersion;
extern QString g_sVersionFull;
extern QString g_sSiteRoot;
extern QString g_sSupportUrl;
extern QString g_sProductDescription;
extern QString g_sBackColor;
extern QString g_sBackPicture;
extern QString g_sToolbarPicture;
extern QString g_sTitlePicture;
extern QString g_sAppInc;

// Inclusion flags: a tool is included when its flag is exactly 1.
extern qint32 g_lIncConverter;
extern qint32 g_lIncJoiner;
extern qint32 g_lIncSplitter;
extern qint32 g_lIncRecorder;
extern qint32 g_lIncAnalyser;
extern qint32 g_lIncCDBurner;
extern qint32 g_lIncCDRipper;
extern qint32 g_lIncTagsEditor;
extern qint32 g_lIncMP3CDMaker;
extern qint32 g_lIncWMACDMaker;
extern qint32 g_lIncACMConverter;
extern qint32 g_lIncItemsList;
extern qint32 g_lIncTree;
extern qint32 g_lIncTTS;
extern qint32 g_lIncCDDuplicator;

void InitModes();

// "SOFTWARE\<company>\<product>": the key under HKEY_LOCAL_MACHINE that holds every setting.
QString SettingsRoot();

} // namespace mdlModes
