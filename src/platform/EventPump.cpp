#include "platform/EventPump.h"

#include "platform/DateTime.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace vantrel::platform {

void Wait(TEventPump& Pump, uint32_t Ms) {
    const uint32_t Start = Pump.TickCount();
    for (;;) {
        const uint32_t Passed = TicksSince(Start, Pump.TickCount());
        if (Passed >= Ms)
            return;
        Pump.WaitFor(Ms - Passed);
    }
}

void TSystemEventPump::WaitFor(uint32_t Ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(Ms));
}

void TThreadEventPump::WaitFor(uint32_t Ms) {
    std::unique_lock<std::mutex> Guard(Lock);
    Woken.wait_for(Guard, std::chrono::milliseconds(Ms), [this] { return Pending; });
    Pending = false;
}

void TThreadEventPump::Wake() {
    {
        std::lock_guard<std::mutex> Guard(Lock);
        Pending = true;
    }
    Woken.notify_one();
}

uint32_t TSystemEventPump::TickCount() const {
    const auto Since = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Since).count());
}

double TSystemEventPump::Now() const {
    return DateTimeFromSystem(std::chrono::system_clock::now());
}

TVirtualEventPump::TVirtualEventPump(double StartDateTime, uint32_t StartTickValue)
    : Start(StartDateTime), StartTick(StartTickValue) {}

void TVirtualEventPump::Dispatch() {
    ++Dispatches;
    RunDue();
}

void TVirtualEventPump::WaitFor(uint32_t Ms) {
    ++Dispatches;
    uint64_t Target = Elapsed + Ms;
    if (!Scheduled.empty() && Scheduled.begin()->first.first < Target)
        Target = std::max(Elapsed, Scheduled.begin()->first.first);
    Elapsed = Target;
    RunDue();
}

double TVirtualEventPump::Now() const {
    return Start + static_cast<double>(Elapsed) / MsPerDay;
}

void TVirtualEventPump::Schedule(uint32_t Ms, std::function<void()> Action) {
    Scheduled.emplace(std::make_pair(Elapsed + Ms, NextId++), std::move(Action));
}

void TVirtualEventPump::Advance(uint64_t Ms) {
    Elapsed += Ms;
}

void TVirtualEventPump::RunDue() {
    while (!Scheduled.empty() && Scheduled.begin()->first.first <= Elapsed) {
        auto Action = std::move(Scheduled.begin()->second);
        Scheduled.erase(Scheduled.begin());
        Action();
    }
}

TVirtualThreadPump::TVirtualThreadPump(double StartDateTime, uint32_t StartTickValue)
    : Start(StartDateTime), StartTick(StartTickValue) {}

void TVirtualThreadPump::WaitFor(uint32_t Ms) {
    std::unique_lock<std::mutex> Guard(Lock);
    if (!Woken && Ms > 0) {
        WaitEnd = Elapsed + Ms;
        WorkerWaits = true;
        Changed.notify_all();
        Changed.wait(Guard, [this] { return Woken || Elapsed >= WaitEnd; });
        WorkerWaits = false;
    }
    Woken = false;
}

uint32_t TVirtualThreadPump::TickCount() const {
    return static_cast<uint32_t>(ElapsedMs() + StartTick);
}

double TVirtualThreadPump::Now() const {
    return Start + static_cast<double>(ElapsedMs()) / MsPerDay;
}

uint64_t TVirtualThreadPump::ElapsedMs() const {
    std::lock_guard<std::mutex> Guard(Lock);
    return Elapsed;
}

void TVirtualThreadPump::Wake() {
    {
        std::lock_guard<std::mutex> Guard(Lock);
        Woken = true;
    }
    Changed.notify_all();
}

bool TVirtualThreadPump::SkipWait(std::chrono::milliseconds Within, uint64_t MostMs) {
    {
        std::unique_lock<std::mutex> Guard(Lock);
        if (!Changed.wait_for(Guard, Within, [this] { return WorkerWaits; }))
            return false;
        Elapsed = WaitEnd - Elapsed > MostMs ? Elapsed + MostMs : WaitEnd;
        // An ended wait is over now, not when the worker gets to run: a second call waits for
        // the worker's next wait.
        WorkerWaits = Elapsed < WaitEnd;
    }
    Changed.notify_all();
    return true;
}

bool TVirtualThreadPump::Waiting() const {
    std::lock_guard<std::mutex> Guard(Lock);
    return WorkerWaits;
}

} // namespace vantrel::platform
