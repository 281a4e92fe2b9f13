#pragma once
#include "engines/JobOutputSettings.h"

#include <QObject>
#include <QString>

// The conversion component: reads file properties and tags, converts one file (or a range of it)
// to the chosen target format and lists the ACM and WMA choices. Create it through
// Engines::NewConverterEngine. The work of StartConversion runs off the user-interface thread; its
// events arrive on that thread, queued. A started job ends with exactly one of Done, Aborted or
// Error, and a handler of Done or Error may set up and start the next file at once.
//
// The per-job values are kept here, so a test fake only has to implement the work.
class ConverterEngine : public QObject, public JobOutputSettings
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~ConverterEngine() override = default;

    // ---- source inspection (synchronous) ----
    // 0 when the file is audio this component can read; DurationMs and the shape then describe it.
    virtual qint32 OpenFile(const QString &path) = 0;
    virtual void CloseFile() = 0;
    virtual qint32 DurationMs() const = 0;
    virtual qint32 SampleRate() const = 0;
    virtual qint32 Channels() const = 0;
    virtual qint32 BitsPerSample() const = 0;
    // kbit/s, as the player component gives it for the same file
    virtual qint32 Bitrate() const = 0;
    // "H:MM:SS"
    virtual QString FormatSeconds(qint32 seconds) const;
    // Reads the file's tags into the seven tag properties (an absent tag reads as "").
    virtual void ReadTags(const QString &path) = 0;
    // Ends any running job and drops the opened file; the hosting window calls it when it unloads.
    virtual void Release() = 0;
    // A new instance (no parent) whose inspection calls may run on another thread, for measuring
    // many files at once; nullptr when this component works on its own thread only.
    virtual ConverterEngine *NewProbeInstance() const { return nullptr; }

    // The tags, the output format and its records come from JobOutputSettings.

    // ---- one job ----
    QString SourceFile() const { return m_sourceFile; }
    // Begins a new job: the whole file, unless a range is set after it.
    virtual void SetSourceFile(const QString &path)
    {
        m_sourceFile = path;
        m_rangeStart = -1;
        m_rangeLength = -1;
    }
    qint32 RangeStart() const { return m_rangeStart; }   // whole seconds, -1 none
    qint32 RangeLength() const { return m_rangeLength; } // whole seconds, -1 to the end
    virtual void SetRangeStart(qint32 seconds) { m_rangeStart = seconds; }
    virtual void SetRangeLength(qint32 seconds) { m_rangeLength = seconds; }
    QString DestinationFile() const { return m_destinationFile; }
    // An existing file there is replaced when the job succeeds.
    virtual void SetDestinationFile(const QString &path) { m_destinationFile = path; }
    // Returns at once; the job ends with Done, Aborted or Error.
    virtual void StartConversion() = 0;
    virtual void Abort() = 0;

    // ---- ACM choices (events arrive before the call returns) ----
    static constexpr qint32 AcmConvertibleOnly = 0x100000;
    virtual void EnumAcmFormats(qint32 formatTag, qint32 sampleRate, qint32 channels, qint32 bits, qint32 flags) = 0;
    virtual void EnumAcmTagFormats(const QString &tagName) = 0;

    // ---- WMA choices ----
    virtual qint32 WmaCodecCount() = 0;
    virtual QString WmaCodecName(qint32 codecIndex) = 0;
    virtual qint32 WmaFormatCount(qint32 codecIndex) = 0;
    virtual QString WmaFormatName(qint32 codecIndex, qint32 formatIndex) = 0;

signals:
    void Progress(qint32 percent);
    void Done();
    void Aborted();
    void Error(qint32 code, const QString &text);
    void AcmTagFound(const QString &tagName);
    void AcmFormatFound(const QString &formatName);

protected:
    QString m_sourceFile;
    qint32 m_rangeStart = -1;
    qint32 m_rangeLength = -1;
    QString m_destinationFile;
};
