// How long the data disc maker's window goes unanswered while it prepares a large file in copy
// mode: a 10 ms timer records the longest interval between its ticks while the window copies a
// 200 MB file into its temporary folder (the copy runs off the window's thread), against the same
// timer in an idle event loop in the same run. Each round also runs Burn once more with the
// round's file still in the folder (as after Cancel at "Burn CD?"), which the run deletes first,
// off the window's thread too, before it copies again. For scale it shows the interval the same
// deletion and the same copy would leave when made on the window's thread. The figures are
// medians of the rounds. Aim: the window's longest gap under 100 ms, copying and deleting.
// Usage: bench_discprep [--rounds 5] [--megabytes 200]
#include "../common/BenchCommon.h"
#include "app/FileCopyJob.h"
#include "app/mdlModes.h"
#include "app/mdlSupportedDestination.h"
#include "burn/g_frmDataBurner3.h"
#include "lists/ItemRow.h"
#include "platform/Forms.h"
#include "platform/MsgBox.h"
#include "platform/Services.h"
#include "platform/cGrid.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

namespace {

// Answers every box as its default would, but "Burn CD?" with Cancel: the run ends at the question.
class Answers : public platform::IMessageBoxService
{
public:
    int Show(const QString &text, int buttons, const QString &) override
    {
        if (text.startsWith(QLatin1String("Burn CD?")))
            return vbCancel;
        std::fprintf(stderr, "unexpected message: %s\n", qPrintable(text));
        unexpected = true;
        return platform::MsgBoxDefaultButton(buttons);
    }
    bool unexpected = false;
};

// The longest interval between the ticks of a 10 ms timer while the event loop runs until done()
// (or for at most limitMs).
struct Gap {
    double longestMs = 0;
    double elapsedMs = 0;
};

Gap measure(const std::function<void()> &start, const std::function<bool()> &done, qint64 limitMs)
{
    Gap gap;
    QElapsedTimer clock;
    QElapsedTimer since;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(10);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        gap.longestMs = std::max(gap.longestMs, since.nsecsElapsed() / 1e6);
        since.restart();
    });
    clock.start();
    since.start();
    tick.start();
    if (start)
        start();

    while (!done() && clock.elapsed() < limitMs)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    // the last stretch counts too
    gap.longestMs = std::max(gap.longestMs, since.nsecsElapsed() / 1e6);
    gap.elapsedMs = clock.nsecsElapsed() / 1e6;
    return gap;
}

int megabytesOption(const QStringList &args)
{
    const qsizetype at = args.indexOf(QStringLiteral("--megabytes"));
    return at > 0 && at + 1 < args.size() ? std::max(1, args[at + 1].toInt()) : 200;
}

} // namespace

