#include "platform/EventPump.h"

#include "platform/DateTime.h"

#include <chrono>
#include <thread>

namespace vantrel::platform {

void Wait(EventPump& Pump, uint32_t Ms) {
    const uint32_t Start = Pump.TickCount();
    for (;;) {
        const uint32_t Passed = TicksSince(Start, Pump.TickCount());
        if (Passed >= Ms)
            return;
        Pump.WaitFor(Ms - Passed);
    }
}

void SystemEventPump::WaitFor(uint32_t Ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(Ms));
}

void ThreadEventPump::WaitFor(uint32_t Ms) {
    std::unique_lock<std::mutex> Guard(Lock);
    Woken.wait_for(Guard, std::chrono::milliseconds(Ms), [this] { return Pending; });
    Pending = false;
}

void ThreadEventPump::Wake() {
    {
        std::lock_guard<std::mutex> Guard(Lock);
        Pending = true;
    }
    Woken.notify_one();
}

uint32_t SystemEventPump::TickCount() const {
    const auto Since = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Since).count());
}

double SystemEventPump::Now() const {
    return DateTimeFromSystem(std::chrono::system_clock::now());
}

VirtualEventPump::VirtualEventPump(double StartDateTime, uint32_t StartTickValue)
    : Start(StartDateTime), StartTick(StartTickValue) {}

void VirtualEventPump::Dispatch() {
    ++Dispatches;
    RunDue();
}

void VirtualEventPump::WaitFor(uint32_t Ms) {
    ++Dispatches;
    uint64_t Target = Elapsed + Ms;
    if (!Scheduled.empty() && Scheduled.begin()->first.first < Target)
        Target = std::max(Elapsed, Scheduled.begin()->first.first);
    Elapsed = Target;
    RunDue();
}

double VirtualEventPump::Now() const {
    return Start + static_cast<double>(Elapsed) / MsPerDay;
}

void VirtualEventPump::Schedule(uint32_t Ms, std::function<void()> Action) {
    Scheduled.emplace(std::make_pair(Elapsed + Ms, NextId++), std::move(Action));
}

void VirtualEventPump::Advance(uint64_t Ms) {
    Elapsed += Ms;
}

void VirtualEventPump::RunDue() {
    while (!Scheduled.empty() && Scheduled.begin()->first.first <= Elapsed) {
        auto Action = std::move(Scheduled.begin()->second);
        Scheduled.erase(Scheduled.begin());
        Action();
    }
}

} // namespace vantrel::platform
