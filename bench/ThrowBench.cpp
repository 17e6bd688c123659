// What keeping each throw's stack costs a throw, measured against the C++ runtime's own throw in
// the same run: the reference hands the exception straight to the runtime's __cxa_throw (found
// past the program's definition), the others go through the program's throw and its stack record.
// Each throw is caught kDepth frames further up, as a fault deep in a page's code would be.
//
// Cases: `throw std::out_of_range` from the program; at() past the end, thrown inside the C++
// library; a platform RuntimeException, which also renders its stack when it is made. The summary
// prints microseconds per throw and the ratios against the reference, by CPU time (steadier on a
// loaded machine) and by real time.

#include "platform/Exceptions.h"

#include <benchmark/benchmark.h>

#include <cxxabi.h>
#include <dlfcn.h>

#include <cstdio>
#include <map>
#include <new>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

constexpr int kDepth = 12;

using RuntimeThrowFunction = void (*)(void*, std::type_info*, void (*)(void*));

RuntimeThrowFunction RuntimeThrow()
{
    static const auto function = reinterpret_cast<RuntimeThrowFunction>(dlsym(RTLD_NEXT, "__cxa_throw"));
    return function;
}

void DestroyOutOfRange(void* object) { static_cast<std::out_of_range*>(object)->~out_of_range(); }

[[noreturn]] void ThrowThroughTheRuntime()
{
    void* object = abi::__cxa_allocate_exception(sizeof(std::out_of_range));
    new (object) std::out_of_range("past the end");
    RuntimeThrow()(object, const_cast<std::type_info*>(&typeid(std::out_of_range)), &DestroyOutOfRange);
    __builtin_unreachable();
}

enum class Kind { Runtime, Program, Library, Platform };

std::vector<int> gValues {1, 2, 3};

[[gnu::noinline]] int Fail(Kind kind, int index)
{
    switch (kind) {
    case Kind::Runtime: ThrowThroughTheRuntime();
    case Kind::Program: throw std::out_of_range("past the end");
    case Kind::Library: return gValues.at(static_cast<std::size_t>(index));
    case Kind::Platform: throw platform::OutOfBoundsException("past the end");
    }
    return 0;
}

[[gnu::noinline]] int Descend(Kind kind, int depth, int index)
{
    if (depth == 0)
        return Fail(kind, index);
    const int result = Descend(kind, depth - 1, index) + 1;
    benchmark::DoNotOptimize(result);
    return result;
}

void ThrowAndCatch(benchmark::State& state, Kind kind)
{
    int caught = 0;
    for (auto _ : state) {
        try {
            benchmark::DoNotOptimize(Descend(kind, kDepth, 7));
        } catch (const std::exception& e) {
            benchmark::DoNotOptimize(e.what());
            ++caught;
        }
    }
    if (caught != state.iterations())
        state.SkipWithError("a throw was not caught");
    state.SetItemsProcessed(state.iterations());
}

void RuntimeThrowReference(benchmark::State& state) { ThrowAndCatch(state, Kind::Runtime); }
void ProgramThrow(benchmark::State& state) { ThrowAndCatch(state, Kind::Program); }
void LibraryThrowFromAt(benchmark::State& state) { ThrowAndCatch(state, Kind::Library); }
void PlatformRuntimeException(benchmark::State& state) { ThrowAndCatch(state, Kind::Platform); }

BENCHMARK(RuntimeThrowReference);
BENCHMARK(ProgramThrow);
BENCHMARK(LibraryThrowFromAt);
BENCHMARK(PlatformRuntimeException);

/// The console report, then microseconds per throw and the ratios against the reference. With
/// repetitions the means are used; a single run uses its own figures.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.iterations == 0 || run.error_occurred)
                continue;
            const std::string name = run.run_name.function_name;
            const Figures figures {run.GetAdjustedCPUTime() * Multiplier(run.time_unit) * 1e6,
                                   run.GetAdjustedRealTime() * Multiplier(run.time_unit) * 1e6};
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "mean")
                mMean[name] = figures;
            else if (run.run_type == Run::RT_Iteration)
                mSingle[name] = figures;
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        const auto get = [this](const char* name) {
            if (const auto it = mMean.find(name); it != mMean.end())
                return it->second;
            const auto it = mSingle.find(name);
            return it == mSingle.end() ? Figures {} : it->second;
        };
        const auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
        const Figures reference = get("RuntimeThrowReference");
        std::printf("\nus per throw, caught %d frames up; reference: the C++ runtime's own throw, %.3f us CPU "
                    "(%.3f us real)\n",
                    kDepth, reference.cpu, reference.real);
        for (const char* name : {"ProgramThrow", "LibraryThrowFromAt", "PlatformRuntimeException"}) {
            const Figures f = get(name);
            std::printf("  %-26s %.3f us CPU = %.2f x the runtime's own throw (real %.3f us = %.2f x)\n", name, f.cpu,
                        ratio(f.cpu, reference.cpu), f.real, ratio(f.real, reference.real));
        }
    }

private:
    static double Multiplier(benchmark::TimeUnit unit)
    {
        switch (unit) {
        case benchmark::kNanosecond: return 1e-9;
        case benchmark::kMicrosecond: return 1e-6;
        case benchmark::kMillisecond: return 1e-3;
        case benchmark::kSecond: return 1.0;
        }
        return 1e-9;
    }

    struct Figures {
        double cpu = 0;
        double real = 0;
    };
    std::map<std::string, Figures> mMean;
    std::map<std::string, Figures> mSingle;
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
