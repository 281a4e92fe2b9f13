// The one-file conversion dialog: armed by its caller, it converts once it is shown, to WAV or to
// a named format with the default tags, and closes after done or abort; an error stays in it.
#include "convert/g_frmAudioEditorProc.h"
#include "platform/ProgressBarControl.h"
#include "app/TempFolders.h"
#include "platform/OwnFolders.h"
#include "support/ConverterFixture.h"
#include "support/FileRights.h"

#include <QDate>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTextLayout>
#include <QtMath>
#include <QtEndian>
#include <optional>
#include <taglib/fileref.h>
#include <taglib/tag.h>

using namespace mdlModes;

using platform::Forms;

namespace {

class OneFileDialog : public fixtures::ConverterTest
{
protected:
    void SetUp() override
    {
        ConverterTest::SetUp();
        open();
        freshOptions();
        g_frmAudioEditorProc::g_bConvertTo = false;
        g_frmAudioEditorProc::g_sConvertToTarget.clear();
        AudioOutputSettings.WavSettings = {22050, 8, 0};
        source = fixtures::WriteVoc(src + "voice.voc", 8000, 0.5);
    }

    void script(std::function<void(fixtures::ScriptedConverter *)> how = {})
    {
        Engines::InstallConverterEngine([this, how](QObject *parent) {
            engine = new fixtures::ScriptedConverter(parent);
            if (how)
                how(engine);
            return engine;
        });
    }

    // As a caller does it: load, arm, show modally. whileShown runs once the conversion has
    // started, inside the dialog's modal loop.
    void convert(const QString &dest, const char *target = nullptr,
                 std::function<void(g_frmAudioEditorProc *)> whileShown = {})
    {
        g_frmAudioEditorProc *d = Forms::get<g_frmAudioEditorProc>();
        Engines::InstallConverterEngine({});
        if (target) {
            g_frmAudioEditorProc::g_sConvertToTarget = QLatin1String(target);
            g_frmAudioEditorProc::g_bConvertTo = true;
        }
        d->ConvertFile(source, dest);
        EXPECT_EQ(d->lblCurrentTrack->text(), "Preparing...");
        QTimer timer;
        const QPointer<g_frmAudioEditorProc> shown(d);
        QObject::connect(&timer, &QTimer::timeout, [&timer, shown, whileShown] {
            if (!shown || !shown->isVisible() || shown->ConverterEngine1->DestinationFile().isEmpty())
                return;
            timer.stop();
            if (whileShown)
                whileShown(shown);
        });
        timer.start(2);
        d->Show(platform::vbModal);
    }

    QString source;
};

quint32 headerValue(const QByteArray &wav, int offset, int size)
{
    return size == 2 ? qFromLittleEndian<quint16>(wav.constData() + offset)
                     : qFromLittleEndian<quint32>(wav.constData() + offset);
}

} // namespace

TEST_F(OneFileDialog, ConvertsToWavWithTheWavSettingsAndNoTags)
{
    mdlOptions::g_sTagSong = "Song [TRACK_NUM]";
    convert(out + "plain.wav");
    EXPECT_TRUE(g_frmAudioEditorProc::ConversionDone());
    EXPECT_EQ(Forms::loaded<g_frmAudioEditorProc>(), nullptr);
    const QByteArray wav = testenv::ReadFile(out + "plain.wav");
    ASSERT_GT(wav.size(), 44);
    EXPECT_EQ(wav.left(4), "RIFF");
    EXPECT_EQ(headerValue(wav, 22, 2), 1u);     // channels
    EXPECT_EQ(headerValue(wav, 24, 4), 22050u); // sample rate
    EXPECT_EQ(headerValue(wav, 34, 2), 8u);     // bits

    // what the component was asked: WAV with those settings, no tag at all
    script();
    convert(out + "again.wav");
    EXPECT_EQ(engine->OutputFormat(), 1);
    EXPECT_EQ(engine->WavFormat().SampleRate, 22050);
    EXPECT_EQ(engine->WavFormat().Channels, 0); // the source's own
    EXPECT_EQ(engine->WavFormat().Bits, 8);
    EXPECT_EQ(engine->TagTitle(), "");
    EXPECT_EQ(engine->calls, QStringList({"format 1", "source " + source, "dest " + out + "again.wav", "convert"}));
}

