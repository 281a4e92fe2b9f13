// The thread starts of the test's own thread, stood in for: pthread_create defined here comes
// before the C library's for the whole test binary (std::thread and Qt reach it by name), and
// hands every call on to the next definition unless the calling thread has armed a refusal or a
// hold. Under ThreadSanitizer the call goes to the sanitizer's own pthread_create, which this one
// hides as well.
#include "support/ThreadStarts.h"
#include "support/ThreadSanitizer.h"

#include <cerrno>
#include <condition_variable>
#include <dlfcn.h>
#include <mutex>
#include <pthread.h>

#ifdef CORVANE_TSAN
// The sanitizer's pthread_create: it registers the new thread before it runs. Where its runtime is
// linked into the binary (clang), the next definition after ours is the C library's, and a thread
// the sanitizer has not seen start crashes it.
extern "C" int __interceptor_pthread_create(pthread_t *thread, const pthread_attr_t *attr, void *(*start)(void *),
                                            void *arg);
#endif

namespace fixtures {

struct ThreadGate {
    std::mutex mutex;
    std::condition_variable changed;
    int permits = 0;
    int waiting = 0;
    bool open = false;

    void pass()
    {
        std::unique_lock<std::mutex> lock(mutex);
        ++waiting;
        changed.wait(lock, [this] { return open || permits > 0; });
        if (!open)
            --permits;
        --waiting;
    }
};

} // namespace fixtures

namespace {

thread_local bool t_refuse = false;
thread_local std::shared_ptr<fixtures::ThreadGate> t_gate;

struct Held {
    std::shared_ptr<fixtures::ThreadGate> gate;
    void *(*start)(void *);
    void *arg;
};

void *heldStart(void *data)
{
    Held held = *static_cast<Held *>(data);
    delete static_cast<Held *>(data);
    held.gate->pass();
    held.gate.reset();
    return held.start(held.arg);
}

using Create = int (*)(pthread_t *, const pthread_attr_t *, void *(*)(void *), void *);

#ifdef CORVANE_TSAN
Create nextCreate()
{
    return &__interceptor_pthread_create;
}
#else
Create nextCreate()
{
    static const Create next = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "pthread_create"));
    return next;
}
#endif

} // namespace

extern "C" int pthread_create(pthread_t *thread, const pthread_attr_t *attr, void *(*start)(void *), void *arg) noexcept
{
    if (t_refuse)
        return EAGAIN;
    if (t_gate) {
        auto *held = new Held{t_gate, start, arg};
        const int result = nextCreate()(thread, attr, &heldStart, held);
        if (result != 0)
            delete held;
        return result;
    }
    return nextCreate()(thread, attr, start, arg);
}

namespace fixtures {

RefuseThreadStarts::RefuseThreadStarts()
{
    t_refuse = true;
}

RefuseThreadStarts::~RefuseThreadStarts()
{
    t_refuse = false;
}

HoldThreadStarts::HoldThreadStarts() : m_gate(std::make_shared<ThreadGate>())
{
    t_gate = m_gate;
}

HoldThreadStarts::~HoldThreadStarts()
{
    t_gate.reset();
    {
        std::lock_guard<std::mutex> lock(m_gate->mutex);
        m_gate->open = true;
    }
    m_gate->changed.notify_all();
}

void HoldThreadStarts::Let(int count)
{
    {
        std::lock_guard<std::mutex> lock(m_gate->mutex);
        m_gate->permits += count;
    }
    m_gate->changed.notify_all();
}

int HoldThreadStarts::Waiting() const
{
    std::lock_guard<std::mutex> lock(m_gate->mutex);
    return m_gate->waiting;
}

} // namespace fixtures
