#pragma once
#include <QString>
#include <QtGlobal>

// Copies one file in chunks, writing two chunks at a time and yielding to the message loop after
// each, so that a progress window stays responsive. The copy goes into a temporary file beside the
// destination, which replaces the destination only when the whole copy has succeeded.
class FileCopyClass
{
public:
    virtual ~FileCopyClass() = default;

    // Outcome in Sucessfull, PercentREady, SecondsTaken and ErrorText.
    void Copy(const QString &SourceFile, const QString &Destination);

    qint32 CacheSize = 0;      // chunk size in bytes; 0 means 32000
    qint32 PercentREady = 0;   // share of the source written so far
    bool Sucessfull = false;
    qint32 SecondsTaken = 0;   // of the last successful copy
    QString ErrorText;         // why the last copy failed; empty after a good one

protected:
    // Called after each block written to the destination.
    virtual void Written(qint64 bytes) {}
};
