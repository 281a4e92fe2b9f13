/*
 * Builds the file dialog filter as one string of nine description and pattern pairs, taken in
 * table order, with every text closed by its own NUL character.
 */
#include "app/mdlSupportedFormats.h"

namespace mdlSupportedFormats {

QString GetSupportedFilesFilter()
{
    static const char *const pairs[][2] = {
        {"All supported audio files (*.acm;*.wav;*.cda;*.mp3;*.ogg;*.voc;*.vox;*.wav;*.wma;)",
         "*.acm;*.wav;*.cda;*.mp3;*.ogg;*.voc;*.vox;*.wav;*.wma;"},
        {"Windows legacy audio components (*.acm;*.wav)", "*.acm;*.wav"},
        {"Compact Disc Audio track (*.cda)", "*.cda"},
        {"MPEG-1 Audio Layer 3 (MP3) (*.mp3)", "*.mp3"},
        {"Ogg Media format (*.ogg)", "*.ogg"},
        {"Creative Voice (VOC) (*.voc)", "*.voc"},
        {"Dialogic ADPCM (VOX) (*.vox)", "*.vox"},
        {"Waveform audio format (*.wav)", "*.wav"},
        {"Windows Media Audio files (*.wma)", "*.wma"},
    };
    QString text;
    for (const auto &pair : pairs)
        text += QLatin1String(pair[0]) + QChar(0) + QLatin1String(pair[1]) + QChar(0);
    return text;
}

} // namespace mdlSupportedFormats
