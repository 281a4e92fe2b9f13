/*
 * Wraps the espeak-ng library, loaded at run time, behind one process-wide lock. start initializes
 * the library on first use and remembers the outcome, and Voices lists what it offers. Synthesize
 * sets voice, rate and volume, then runs a synchronous synthesis during which the library calls
 * synthCallback. That callback reaches the caller's Chunk through g_context, which Synthesize sets
 * only for the length of the call.
 */
#include "engines/speech/Espeak.h"

#include <map>
#include <mutex>
#include <vector>

namespace espeak {

engines::RuntimeLibrary<EspeakFunctions> &EspeakLibrary()
{
    // Created on the first call; the functions named in CORVANE_ESPEAK_FUNCTIONS are resolved into
    // table from libespeak-ng.so.1.
    static engines::RuntimeLibrary<EspeakFunctions> library(
        "libespeak-ng.so.1", [](engines::LibraryFiles &files, EspeakFunctions &table) {
            return true CORVANE_ESPEAK_FUNCTIONS(CORVANE_LIBRARY_RESOLVE);
        });
    return library;
}

namespace {

std::mutex &lock()
{
    // A function-local static, constructed on first use.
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

QString statusText(const EspeakFunctions &lib, espeak_ng_STATUS status)
{
    char text[512] = {};
    lib.espeak_ng_GetStatusCodeMessage(status, text, sizeof text);
    return QString::fromUtf8(text);
}

int synthCallback(short *samples, int count, espeak_EVENT *events)
{
    // Returning 1 asks espeak to stop, and 0 lets it go on. It stops when nothing is running or
    // when a Chunk has refused.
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
        // Code-point positions become UTF-16 ones through offsets. For a, then one character
        // outside the basic plane, then b, the offsets are 0, 1, 3, 4, and a word at position 3 of
        // length 1 gives start 3, length 1. Positions past the text are held to its end.
        const qint32 last = qBound(first, first + e->length, characters);
        words << Word{qint64(e->sample), c->offsets[size_t(first)],
                      c->offsets[size_t(last)] - c->offsets[size_t(first)]};
    }
    if (!samples) // the end
        count = 0;
    // The Chunk is not called for a call that brings no samples and no words, such as an empty
    // end.
    if ((count > 0 || !words.isEmpty()) && !(*c->chunk)(samples, count, words)) {
        c->stopped = true;
        return 1;
    }
    return 0;
}

// Opens and starts espeak-ng once (it cannot be started again after it was ended); nullptr with
// a text for the user when it cannot. Under lock().
const EspeakFunctions *start(QString *error)
{
    const EspeakFunctions *lib = EspeakLibrary().Get();
    if (!lib) {
        if (error)
            *error = QStringLiteral("The speech synthesizer cannot start: the library %1 is not installed.")
                         .arg(QLatin1String(EspeakLibrary().FileName()));
        return nullptr;
    }
    // One status is kept per loaded library for good, so a failed start is not tried again and
    // later calls report the same status.
    static std::map<const EspeakFunctions *, espeak_ng_STATUS> started;
    auto it = started.find(lib);
    if (it == started.end()) {
        lib->espeak_ng_InitializePath(nullptr);
        espeak_ng_STATUS s = lib->espeak_ng_Initialize(nullptr);
        if (s == ENS_OK)
            s = lib->espeak_ng_InitializeOutput(ENOUTPUT_MODE_SYNCHRONOUS, 0, nullptr);
        // The callback is set only once initialization has succeeded.
        if (s == ENS_OK)
            lib->espeak_SetSynthCallback(synthCallback);
        it = started.emplace(lib, s).first;
    }
    if (it->second != ENS_OK) {
        if (error)
            *error = QStringLiteral("The speech synthesizer cannot start: %1").arg(statusText(*lib, it->second));
        return nullptr;
    }
    return lib;
}

} // namespace

QList<Voice> Voices()
{
    std::lock_guard<std::mutex> guard(lock());
    QList<Voice> voices;
    const EspeakFunctions *lib = start(nullptr);
    if (!lib)
        return voices;
    const espeak_VOICE **list = lib->espeak_ListVoices(nullptr);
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
    const EspeakFunctions *lib = start(error);
    if (!lib)
        return false;
    espeak_ng_STATUS status =
        lib->espeak_ng_SetVoiceByName(settings.voice.isEmpty() ? "en" : settings.voice.constData());
    if (status != ENS_OK) {
        *error = QStringLiteral("The voice cannot be used: %1").arg(statusText(*lib, status));
        return false;
    }
    // The rate is held within espeak's own limits, and the volume within 0 to 200.
    lib->espeak_ng_SetParameter(espeakRATE, qBound(espeakRATE_MINIMUM, settings.wordsPerMinute, espeakRATE_MAXIMUM), 0);
    lib->espeak_ng_SetParameter(espeakVOLUME, qBound(0, settings.volume, 200), 0);

    Context context;
    context.chunk = &chunk;
    context.offsets.reserve(size_t(text.size()) + 1);
    // One offset per code point: a surrogate pair takes one entry, so the index matches espeak's
    // character positions.
    for (qint32 i = 0; i < text.size(); ++i) {
        context.offsets.push_back(i);
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
    }
    context.offsets.push_back(qint32(text.size()));
    const QByteArray utf8 = text.toUtf8();
    g_context = &context;
    // The size counts the terminating NUL. With synchronous output this returns only after every
    // callback has run, so context outlives them.
    status = lib->espeak_ng_Synthesize(utf8.constData(), size_t(utf8.size()) + 1, 0, POS_CHARACTER, 0,
                                       espeakCHARS_UTF8 | (settings.markup ? espeakSSML : 0), nullptr, nullptr);
    g_context = nullptr;
    // A stop asked for by the Chunk is not an error, whatever status espeak gives.
    if (status != ENS_OK && !context.stopped) {
        *error = QStringLiteral("The text cannot be spoken: %1").arg(statusText(*lib, status));
        return false;
    }
    return true;
}

} // namespace espeak
