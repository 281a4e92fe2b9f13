#pragma once
// The joiner over a main window of its own, its destination a fresh folder, rows written straight
// into its job grid, and a recording component unless a test asks for the real one.
#include "engines/Engines.h"
#include "engines/JoinEngine.h"
#include "splitjoin/g_frmJoiner.h"
#include "support/JobFormFixture.h"

#include <QFileInfo>
#include <QLineEdit>
#include <QMetaObject>

namespace fixtures {

// A joiner that records what the window asks of it, in order, and does no work. AddItem refuses
// a file that does not exist, as the real one refuses a file it cannot read. A join ends Done
// (queued, as from the real component) unless hold is set; then the test ends it.
class RecordingJoinEngine : public JoinEngine
{
public:
    using JoinEngine::JoinEngine;

    void SetOutputFormat(qint32 code) override
    {
        record(QStringLiteral("format %1").arg(code));
        JoinEngine::SetOutputFormat(code);
    }
    void SetWavFormat(const WavDestinationFormat &f) override
    {
        record(QStringLiteral("wav"));
        JoinEngine::SetWavFormat(f);
    }
    void SetAcmFormat(const QString &tag, const QString &format) override
    {
        record(QStringLiteral("acm"));
        JoinEngine::SetAcmFormat(tag, format);
    }
    void SetMp3Format(const Mp3DestinationFormat &f) override
    {
        record(QStringLiteral("mp3"));
        JoinEngine::SetMp3Format(f);
    }
    void SetWmaFormat(const WmaDestinationFormat &f) override
    {
        record(QStringLiteral("wma"));
        JoinEngine::SetWmaFormat(f);
    }
    void SetOggFormat(const OggDestinationFormat &f) override
    {
        record(QStringLiteral("ogg"));
        JoinEngine::SetOggFormat(f);
    }
    void SetTagAlbum(const QString &t) override
    {
        record("album " + t);
        JoinEngine::SetTagAlbum(t);
    }
    void SetTagArtist(const QString &t) override
    {
        record("artist " + t);
        JoinEngine::SetTagArtist(t);
    }
    void SetTagComment(const QString &t) override
    {
        record("comment " + t);
        JoinEngine::SetTagComment(t);
    }
    void SetTagGenre(const QString &t) override
    {
        record("genre " + t);
        JoinEngine::SetTagGenre(t);
    }
    void SetTagTitle(const QString &t) override
    {
        record("title " + t);
        JoinEngine::SetTagTitle(t);
    }
    void SetTagTrack(const QString &t) override
    {
        record("track " + t);
        JoinEngine::SetTagTrack(t);
    }
    void SetTagYear(const QString &t) override
    {
        record("year " + t);
        JoinEngine::SetTagYear(t);
    }

    bool AddItem(const QString &path, qint32 start, qint32 length) override
    {
        record(QStringLiteral("add %1 %2 %3").arg(path).arg(start).arg(length));
        return QFileInfo(path).isFile() && JoinEngine::AddItem(path, start, length);
    }
    bool RemoveItem(qint32 item) override
    {
        record(QStringLiteral("remove %1").arg(item));
        return JoinEngine::RemoveItem(item);
    }
    void SetDestinationFile(const QString &path) override
    {
        record("dest " + path);
        JoinEngine::SetDestinationFile(path);
    }
    void StartJoin() override
    {
        record(QStringLiteral("start"));
        ++started;
        running = true;
        if (!hold)
            QMetaObject::invokeMethod(
                this, [this] { finishDone(); }, Qt::QueuedConnection);
    }
    void Abort() override
    {
        record(QStringLiteral("abort"));
        if (running)
            QMetaObject::invokeMethod(
                this, [this] { finishAborted(); }, Qt::QueuedConnection);
    }
    void StopJoin() override { record(QStringLiteral("stop")); }
    void Release() override { ++releases; }

    // Ends the running join now; withProgress sends the last item's 100 % first.
    void finishDone(bool withProgress = true)
    {
        running = false;
        if (withProgress)
            emit Progress(ItemCount(), 100);
        emit Done();
    }
    void finishError(qint32 code, const QString &text)
    {
        running = false;
        emit Error(code, text);
    }
    void finishAborted()
    {
        running = false;
        emit Aborted();
    }
    void progress(qint32 item, qint32 percent) { emit Progress(item, percent); }

    QStringList calls;
    bool hold = false;
    bool running = false;
    int started = 0, releases = 0;

private:
    void record(const QString &call) { calls << call; }
};

class JoinerTest : public JobFormTest
{
protected:
    void TearDown() override
    {
        // a window keeps itself open while busy: end what a test left running
        if (platform::Forms::loaded<g_frmJoiner>() == form && form && engine && engine->running)
            engine->finishAborted();
        Engines::InstallJoinEngine({});
        JobFormTest::TearDown();
    }

    // The joiner, loaded as the hand-over loads it; target MP3, destination the test's folder.
    g_frmJoiner *openJoiner(bool recording = true)
    {
        if (!main)
            open();
        freshOptions();
        if (recording)
            Engines::InstallJoinEngine([this](QObject *parent) {
                engine = new RecordingJoinEngine(parent);
                return engine;
            });
        form = platform::Forms::get<g_frmJoiner>();
        job = form;
        Engines::InstallJoinEngine({});
        form->txtToPath->setEditText(out);
        form->cboTargetFormat->setCurrentIndex(2);
        return form;
    }

    // A row of an existing (empty) source file in "src".
    QString addSource(const QString &name, qint32 rangeStart = -1, qint32 rangeLength = -1)
    {
        const QString file = testenv::WriteFile(src + name, "RIFF");
        addRow(file, name, QStringLiteral("00:00:01"), rangeStart, rangeLength);
        return file;
    }

    static void answer(std::initializer_list<int> answers)
    {
        fakes::MessageBox().answers.clear();
        for (int a : answers)
            fakes::MessageBox().answers.enqueue(a);
    }

    g_frmJoiner *form = nullptr;
    RecordingJoinEngine *engine = nullptr;
};

} // namespace fixtures
