// Scripts and the console set and read game variables by name: 10,000 g_set and
// g_get pairs over a dictionary the size of the engine's (89 variables of the
// number types), reported as the time of one pair.

#include "engine/support/VariableDictionary.h"
#include "engine/support/VariableFunctions.h"

#include <benchmark/benchmark.h>

#include <deque>
#include <string>
#include <vector>

namespace {

constexpr int kVariables = 89;
constexpr int kPairs = 10000;

struct TEngineSizedDictionary {
    // Deques keep the addresses the accessors hold.
    std::deque<bool> flags;
    std::deque<int> integers;
    std::deque<float> floats;
    std::vector<std::string> names;
    CVariableDictionary dictionary;

    TEngineSizedDictionary()
    {
        for (int i = 0; i < kVariables; ++i) {
            names.push_back("r_engine_variable_" + std::to_string(i));
            const std::string& name = names.back();
            if (i % 3 == 0)
                dictionary.addBool(name, std::make_unique<CValueAccessor<bool>>(&flags.emplace_back(false)));
            else if (i % 3 == 1)
                dictionary.addInt(name, std::make_unique<CValueAccessor<int>>(&integers.emplace_back(0)));
            else
                dictionary.addFloat(name, std::make_unique<CValueAccessor<float>>(&floats.emplace_back(0.0f)));
        }
    }
};

void setGetPairsByName(benchmark::State& state)
{
    TEngineSizedDictionary variables;
    for (auto _ : state) {
        double sum = 0.0;
        for (int i = 0; i < kPairs; ++i) {
            const std::string& name = variables.names[i % kVariables];
            g_set(variables.dictionary, name, double(i & 1));
            sum += g_get(variables.dictionary, name);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kPairs);
    state.counters["time_per_pair"] =
        benchmark::Counter(kPairs, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(setGetPairsByName)->Unit(benchmark::kMicrosecond);

} // namespace
