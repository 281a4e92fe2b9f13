#pragma once
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QtGlobal>

class FileCopyJob;

// One copy for a progress window, made by a FileCopyJob off the caller's thread so that the window
// keeps answering. The copy goes into a temporary file beside the destination, which replaces the
// destination only when the whole copy has succeeded; a copy still running when the object goes
// is stopped and waited for, and leaves the destination as it was.
class FileCopyClass : public QObject
{
    Q_OBJECT
public:
    explicit FileCopyClass(QObject *parent = nullptr);

    // Starts the copy and returns; Finished follows once, queued, whatever the outcome, which is
    // then in Sucessfull, PercentREady, SecondsTaken and ErrorText. Ignored while a copy runs.
    void Copy(const QString &SourceFile, const QString &Destination);
    bool IsRunning() const { return m_running; }

    qint32 CacheSize = 0;    // the most of the file held in memory at once, in bytes; 0 means 32000
    qint32 PercentREady = 0; // share of the source written so far
    bool Sucessfull = false;
    qint32 SecondsTaken = 0; // of the last successful copy
    QString ErrorText;       // why the last copy failed; empty after a good one

signals:
    void Finished();

private:
    void finish(bool good, const QString &why);

    FileCopyJob *m_job;
    QElapsedTimer m_clock;
    bool m_running = false;
};
