#pragma once
// The batch converter (or another converting job window) over a main window of its own, its
// destination a fresh folder, rows written straight into its job grid; the component is the
// scripted one unless a test asks for the real one.
#include "app/frmOptions.h"
#include "app/mdlFunctions.h"
#include "app/mdlSupportedDestination.h"
#include "app/g_frmTurnOff.h"
#include "convert/AudioOutputSettings.h"
#include "convert/g_frmConverter.h"
#include "engines/Engines.h"
#include "lists/ItemRow.h"
#include "support/MainListsFixture.h"
#include "support/ScriptedConverter.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

namespace fixtures {

class ConverterTest : public MainListsTest
{
protected:
    void SetUp() override
    {
        MainListsTest::SetUp();
        mdlSupportedDestination::InitDestinationFlags();
        AudioOutputSettings = OutputFormatSettings();
        QFile::remove(mdlFunctions::PathHistoryFile());
        QFile::remove(frmOptions::FileNameFormatsFile());
        out = testenv::NewFolder("out");
        src = testenv::NewFolder("src");
    }
    void TearDown() override
    {
        // a window keeps itself open while busy: end what a test left running
        if (form && engine && platform::Forms::all().contains(form))
            for (int i = 0; form->IsBusy() && i < 1000; ++i)
                engine->running ? engine->finishDone() : engine->finishAborted();
        Engines::InstallConverterEngine({});
        MainListsTest::TearDown();
    }

    // The option values a fresh install has, after the Options dialog has read them.
    static void freshOptions()
    {
        platform::Forms::get<frmOptions>();
        mdlOptions::g_sFileNameFormat.clear();
        mdlOptions::g_sTargetFormat.clear();
        mdlOptions::g_bPlaySound = false;
        mdlOptions::g_bOpenDestFolder = false;
        mdlOptions::g_bTurnOffComputer = false;
        mdlOptions::g_bNoticeApp = false;
        mdlOptions::g_sAppNotice.clear();
        mdlOptions::g_sPlayAtEnd = QStringLiteral("/sounds/end.wav");
    }

    // A converting job window, loaded as the tool hand-over loads it; destination the test's folder.
    template <class W> W *openJobWindow(bool scripted = true)
    {
        if (!main)
            open();
        freshOptions();
        if (scripted)
            Engines::InstallConverterEngine([this](QObject *parent) {
                engine = new ScriptedConverter(parent);
                return engine;
            });
        W *window = platform::Forms::get<W>();
        form = window;
        Engines::InstallConverterEngine({});
        form->txtToPath->setEditText(out);
        return window;
    }

    // The batch converter, target MP3.
    g_frmConverter *openConverter(bool scripted = true)
    {
        g_frmConverter *converter = openJobWindow<g_frmConverter>(scripted);
        converter->cboTargetFormat->setCurrentIndex(2);
        return converter;
    }

    // Appends a job row: a whole file unless a range is given.
    void addRow(const QString &file, const QString &itemName, const QString &time = QStringLiteral("00:00:01"),
                qint32 rangeStart = -1, qint32 rangeLength = -1)
    {
        using namespace ItemRow;
        const int r = form->cGrid1->Rows() + 1;
        const auto set = [&](int column, const QString &text) { form->cGrid1->SetCell(r, column, text); };
        set(COL_TYPE, QString());
        set(COL_ITEM_NAME, itemName);
        set(COL_TIME, time);
        set(COL_FILE, file);
        if (rangeStart < 0) {
            set(COL_RANGE, QStringLiteral("All"));
            set(COL_RANGE_ALL, QStringLiteral("1"));
        } else {
            set(COL_RANGE, RangeText(rangeStart, rangeLength));
            set(COL_RANGE_ALL, QStringLiteral("0"));
            set(COL_RANGE_START_TIME, QString::number(rangeStart));
            set(COL_RANGE_LENGTH_TIME, QString::number(rangeLength));
        }
    }
    void setTag(int row, int column, const QString &text) { form->cGrid1->SetCell(row, column, text); }

    // Chooses a name pattern, adding it to the list when it is not there.
    void usePattern(const QString &pattern)
    {
        if (form->cboFileName->findText(pattern) < 0)
            form->cboFileName->addItem(pattern);
        form->cboFileName->setCurrentIndex(form->cboFileName->findText(pattern));
    }

    // Starts a run and waits until the window is no longer busy.
    bool run()
    {
        form->cmdConvert_Click();
        return QTest::qWaitFor([this] { return !form->IsBusy(); }, 30000);
    }

    // The log's messages without their times.
    QStringList log() const
    {
        static const QRegularExpression time(QStringLiteral("^\\d{1,2}:\\d{2}:\\d{2}( AM| PM)?:"));
        QStringList lines;
        for (QString line : form->txtLog->toPlainText().split(QLatin1Char('\n'))) {
            line.remove(time);
            lines << line;
        }
        return lines;
    }

    QStringList balloons() const
    {
        QStringList texts;
        if (fakes::FakeTrayIcon *icon = fakes::Tray().last())
            for (const auto &b : icon->balloons)
                texts << b.text;
        return texts;
    }

    // Cancels the turn-off countdown as soon as it shows; counts the showings.
    void cancelTurnOffWhenShown()
    {
        auto *timer = new QTimer(form);
        timer->setInterval(5);
        QObject::connect(timer, &QTimer::timeout, [this] {
            g_frmTurnOff *countdown = platform::Forms::loaded<g_frmTurnOff>();
            if (countdown && countdown->isVisible()) {
                ++turnOffShown;
                countdown->cmdCancel_Click();
            }
        });
        timer->start();
    }

    QString out, src;
    ConverterJobForm *form = nullptr;
    ScriptedConverter *engine = nullptr;
    int turnOffShown = 0;
};

} // namespace fixtures
