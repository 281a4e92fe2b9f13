#pragma once
// A job window over a main window of its own: option values as a fresh install has them, an
// empty path history, the folders "out" and "src", rows written straight into the job grid, and
// what the run left in the log, the tray and the turn-off countdown.
#include "app/frmOptions.h"
#include "app/g_frmTurnOff.h"
#include "app/mdlFunctions.h"
#include "app/mdlSupportedDestination.h"
#include "convert/AudioOutputSettings.h"
#include "convert/JobForm.h"
#include "lists/ItemRow.h"
#include "support/JobWindowLog.h"
#include "support/MainListsFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

namespace fixtures {

class JobFormTest : public MainListsTest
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

    // Appends a row to the job grid: a whole file unless a range is given.
    void addRow(const QString &file, const QString &itemName, const QString &time = QStringLiteral("00:00:01"),
                qint32 rangeStart = -1, qint32 rangeLength = -1)
    {
        using namespace ItemRow;
        const int r = job->cGrid1->Rows() + 1;
        const auto set = [&](int column, const QString &text) { job->cGrid1->SetCell(r, column, text); };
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
    void setTag(int row, int column, const QString &text) { job->cGrid1->SetCell(row, column, text); }

    // Starts a run and waits until the window is no longer busy.
    bool run()
    {
        job->cmdConvert_Click();
        return QTest::qWaitFor([this] { return !job->IsBusy(); }, 30000);
    }

    // The log's messages without their times.
    QStringList log() const { return LogMessages(job->txtLog); }
    static QStringList LogMessages(const QPlainTextEdit *txtLog) { return LogLines(txtLog); }

    QStringList balloons() const { return TrayBalloons(); }

    // Cancels the turn-off countdown as soon as it shows; counts the showings and runs onTurnOff
    // while it is up. The timer goes with owner, by default the window under test.
    void cancelTurnOffWhenShown(QObject *owner = nullptr)
    {
        CancelTurnOffWhenShown(owner ? owner : job, [this] {
            ++turnOffShown;
            if (onTurnOff)
                onTurnOff();
        });
    }

    QString out, src;
    JobForm *job = nullptr; // the window under test
    int turnOffShown = 0;
    std::function<void()> onTurnOff;
};

} // namespace fixtures
