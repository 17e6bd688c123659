#include "platform/Thread.h"

#include "platform/Dispatch.h"
#include "platform/Exceptions.h"
#include "platform/Yield.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <boost/context/fiber.hpp>
#include <boost/context/protected_fixedsize_stack.hpp>

#include <cxxabi.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>
#include <vector>

#if defined(CORVANE_ASAN)
#include <sanitizer/asan_interface.h>
#include <sanitizer/common_interface_defs.h>
#endif

namespace platform {

namespace ctx = boost::context;
using Clock = std::chrono::steady_clock;

namespace {

// A thread runs at most this long before a yield point hands the turn on; short enough that the
// event loop stays responsive, long enough that switching costs well under a percent.
constexpr auto kSlice = std::chrono::milliseconds(5);
// The yield countdown is tuned so that the clock is read about this often.
constexpr auto kCheckInterval = std::chrono::microseconds(500);
constexpr int kFirstBudget = 64;
constexpr int kMaxBudget = 1 << 20;

// Modal dialogs, fonts and styles run on the thread's stack; the sanitizer's frames are larger.
// The stacks are mapped lazily, so only the pages a thread touches cost memory.
#if defined(CORVANE_ASAN)
constexpr std::size_t kDefaultStackSize = std::size_t{16} << 20;
#else
constexpr std::size_t kDefaultStackSize = std::size_t{2} << 20;
#endif

/// Thrown at a stopped thread's switch point to unwind its stack; deliberately not a
/// std::exception, so that program code catching those lets it pass.
struct ThreadStop {};

// The C++ runtime keeps the chain of exceptions being handled per OS thread. Each fiber gets its
// own copy, swapped at every switch, so that a catch block left open across a switch (a Sleep in
// a handler) cannot unlink another fiber's exception. Layout shared by libstdc++ and libc++abi.
struct EhGlobals {
    void* caughtExceptions;
    unsigned int uncaughtExceptions;
};

EhGlobals* CurrentEhGlobals() noexcept { return reinterpret_cast<EhGlobals*>(abi::__cxa_get_globals()); }

// AddressSanitizer tracks which stack is in use; every switch is announced to it.
inline void StartSwitch([[maybe_unused]] void** fakeStackSave, [[maybe_unused]] const void* bottom,
                        [[maybe_unused]] std::size_t size) noexcept
{
#if defined(CORVANE_ASAN)
    __sanitizer_start_switch_fiber(fakeStackSave, bottom, size);
#endif
}

inline void FinishSwitch([[maybe_unused]] void* fakeStack, [[maybe_unused]] const void** oldBottom,
                         [[maybe_unused]] std::size_t* oldSize) noexcept
{
#if defined(CORVANE_ASAN)
    __sanitizer_finish_switch_fiber(fakeStack, oldBottom, oldSize);
#endif
}

int CurrentLoopLevel() { return QThread::currentThread()->loopLevel(); }

} // namespace

namespace detail {

struct FiberState {
    Thread* owner = nullptr;
    std::size_t stackSize = 0;
    ctx::fiber fiber; ///< the suspended thread; empty while it runs and before its first turn
    ctx::fiber caller; ///< inside the thread: the context to switch back to
    bool started = false; ///< Run was called and the thread has not ended
    bool active = false; ///< its stack is in use: it runs, or a thread it let run does
    bool sleeping = false;
    bool stopRequested = false;
    Clock::time_point wakeAt {};
    Clock::time_point sliceStart {};
    Clock::time_point lastCheck {};
    int budget = kFirstBudget;
    int loopLevel = 0; ///< event-loop nesting when it was resumed; deeper means a modal loop of its own
    EhGlobals eh {};
    std::exception_ptr failure;
    /// The owner while it lives (its destructor clears it), for what follows a failure's report.
    std::shared_ptr<Thread*> self;
    const void* stackBottom = nullptr;
    std::size_t stackBytes = 0;
    const void* callerBottom = nullptr;
    std::size_t callerBytes = 0;
    void* fakeStack = nullptr;

