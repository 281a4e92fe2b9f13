/*
 * Holds the edition table as globals: names, version texts, site addresses, look settings and one
 * inclusion flag per tool. All of them stay empty or zero until InitModes fills them, and start-up
 * calls InitModes before it reads the settings key. SettingsRoot builds that key from the company
 * and product names.
 */
#include "app/mdlModes.h"

#include "app/mdlMain.h"
#include "platform/MsgBox.h"

namespace mdlModes {

QString g_sCompanyKey;
QString g_sSiteUrl;
QString g_sProductName;
QString g_sVersion;
QString g_sVersionFull;
QString g_sSiteRoot;
QString g_sSupportUrl;
QString g_sProductDescription;
QString g_sBackColor;
QString g_sBackPicture;
QString g_sToolbarPicture;
QString g_sTitlePicture;
QString g_sAppInc;

// Every flag is zero, so every tool is left out, until InitModes runs.
qint32 g_lIncConverter = 0;
qint32 g_lIncJoiner = 0;
qint32 g_lIncSplitter = 0;
qint32 g_lIncRecorder = 0;
qint32 g_lIncAnalyser = 0;
qint32 g_lIncCDBurner = 0;
qint32 g_lIncCDRipper = 0;
qint32 g_lIncTagsEditor = 0;
qint32 g_lIncMP3CDMaker = 0;
qint32 g_lIncWMACDMaker = 0;
qint32 g_lIncACMConverter = 0;
qint32 g_lIncItemsList = 0;
qint32 g_lIncTree = 0;
qint32 g_lIncTTS = 0;
qint32 g_lIncCDDuplicator = 0;

void InitModes()
{
    g_sCompanyKey = QStringLiteral("Pellmarsh");
    g_sSiteUrl = QStringLiteral("https://corvane.example.org");
    g_sProductName = QStringLiteral("Corvane");
    g_sVersion = QStringLiteral("1.2");
    g_sVersionFull = QStringLiteral("1.2.0");
    // Built from g_sSiteUrl, and the support address is built from this in turn, so these three
    // assignments must stay in this order.
    g_sSiteRoot = g_sSiteUrl + QStringLiteral("/");
    g_sSupportUrl = g_sSiteRoot + QStringLiteral("support.html");
    g_sProductDescription =
        QStringLiteral("Complete program for ACM and PCM WAV (Waveform Audio File Format) audio files.");
    // The window title is the product name, a space, then the short version, for example "...
    // 1.2".
    platform::SetAppTitle(g_sProductName + QLatin1Char(' ') + g_sVersion);
    g_sBackColor = QStringLiteral("16777215");
    g_sBackPicture.clear();
    g_sToolbarPicture.clear();
    g_sTitlePicture.clear();
    g_lIncConverter = 1;
    g_lIncJoiner = 1;
    g_lIncSplitter = 1;
    g_lIncRecorder = 1;
    g_lIncAnalyser = 1;
    g_lIncCDBurner = 1;
    g_lIncCDRipper = 1;
    g_lIncTagsEditor = 1;
    g_lIncMP3CDMaker = 1;
    g_lIncWMACDMaker = 1;
    g_lIncACMConverter = 1;
    g_lIncItemsList = 1;
    g_lIncTree = 1;
    g_lIncTTS = 1;
    // The duplicator is the only tool InitModes leaves out.
    g_lIncCDDuplicator = 0;
    g_sAppInc = QStringLiteral("lAppIncConverter");
    mdlMain::EmptyHook();
}

QString SettingsRoot()
{
    // Start-up assembles the same text by hand for the key it checks, so the two must stay equal.
    return QStringLiteral("SOFTWARE\\") + g_sCompanyKey + QLatin1Char('\\') + g_sProductName;
}

} // namespace mdlModes
