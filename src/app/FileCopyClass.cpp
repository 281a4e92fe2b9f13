/*
 * Runs one copy for a caller and reports how it ended. Copy checks the source and the destination,
 * then hands the work to a FileCopyJob that it owns. The job's Progress, Done and Error signals
 * update the public fields, and finish turns the job's end, or a refusal, into one Finished
 * signal. m_running, which finish clears, keeps a second Copy from starting while one is still
 * going.
 */
#include "app/FileCopyClass.h"

#include "app/FileCopyJob.h"
#include "app/mdlFileSystem.h"
#include "platform/Twips.h"

#include <QFileInfo>
#include <QMetaObject>

FileCopyClass::FileCopyClass(QObject *parent) : QObject(parent), m_job(new FileCopyJob(this))
{
    connect(m_job, &FileCopyJob::Progress, this, [this](qint32 percent) { PercentREady = percent; });
    connect(m_job, &FileCopyJob::Done, this, [this] { finish(true, QString()); });
    connect(m_job, &FileCopyJob::Error, this, [this](const QString &text) { finish(false, text); });
}

void FileCopyClass::Copy(const QString &SourceFile, const QString &Destination)
{
    // A call made while a copy runs returns at once, with no Finished of its own.
    if (m_running)
        return;
    m_running = true;
    Sucessfull = false;
    ErrorText.clear();
    PercentREady = 0;
    // The timer starts before the checks, but SecondsTaken is set only on a good end.
    m_clock.start();

    // hidden files (names beginning with ".") count as missing, as ordinary listings skip them
    const QFileInfo source(SourceFile);
    QString refused;
    if (!source.isFile() || source.fileName().startsWith(QLatin1Char('.')))
        refused = QStringLiteral("The file ") + SourceFile + QStringLiteral(" was not found.");
    else if (mdlFileSystem::SameFile(SourceFile, Destination))
        refused = QStringLiteral("A file cannot be copied onto itself.");
    if (!refused.isEmpty()) {
        // the end comes as it would from the job
        QMetaObject::invokeMethod(
            this, [this, refused] { finish(false, refused); }, Qt::QueuedConnection);
        return;
    }
    // The job raises any buffer below 4096 bytes to 4096.
    m_job->BufferSize = CacheSize > 0 ? CacheSize : 32000;
    m_job->Start(SourceFile, Destination);
}

void FileCopyClass::finish(bool good, const QString &why)
{
    m_running = false;
    Sucessfull = good;
    ErrorText = why;
    if (good) {
        PercentREady = 100;
        // The elapsed milliseconds, divided by 1000, are rounded to whole seconds by
        // platform::RoundHalfEven.
        SecondsTaken = qint32(platform::RoundHalfEven(double(m_clock.elapsed()) / 1000.0));
    }
    emit Finished();
}
