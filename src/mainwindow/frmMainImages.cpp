#include "mainwindow/frmMainImages.h"

#include "app/mdlSetFormIcon32.h"
#include "platform/cImageList.h"

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QStyleOptionButton>

namespace frmMainImages {

namespace {

struct Picture {
    int index;
    const char *name;     // the icon's name in the theme
    const char *fallback; // a picture of our own (resources/icons) when the theme has none; may be null
};

// imgMenu, 85 pictures.
const Picture kMenu[] = {
    {0, "go-up", nullptr},                              // Move Up
    {1, "go-down", nullptr},                            // Move Down
    {2, "list-add", nullptr},                           // Add, Add Files
    {3, "list-remove", nullptr},                        // Remove Item
    {4, "document-open-folder", nullptr},               // Remove, Open Destination Folder, Add Directories
    {5, "document-save-as", nullptr},                   // Save As...
    {6, "tag-edit", "document_music"},                  // MP3 Tags Editor
    {7, "gtk-convert", "replace2"},                     // main tool button "Convert", converter tab
    {8, "view-pim-notes", nullptr},                     // Notes
    {9, "configure", "gears"},                          // General, Options
    {10, "notifications", nullptr},                     // Events
    {11, "edit-opacity", "colors"},                     // View, Transparent
    {12, "help-contents", nullptr},                     // Help Topics, Help
    {17, "folder-music", nullptr},                      // the items-lists root
    {18, "tag", nullptr},                               // ID3 Tags, About tab, tags tab
    {19, "tools", nullptr},                             // Tools
    {22, "help-about", nullptr},                        // About, FreeDB
    {23, "chronometer", nullptr},                       // range tab
    {25, "media-optical-audio", "cd_music"},            // Audio CD Ripper, CD drives
    {27, "edit-clear-list", nullptr},                   // tray Exit, Remove All, Abort
    {32, "document-edit", nullptr},                     // Edit (Rename Item)
    {36, "view-list-text", nullptr},                    // log tab
    {38, "media-playback-start", nullptr},              // System Player, "Playing"
    {39, "media-playlist-append", nullptr},             // Add Files, Items List, information tab
    {40, "media-playback-stop", nullptr},               // Stop
    {41, "media-playback-stop", nullptr},               // text to speech: beside "Stop"
    {42, "view-media-playlist", nullptr},               // an items list
    {43, "media-playlist-play", nullptr},               // the selected items list
    {45, "window", nullptr},                            // Mode
    {47, "dialog-ok-apply", nullptr},                   // "Ready."
    {48, "document-new", nullptr},                      // New Items List
    {49, "edit-rename", nullptr},                       // Rename Items List
    {50, "edit-delete", nullptr},                       // Remove Items List
    {51, "document-properties", nullptr},               // Items List Properties
    {53, "window-keep-above", nullptr},                 // On Top
    {55, "media-playback-start", nullptr},              // Play
    {59, "preferences-other", nullptr},                 // Advanced
    {60, "gtk-convert", "replace2"},                    // Audio Converter
    {61, "view-media-equalizer", nullptr},              // ACM Converter
    {62, "view-media-visualization", "document_pulse"}, // Audio Analyser, Restore
    {63, "edit-cut", "cut"},                            // Audio Splitter
    {64, "join", nullptr},                              // Audio Joiner
    {67, "media-playback-pause", nullptr},              // Pause
    {68, "zoom-in", nullptr},                           // Zoom
    {70, "media-record", nullptr},                      // Audio Recorder
    {71, "drive-optical", nullptr},                     // the audio-CDs root
    {72, "tools-media-optical-burn-image", nullptr},    // MP3 CD Maker, WMA CD Maker
    {73, "tools-media-optical-burn", nullptr},          // Audio CD Maker
    {74, "checkbox", nullptr},                          // Mark/Unmark All
    {76, "window-minimize", nullptr},                   // Minimize
    {77, "arrow-down-double", nullptr},                 // Go to SysTray
    {78, "application-exit", nullptr},                  // Exit
    {79, "audio-volume-high", nullptr},                 // Master Volume
    {80, "go-top", nullptr},                            // Move To First
    {81, "go-bottom", nullptr},                         // Move To Last
    {82, "text-speak", nullptr},                        // Text To Speech
    {83, "tools-media-optical-copy", nullptr},          // Audio CD Duplicator
    {84, "media-playback-start", nullptr},              // text to speech: beside "Say It"
};

// imgGrid, 5 pictures; 0 and 1 are the desktop's own check box, drawn.
const Picture kGrid[] = {
    {3, "audio-x-generic", nullptr},    // an audio item
    {4, "media-optical-data", nullptr}, // a CD data track
};

// imgPlayer, 4 pictures.
const Picture kPlayer[] = {
    {0, "media-playback-start", nullptr},
    {1, "media-playback-pause", nullptr},
    {2, "media-playback-stop", nullptr},
};

// imgGeneral(0), 30 pictures of 24 x 24; the tools toolbar uses 19 to 29.
const Picture kGeneral[] = {
    {19, "gtk-convert", "replace2"},                    // Audio Converter
    {20, "view-media-visualization", "document_pulse"}, // Audio Analyser
    {21, "view-media-equalizer", nullptr},              // ACM Converter
    {22, "edit-cut", "cut"},                            // Audio Splitter
    {23, "join", nullptr},                              // Audio Joiner
    {24, "media-record", nullptr},                      // Audio Recorder
    {25, "tools-rip-audio-cd", "cd_music"},             // Audio CD Ripper
    {26, "tools-media-optical-burn-image", nullptr},    // MP3 CD Maker, WMA CD Maker
    {27, "tools-media-optical-burn", nullptr},          // Audio CD Maker
    {28, "text-speak", nullptr},                        // Text To Speech
    {29, "tools-media-optical-copy", nullptr},          // Audio CD Duplicator
};

template <size_t N> QList<Picture> listOf(const Picture (&table)[N])
{
    return QList<Picture>(table, table + N);
}

QList<Picture> table(List list)
{
    switch (list) {
    case List::Menu: return listOf(kMenu);
    case List::Grid: return listOf(kGrid);
    case List::Player: return listOf(kPlayer);
    case List::General: return listOf(kGeneral);
    }
    return {};
}

// Names are looked up in the desktop's icon theme; without one (or in a theme that lacks a name)
// Breeze, which the install script installs, answers.
void useIconTheme()
{
    static const bool done = [] {
        // a platform without a desktop (offscreen) knows no theme folders: the standard ones
        QStringList paths = QIcon::themeSearchPaths();
        QString dirs = qEnvironmentVariable("XDG_DATA_DIRS");
        if (dirs.isEmpty())
            dirs = QStringLiteral("/usr/local/share:/usr/share");
        for (const QString &dir : dirs.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
            const QString icons = dir + QStringLiteral("/icons");
            if (!paths.contains(icons) && QDir(icons).exists())
                paths << icons;
        }
        QIcon::setThemeSearchPaths(paths);
        const QString theme = QIcon::themeName();
        if (theme.isEmpty() || theme == QLatin1String("hicolor"))
            QIcon::setThemeName(QStringLiteral("breeze"));
        QIcon::setFallbackThemeName(QStringLiteral("breeze"));
        return true;
    }();
    Q_UNUSED(done);
}

// The desktop style's own check box, so that marks look like every other check box.
QIcon markIcon(bool marked)
{
    QIcon icon;
    for (int size : {16, 24}) {
        QPixmap pm(size, size);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        QStyleOptionButton option;
        const int box = qMin(size, QApplication::style()->pixelMetric(QStyle::PM_IndicatorWidth));
        option.rect = QRect((size - box) / 2, (size - box) / 2, box, box);
        option.state = QStyle::State_Enabled | (marked ? QStyle::State_On : QStyle::State_Off);
        option.palette = QApplication::palette();
        QApplication::style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &option, &p);
        p.end();
        icon.addPixmap(pm);
    }
    return icon;
}

} // namespace

int Count(List list)
{
    switch (list) {
    case List::Menu: return 85;
    case List::Grid: return 5;
    case List::Player: return 4;
    case List::General: return 30;
    }
    return 0;
}

QList<int> Indexes(List list)
{
    QList<int> out;
    if (list == List::Grid)
        out << 0 << 1;
    for (const Picture &p : table(list))
        out << p.index;
    return out;
}

QIcon Icon(List list, int index)
{
    if (list == List::Grid && (index == 0 || index == 1))
        return markIcon(index == 1);
    useIconTheme();
    for (const Picture &p : table(list)) {
        if (p.index != index)
            continue;
        const QString name = QLatin1String(p.name);
        if (QIcon::hasThemeIcon(name) || !p.fallback)
            return QIcon::fromTheme(name);
        return mdlSetFormIcon32::LoadResourceIcon(QLatin1String(p.fallback));
    }
    return QIcon();
}

void Fill(platform::cImageList &images, List list)
{
    images.SetIcon(Count(list) - 1, QIcon());
    for (int index : Indexes(list))
        images.SetIcon(index, Icon(list, index));
}

} // namespace frmMainImages
