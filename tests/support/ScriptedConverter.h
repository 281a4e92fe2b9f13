#pragma once
// A converter that records what a job window asks of it, in order, and ends each job as scripted:
// Done by default, an Error for the sources named in errors, or nothing (the test ends it) while
// hold is set. End events come queued, as from the real component.
#include "support/FakeConverterEngine.h"

#include <QHash>
#include <QMetaObject>
#include <QStringList>
#include <functional>

namespace fixtures {

class ScriptedConverter : public FakeConverterEngine
{
public:
    using FakeConverterEngine::FakeConverterEngine;

    void SetSourceFile(const QString &path) override
    {
        calls << QStringLiteral("source ") + path;
        ConverterEngine::SetSourceFile(path);
        if (onSource)
            onSource(path);
    }
    void SetRangeStart(qint32 s) override
    {
        calls << QStringLiteral("start %1").arg(s);
        ConverterEngine::SetRangeStart(s);
    }
    void SetRangeLength(qint32 s) override
    {
        calls << QStringLiteral("length %1").arg(s);
        ConverterEngine::SetRangeLength(s);
    }
    void SetDestinationFile(const QString &path) override
    {
        calls << QStringLiteral("dest ") + path;
        ConverterEngine::SetDestinationFile(path);
    }
    void SetOutputFormat(qint32 code) override
    {
        calls << QStringLiteral("format %1").arg(code);
        ConverterEngine::SetOutputFormat(code);
    }
    void StartConversion() override
    {
        calls << QStringLiteral("convert");
        ++started;
        running = true;
        if (hold)
            return;
        const QString source = SourceFile();
        QMetaObject::invokeMethod(
            this,
            [this, source] {
                if (errors.contains(source))
                    finishError(errors.value(source).first, errors.value(source).second);
                else
                    finishDone();
            },
            Qt::QueuedConnection);
    }
    void Abort() override
    {
        calls << QStringLiteral("abort");
        ++aborts;
        if (running)
            QMetaObject::invokeMethod(
                this, [this] { finishAborted(); }, Qt::QueuedConnection);
    }
    void Release() override { ++releases; }

    // Ends the running job now.
    void finishDone()
    {
        running = false;
        emit Progress(100);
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
    void progress(qint32 percent) { emit Progress(percent); }

    QStringList calls;
    QHash<QString, QPair<qint32, QString>> errors; // by source path
    std::function<void(const QString &)> onSource;
    bool hold = false;
    bool running = false;
    int started = 0, aborts = 0, releases = 0;
};

} // namespace fixtures
