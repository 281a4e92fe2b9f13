// The output-format dialog: its tabs and pages, its codec lists, and how it stores and reads back
// every format's settings.
#include "FormatSettingsTest.h"
#include "app/frmOptions.h"
#include "convert/g_frmAudioProp.h"
#include "platform/Forms.h"
#include "platform/LinkLabel.h"
#include "platform/RegistryHive.h"
#include "platform/Twips.h"
#include "platform/cTabControl.h"
#include "support/ListingConverter.h"
#include "support/Fakes.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QMap>
#include <QRadioButton>
#include <QSlider>
#include <QtTest/QTest>
#include <gtest/gtest.h>

using platform::Forms;
using platform::HKEY_LOCAL_MACHINE;

namespace {

// The storage root whose format subkeys storedValues and storedCount read; names come from
// RegistryHive under it and values through testenv, so both must use this same root.
const QString kRoot = QStringLiteral("SOFTWARE\\Pellmarsh\\Corvane\\");
using fixtures::ListingConverter;

QStringList entries(const QComboBox *box)
{
    QStringList list;
    for (int i = 0; i < box->count(); ++i)
        list << box->itemText(i);
    return list;
}

// Tabs are numbered from 1 to TabCount inclusive; the keys come back in tab order.
QStringList tabKeys(const platform::cTabControl *tabs)
{
    QStringList keys;
    for (int i = 1; i <= tabs->TabCount(); ++i)
        keys << tabs->TabKey(i);
    return keys;
}

// Fixture for the output-format dialog; after the base setup it installs the listing fake, so
// every codec list in the dialog comes from the fake's catalogue.
class AudioProp : public FormatSettingsTest
{
protected:
    void SetUp() override
    {
        FormatSettingsTest::SetUp();
        // Clears the fake's static records, such as enumerations and the released count, that a
        // previous test left behind.
        ListingConverter::Reset();
        Engines::InstallConverterEngine([](QObject *parent) { return new ListingConverter(parent); });
    }

