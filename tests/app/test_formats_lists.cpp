// The source filter and the target-format entries.
#include "app/mdlSupportedDestination.h"
#include "app/mdlSupportedFormats.h"

#include <QComboBox>
#include <gtest/gtest.h>

using namespace mdlSupportedDestination;

TEST(TargetFormats, FillReplacesWhatTheBoxHeld)
{
    QComboBox box;
    box.addItems({"old 1", "old 2"});
    // FillTargetFormats clears the old items, adds five entries and leaves nothing selected. The
    // APE entry is not added while g_lDestAPE is 0.
    FillTargetFormats(&box);
    QStringList items;
    for (int i = 0; i < box.count(); ++i)
        items << box.itemText(i);
    EXPECT_EQ(items,
              QStringList({"WAV - Waveform Audio Format (*.wav)", "ACM - Waveform ACM Codecs (*.wav)",
                           "MP3 - MPEG-1 Audio Layer 3 (*.mp3)", "WMA - Windows Media Audio files (*.wma)",
                           "OGG - Ogg Media Format (*.ogg)"}));
    EXPECT_EQ(g_lDestAPE, 0);
    EXPECT_EQ(box.currentIndex(), -1);
}

TEST(TargetFormats, IndexByFirstThreeLetters)
{
    // Only the first three letters are compared, without regard to case. Shorter or unknown text
    // falls back to 0, the WAV entry. APE still maps to index 5 even though the box does not list
    // it.
    const struct {
        const char *text;
        int index;
    } cases[] = {{"MP3 - MPEG-1 Audio Layer 3 (*.mp3)", 2},
                 {"mp3", 2},
                 {"Mp3 whatever", 2},
                 {"WMA", 3},
                 {"ogg", 4},
                 {"ACM - x", 1},
                 {"ape", 5},
                 {"APE - Monkey 's Audio (*.ape)", 5},
                 {"MP", 0},
                 {"", 0},
                 {"FLAC - free", 0},
                 {"WAV", 0}};
    for (const auto &c : cases)
        EXPECT_EQ(TargetFormatIndex(QString::fromUtf8(c.text)), c.index) << c.text;
}

TEST(TargetFormats, ExtensionTexts)
{
    // There are at least six entries. The extension is the entry's three-letter prefix in lower
    // case, not the pattern in brackets, as the ACM entry with *.wav shows.
    const QStringList entries = TargetFormatEntries();
    EXPECT_EQ(TargetFormatExtension(entries[1]), "acm");
    EXPECT_EQ(TargetFormatExtension(entries[2]), "mp3");
    EXPECT_EQ(TargetFormatExtension(entries[5]), "ape");
}

TEST(SourceFilter, NinePairsEndingInNul)
{
    // The filter is description/pattern pairs, each part ended by a NUL. 18 NULs make nine pairs,
    // and splitting on NUL leaves an empty nineteenth part after the final one.
    const QString filter = mdlSupportedFormats::GetSupportedFilesFilter();
    EXPECT_EQ(filter.count(QChar(0)), 18);
    EXPECT_EQ(filter.back(), QChar(0));
    const QStringList parts = filter.split(QChar(0));
    EXPECT_EQ(parts[0], "All supported audio files (*.acm;*.wav;*.cda;*.mp3;*.ogg;*.voc;*.vox;*.wav;*.wma;)");
    EXPECT_EQ(parts[1], "*.acm;*.wav;*.cda;*.mp3;*.ogg;*.voc;*.vox;*.wav;*.wma;");
    EXPECT_EQ(parts[16], "Windows Media Audio files (*.wma)");
    EXPECT_EQ(parts[17], "*.wma");
}
