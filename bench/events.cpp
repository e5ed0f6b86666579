// Named events as missions and items hear them: 1,000 receivers subscribed
// under 100 timer names (10 per name, as missions wait on seconds), then
// 100,000 events raised over those names; and the same receivers all under one
// name ("KILL"). Reported as nanoseconds per delivery (one receive call).

#include "game/script/Event.h"
#include "game/script/EventDispatcher.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kReceivers = 1000;
constexpr int kEvents = 100000;
constexpr int kNames = 100;

class CountingReceiver : public CEventReceiver {
public:
    void receive(const CEvent&) override { ++count; }
    std::string getName() const override { return "bench"; }
    long count = 0;
};

// Runs `raise` once per iteration and reports the time of one delivery.
template <typename Raise>
void measureDeliveries(benchmark::State& state, long deliveries, Raise raise)
{
    double nanoseconds = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        raise();
        nanoseconds += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    }
    const double total = double(state.iterations()) * double(deliveries);
    state.SetItemsProcessed(int64_t(total));
    state.counters["ns_per_delivery"] = total > 0.0 ? nanoseconds / total : 0.0;
}

void BM_DispatchTimerEvents(benchmark::State& state)
{
    CEventDispatcher dispatcher;
    std::vector<std::unique_ptr<CountingReceiver>> receivers;
    for (int i = 0; i < kReceivers; ++i) {
        receivers.push_back(std::make_unique<CountingReceiver>());
        dispatcher.subscribe(CEventTimer(i % kNames, 0.0f), receivers.back().get());
    }
    std::vector<CEventTimer> events;
    for (int i = 0; i < kNames; ++i)
        events.emplace_back(0, float(i));
    measureDeliveries(state, long(kEvents) * (kReceivers / kNames), [&] {
        for (int i = 0; i < kEvents; ++i)
            dispatcher.dispatch(events[size_t(i % kNames)]);
    });
}
BENCHMARK(BM_DispatchTimerEvents)->Unit(benchmark::kMillisecond);

void BM_DispatchToAllReceivers(benchmark::State& state)
{
    CEventDispatcher dispatcher;
    std::vector<std::unique_ptr<CountingReceiver>> receivers;
    for (int i = 0; i < kReceivers; ++i) {
        receivers.push_back(std::make_unique<CountingReceiver>());
        dispatcher.subscribe(CEventKill(), receivers.back().get());
    }
    const CEventKill kill;
    constexpr int kKillEvents = kEvents / 10;
    measureDeliveries(state, long(kKillEvents) * kReceivers, [&] {
        for (int i = 0; i < kKillEvents; ++i)
            dispatcher.dispatch(kill);
    });
}
BENCHMARK(BM_DispatchToAllReceivers)->Unit(benchmark::kMillisecond);

} // namespace