    // Every value of a format subkey, by name.
    static QMap<QString, QString> storedValues(const QString &subkey)
    {
        QMap<QString, QString> values;
        for (const QString &name : platform::RegistryHive::ValueNames(HKEY_LOCAL_MACHINE, kRoot + subkey))
            values.insert(name, testenv::StoredSetting(subkey, name));
        return values;
    }
    // Sum of value counts over the six format subkeys: 0 means nothing is stored, and a full OK
    // stores 3 WAV + 2 ACM + 16 MP3 + 2 WMA + 4 OGG + 1 APE = 28.
    static int storedCount()
    {
        int n = 0;
        for (const char *f : {"WAV", "ACM", "MP3", "WMA", "OGG", "APE"})
            n += int(platform::RegistryHive::ValueNames(HKEY_LOCAL_MACHINE, kRoot + "Formats\\" + f).size());
        return n;
    }
    // After UnloadAllForms this loads a new dialog, which reads the stored settings again.
    static g_frmAudioProp *load() { return Forms::get<g_frmAudioProp>(); }
    // Selects the tab by key, then calls the click handler with that key's index; for an unknown
    // key the page and both labels stay as they were.
    static void show(g_frmAudioProp *d, const QString &key)
    {
        d->cTabControl1->SelectTab(key);
        d->cTabControl1_TabClick(d->cTabControl1->TabIndex(key));
    }
};

// The tabs follow the offered targets' order; APE appears only when g_lDestAPE is set before the
// dialog loads.
TEST_F(AudioProp, OneTabPerOfferedFormatInTheTargetListsOrder)
{
    g_frmAudioProp *d = load();
    EXPECT_EQ(tabKeys(d->cTabControl1), QStringList({"WAV", "ACM", "MP3", "WMA", "OGG"}));
    EXPECT_EQ(d->cTabControl1->TabCaption(3), "MP3");
    EXPECT_EQ(d->Caption(), "Audio Format");
    // Unloading makes the next load build its tabs again from the current flags.
    testenv::UnloadAllForms();

    // an edition that offers APE gets its page as the sixth tab
    mdlSupportedDestination::g_lDestAPE = 1;
    d = load();
    EXPECT_EQ(tabKeys(d->cTabControl1), QStringList({"WAV", "ACM", "MP3", "WMA", "OGG", "APE"}));
}

TEST_F(AudioProp, EachTabShowsItsPageTitleAndDescription)
{
    mdlSupportedDestination::g_lDestAPE = 1;
    // Shown, so that isVisible reports the real state of each page.
    g_frmAudioProp *d = load();
    d->show();
    const struct {
        const char *key;
        QFrame *page;
        const char *title, *description;
    } cases[] = {
        {"WAV", d->froToWAV, "WAV -", "Waveform audio format"},
        {"ACM", d->froToACM, "WAV(ACM) -", "Waveform audio format with ACM codec"},
        {"MP3", d->froToMP3, "MP3 -", "MPEG-1 Audio Layer 3"},
        {"WMA", d->froToWMA, "WMA -", "Windows Media Audio"},
        {"OGG", d->froToOGG, "OGG -", "Ogg Media format"},
        {"APE", d->froToAPE, "APE -", "Monkey\u2019s Audio file format"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key);
        show(d, QString::fromUtf8(c.key));
        for (QFrame *page : {d->froToWAV, d->froToACM, d->froToMP3, d->froToWMA, d->froToOGG, d->froToAPE})
            EXPECT_EQ(page->isVisible(), page == c.page);
        EXPECT_EQ(d->lblTitle->text(), QString::fromUtf8(c.title));
        EXPECT_EQ(d->lblFormatDesc->text(), QString::fromUtf8(c.description));
        // The description sits 80 twips to the right of the title's right edge, whatever width the
        // title has.
        EXPECT_EQ(d->lblFormatDesc->x(), d->lblTitle->x() + d->lblTitle->width() + platform::TwipsToPixels(80));
    }

    // a key with no tab leaves the open page and both labels as they were
    show(d, QStringLiteral("MP3"));
    show(d, QStringLiteral("XYZ"));
    EXPECT_TRUE(d->froToMP3->isVisible());
    EXPECT_EQ(d->lblTitle->text(), "MP3 -");

    // a click on a tab shows the page of the tab it selects
    QTest::mouseClick(d->cTabControl1, Qt::LeftButton, {}, d->cTabControl1->tabRect(3).center());
    EXPECT_EQ(d->cTabControl1->SelectedKey(), "WMA");
    EXPECT_TRUE(d->froToWMA->isVisible());
    EXPECT_FALSE(d->froToMP3->isVisible());
    EXPECT_EQ(d->lblTitle->text(), "WMA -");
}

// Loading with no stored values fills the global settings with each page's built-in defaults and
// writes nothing.
TEST_F(AudioProp, FirstStartWithEmptyFormatGroups)
{
    g_frmAudioProp *d = load();
    // A reference to the global settings that the load filled; later checks read it without
    // copying.
    const OutputFormatSettings &s = AudioOutputSettings;
    EXPECT_EQ(s.WavSettings.SampleRate, 44100);
    EXPECT_EQ(s.WavSettings.Bits, 16);
    EXPECT_EQ(s.WavSettings.ChannelsIndex, 0); // a position with nothing stored is the first entry
    EXPECT_EQ(d->cboChannelsWAV->currentText(), "Mono");
    // Only 8 and 16 bits are offered for WAV.
    EXPECT_EQ(entries(d->cboBitrateWAV), QStringList({"8", "16"}));

    // tags sorted, PCM chosen, its formats in the component's order
    EXPECT_EQ(entries(d->cboTags), QStringList({"GSM 6.10", "IMA ADPCM", "MPEG Layer-3", "PCM"}));
    EXPECT_EQ(s.AcmSettings.TagName, "PCM");
    EXPECT_EQ(entries(d->cboFormats), ListingConverter::catalogue.value("PCM"));
    EXPECT_EQ(s.AcmSettings.FormatName, "44100 Hz, 16 Bit, Stereo");
    // Exactly one enumeration at load, for every tag at 44.1 kHz, 16-bit stereo, with flags 0.
    ASSERT_EQ(ListingConverter::enumerations.size(), 1);
    const auto &e = ListingConverter::enumerations.first();
    EXPECT_EQ(QList<qint32>({e.tag, e.rate, e.channels, e.bits, e.flags}), QList<qint32>({1, 44100, 2, 16, 0}));

    EXPECT_EQ(s.Mp3Settings.Bitrate, 128);
    EXPECT_EQ(s.Mp3Settings.Quality, 5);
    // MP3 quality entries carry a trailing space, and stored texts must match that exactly.
    EXPECT_EQ(d->cboMP3Quality->currentText(), "5 ");
    EXPECT_EQ(s.Mp3Settings.SampleRate, 44100);
    EXPECT_EQ(s.Mp3Settings.Mode, 0);
    for (bool flag :
         {s.Mp3Settings.ErrorProtection, s.Mp3Settings.Original, s.Mp3Settings.Copyright, s.Mp3Settings.StrictIso,
          s.Mp3Settings.WriteVbrTag, s.Mp3Settings.VbrForceMinBitrate, s.Mp3Settings.Abr})
        EXPECT_FALSE(flag);
    EXPECT_EQ(s.Mp3Settings.VbrQualityIndex, 5);
    EXPECT_EQ(s.Mp3Settings.MinBitrateIndex, 9);  // 96 kbit/s
    EXPECT_EQ(s.Mp3Settings.MaxBitrateIndex, 11); // 128 kbit/s
    EXPECT_EQ(s.Mp3Settings.AbrBitrate, 96);
    EXPECT_EQ(d->lblMP3Advanced->text(), "Advanced...");
    EXPECT_TRUE(d->picMP3Advanced->isHidden());
    EXPECT_EQ(d->chkMP3VBR->checkState(), Qt::Checked); // not stored: keeps its built-in state

    EXPECT_EQ(entries(d->cboWMACodecs), ListingConverter::wmaCodecs);
    EXPECT_EQ(s.WmaSettings.CodecIndex, 0);
    EXPECT_EQ(s.WmaSettings.FormatIndex, 0);
    // The WMA format list belongs to the chosen codec, codec 0.
    EXPECT_EQ(entries(d->cboWMAFormat), QStringList({"codec 0 format 0", "codec 0 format 1", "codec 0 format 2"}));

    EXPECT_EQ(s.OggSettings.Quality, 0);
    EXPECT_FALSE(s.OggSettings.BitrateMode);
    // The nominal bitrate has a value even though neither OGG option is checked.
    EXPECT_EQ(s.OggSettings.NominalBitrate, 32);
    EXPECT_FALSE(d->ptnQualityOGG->isChecked());
    EXPECT_FALSE(d->optOggBit->isChecked());
    EXPECT_EQ(d->lblSensitivityVal->text(), "0");
    EXPECT_EQ(s.ApeSettings.Level, 0);

    EXPECT_EQ(storedCount(), 0); // loading stores nothing
    EXPECT_TRUE(fakes::MessageBox().calls.isEmpty());
}

// Sets a value on every page, presses OK and checks the stored texts, the settings read back from
// them, and a reload.
TEST_F(AudioProp, OkStoresEveryValueInItsStoredForm)
{
    // Options is loaded first, so OK has a target-format list to update.
    frmOptions *options = Forms::get<frmOptions>();
    g_frmAudioProp *d = load();
    d->cboSamplesWAV->setCurrentText("22050");
    d->cboBitrateWAV->setCurrentText("8");
    d->cboChannelsWAV->setCurrentText("Stereo");
    d->cboTags->setCurrentText("IMA ADPCM");
    d->cboFormats->setCurrentText("44100 Hz, 4 Bit, Stereo");
    // Texts with a trailing space, such as "8 ", must be set exactly as listed.
    d->cboMP3Bitrate->setCurrentText("8 ");
    d->cboMP3Quality->setCurrentText("2 ");
    d->cboMP3Samplerate->setCurrentText("22050");
    d->cboMP3Mode->setCurrentIndex(3);
    d->chkMP3ErrorProtect->setCheckState(Qt::Checked);
    d->chkMP3StrictISO->setCheckState(Qt::Checked);
    d->cboMP3VBRQuality->setCurrentText("0 ");
    d->cboMP3MinBitrate->setCurrentText("32");
    d->cboMP3MaxBitrate->setCurrentText("320");
    d->chkMP3ABR->setCheckState(Qt::Checked);
    d->cboMP3ABRBitrate->setCurrentText("192");
    // Opens the advanced MP3 panel; the link's text then reads "Simple..." and is stored as such.
    d->lblMP3Advanced_Click();
    d->cboWMACodecs->setCurrentIndex(1);
    d->cboWMAFormat->setCurrentIndex(1);
    d->optOggBit->setChecked(true);
    d->sldOGG->setValue(70);
    d->cboOggBitNom->setCurrentText("196");
    d->cboAPELevel->setCurrentText("Extra high");
    // OGG is the open tab at OK, which decides the default shown in Options.
    show(d, QStringLiteral("OGG"));
    d->Show();
    d->cmdOk_Click();

    EXPECT_FALSE(d->isVisible());
    // Channels are stored as the index "1" rather than the text "Stereo"; rate and bits are stored
    // as their texts.
    EXPECT_EQ(storedValues("Formats\\WAV"),
              (QMap<QString, QString>{{"cboSamplesWAV", "22050"}, {"cboBitrateWAV", "8"}, {"cboChannelsWAV", "1"}}));
    EXPECT_EQ(storedValues("Formats\\ACM"),
              (QMap<QString, QString>{{"cboTags", "IMA ADPCM"}, {"cboFormats", "44100 Hz, 4 Bit, Stereo"}}));
    // MP3 stores combo texts with their trailing spaces, check boxes as 0 or 1, the mode as an
    // index and the link's current text; unchecked boxes are stored as 0 too.
    EXPECT_EQ(storedValues("Formats\\MP3"),
              (QMap<QString, QString>{{"cboMP3Bitrate", "8 "},
                                      {"cboMP3Quality", "2 "},
                                      {"cboMP3Samplerate", "22050"},
                                      {"cboMP3Mode", "3"},
                                      {"chkMP3ErrorProtect", "1"},
                                      {"chkMP3Original", "0"},
                                      {"chkMP3Copyright", "0"},
                                      {"chkMP3StrictISO", "1"},
                                      {"cboMP3VBRQuality", "0 "},
                                      {"cboMP3MinBitrate", "32"},
                                      {"cboMP3MaxBitrate", "320"},
                                      {"chkMP3VBRTag", "0"},
                                      {"chkMP3VBRForceMinBitrate", "0"},
                                      {"chkMP3ABR", "1"},
                                      {"cboMP3ABRBitrate", "192"},
                                      {"lblMP3Advanced", "Simple..."}}));
    // WMA stores codec and format as indexes.
    EXPECT_EQ(storedValues("Formats\\WMA"), (QMap<QString, QString>{{"cboWMACodecs", "1"}, {"cboWMAFormat", "1"}}));
    // OGG stores its options as "True"/"False", the slider as a number and the nominal bitrate as
    // text.
    EXPECT_EQ(storedValues("Formats\\OGG"),
              (QMap<QString, QString>{
                  {"ptnQualityOGG", "False"}, {"sldOGG", "70"}, {"optOggBit", "True"}, {"cboOggBitNom", "196"}}));
    // "Extra high" is stored as its index, 3.
    EXPECT_EQ(storedValues("Formats\\APE"), (QMap<QString, QString>{{"cboAPELevel", "3"}}));
    EXPECT_EQ(storedCount(), 28);

    // read back into the settings
    const OutputFormatSettings &s = AudioOutputSettings;
    EXPECT_EQ(s.WavSettings.SampleRate, 22050);
    EXPECT_EQ(s.WavSettings.Bits, 8);
    EXPECT_EQ(s.WavSettings.ChannelsIndex, 1);
    EXPECT_EQ(s.AcmSettings.TagName, "IMA ADPCM");
    EXPECT_EQ(s.AcmSettings.FormatName, "44100 Hz, 4 Bit, Stereo");
    EXPECT_EQ(s.Mp3Settings.Bitrate, 8);
    EXPECT_EQ(s.Mp3Settings.Quality, 2);
    EXPECT_EQ(s.Mp3Settings.Mode, 3);
    EXPECT_TRUE(s.Mp3Settings.ErrorProtection);
    EXPECT_FALSE(s.Mp3Settings.Original);
    EXPECT_TRUE(s.Mp3Settings.StrictIso);
    EXPECT_EQ(s.Mp3Settings.VbrQualityIndex, 0);
    // The 32 and 320 texts map to indexes 3 and 18 of the bitrate list.
    EXPECT_EQ(s.Mp3Settings.MinBitrateIndex, 3);
    EXPECT_EQ(s.Mp3Settings.MaxBitrateIndex, 18);
    EXPECT_TRUE(s.Mp3Settings.Abr);
    EXPECT_EQ(s.Mp3Settings.AbrBitrate, 192);
    EXPECT_EQ(s.WmaSettings.CodecIndex, 1);
    EXPECT_EQ(s.WmaSettings.FormatIndex, 1);
    EXPECT_TRUE(s.OggSettings.BitrateMode);
    EXPECT_EQ(s.OggSettings.Quality, 70);
    EXPECT_EQ(s.OggSettings.NominalBitrate, 196);
    EXPECT_EQ(s.ApeSettings.Level, 3);
    // isVisibleTo is used because OK has hidden the dialog itself.
    EXPECT_TRUE(d->picMP3Advanced->isVisibleTo(d->froToMP3));

    // the open tab's format becomes the Options dialog's shown default, which only its OK stores
    EXPECT_EQ(options->cboTargetFormat->currentText(), "OGG - Ogg Media Format (*.ogg)");
    // The Options dialog shows OGG, but nothing is stored under General until its own OK.
    EXPECT_EQ(testenv::StoredSetting(QStringLiteral("General"), QStringLiteral("cboTargetFormat")), QString());

    // what was stored comes back at the next start
    testenv::UnloadAllForms();
    // Resetting the global settings makes the values after reload come only from storage.
    AudioOutputSettings = OutputFormatSettings();
    d = load();
    EXPECT_EQ(d->cboFormats->currentText(), "44100 Hz, 4 Bit, Stereo");
    EXPECT_EQ(d->cboWMAFormat->currentText(), "codec 1 format 1");
    EXPECT_TRUE(d->optOggBit->isChecked());
    EXPECT_EQ(d->lblSensitivityVal->text(), "70");
    EXPECT_EQ(AudioOutputSettings.Mp3Settings.MaxBitrateIndex, 18);
    EXPECT_TRUE(AudioOutputSettings.OggSettings.BitrateMode);
}

// Exit and close hide the dialog without storing; the edits remain in the still-loaded dialog for
// a later OK.
TEST_F(AudioProp, ExitStoresNothingButKeepsTheEditsForTheNextOpening)
{
    g_frmAudioProp *d = load();
    d->cboMP3Bitrate->setCurrentText("256");
    d->sldOGG->setValue(80);
    d->Show();
    d->cmdExit_Click();
    EXPECT_FALSE(d->isVisible());
    EXPECT_EQ(storedCount(), 0);
    // After Exit the global settings still hold the defaults.
    EXPECT_EQ(AudioOutputSettings.Mp3Settings.Bitrate, 128);
    EXPECT_EQ(AudioOutputSettings.OggSettings.Quality, 0);

    // the close box and an unload from anywhere hide it too, until the program closes
    d->Show();
    d->close();
    EXPECT_FALSE(d->isVisible());
    // Unload returns false and the same dialog stays loaded with its edits.
    EXPECT_TRUE(Forms::unload<g_frmAudioProp>() == false);
    EXPECT_EQ(Forms::loaded<g_frmAudioProp>(), d);
    EXPECT_EQ(d->cboMP3Bitrate->currentText(), "256");
    EXPECT_EQ(d->sldOGG->value(), 80);

    // OK now stores the edits made before Exit.
    d->cmdOk_Click();
    EXPECT_EQ(storedValues("Formats\\MP3").value("cboMP3Bitrate"), "256");
    EXPECT_EQ(AudioOutputSettings.Mp3Settings.Bitrate, 256);
    EXPECT_EQ(AudioOutputSettings.OggSettings.Quality, 80);

    // The codec component is released only when all forms are unloaded, not on hide or close.
    EXPECT_EQ(ListingConverter::released, 0);
    testenv::UnloadAllForms();
    EXPECT_EQ(Forms::loaded<g_frmAudioProp>(), nullptr);
    EXPECT_EQ(ListingConverter::released, 1);
}

TEST_F(AudioProp, StoredTextsTheListsNoLongerHoldFallBackToTheDefaults)
{
    store("Formats\\WAV", "cboSamplesWAV", "96000");            // not offered: the default stays
    store("Formats\\WAV", "cboChannelsWAV", "stereo");          // no number: the default stays
    store("Formats\\ACM", "cboTags", "Lernout & Hauspie CELP"); // another machine's codec
    store("Formats\\ACM", "cboFormats", "8000 Hz, Mono");       // not a PCM format
    store("Formats\\MP3", "cboMP3Quality", "7");                // the entry is "7 "
    store("Formats\\MP3", "cboMP3Mode", "9");                   // beyond the list
    store("Formats\\MP3", "chkMP3Original", "yes");
    store("Formats\\MP3", "chkMP3Copyright", "1.0");
    // An unknown link text leaves the advanced panel hidden.
    store("Formats\\MP3", "lblMP3Advanced", "Expert...");
    store("Formats\\WMA", "cboWMACodecs", "5"); // fewer codecs here
    // Index 2 is kept because codec 0 lists three formats.
    store("Formats\\WMA", "cboWMAFormat", "2");
    // Read back as quality 50, as checked below.
    store("Formats\\OGG", "sldOGG", "150");
    store("Formats\\OGG", "optOggBit", "maybe");
    // A negative level ends at level 0.
    store("Formats\\APE", "cboAPELevel", "-7");

    g_frmAudioProp *d = load();
    const OutputFormatSettings &s = AudioOutputSettings;
    EXPECT_EQ(s.WavSettings.SampleRate, 44100);
    EXPECT_EQ(s.WavSettings.ChannelsIndex, 1);
    EXPECT_EQ(s.AcmSettings.TagName, "PCM");
    EXPECT_EQ(s.AcmSettings.FormatName, "44100 Hz, 16 Bit, Stereo");
    EXPECT_EQ(s.Mp3Settings.Quality, 5);
    EXPECT_EQ(s.Mp3Settings.Mode, 0);
    EXPECT_TRUE(s.Mp3Settings.Original);  // built-in default
    EXPECT_TRUE(s.Mp3Settings.Copyright); // 1.0 reads as 1
    EXPECT_EQ(d->lblMP3Advanced->text(), "Advanced...");
    EXPECT_TRUE(d->picMP3Advanced->isHidden());
    EXPECT_EQ(s.WmaSettings.CodecIndex, 0);
    EXPECT_EQ(s.WmaSettings.FormatIndex, 2); // within the first codec's three formats
    EXPECT_EQ(d->cboWMAFormat->currentText(), "codec 0 format 2");
    EXPECT_EQ(s.OggSettings.Quality, 50);
    EXPECT_FALSE(s.OggSettings.BitrateMode);
    EXPECT_EQ(s.ApeSettings.Level, 0);
    EXPECT_TRUE(fakes::MessageBox().calls.isEmpty());
}

TEST_F(AudioProp, StoredValuesComeBackInTheirControls)
{
    // "-1" brings back no channel selection at all.
    store("Formats\\WAV", "cboChannelsWAV", "-1");
    store("Formats\\ACM", "cboTags", "GSM 6.10");
    // A format that GSM 6.10 lists is kept once that tag is chosen.
    store("Formats\\ACM", "cboFormats", "8000 Hz, Mono");
    store("Formats\\MP3", "cboMP3Quality", "5 ");
    // "8 " matches the first minimum-bitrate entry, index 0.
    store("Formats\\MP3", "cboMP3MinBitrate", "8 ");
    store("Formats\\MP3", "lblMP3Advanced", "Simple...");
    // Codec 1 lists two formats; with no stored format the first is chosen.
    store("Formats\\WMA", "cboWMACodecs", "1");
    store("Formats\\OGG", "ptnQualityOGG", "True");
    store("Formats\\OGG", "optOggBit", "False");
    store("Formats\\OGG", "sldOGG", "35");

    g_frmAudioProp *d = load();
    const OutputFormatSettings &s = AudioOutputSettings;
    EXPECT_EQ(d->cboChannelsWAV->currentIndex(), -1);
    EXPECT_EQ(s.WavSettings.ChannelsIndex, -1);
    EXPECT_EQ(s.AcmSettings.TagName, "GSM 6.10");
    EXPECT_EQ(entries(d->cboFormats), QStringList({"8000 Hz, Mono"}));
    EXPECT_EQ(s.AcmSettings.FormatName, "8000 Hz, Mono");
    EXPECT_EQ(d->cboMP3Quality->currentIndex(), 5);
    EXPECT_EQ(s.Mp3Settings.Quality, 5);
    EXPECT_EQ(s.Mp3Settings.MinBitrateIndex, 0);
    EXPECT_FALSE(d->picMP3Advanced->isHidden());
    EXPECT_EQ(s.WmaSettings.CodecIndex, 1);
    EXPECT_EQ(entries(d->cboWMAFormat), QStringList({"codec 1 format 0", "codec 1 format 1"}));
    EXPECT_EQ(s.WmaSettings.FormatIndex, 0); // absent: the first format
    EXPECT_TRUE(d->ptnQualityOGG->isChecked());
    EXPECT_FALSE(s.OggSettings.BitrateMode);
    EXPECT_EQ(s.OggSettings.Quality, 35);
    EXPECT_EQ(d->lblSensitivityVal->text(), "35");

    // "False" then "True" selects the bitrate option, which clears the quality option
    store("Formats\\OGG", "ptnQualityOGG", "False");
    store("Formats\\OGG", "optOggBit", "True");
    // GetOptions reads storage again without a reload; the bitrate option's "True" leaves only it
    // checked.
    d->GetOptions();
    EXPECT_FALSE(d->ptnQualityOGG->isChecked());
    EXPECT_TRUE(d->optOggBit->isChecked());
    EXPECT_TRUE(s.OggSettings.BitrateMode);
}

// A format group deleted after load stays absent after OK, and that page is read back as if
// nothing were stored.
TEST_F(AudioProp, AMissingFormatGroupAtOkWritesNothingAndResetsThatPage)
{
    g_frmAudioProp *d = load();
    // Deleted after load and before OK.
    platform::RegistryHive::DeleteKey(HKEY_LOCAL_MACHINE, kRoot + "Formats\\MP3");
    d->cboMP3Bitrate->setCurrentText("320");
    d->cboMP3Mode->setCurrentIndex(4);
    d->chkMP3ErrorProtect->setCheckState(Qt::Checked);
    d->lblMP3Advanced_Click();
    d->cboSamplesWAV->setCurrentText("8000");
    d->cmdOk_Click();

    // OK does not create the deleted group again, and no message is shown.
    EXPECT_TRUE(platform::RegistryHive::ValueNames(HKEY_LOCAL_MACHINE, kRoot + "Formats\\MP3").isEmpty());
    EXPECT_FALSE(platform::RegistryHive::KeyExists(HKEY_LOCAL_MACHINE, kRoot + "Formats\\MP3"));
    EXPECT_EQ(storedValues("Formats\\WAV").value("cboSamplesWAV"), "8000");
    EXPECT_TRUE(fakes::MessageBox().calls.isEmpty());
    // read back as absent: entry lists keep the choice, the rest returns to first entry and cleared
    EXPECT_EQ(AudioOutputSettings.Mp3Settings.Bitrate, 320);
    // Mode returns to the first entry and ErrorProtection to cleared.
    EXPECT_EQ(AudioOutputSettings.Mp3Settings.Mode, 0);
    EXPECT_FALSE(AudioOutputSettings.Mp3Settings.ErrorProtection);
    EXPECT_EQ(d->lblMP3Advanced->text(), "Advanced...");
    EXPECT_EQ(AudioOutputSettings.WavSettings.SampleRate, 8000);
}

// Checking the box asks for a source file and lists only the tags it converts to; unchecking lists
// every tag again, and a cancelled choice empties both lists.
TEST_F(AudioProp, RecommendedCodecsFollowTheChosenSourceFile)
{
    g_frmAudioProp *d = load();
    // Cleared, so only enumerations made by the check box are counted.
    ListingConverter::enumerations.clear();

    // The fake open dialog answers with two files, and only the first is opened.
    fakes::CommonDialog().openAnswers.enqueue({"/music/voice.mp3", "/music/other.mp3"});
    d->chkBestAccordToSource->setCheckState(Qt::Checked);
    ASSERT_EQ(fakes::CommonDialog().openRequests.size(), 1);
    EXPECT_EQ(fakes::CommonDialog().openRequests.last().title, "Open MP3 audio file");
    EXPECT_TRUE(fakes::CommonDialog().openRequests.last().filter.contains("MP3 Audio Files (*.mp3)"));
    EXPECT_EQ(ListingConverter::opened, QStringList({"/music/voice.mp3"}));
    ASSERT_EQ(ListingConverter::enumerations.size(), 1);
    const auto &e = ListingConverter::enumerations.first();
    // The file's own shape, 22050 Hz mono 16-bit, with flags 0x100000.
    EXPECT_EQ(QList<qint32>({e.tag, e.rate, e.channels, e.bits, e.flags}), QList<qint32>({1, 22050, 1, 16, 0x100000}));
    EXPECT_EQ(entries(d->cboTags), QStringList({"IMA ADPCM", "MPEG Layer-3"}));
    // Without PCM the first sorted tag is chosen, with its first format.
    EXPECT_EQ(d->cboTags->currentText(), "IMA ADPCM");
    EXPECT_EQ(d->cboFormats->currentText(), "22050 Hz, 4 Bit, Mono");

    // off again: every tag, and the alphabetically first is chosen, not PCM
    d->chkBestAccordToSource->setCheckState(Qt::Unchecked);
    // The all-tag enumeration passes flags 0 again.
    EXPECT_EQ(ListingConverter::enumerations.last().flags, 0);
    EXPECT_EQ(entries(d->cboTags), QStringList({"GSM 6.10", "IMA ADPCM", "MPEG Layer-3", "PCM"}));
    EXPECT_EQ(d->cboTags->currentText(), "GSM 6.10");
    EXPECT_EQ(entries(d->cboFormats), QStringList({"8000 Hz, Mono"}));

    // a cancelled choice leaves both lists empty
    d->chkBestAccordToSource->setCheckState(Qt::Checked);
    EXPECT_EQ(d->cboTags->count(), 0);
    EXPECT_EQ(d->cboFormats->count(), 0);
    EXPECT_EQ(ListingConverter::opened.size(), 1);
}

TEST_F(AudioProp, TheAdvancedLinkTogglesTheMp3Panel)
{
    g_frmAudioProp *d = load();
    show(d, QStringLiteral("MP3"));
    d->show();
    EXPECT_FALSE(d->picMP3Advanced->isVisible());
    // A click at (2, 2) falls inside the link label.
    QTest::mouseClick(d->lblMP3Advanced, Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_TRUE(d->picMP3Advanced->isVisible());
    EXPECT_EQ(d->lblMP3Advanced->text(), "Simple...");
    EXPECT_EQ(d->lblMP3Advanced->toolTip(), "MP3 properties mode.");
    QTest::mouseClick(d->lblMP3Advanced, Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_FALSE(d->picMP3Advanced->isVisible());
    EXPECT_EQ(d->lblMP3Advanced->text(), "Advanced...");

    // the OGG value label follows the slider
    d->sldOGG->setValue(42);
    // The label follows the slider at once, without OK.
    EXPECT_EQ(d->lblSensitivityVal->text(), "42");
}

} // namespace