    void RunOwner() { owner->Event_Run(); }
};

} // namespace detail

using detail::FiberState;

namespace {

/// The fiber's stack allocator: guard page below the stack, bounds recorded for the sanitizer.
class RecordingStack {
public:
    RecordingStack(std::size_t size, FiberState* state) : mInner(size), mState(state) {}

    ctx::stack_context allocate()
    {
        ctx::stack_context sc = mInner.allocate();
        mState->stackBottom = static_cast<char*>(sc.sp) - sc.size;
        mState->stackBytes = sc.size;
        return sc;
    }

    void deallocate(ctx::stack_context& sc) noexcept
    {
#if defined(CORVANE_ASAN)
        // Frames left poisoned by unwinding must not haunt whatever is mapped here next.
        ASAN_UNPOISON_MEMORY_REGION(static_cast<char*>(sc.sp) - sc.size, sc.size);
#endif
        mInner.deallocate(sc);
    }

private:
    ctx::protected_fixedsize_stack mInner;
    FiberState* mState; // only read in allocate(), while the state is alive
};

/// True when the thread may switch away here: not inside a modal loop that it runs itself.
bool CanSwitch(const FiberState& state) { return CurrentLoopLevel() <= state.loopLevel; }

/// On the thread's stack: hands control back to whoever resumed it.
void Suspend(FiberState& state)
{
    if (state.stopRequested) {
        // Already stopping: never switch again; unwind unless unwinding already.
        if (std::uncaught_exceptions() == 0)
            throw ThreadStop {};
        return;
    }
    StartSwitch(&state.fakeStack, state.callerBottom, state.callerBytes);
    state.caller = std::move(state.caller).resume();
    FinishSwitch(state.fakeStack, &state.callerBottom, &state.callerBytes);
    if (state.stopRequested && std::uncaught_exceptions() == 0)
        throw ThreadStop {};
}

ctx::fiber FiberMain(FiberState& state, ctx::fiber&& caller)
{
    FinishSwitch(nullptr, &state.callerBottom, &state.callerBytes);
    state.caller = std::move(caller);
    try {
        if (state.stopRequested)
            throw ThreadStop {};
        state.RunOwner();
    } catch (const ThreadStop&) {
    } catch (const ctx::detail::forced_unwind&) {
        throw; // the fiber library's own unwinding; it finishes the fiber itself
    } catch (...) {
        state.failure = std::current_exception();
    }
    state.started = false;
    // This stack is about to be released: the sanitizer drops its bookkeeping for it.
    StartSwitch(nullptr, state.callerBottom, state.callerBytes);
    return std::move(state.caller);
}

/// Switches into the thread until it switches back (or ends). Callable from any stack.
void Resume(const std::shared_ptr<FiberState>& keep)
{
    FiberState& state = *keep;
    if (!state.fiber) {
        FiberState* raw = &state;
        state.fiber = ctx::fiber(std::allocator_arg, RecordingStack(state.stackSize, raw),
                                 [raw](ctx::fiber&& caller) { return FiberMain(*raw, std::move(caller)); });
    }
    FiberState* const outerFiber = detail::gCurrentFiber;
    const int outerCountdown = detail::gYieldCountdown;
    state.active = true;
    state.sleeping = false;
    state.sliceStart = state.lastCheck = Clock::now();
    state.loopLevel = CurrentLoopLevel();
    detail::gCurrentFiber = &state;
    detail::gYieldCountdown = state.budget;

    EhGlobals* globals = CurrentEhGlobals();
    const EhGlobals outerEh = *globals;
    *globals = state.eh;
    void* fakeStack = nullptr;
    StartSwitch(&fakeStack, state.stackBottom, state.stackBytes);
    state.fiber = std::move(state.fiber).resume();
    FinishSwitch(fakeStack, nullptr, nullptr);
    state.eh = *globals;
    *globals = outerEh;

    detail::gCurrentFiber = outerFiber;
    detail::gYieldCountdown = outerCountdown;
    state.active = false;
}

void PostReport(std::exception_ptr error, std::shared_ptr<Thread*> self)
{
    const auto report = [error, self] {
        ReportUnhandledException(error);
        // The thread's owner picks up after the handler (and its window) are done, if it still exists.
        if (Thread* thread = self ? *self : nullptr; thread && thread->AfterUnhandledException)
            GuardedDispatch([thread] { thread->AfterUnhandledException(*thread); });
    };
    // The handler may show a modal window: run it from the event loop, not inside the scheduler.
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, report, Qt::QueuedConnection);
    else
        report();
}

class Scheduler {
public:
    static Scheduler& Instance()
    {
        // Never destroyed: threads still alive at exit keep their stacks and are not unwound.
        static Scheduler* instance = new Scheduler;
        return *instance;
    }

