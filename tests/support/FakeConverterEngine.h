#pragma once
#include "engines/ConverterEngine.h"

namespace fixtures {

// A converter that keeps the job values of the base class and does no work: no file opens, no
// job starts, no ACM or WMA choices. Tests derive from it and override only what they script.
class FakeConverterEngine : public ConverterEngine
{
public:
    using ConverterEngine::ConverterEngine;
    qint32 OpenFile(const QString &) override { return 1; }
    void CloseFile() override {}
    qint32 DurationMs() const override { return 0; }
    qint32 SampleRate() const override { return 0; }
    qint32 Channels() const override { return 0; }
    qint32 BitsPerSample() const override { return 0; }
    qint32 Bitrate() const override { return 0; }
    void ReadTags(const QString &) override {}
    void Release() override {}
    void StartConversion() override {}
    void Abort() override {}
    void EnumAcmFormats(qint32, qint32, qint32, qint32, qint32) override {}
    void EnumAcmTagFormats(const QString &) override {}
    qint32 WmaCodecCount() override { return 0; }
    QString WmaCodecName(qint32) override { return {}; }
    qint32 WmaFormatCount(qint32) override { return 0; }
    QString WmaFormatName(qint32, qint32) override { return {}; }
};

} // namespace fixtures