int main(int argc, char **argv)
{
    // a settings world of its own: the user's settings, lists and history stay untouched
    QTemporaryDir home;
    if (!home.isValid())
        return 2;
    bench::SettingsWorldOfItsOwn(home.path());
    // an empty writer folder: the first writer's drive is ready and its disc blank
    const QString writer = home.path() + QStringLiteral("/writer/");
    QDir().mkpath(writer);
    setenv("CORVANE_DRIVES", writer.toLocal8Bit().constData(), 1);
    QApplication app(argc, argv);
    const int rounds = bench::RoundsOption(app.arguments(), 5);
    const int megabytes = megabytesOption(app.arguments());

    mdlModes::InitModes();
    mdlSupportedDestination::InitDestinationFlags();
    auto answers = std::make_unique<Answers>();
    Answers *answered = answers.get();
    platform::Services::Install(std::move(answers));

    const QString source = home.path() + QStringLiteral("/sources/take.wav");
    QDir().mkpath(home.path() + QStringLiteral("/sources"));
    {
        std::printf("Writing a %d MB file...\n", megabytes);
        std::fflush(stdout);
        QFile f(source);
        if (!f.open(QIODevice::WriteOnly))
            return 2;
        QByteArray block(1024 * 1024, Qt::Uninitialized);
        quint32 seed = 12345;
        for (int m = 0; m < megabytes; ++m) {
            for (char &c : block) {
                seed = seed * 1103515245u + 12345u;
                c = char(seed >> 24);
            }
            if (f.write(block) != block.size())
                return 2;
        }
    }

    g_frmDataBurner3 *window = platform::Forms::get<g_frmDataBurner3>();
    window->cGrid1->SetCell(1, ItemRow::COL_ITEM_NAME, QStringLiteral("take.wav"));
    window->cGrid1->SetCell(1, ItemRow::COL_FILE, source);
    window->cGrid1->SetCell(1, ItemRow::COL_TIME, QStringLiteral("00:20:00"));
    window->cGrid1->SetCell(1, ItemRow::COL_RANGE_ALL, QStringLiteral("1"));
    window->chkDoNotConvertSource->setChecked(true);
    window->show();
    const QString prepared = g_frmDataBurner3::GetTempFolder();

    // a run before the rounds: the first showing of the log page and the first copy's set-up are
    // out of the figures
    window->cmdConvert->click();
    while (window->IsBusy())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);

    std::vector<double> idleGaps, copyGaps, againGaps, blockingEraseGaps, blockingGaps, copySeconds;
    std::printf("%-6s %14s %14s %14s %20s %19s %9s\n", "round", "idle gap (ms)", "copy gap (ms)", "again (ms)",
                "blocking erase (ms)", "blocking copy (ms)", "copy (s)");
    for (int round = 1; round <= rounds; ++round) {
        // the copy through the window: Burn, then the loop runs until it waits at the burn question;
        // the last round's file goes first, so that the run's own emptying of the folder is quick
        for (const QString &old : QDir(prepared).entryList(QDir::Files))
            QFile::remove(prepared + old);
        const Gap copy =
            measure([window] { window->cmdConvert->click(); }, [window] { return !window->IsBusy(); }, 600000);
        const QStringList made = QDir(prepared).entryList(QDir::Files);
        if (answered->unexpected || made.size() != 1
            || QFileInfo(prepared + made.first()).size() != qint64(megabytes) * 1024 * 1024) {
            std::fprintf(stderr, "the window did not prepare the file\n");
            return 1;
        }
        const Gap again =
            measure([window] { window->cmdConvert->click(); }, [window] { return !window->IsBusy(); }, 600000);
        // the deletion of the file that run made, inside one event of the window's thread
        bool erased = false;
        const Gap blockingErase = measure(
            [&] {
                QTimer::singleShot(0, [&] {
                    FileCopyJob::EraseFolder(prepared);
                    erased = true;
                });
            },
            [&] { return erased; }, 600000);
        // the idle loop for as long as the copy took
        const Gap idle = measure(
            {}, [] { return false; }, qint64(copy.elapsedMs));
        // the same copy made inside one event of the window's thread, as a blocking copy would
        const QString blockingTarget = home.path() + QStringLiteral("/blocking.wav");
        QFile::remove(blockingTarget);
        bool copied = false;
        const Gap blocking =
            measure([&] { QTimer::singleShot(0, [&] { copied = QFile::copy(source, blockingTarget); }); },
                    [&] { return copied; }, 600000);
        QFile::remove(blockingTarget);
        idleGaps.push_back(idle.longestMs);
        copyGaps.push_back(copy.longestMs);
        againGaps.push_back(again.longestMs);
        blockingEraseGaps.push_back(blockingErase.longestMs);
        blockingGaps.push_back(blocking.longestMs);
        copySeconds.push_back(copy.elapsedMs / 1000.0);
        std::printf("%-6d %14.1f %14.1f %14.1f %20.1f %19.1f %9.2f\n", round, idle.longestMs, copy.longestMs,
                    again.longestMs, blockingErase.longestMs, blocking.longestMs, copy.elapsedMs / 1000.0);
        std::fflush(stdout);
    }
    const double idle = bench::Median(idleGaps);
    const double copy = bench::Median(copyGaps);
    const double again = bench::Median(againGaps);
    const double blockingErase = bench::Median(blockingEraseGaps);
    std::printf("\nmedian longest gap: idle %.1f ms, window copying %d MB %.1f ms (ratio %.2f), the same after "
                "deleting the last one %.1f ms (ratio %.2f; %.2f of the deletion on the window's thread, %.1f ms), "
                "copy on the window's thread %.1f ms; copy %.2f s\n",
                idle, megabytes, copy, idle > 0 ? copy / idle : 0.0, again, idle > 0 ? again / idle : 0.0,
                blockingErase > 0 ? again / blockingErase : 0.0, blockingErase, bench::Median(blockingGaps),
                bench::Median(copySeconds));
    const bool met = copy < 100.0 && again < 100.0;
    std::printf("aim: the window's longest gap under 100 ms, copying and deleting: %s\n", met ? "met" : "NOT met");
    window->Unload();
    return met ? 0 : 1;
}
