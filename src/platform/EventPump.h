#pragma once
// The program's one source of time and its way of waiting.
//
// Everything runs on one thread. Long bus work and waits call Dispatch() so the user interface
// stays live, and WaitFor() blocks (without using the CPU) until the time is up or an event was
// handled. Tests use VirtualEventPump, whose clock only moves when the code waits.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>

namespace vantrel::platform {

class TEventPump {
public:
    virtual ~TEventPump() = default;
    // Handles whatever events are pending, then returns.
    virtual void Dispatch() = 0;
    // Waits up to Ms milliseconds, handling events meanwhile; may return early after an event.
    virtual void WaitFor(uint32_t Ms) = 0;
    // Milliseconds on a monotonic clock, wrapping at 2^32: differences are taken modulo 2^32.
    virtual uint32_t TickCount() const = 0;
    // Local wall-clock time as a TDateTime (days since 1899-12-30, fraction = time of day).
    virtual double Now() const = 0;
    // Ends the current or the next WaitFor early; callable from any thread. A pump whose waits
    // never block on another thread has nothing to end.
    virtual void Wake() {}
};

// Milliseconds elapsed from Start to Now on the wrapping tick counter.
inline uint32_t TicksSince(uint32_t Start, uint32_t Now) {
    return Now - Start;
}

// Waits until Ms milliseconds have passed on the pump's clock, handling events meanwhile.
void Wait(TEventPump& Pump, uint32_t Ms);

// A plain process without an event loop (command-line tools): waiting is sleeping.
class TSystemEventPump : public TEventPump {
public:
    void Dispatch() override {}
    void WaitFor(uint32_t Ms) override;
    uint32_t TickCount() const override;
    double Now() const override;
};

// A worker thread's pump: WaitFor sleeps on a condition variable until the time is up or another
// thread calls Wake(), so a waiting thread uses no CPU and answers a request at once.
class TThreadEventPump : public TSystemEventPump {
public:
    void WaitFor(uint32_t Ms) override;
    void Wake() override;

private:
    std::mutex Lock;
    std::condition_variable Woken;
    bool Pending = false;
};

// A clock that moves only when the code waits, for tests and benchmarks.
// Actions can be scheduled at a clock time; they run inside Dispatch/WaitFor once it is reached,
// the way a timer or a user's click would run inside a real wait.
class TVirtualEventPump : public TEventPump {
public:
    explicit TVirtualEventPump(double StartDateTime = 45658.5 /* 2025-01-01 12:00 */,
                               uint32_t StartTick = 1000);

    void Dispatch() override;
    void WaitFor(uint32_t Ms) override;
    uint32_t TickCount() const override { return static_cast<uint32_t>(Elapsed + StartTick); }
    double Now() const override;

    // Runs Action once the clock has moved Ms milliseconds from now.
    void Schedule(uint32_t Ms, std::function<void()> Action);
    // Moves the clock forward without anybody waiting (time passing between calls).
    void Advance(uint64_t Ms);
    uint64_t ElapsedMs() const { return Elapsed; }
    uint64_t DispatchCount() const { return Dispatches; }

private:
    void RunDue();

    double Start;
    uint32_t StartTick;
    uint64_t Elapsed = 0;
    uint64_t Dispatches = 0;
    uint64_t NextId = 0;
    std::multimap<std::pair<uint64_t, uint64_t>, std::function<void()>> Scheduled;
};

// A virtual clock for a worker thread, moved by another thread (a test): the worker's WaitFor
// blocks until Wake() or until SkipWait() moves the clock to the end of that wait. The worker
// thus runs exactly as far as the test lets it, and its intervals cost no wall-clock time.
class TVirtualThreadPump : public TEventPump {
public:
    explicit TVirtualThreadPump(double StartDateTime, uint32_t StartTick = 1000);

    void Dispatch() override {}
    void WaitFor(uint32_t Ms) override;
    uint32_t TickCount() const override;
    double Now() const override;
    void Wake() override;

    // Waits up to Within (real time) for the worker to wait, then moves the clock to the end of
    // that wait, or by MostMs when that comes first; false when the worker was not waiting by
    // then.
    bool SkipWait(std::chrono::milliseconds Within = std::chrono::milliseconds(0),
                  uint64_t MostMs = UINT64_MAX);
    // Whether the worker waits: all it did before is done.
    bool Waiting() const;
    uint64_t ElapsedMs() const;

private:
    const double Start;
    const uint32_t StartTick;
    mutable std::mutex Lock;
    std::condition_variable Changed;
    uint64_t Elapsed = 0;
    uint64_t WaitEnd = 0;
    bool WorkerWaits = false;
    bool Woken = false;
};

} // namespace vantrel::platform
