/*
 * Keeps one on/off flag per target format and uses the flags to fill a combo box with the entry
 * texts of the formats that are on. A format's position in the entry list matches its flag's
 * position and its key in NamedTargetFormatIndex. Callers turn a chosen entry back into an index
 * by its first three letters, or into an extension by the text before " -". FillTargetFormats
 * calls InitDestinationFlags each time, so any change made to the flags beforehand is overwritten.
 */
#include "app/mdlSupportedDestination.h"

#include "platform/MsgBox.h"

#include <QComboBox>

namespace mdlSupportedDestination {

qint32 g_lDestWAV = 0;
qint32 g_lDestACM = 0;
qint32 g_lDestMP3 = 0;
qint32 g_lDestWMA = 0;
qint32 g_lDestOGG = 0;
qint32 g_lDestAPE = 0;

QStringList TargetFormatEntries()
{
    return {QStringLiteral("WAV - Waveform Audio Format (*.wav)"),
            QStringLiteral("ACM - Waveform ACM Codecs (*.wav)"),
            QStringLiteral("MP3 - MPEG-1 Audio Layer 3 (*.mp3)"),
            QStringLiteral("WMA - Windows Media Audio files (*.wma)"),
            QStringLiteral("OGG - Ogg Media Format (*.ogg)"),
            QStringLiteral("APE - Monkey 's Audio (*.ape)")};
}

void InitDestinationFlags()
{
    g_lDestWAV = 1;
    g_lDestACM = 1;
    g_lDestMP3 = 1;
    g_lDestWMA = 1;
    g_lDestOGG = 1;
    g_lDestAPE = 0;
}

void FillTargetFormats(QComboBox *box)
{
    InitDestinationFlags();
    box->clear();
    const QStringList entries = TargetFormatEntries();
    // The flags are in the same order as the entry texts, so flags[i] decides entries.at(i). Only
    // a flag of exactly 1 adds its entry, which here is every format but APE.
    const qint32 flags[] = {g_lDestWAV, g_lDestACM, g_lDestMP3, g_lDestWMA, g_lDestOGG, g_lDestAPE};
    for (int i = 0; i < 6; ++i)
        if (flags[i] == 1)
            box->addItem(entries.at(i));
    // An index of -1 leaves the box showing nothing, so TargetFormatChosen reports no choice until
    // the user picks a format.
    box->setCurrentIndex(-1);
}

bool TargetFormatChosen(const QComboBox *box)
{
    if (box && !box->currentText().isEmpty())
        return true;
    MsgBox(QStringLiteral("Select the audio format to convert to."), vbOKOnly | vbInformation);
    return false;
}

qint32 NamedTargetFormatIndex(const QString &text)
{
    // "mp3 - ..." gives "MP3". A text shorter than three letters, such as "wa", matches no key and
    // yields -1.
    const QString key = text.left(3).toUpper();
    static const QStringList keys = {QStringLiteral("WAV"), QStringLiteral("ACM"), QStringLiteral("MP3"),
                                     QStringLiteral("WMA"), QStringLiteral("OGG"), QStringLiteral("APE")};
    return qint32(keys.indexOf(key));
}

qint32 TargetFormatIndex(const QString &text)
{
    const qint32 i = NamedTargetFormatIndex(text);
    return i < 0 ? 0 : i;
}

QString TargetFormatExtension(const QString &entry)
{
    // For "WAV - Waveform Audio Format (*.wav)" the dash is at 3, which gives "wav". An entry with
    // no " -" is lowered whole.
    const qsizetype dash = entry.indexOf(QStringLiteral(" -"));
    return (dash < 0 ? entry : entry.left(dash)).toLower();
}

} // namespace mdlSupportedDestination
