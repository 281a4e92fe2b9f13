#pragma once
// The splitter over a main window of its own, loaded and handed its file as the main window does;
// the component is a scripted one of a given length, or the real one on generated WAV files.
#include "splitjoin/g_frmSplitter.h"
#include "support/ConverterFixture.h"

#include <QLineEdit>
#include <QRadioButton>

namespace fixtures {

// A scripted converter whose every file opens with the given length.
class SplitConverter : public ScriptedConverter
{
public:
    using ScriptedConverter::ScriptedConverter;
    qint32 OpenFile(const QString &path) override
    {
        calls << QStringLiteral("open ") + path;
        return 0;
    }
    qint32 DurationMs() const override { return durationMs; }
    void SetTagTrack(const QString &text) override
    {
        calls << QStringLiteral("tags");
        ConverterEngine::SetTagTrack(text);
    }
    qint32 durationMs = 60000;
};

class SplitterTest : public ConverterTest
{
protected:
    void TearDown() override
    {
        // a busy window refuses to unload: end its jobs first
        if (splitter && platform::Forms::loaded<g_frmSplitter>() == splitter && scripted)
            for (int i = 0; splitter->IsBusy() && i < 1000; ++i)
                scripted->running ? scripted->finishDone() : scripted->finishAborted();
        if (splitter && platform::Forms::loaded<g_frmSplitter>() == splitter) {
            EXPECT_TRUE(QTest::qWaitFor([this] { return !splitter->IsBusy(); }, 30000));
        }
        ConverterTest::TearDown();
    }

    // The splitter for the file, as the main window hands it over (the item's tag texts in row
    // 1); target WAV, destination the test's folder. scripted: a component of durationMs.
    g_frmSplitter *openSplitter(const QString &file, bool useScripted = true, qint32 durationMs = 60000)
    {
        if (!main)
            open();
        freshOptions();
        if (useScripted)
            Engines::InstallConverterEngine([this, durationMs](QObject *parent) {
                scripted = new SplitConverter(parent);
                scripted->durationMs = durationMs;
                return scripted;
            });
        else
            scripted = nullptr;
        splitter = platform::Forms::get<g_frmSplitter>();
        Engines::InstallConverterEngine({});
        splitter->g_sFileToSplit = file;
        splitter->cGrid1->SetCell(1, ItemRow::COL_ITEM_NAME, mdlFunctions::GetFileName(file));
        splitter->cGrid1->SetCell(1, ItemRow::COL_FILE, file);
        splitter->txtToPath->setEditText(out);
        splitter->cboTargetFormat->setCurrentIndex(0);
        return splitter;
    }

    void byParts(const QString &parts)
    {
        splitter->ptnSplitByParts->click();
        splitter->txtSplitParts->setText(parts);
    }
    void bySeconds(const QString &seconds)
    {
        splitter->ptnSplitBySecs->click();
        splitter->txtSplitSecs->setText(seconds);
    }

    // Starts a split and waits until the window is idle again.
    bool split()
    {
        splitter->cmdConvert_Click();
        return QTest::qWaitFor([this] { return !splitter->IsBusy(); }, 60000);
    }

    QStringList splitLog() const { return LogMessages(splitter->txtLog); }

    // The ranges the component was given, one "start/length" a piece.
    QStringList ranges() const
    {
        QStringList out;
        QString start;
        for (const QString &call : scripted->calls) {
            if (call.startsWith(QLatin1String("start ")))
                start = call.mid(6);
            else if (call.startsWith(QLatin1String("length ")))
                out << start + QLatin1Char('/') + call.mid(7);
        }
        return out;
    }

    static void answer(std::initializer_list<int> answers)
    {
        fakes::MessageBox().answers.clear();
        for (int a : answers)
            fakes::MessageBox().answers.enqueue(a);
    }

    g_frmSplitter *splitter = nullptr;
    SplitConverter *scripted = nullptr;
};

} // namespace fixtures
