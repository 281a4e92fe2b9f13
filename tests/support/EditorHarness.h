#pragma once
// The waveform editor component as its window drives it: opened on a file, the events it sent
// recorded, a selection dragged with the mouse or saved as the window passes it.
#include "engines/EditorEngine.h"
#include "engines/Engines.h"

#include <QStringList>
#include <QTest>

#include <memory>

namespace fixtures {

// What FileInfo told of the file opened.
struct EditorInfo {
    qint32 rate = 0, bits = 0, channels = 0, seconds = 0;
    qint64 total = 0;
};

struct Editor {
    std::unique_ptr<EditorEngine> engine{Engines::NewEditorEngine(nullptr)};
    EditorInfo info;
    QList<QList<qint64>> selections;
    QStringList events;

    Editor()
    {
        engine->resize(1000, 200);
        QObject::connect(engine.get(), &EditorEngine::FileInfo,
                         [this](qint32 rate, qint32 bits, qint32 channels, qint32 seconds, qint64 total) {
                             info = EditorInfo{rate, bits, channels, seconds, total};
                             events << QStringLiteral("FileInfo");
                         });
        QObject::connect(engine.get(), &EditorEngine::OpenDone, [this] { events << QStringLiteral("OpenDone"); });
        QObject::connect(engine.get(), &EditorEngine::SaveDone, [this] { events << QStringLiteral("SaveDone"); });
        QObject::connect(engine.get(), &EditorEngine::SaveFailed,
                         [this](qint32 code, const QString &) { events << QStringLiteral("SaveFailed %1").arg(code); });
        QObject::connect(engine.get(), &EditorEngine::PlayDone, [this] { events << QStringLiteral("PlayDone"); });
        QObject::connect(engine.get(), &EditorEngine::SelectionChanged,
                         [this](qint64 s, qint64 e, qint32 sms, qint32 ems) {
                             selections << QList<qint64>{s, e, sms, ems};
                         });
    }

    bool Open(const QString &path)
    {
        events.clear();
        engine->OpenFile(path);
        return QTest::qWaitFor([this] { return events.contains(QStringLiteral("OpenDone")); }, 20000);
    }

    // The window's save: source, destination, start and length, then the call.
    QString Save(const QString &source, const QString &destination, qint32 startMs, qint32 lengthMs)
    {
        events.clear();
        engine->SetSourceFile(source);
        engine->SetDestinationFile(destination);
        engine->SetSelectionStartMs(startMs);
        engine->SetSelectionLengthMs(lengthMs);
        engine->SaveSelection();
        return events.join(QLatin1Char(','));
    }

    void Drag(int fromX, int toX)
    {
        QTest::mousePress(engine.get(), Qt::LeftButton, Qt::NoModifier, QPoint(fromX, 50));
        QTest::mouseMove(engine.get(), QPoint((fromX + toX) / 2, 50));
        QTest::mouseRelease(engine.get(), Qt::LeftButton, Qt::NoModifier, QPoint(toX, 50));
    }
};

} // namespace fixtures