TEST_F(OneFileDialog, ConvertsToANamedFormatWithTheDefaultTags)
{
    mdlOptions::g_sTagSong = "[ITEM_NAME] take [TRACK_NUM] of [TRACK_NUM]";
    mdlOptions::g_sTagArtist = "[PROG_NAME] [PROG_VERSION]";
    mdlOptions::g_sTagAlbum = "[SOURCE_NAME]";
    mdlOptions::g_sTagTrack = "[TRACK_NUM]";
    mdlOptions::g_sTagYear = "[YEAR]";
    mdlOptions::g_sTagComment = "";
    mdlOptions::g_sTagGenre = "Speech";
    // only the first three letters count, in any case
    convert(out + "spoken.mp3", "mp3 - anything");
    ASSERT_TRUE(g_frmAudioEditorProc::ConversionDone());
    EXPECT_FALSE(g_frmAudioEditorProc::g_bConvertTo);
    EXPECT_EQ(g_frmAudioEditorProc::g_sConvertToTarget, "mp3 - anything");

    TagLib::FileRef file(QFile::encodeName(out + "spoken.mp3").constData());
    ASSERT_FALSE(file.isNull());
    ASSERT_NE(file.audioProperties(), nullptr);
    const TagLib::Tag *tag = file.tag();
    ASSERT_NE(tag, nullptr);
    const auto text = [](const TagLib::String &s) { return QString::fromStdString(s.to8Bit(true)); };
    EXPECT_EQ(text(tag->title()), "[ITEM_NAME] take 1 of 1");
    EXPECT_EQ(text(tag->artist()), g_sProductName + " " + g_sVersion);
    EXPECT_EQ(text(tag->album()), "[SOURCE_NAME]");
    EXPECT_EQ(text(tag->genre()), "Speech");
    EXPECT_EQ(tag->track(), 1u);
    EXPECT_EQ(int(tag->year()), QDate::currentDate().year());

    // the next caller that arms nothing gets WAV again
    script();
    convert(out + "next.wav");
    EXPECT_EQ(engine->OutputFormat(), 1);
    EXPECT_EQ(engine->TagTitle(), "");
}

TEST_F(OneFileDialog, AnAbortClosesItAndTellsTheMainWindow)
{
    script([](fixtures::ScriptedConverter *c) { c->hold = true; });
    int barAfterNothing = -1;
    QString caption;
    convert(out + "cut.ogg", "OGG - Ogg Media Format (*.ogg)", [&](g_frmAudioEditorProc *d) {
        caption = d->Caption();
        engine->progress(40);
        engine->progress(0);
        engine->progress(-3);
        barAfterNothing = d->prgCurrnet->Value();
        d->cmdAbort_Click();
    });
    EXPECT_EQ(caption, "Preparing Audio Analyzer");
    EXPECT_EQ(barAfterNothing, 40);
    EXPECT_TRUE(engine->calls.contains("abort"));
    EXPECT_EQ(engine->OutputFormat(), 5);
    EXPECT_TRUE(main->g_bAbortedAudioEditor);
    EXPECT_FALSE(g_frmAudioEditorProc::g_bConvertTo);
    EXPECT_FALSE(g_frmAudioEditorProc::ConversionDone());
    EXPECT_EQ(Forms::loaded<g_frmAudioEditorProc>(), nullptr);
    EXPECT_TRUE(boxes().isEmpty());
}

TEST_F(OneFileDialog, AnErrorStaysInTheDialogUntilItIsClosed)
{
    script([this](fixtures::ScriptedConverter *c) { c->errors.insert(source, {12, "Cannot read the file."}); });
    QString shownError;
    bool stillArmed = true, visible = false, closedByReturn = false;
    convert(out + "x.wma", "WMA - Windows Media Audio files (*.wma)", [&](g_frmAudioEditorProc *d) {
        EXPECT_TRUE(QTest::qWaitFor([d] { return d->lblCurrentTrack->text() != "Preparing..."; }));
        // give a closing dialog its chance to go
        QTest::qWait(20);
        shownError = d->lblCurrentTrack->text();
        stillArmed = g_frmAudioEditorProc::g_bConvertTo;
        visible = d->isVisible();
        // Return presses Exit, wherever the focus is in the dialog
        for (QWidget *to : {static_cast<QWidget *>(d), d->focusWidget()}) {
            if (closedByReturn || !to)
                continue;
            QTest::keyClick(to, Qt::Key_Return);
            closedByReturn = !Forms::loaded<g_frmAudioEditorProc>();
        }
        if (!closedByReturn)
            d->close();
    });
    // the converter's words alone: no number of its own glued to them
    EXPECT_EQ(shownError, "Cannot read the file.");
    EXPECT_TRUE(visible);
    EXPECT_TRUE(closedByReturn);
    EXPECT_FALSE(stillArmed);
    EXPECT_FALSE(main->g_bAbortedAudioEditor);
    EXPECT_FALSE(g_frmAudioEditorProc::ConversionDone());

    // a text that names no format sets none
    script();
    convert(out + "y.bin", "XYZ - nothing");
    EXPECT_FALSE(engine->calls.join(' ').contains("format"));
    EXPECT_EQ(engine->TagTrack(), "");
}

namespace {

// The height the text takes in lines of that width, wrapped between words and, for a word longer
// than a line, inside it.
qreal wrappedHeight(const QString &text, const QFont &font, int width)
{
    QString shown = text;
    shown.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(shown, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    qreal height = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        height += line.height();
    }
    layout.endLayout();
    return height;
}

} // namespace

