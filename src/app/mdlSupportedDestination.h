#pragma once
#include <QString>
#include <QStringList>

class QComboBox;

// The target formats this build offers, their entry texts and their indexes.
namespace mdlSupportedDestination {

extern qint32 g_lDestWAV;
extern qint32 g_lDestACM;
extern qint32 g_lDestMP3;
extern qint32 g_lDestWMA;
extern qint32 g_lDestOGG;
extern qint32 g_lDestAPE;

void InitDestinationFlags();
// Empties the box and adds the entry texts of the offered formats; selects nothing.
void FillTargetFormats(QComboBox *box);
// Whether the box shows a target format; when it shows none the user is told to choose one, and
// the job that asked must write nothing.
bool TargetFormatChosen(const QComboBox *box);
// WAV 0, ACM 1, MP3 2, WMA 3, OGG 4, APE 5 by the first three letters in any case; else 0.
qint32 TargetFormatIndex(const QString &text);
// The same, but -1 when the first three letters name no format.
qint32 NamedTargetFormatIndex(const QString &text);

// The entry texts of all six formats, by index.
QStringList TargetFormatEntries();
// The extension text of an entry: the part before its first " -", in lower case.
QString TargetFormatExtension(const QString &entry);

} // namespace mdlSupportedDestination
