// The output-format dialog's storage: every control as one text value under "Formats\<format>" of
// the settings root, and the controls copied into AudioOutputSettings.
#include "convert/g_frmAudioProp.h"

#include "app/StoredValues.h"
#include "convert/AudioOutputSettings.h"
#include "platform/LinkLabel.h"
#include "platform/RegistryHive.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QRadioButton>
#include <QSlider>

#include <functional>

using StoredValues::CheckValue;
using StoredValues::WholeNumber;

namespace {

// How a control is kept: its entry text, its list position, its check value, its option state
// ("True"/"False"), its slider value or its link caption.
enum class Kept { Entry, Position, Check, Option, Number, Caption };

struct StoredControl {
    const char *subkey;
    QWidget *control;
    Kept kept;
    std::function<void()> copy; // into AudioOutputSettings; empty when the control has no field
};

const QString kAdvanced = QStringLiteral("Advanced...");
const QString kSimple = QStringLiteral("Simple...");

// An entry text as a number ("5 " is 5); nothing selected leaves the field as it was.
void entryNumber(const QComboBox *box, qint32 &field)
{
    bool ok = false;
    const qint32 n = box->currentText().trimmed().toInt(&ok);
    if (ok)
        field = n;
}

void setOption(QRadioButton *option, bool on)
{
    if (on) {
        option->setChecked(true); // clears the other option of the group
        return;
    }
    // a group's checked option can only be cleared with the group rule off for a moment
    option->setAutoExclusive(false);
    option->setChecked(false);
    option->setAutoExclusive(true);
}

QString storedText(const QWidget *control, Kept kept)
{
    switch (kept) {
    case Kept::Entry: return static_cast<const QComboBox *>(control)->currentText();
    case Kept::Position: return QString::number(static_cast<const QComboBox *>(control)->currentIndex());
    case Kept::Check: return QString::number(CheckValue(static_cast<const QCheckBox *>(control)));
    case Kept::Option:
        return static_cast<const QRadioButton *>(control)->isChecked() ? QStringLiteral("True")
                                                                       : QStringLiteral("False");
    case Kept::Number: return QString::number(static_cast<const QSlider *>(control)->value());
    case Kept::Caption: return static_cast<const QLabel *>(control)->text();
    }
    return QString();
}

// Applies a stored text (empty: the value is absent) to its control. A text the control cannot
// take (a hand-edited file, another machine's codec list) leaves the control as it is.
void apply(QWidget *control, Kept kept, const QString &text)
{
    const bool absent = text.isEmpty();
    switch (kept) {
    case Kept::Entry: {
        auto *box = static_cast<QComboBox *>(control);
        const int i = box->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (!absent && i >= 0)
            box->setCurrentIndex(i);
        break;
    }
    case Kept::Position: {
        auto *box = static_cast<QComboBox *>(control);
        if (absent) {
            if (box->count() > 0)
                box->setCurrentIndex(0);
        } else if (const auto n = WholeNumber(text); n && *n >= -1 && *n < box->count()) {
            box->setCurrentIndex(int(*n));
        }
        break;
    }
    case Kept::Check: {
        auto *box = static_cast<QCheckBox *>(control);
        if (absent)
            box->setCheckState(Qt::Unchecked);
        else if (const auto n = WholeNumber(text))
            StoredValues::SetCheckValue(box, *n);
        break;
    }
    case Kept::Option: {
        auto *option = static_cast<QRadioButton *>(control);
        if (absent || text.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
            setOption(option, false);
        else if (text.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
            setOption(option, true);
        else if (const auto n = WholeNumber(text))
            setOption(option, *n != 0);
        break;
    }
    case Kept::Number: {
        auto *slider = static_cast<QSlider *>(control);
        if (absent)
            slider->setValue(0);
        else if (const auto n = WholeNumber(text); n && *n >= slider->minimum() && *n <= slider->maximum())
            slider->setValue(int(*n));
        break;
    }
    case Kept::Caption: {
        // only the link's two captions mean anything; any other text counts as absent
        auto *link = static_cast<QLabel *>(control);
        link->setText(text == kSimple ? kSimple : kAdvanced);
        link->adjustSize();
        break;
    }
    }
}

// The 28 stored values in storing and reading order, each with its copy into the settings.
QList<StoredControl> storedControls(g_frmAudioProp &d)
{
    OutputFormatSettings &s = AudioOutputSettings;
    const auto position = [](const QComboBox *box, qint32 &field) {
        return [box, &field] { field = box->currentIndex(); };
    };
    const auto number = [](const QComboBox *box, qint32 &field) { return [box, &field] { entryNumber(box, field); }; };
    const auto flag = [](const QCheckBox *box, bool &field) { return [box, &field] { field = CheckValue(box) != 0; }; };
    return {
        {"Formats\\WAV", d.cboSamplesWAV, Kept::Entry, number(d.cboSamplesWAV, s.WavSettings.SampleRate)},
        {"Formats\\WAV", d.cboBitrateWAV, Kept::Entry, number(d.cboBitrateWAV, s.WavSettings.Bits)},
        {"Formats\\WAV", d.cboChannelsWAV, Kept::Position, position(d.cboChannelsWAV, s.WavSettings.ChannelsIndex)},
        {"Formats\\ACM", d.cboTags, Kept::Entry, [&d, &s] { s.AcmSettings.TagName = d.cboTags->currentText(); }},
        {"Formats\\ACM", d.cboFormats, Kept::Entry,
         [&d, &s] { s.AcmSettings.FormatName = d.cboFormats->currentText(); }},
        {"Formats\\MP3", d.cboMP3Bitrate, Kept::Entry, number(d.cboMP3Bitrate, s.Mp3Settings.Bitrate)},
        {"Formats\\MP3", d.cboMP3Quality, Kept::Entry, number(d.cboMP3Quality, s.Mp3Settings.Quality)},
        {"Formats\\MP3", d.cboMP3Samplerate, Kept::Entry, number(d.cboMP3Samplerate, s.Mp3Settings.SampleRate)},
        {"Formats\\MP3", d.cboMP3Mode, Kept::Position, position(d.cboMP3Mode, s.Mp3Settings.Mode)},
        {"Formats\\MP3", d.chkMP3ErrorProtect, Kept::Check, flag(d.chkMP3ErrorProtect, s.Mp3Settings.ErrorProtection)},
        {"Formats\\MP3", d.chkMP3Original, Kept::Check, flag(d.chkMP3Original, s.Mp3Settings.Original)},
        {"Formats\\MP3", d.chkMP3Copyright, Kept::Check, flag(d.chkMP3Copyright, s.Mp3Settings.Copyright)},
        {"Formats\\MP3", d.chkMP3StrictISO, Kept::Check, flag(d.chkMP3StrictISO, s.Mp3Settings.StrictIso)},
        // the VBR lists are stored by text but handed on by position
        {"Formats\\MP3", d.cboMP3VBRQuality, Kept::Entry, position(d.cboMP3VBRQuality, s.Mp3Settings.VbrQualityIndex)},
        {"Formats\\MP3", d.cboMP3MinBitrate, Kept::Entry, position(d.cboMP3MinBitrate, s.Mp3Settings.MinBitrateIndex)},
        {"Formats\\MP3", d.cboMP3MaxBitrate, Kept::Entry, position(d.cboMP3MaxBitrate, s.Mp3Settings.MaxBitrateIndex)},
        {"Formats\\MP3", d.chkMP3VBRTag, Kept::Check, flag(d.chkMP3VBRTag, s.Mp3Settings.WriteVbrTag)},
        {"Formats\\MP3", d.chkMP3VBRForceMinBitrate, Kept::Check,
         flag(d.chkMP3VBRForceMinBitrate, s.Mp3Settings.VbrForceMinBitrate)},
        {"Formats\\MP3", d.chkMP3ABR, Kept::Check, flag(d.chkMP3ABR, s.Mp3Settings.Abr)},
        {"Formats\\MP3", d.cboMP3ABRBitrate, Kept::Entry, number(d.cboMP3ABRBitrate, s.Mp3Settings.AbrBitrate)},
        {"Formats\\MP3", d.lblMP3Advanced, Kept::Caption, {}},
        {"Formats\\WMA", d.cboWMACodecs, Kept::Position, position(d.cboWMACodecs, s.WmaSettings.CodecIndex)},
        {"Formats\\WMA", d.cboWMAFormat, Kept::Position, position(d.cboWMAFormat, s.WmaSettings.FormatIndex)},
        {"Formats\\OGG", d.ptnQualityOGG, Kept::Option, {}},
        {"Formats\\OGG", d.sldOGG, Kept::Number, [&d, &s] { s.OggSettings.Quality = d.sldOGG->value(); }},
        {"Formats\\OGG", d.optOggBit, Kept::Option, [&d, &s] { s.OggSettings.BitrateMode = d.optOggBit->isChecked(); }},
        {"Formats\\OGG", d.cboOggBitNom, Kept::Entry, number(d.cboOggBitNom, s.OggSettings.NominalBitrate)},
        {"Formats\\APE", d.cboAPELevel, Kept::Position, position(d.cboAPELevel, s.ApeSettings.Level)},
    };
}

} // namespace

void g_frmAudioProp::StoreOptions()
{
    // a format whose subkey is missing loses its writes, without a message
    for (const StoredControl &c : storedControls(*this)) {
        m_oRegistry.Subkey = QLatin1String(c.subkey);
        m_oRegistry.SetRegistryValue(c.control->objectName(), storedText(c.control, c.kept), platform::REG_SZ);
    }
}

void g_frmAudioProp::GetOptions()
{
    for (const StoredControl &c : storedControls(*this)) {
        m_oRegistry.Subkey = QLatin1String(c.subkey);
        apply(c.control, c.kept, RegText(m_oRegistry, c.control->objectName()));
        if (c.copy)
            c.copy();
    }
    picMP3Advanced->setVisible(lblMP3Advanced->text() != kAdvanced);
}
