#pragma once
// Cooperative threads: each Thread is a stackful fiber on the event loop's own OS thread, so its
// code may change controls, start timers and show modal dialogs. Only one runs at a time and they
// switch only at Sleep, SleepCurrentThread, YieldToNextThread and yieldPoint(), so program data
// needs no locks. A scheduler driven by one timer of the event loop resumes them in turn.
//
// Outside any thread (the event loop itself, and every event handler, even one that runs in a
// modal loop shown by a thread) yieldPoint() does nothing, and the sleeps block the caller while
// other threads get their turns; the event loop does not run meanwhile.
//
// While a thread shows a modal dialog the other threads wait: the scheduler's timer is not fired
// again from inside the modal loop (only an event handler under it that sleeps or yields gives
// them turns, as any event handler does).

#include <cstddef>
#include <functional>
#include <memory>

namespace platform {

namespace detail {
struct FiberState;
}

class Thread {
public:
    enum class States {
        Running, ///< its code runs now (possibly inside a modal loop it shows)
        Waiting, ///< started, waiting for its next turn
        Sleeping, ///< started, asleep until its wake time
        NotRunning, ///< never started, or its Run has ended
    };

    /// `stackSize` 0 picks the default, which is large enough for modal dialogs.
    explicit Thread(std::size_t stackSize = 0);
    /// A thread that has started and not ended is stopped first: its stack is unwound at the point
    /// where it waits (destructors run; the unwinding cannot be caught by `catch (const
    /// std::exception&)`, and `catch (...)` must rethrow) and it never runs again. When its own
    /// code is running (the thread deletes itself, or its modal loop deletes it) the stop happens
    /// at its next switch.
    virtual ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    /// Starts the thread; its Run event first runs at the scheduler's next turn. A thread that has
    /// started and not yet ended is left alone; one whose Run has ended starts afresh.
    void Run();

    /// Stops a started thread as the destructor does. Classes that derive from Thread, and owners
    /// whose data the thread's code uses, call it before that data goes.
    void Kill();

    /// Puts the thread to sleep for at least `milliseconds` (never woken early). On the running
    /// thread it switches to other threads and the event loop; on a started thread that waits, it
    /// defers that thread's next turn; otherwise it does nothing.
    void Sleep(int milliseconds);

    States State() const;

    /// The stack size given at construction, or the default.
    std::size_t StackSize() const { return mStackSize; }

    /// Handler of the Run event: the thread's work, run on its own stack. An exception it lets out
    /// ends the thread and goes to the unhandled-exception handler (Dispatch.h), which is called
    /// from the event loop afterwards.
    std::function<void(Thread&)> OnRun;

    /// Runs on the event loop once the unhandled-exception handler has dealt with an exception
    /// that ended the thread (after any window it showed), so that the owner can return to its
    /// idle state; not when the thread object is gone by then.
    std::function<void(Thread&)> AfterUnhandledException;

    /// The thread whose code runs now; null on the event loop and inside event handlers.
    static Thread* Current() noexcept;

protected:
    /// The thread's work; by default raises the Run event (OnRun).
    virtual void Event_Run();

private:
    friend struct detail::FiberState;
    std::size_t mStackSize;
    std::shared_ptr<detail::FiberState> mState;
    std::shared_ptr<Thread*> mSelf;
};

/// Sleeps the current cooperative thread for at least `milliseconds`. Outside any thread it blocks
/// the caller that long while other threads get turns (the event loop does not run).
void SleepCurrentThread(int milliseconds);

/// Gives the other threads a turn now: inside a thread it switches to the scheduler (the thread
/// runs again at the scheduler's next pass, after pending events); outside any thread it runs each
/// other thread that is due once.
void YieldToNextThread();

/// The stack size of threads made with size 0.
std::size_t DefaultThreadStackSize() noexcept;

} // namespace platform
