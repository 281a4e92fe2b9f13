// The program as its own entry starts it, then as a user would: "Audio Converter" on the first
// list (every item marked), MP3 into the folder given as the argument, "Convert"; the process
// ends when the window shows the end of the run (exit status 0 for "Done."). bench_batch times it.
#include "app/mdlMain.h"
#include "convert/AudioOutputSettings.h"
#include "convert/g_frmConverter.h"
#include "mainwindow/frmMain.h"
#include "platform/Forms.h"
#include "platform/cContextMenu.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QTimer>

#include <cstdio>
#include <unistd.h>

using platform::Forms;

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    if (argc < 2)
        return 2;
    const QString out = QString::fromLocal8Bit(argv[1]);
    mdlMain::Main();
    frmMain *main = Forms::loaded<frmMain>();
    if (!main)
        return 2;
    Mp3OutputSettings &mp3 = AudioOutputSettings.Mp3Settings;
    mp3.Bitrate = 128;
    mp3.SampleRate = 44100;
    mp3.Mode = 1; // joint stereo, as ffmpeg's default
    mp3.Quality = 5;

    bool started = false;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        g_frmConverter *w = Forms::loaded<g_frmConverter>();
        if (!w || !w->isVisible())
            return;
        if (!started) {
            started = true;
            w->txtToPath->setEditText(out);
            w->cboTargetFormat->setCurrentIndex(2); // MP3
            w->cboFileName->setCurrentIndex(0);     // [file_name].[dest_extension]
            w->chkCreateSubFolder->setChecked(false);
            w->chkOverWrite->setChecked(true);
            for (QCheckBox *end : {w->chkPlaySound, w->chkOpenDestFolder, w->chkTurnOffComputer, w->chkNoticeApp})
                end->setChecked(false);
            w->cmdConvert_Click();
            return;
        }
        if (w->IsBusy())
            return;
        const bool done = w->Caption() == QLatin1String("Done.");
        std::printf("%s\n", qPrintable(w->Caption()));
        std::fflush(stdout);
        _exit(done ? 0 : 1);
    });
    poll.start();
    main->m_cMenu_Click(main->m_cMenu->IndexOfKey(QStringLiteral("Audio Converter")));
    std::fprintf(stderr, "the converter closed before its run ended\n");
    return 1;
}
