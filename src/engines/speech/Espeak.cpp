#include "engines/speech/Espeak.h"

#include <espeak-ng/espeak_ng.h>
#include <espeak-ng/speak_lib.h>

#include <mutex>
#include <vector>

namespace espeak {

namespace {

std::mutex &lock()
{
    static std::mutex m;
    return m;
}

struct Context {
    const Chunk *chunk = nullptr;
    // UTF-16 index of each character (code point) of the text, and one past the end.
    std::vector<qint32> offsets;
    bool stopped = false;
};
Context *g_context = nullptr; // the synthesis running, under lock()

QString statusText(espeak_ng_STATUS status)
{
    char text[512] = {};
    espeak_ng_GetStatusCodeMessage(status, text, sizeof text);
    return QString::fromUtf8(text);
}

int synthCallback(short *samples, int count, espeak_EVENT *events)
{
    Context *c = g_context;
    if (!c || c->stopped)
        return 1;
    QList<Word> words;
    const qint32 characters = qint32(c->offsets.size()) - 1;
    for (espeak_EVENT *e = events; e && e->type != espeakEVENT_LIST_TERMINATED; ++e) {
        if (e->type != espeakEVENT_WORD || e->length <= 0)
            continue;
        // espeak counts characters from 1.
        const qint32 first = qBound(0, e->text_position - 1, characters);
        const qint32 last = qBound(first, first + e->length, characters);
        words << Word{qint64(e->sample), c->offsets[size_t(first)], c->offsets[size_t(last)] - c->offsets[size_t(first)]};
    }
    if (!samples) // the end
        count = 0;
    if ((count > 0 || !words.isEmpty()) && !(*c->chunk)(samples, count, words)) {
        c->stopped = true;
        return 1;
    }
    return 0;
}

// Starts espeak-ng once (it cannot be started again after it was ended). Under lock().
bool start(QString *error)
{
    static espeak_ng_STATUS status = [] {
        espeak_ng_InitializePath(nullptr);
        espeak_ng_STATUS s = espeak_ng_Initialize(nullptr);
        if (s == ENS_OK)
            s = espeak_ng_InitializeOutput(ENOUTPUT_MODE_SYNCHRONOUS, 0, nullptr);
        if (s == ENS_OK)
            espeak_SetSynthCallback(synthCallback);
        return s;
    }();
    if (status != ENS_OK && error)
        *error = QStringLiteral("The speech synthesizer cannot start: %1").arg(statusText(status));
    return status == ENS_OK;
}

} // namespace

QList<Voice> Voices()
{
    std::lock_guard<std::mutex> guard(lock());
    QList<Voice> voices;
    if (!start(nullptr))
        return voices;
    const espeak_VOICE **list = espeak_ListVoices(nullptr);
    for (int i = 0; list && list[i]; ++i) {
        const espeak_VOICE *v = list[i];
        const QByteArray identifier(v->identifier ? v->identifier : "");
        if (identifier.isEmpty() || identifier.startsWith("mb/"))
            continue;
        // languages: a priority byte, then the name, for each language.
        const QString language = v->languages && v->languages[0] ? QString::fromUtf8(v->languages + 1) : QString();
        voices << Voice{QString::fromUtf8(v->name ? v->name : v->identifier), identifier, language};
    }
    return voices;
}

bool Synthesize(const QString &text, const Settings &settings, const Chunk &chunk, QString *error)
{
    std::lock_guard<std::mutex> guard(lock());
    if (!start(error))
        return false;
    espeak_ng_STATUS status = settings.voice.isEmpty() ? espeak_ng_SetVoiceByName("en")
                                                       : espeak_ng_SetVoiceByName(settings.voice.constData());
    if (status != ENS_OK) {
        *error = QStringLiteral("The voice cannot be used: %1").arg(statusText(status));
        return false;
    }
    espeak_ng_SetParameter(espeakRATE, qBound(espeakRATE_MINIMUM, settings.wordsPerMinute, espeakRATE_MAXIMUM), 0);
    espeak_ng_SetParameter(espeakVOLUME, qBound(0, settings.volume, 200), 0);

    Context context;
    context.chunk = &chunk;
    context.offsets.reserve(size_t(text.size()) + 1);
    for (qint32 i = 0; i < text.size(); ++i) {
        context.offsets.push_back(i);
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
    }
    context.offsets.push_back(qint32(text.size()));
    const QByteArray utf8 = text.toUtf8();
    g_context = &context;
    status = espeak_ng_Synthesize(utf8.constData(), size_t(utf8.size()) + 1, 0, POS_CHARACTER, 0,
                                  espeakCHARS_UTF8 | (settings.markup ? espeakSSML : 0), nullptr, nullptr);
    g_context = nullptr;
    if (status != ENS_OK && !context.stopped) {
        *error = QStringLiteral("The text cannot be spoken: %1").arg(statusText(status));
        return false;
    }
    return true;
}

} // namespace espeak