    void Add(std::shared_ptr<FiberState> state)
    {
        if (!IsHome())
            throw RuntimeException("A cooperative thread can only be started on the event loop's thread");
        if (mThreads.empty())
            mHome = std::this_thread::get_id();
        mThreads.push_back(std::move(state));
        Arm();
    }

    void Remove(const FiberState* state)
    {
        std::erase_if(mThreads, [state](const std::shared_ptr<FiberState>& s) { return s.get() == state; });
    }

    /// True on the OS thread that runs the threads: the event loop's, or without an application
    /// the one that started the threads that exist now.
    bool IsHome() const
    {
        if (const QCoreApplication* app = QCoreApplication::instance())
            return QThread::currentThread() == app->thread();
        return mThreads.empty() || mHome == std::this_thread::get_id();
    }

    /// Resumes every started thread that is due and not in use, once each.
    void RunDue()
    {
        const auto now = Clock::now();
        const auto snapshot = mThreads;
        for (const auto& state : snapshot) {
            if (!state->started || state->active || state->wakeAt > now)
                continue;
            Resume(state);
            if (!state->started)
                Finished(*state);
        }
        Arm();
    }

    /// The earliest wake time of a thread that waits, if any.
    std::optional<Clock::time_point> NextWake() const
    {
        std::optional<Clock::time_point> next;
        for (const auto& state : mThreads)
            if (state->started && !state->active && (!next || state->wakeAt < *next))
                next = state->wakeAt;
        return next;
    }

    /// Starts the scheduler's timer for the next due thread. Inside a pass the pass does it when it
    /// ends, so the timer is never re-registered where a modal loop could fire it again.
    void Arm()
    {
        if (mInPass || !QCoreApplication::instance())
            return;
        const auto next = NextWake();
        if (!next) {
            if (mTimer)
                mTimer->stop();
            return;
        }
        if (!mTimer) {
            mTimer = new QTimer(QCoreApplication::instance());
            mTimer->setSingleShot(true);
            mTimer->setTimerType(Qt::PreciseTimer);
            QObject::connect(mTimer, &QTimer::timeout, mTimer, [this] { GuardedDispatch([this] { Pass(); }); });
        }
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*next - Clock::now()).count();
        const int delay = static_cast<int>(std::clamp<long long>(wait, 0, 24LL * 3600 * 1000));
        if (!mTimer->isActive() || mTimer->remainingTime() > delay)
            mTimer->start(delay);
    }

private:
    void Pass()
    {
        if (mInPass)
            return;
        mInPass = true;
        RunDue();
        mInPass = false;
        Arm();
    }

    void Finished(FiberState& state)
    {
        Remove(&state);
        if (state.failure)
            PostReport(std::exchange(state.failure, nullptr), state.self);
    }

    std::vector<std::shared_ptr<FiberState>> mThreads;
    std::thread::id mHome;
    QPointer<QTimer> mTimer;
    bool mInPass = false;
};

void SleepInThread(FiberState& state, int milliseconds)
{
    state.wakeAt = Clock::now() + std::chrono::milliseconds(std::max(milliseconds, 0));
    state.sleeping = true;
    Suspend(state);
}

void SleepOutsideThreads(int milliseconds)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(milliseconds, 0));
    Scheduler& scheduler = Scheduler::Instance();
    if (!scheduler.IsHome()) {
        std::this_thread::sleep_until(deadline);
        return;
    }
    EventScope scope;
    for (;;) {
        scheduler.RunDue();
        const auto now = Clock::now();
        if (now >= deadline)
            break;
        auto until = deadline;
        if (const auto next = scheduler.NextWake(); next && *next < until)
            until = *next;
        if (until > now)
            std::this_thread::sleep_until(until);
    }
}

} // namespace