// An error, short or as long as a path makes it, shows whole above the bar, inside the window, and
// the button that then closes the dialog says so.
TEST_F(OneFileDialog, AnErrorShowsWholeAboveTheBarAndExitClosesIt)
{
    const QString deep = "/home/someone/" + QString("a-folder-with-a-long-name/").repeated(12) + "voice.voc";
    const QString cases[] = {
        "Cannot read the file.",
        "The program's work folder \"" + platform::OwnFolder(TempFolders::Studio) + "\" cannot be written.",
        "The destination folder \"" + deep + "\" does not exist.",
        "Cannot open \"" + deep.repeated(8) + "\": No such file or directory",
        "Two lines:\nthe second one",
    };
    // the design's font, and the larger one of a screen of more dots to the inch
    for (const qreal points : {0.0, 12.0}) {
        for (const QString &text : cases) {
            SCOPED_TRACE(text.left(60).toStdString() + " at " + std::to_string(points));
            script([](fixtures::ScriptedConverter *c) { c->hold = true; });
            if (points > 0) {
                g_frmAudioEditorProc *d = Forms::get<g_frmAudioEditorProc>();
                QFont larger = d->font();
                larger.setPointSizeF(points);
                d->setFont(larger);
            }
            QString before, after;
            bool overlaps = true, inside = false, tallEnough = false, closedByExit = false;
            convert(out + "x.wav", nullptr, [&](g_frmAudioEditorProc *d) {
                before = d->cmdAbort->text();
                engine->finishError(7, text);
                const QLabel *label = d->lblCurrentTrack;
                const QRect bar = d->prgCurrnet->geometry(), button = d->cmdAbort->geometry();
                overlaps = label->geometry().bottom() >= bar.top() || bar.bottom() >= button.top();
                inside = d->rect().contains(label->geometry()) && d->rect().contains(bar) && d->rect().contains(button);
                const qreal need = wrappedHeight(label->text(), label->font(), label->contentsRect().width());
                tallEnough = label->contentsRect().height() >= qCeil(need);
                after = d->cmdAbort->text();
                d->cmdAbort->click();
                closedByExit = !Forms::loaded<g_frmAudioEditorProc>();
                if (!closedByExit)
                    d->close();
            });
            EXPECT_EQ(before, "Abort");
            EXPECT_EQ(after, "Exit");
            EXPECT_FALSE(overlaps);
            EXPECT_TRUE(inside);
            EXPECT_TRUE(tallEnough);
            // Exit closed it, as a failure and no abort
            EXPECT_TRUE(closedByExit);
            EXPECT_FALSE(g_frmAudioEditorProc::ConversionDone());
            EXPECT_FALSE(main->g_bAbortedAudioEditor);
            EXPECT_EQ(engine->calls.count("abort"), 0);
        }
    }
}

// The analyser's copy of an item and the speech text to speech writes are the program's own: a
// failure with one names the program's work folder, not the file; a conversion of the user's files
// names them.
TEST_F(OneFileDialog, AWorkFileThatFailsNamesTheWorkFolder)
{
    const QString own = platform::OwnFolder(TempFolders::Studio);
    const QString work = QFileInfo(own + "x").path();
    const QString item = source;
    const struct {
        const char *what;
        QString source, dest;
        const char *target;
        bool readOnly; // the work folder, as to an ordinary user
        QString said;
    } cases[] = {
        {"the analyser's copy", item, own + "tmpeditor.wav", nullptr, true,
         "The program's work folder \"" + work + "\" cannot be written."},
        {"text to speech's speech", own + "tmptts.wav", out + "speech.mp3", "MP3 - MPEG-1 Audio Layer 3 (*.mp3)", false,
         "The program's work folder \"" + work + "\" cannot be written."},
        {"the user's files", item, out + "gone/x.wav", "WAV - Wave files (*.wav)", false,
         "The destination folder \"" + out + "gone\" does not exist."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        source = c.source;
        QFile::remove(own + "tmptts.wav");
        QString shown;
        {
            QFile::setPermissions(work,
                                  c.readOnly ? QFile::ReadOwner | QFile::ExeOwner
                                             : QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            std::optional<fixtures::WithoutOverrideRights> user;
            if (c.readOnly)
                user.emplace();
            convert(c.dest, c.target, [&](g_frmAudioEditorProc *d) {
                EXPECT_TRUE(QTest::qWaitFor([d] { return d->lblCurrentTrack->text() != "Preparing..."; }, 20000));
                shown = d->lblCurrentTrack->text();
                d->close();
            });
        }
        QFile::setPermissions(work, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        EXPECT_EQ(shown, c.said);
        EXPECT_FALSE(g_frmAudioEditorProc::ConversionDone());
    }
    source = item;
}

TEST_F(OneFileDialog, TheCloseBoxEndsItAsAFailure)
{
    script([](fixtures::ScriptedConverter *c) { c->hold = true; });
    int releases = 0;
    convert(out + "z.mp3", "MP3 - MPEG-1 Audio Layer 3 (*.mp3)", [&](g_frmAudioEditorProc *d) {
        d->close();
        releases = engine->releases;
        // a late word from the component changes nothing
        engine->finishAborted();
    });
    EXPECT_EQ(releases, 1);
    EXPECT_FALSE(main->g_bAbortedAudioEditor);
    EXPECT_FALSE(g_frmAudioEditorProc::g_bConvertTo);
    EXPECT_FALSE(g_frmAudioEditorProc::ConversionDone());
}
