// What the yield hook costs the long loops that call it once per pass, measured against two
// references in the same run: a call of an opaque empty function and a relaxed atomic increment.
// Each benchmark makes many calls per iteration; the summary prints nanoseconds per call and the
// ratios.

#include "platform/Thread.h"
#include "platform/Yield.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>

namespace {

constexpr int kCallsPerIteration = 1000;
// Enough calls that the thread crosses several time slices (and clock checks) per iteration.
constexpr int kCallsPerThreadIteration = 20'000'000;

[[gnu::noinline]] void OpaqueEmpty() { asm volatile(""); }

std::atomic<long long> gCounter {0};

// Every loop clobbers memory once per call, so that no compiler hoists the hook's thread-local
// load (or anything else) out of the loop: each call is paid in full.
void EmptyLoop(benchmark::State& state)
{
    for (auto _ : state)
        for (int i = 0; i < kCallsPerIteration; ++i)
            benchmark::ClobberMemory();
    state.SetItemsProcessed(state.iterations() * kCallsPerIteration);
}

void OpaqueCall(benchmark::State& state)
{
    for (auto _ : state)
        for (int i = 0; i < kCallsPerIteration; ++i) {
            OpaqueEmpty();
            benchmark::ClobberMemory();
        }
    state.SetItemsProcessed(state.iterations() * kCallsPerIteration);
}

void RelaxedAtomicIncrement(benchmark::State& state)
{
    for (auto _ : state)
        for (int i = 0; i < kCallsPerIteration; ++i) {
            gCounter.fetch_add(1, std::memory_order_relaxed);
            benchmark::ClobberMemory();
        }
    state.SetItemsProcessed(state.iterations() * kCallsPerIteration);
}

/// Outside any cooperative thread: the event loop, start-up, and every event handler.
void YieldPointIdle(benchmark::State& state)
{
    for (auto _ : state)
        for (int i = 0; i < kCallsPerIteration; ++i) {
            platform::yieldPoint();
            benchmark::ClobberMemory();
        }
    state.SetItemsProcessed(state.iterations() * kCallsPerIteration);
}

/// Inside a running thread with nobody else to run: the countdown, its clock checks and the
/// switches to the scheduler at the end of each time slice, timed from inside the thread.
void YieldPointInThread(benchmark::State& state)
{
    for (auto _ : state) {
        double seconds = 0;
        platform::Thread worker;
        worker.OnRun = [&seconds](platform::Thread&) {
            const auto start = std::chrono::steady_clock::now();
            for (int i = 0; i < kCallsPerThreadIteration; ++i) {
                platform::yieldPoint();
                benchmark::ClobberMemory();
            }
            seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        };
        worker.Run();
        while (worker.State() != platform::Thread::States::NotRunning)
            platform::SleepCurrentThread(0);
        state.SetIterationTime(seconds);
    }
    state.SetItemsProcessed(state.iterations() * kCallsPerThreadIteration);
}

BENCHMARK(EmptyLoop);
BENCHMARK(OpaqueCall);
BENCHMARK(RelaxedAtomicIncrement);
BENCHMARK(YieldPointIdle);
BENCHMARK(YieldPointInThread)->UseManualTime()->Unit(benchmark::kMillisecond);

/// The console report, then nanoseconds per call and the ratios against the references. With
/// --benchmark_repetitions the medians count (the only runs reported under
/// --benchmark_report_aggregates_only), else the single runs.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred || run.iterations == 0)
                continue;
            const std::string name = run.run_name.function_name;
            const double calls = name == "YieldPointInThread" ? kCallsPerThreadIteration : kCallsPerIteration;
            // Per iteration, as the console shows it, for single runs and aggregates alike.
            const double ns = run.GetAdjustedRealTime() * 1e9 / benchmark::GetTimeUnitMultiplier(run.time_unit) / calls;
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                mMedians[name] = ns;
            else if (run.run_type == Run::RT_Iteration)
                mSingles[name] = ns;
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        const auto& nanosecondsPerCall = mMedians.empty() ? mSingles : mMedians;
        const auto get = [&nanosecondsPerCall](const char* name) {
            const auto it = nanosecondsPerCall.find(name);
            return it == nanosecondsPerCall.end() ? 0.0 : it->second;
        };
        const double opaque = get("OpaqueCall");
        const double atomic = get("RelaxedAtomicIncrement");
        std::printf("\nns per call (loop overhead included; empty loop %.3f ns)\n", get("EmptyLoop"));
        for (const char* name : {"YieldPointIdle", "YieldPointInThread"}) {
            const double ns = get(name);
            std::printf("  %-20s %.3f ns  = %.2f x opaque call (%.3f ns)  = %.2f x relaxed atomic increment (%.3f ns)\n",
                        name, ns, opaque > 0 ? ns / opaque : 0.0, opaque, atomic > 0 ? ns / atomic : 0.0, atomic);
        }
    }

private:
    std::map<std::string, double> mMedians, mSingles;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