namespace detail {

void yieldSlow()
{
    FiberState* state = gCurrentFiber;
    if (!state) {
        gYieldCountdown = 0;
        return;
    }
    const auto now = Clock::now();
    if (now - state->sliceStart >= kSlice && CanSwitch(*state)) {
        state->wakeAt = now;
        state->sleeping = false;
        Suspend(*state);
        return; // Resume set a fresh countdown
    }
    // Tune the countdown so that the next clock read comes about one check interval from now.
    const auto sinceLast = now - state->lastCheck;
    state->lastCheck = now;
    if (sinceLast < kCheckInterval / 2 && state->budget < kMaxBudget)
        state->budget *= 2;
    else if (sinceLast > kCheckInterval * 2 && state->budget > 1)
        state->budget /= 2;
    gYieldCountdown = state->budget;
}

} // namespace detail

Thread::Thread(std::size_t stackSize)
    : mStackSize(stackSize != 0 ? stackSize : kDefaultStackSize)
    , mSelf(std::make_shared<Thread*>(this))
{
}

Thread::~Thread()
{
    *mSelf = nullptr;
    if (mState)
        mState->owner = nullptr;
    Kill();
}

void Thread::Run()
{
    if (mState && mState->started)
        return;
    auto state = std::make_shared<FiberState>();
    state->owner = this;
    state->self = mSelf;
    state->stackSize = mStackSize;
    state->started = true;
    state->wakeAt = Clock::now();
    Scheduler::Instance().Add(state);
    mState = std::move(state);
}

void Thread::Kill()
{
    const std::shared_ptr<FiberState> state = mState;
    if (!state || !state->started)
        return;
    state->stopRequested = true;
    if (state->active)
        return; // its own code runs below us: it stops at its next switch
    if (!state->fiber) {
        // It never ran: nothing to unwind.
        state->started = false;
        Scheduler::Instance().Remove(state.get());
        return;
    }
    Resume(state);
    Scheduler::Instance().Remove(state.get());
    if (state->failure)
        PostReport(std::exchange(state->failure, nullptr), state->self);
}

void Thread::Sleep(int milliseconds)
{
    FiberState* state = mState.get();
    if (state && state == detail::gCurrentFiber) {
        SleepCurrentThread(milliseconds);
        return;
    }
    if (state && state->started && !state->active) {
        state->wakeAt = std::max(state->wakeAt, Clock::now() + std::chrono::milliseconds(std::max(milliseconds, 0)));
        state->sleeping = true;
        Scheduler::Instance().Arm();
    }
}

Thread::States Thread::State() const
{
    if (!mState || !mState->started)
        return States::NotRunning;
    if (mState->active)
        return States::Running;
    if (mState->sleeping && mState->wakeAt > Clock::now())
        return States::Sleeping;
    return States::Waiting;
}

Thread* Thread::Current() noexcept { return detail::gCurrentFiber ? detail::gCurrentFiber->owner : nullptr; }

// Kept out of line so that a thread's stack trace lists it even where the call is devirtualised.
[[gnu::noinline]] void Thread::Event_Run()
{
    if (OnRun)
        OnRun(*this);
}

void SleepCurrentThread(int milliseconds)
{
    FiberState* state = detail::gCurrentFiber;
    if (state && CanSwitch(*state))
        SleepInThread(*state, milliseconds);
    else
        SleepOutsideThreads(milliseconds);
}

void YieldToNextThread()
{
    FiberState* state = detail::gCurrentFiber;
    if (state && CanSwitch(*state)) {
        state->wakeAt = Clock::now();
        state->sleeping = false;
        Suspend(*state);
        return;
    }
    Scheduler& scheduler = Scheduler::Instance();
    if (scheduler.IsHome()) {
        EventScope scope;
        scheduler.RunDue();
    }
}

std::size_t DefaultThreadStackSize() noexcept { return kDefaultStackSize; }

} // namespace platform
