// The FFT against FFTW in the same run, on the same 16,384 points: a half-second slice's worth of
// 16-bit samples. FFTW plans are made once with FFTW_ESTIMATE, outside the timing; its complex
// transform does the same job as ours, its real-input transform (half the spectrum) is shown too.
// The summary prints nanoseconds per transform, the ratios, and how far our moduli stray from
// FFTW's (the two kernels differ in sign and index shift, so only the moduli can be compared).
//
//     build/bench/FFTBench [--benchmark_filter=...]

#include "audio/FFT_Suite.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kPoints = 16384;

struct FftwFree {
    void operator()(void* p) const noexcept { fftw_free(p); }
};
struct PlanDestroy {
    void operator()(fftw_plan p) const noexcept { fftw_destroy_plan(p); }
};
using ComplexBuffer = std::unique_ptr<fftw_complex[], FftwFree>;
using DoubleBuffer = std::unique_ptr<double[], FftwFree>;
using Plan = std::unique_ptr<std::remove_pointer_t<fftw_plan>, PlanDestroy>;

ComplexBuffer complexBuffer(size_t n) { return ComplexBuffer(fftw_alloc_complex(n)); }

// A tone mix with noise, rounded to 16-bit values, as a slice of music would be.
const std::vector<double>& samples(size_t count)
{
    static std::map<size_t, std::vector<double>> cache;
    auto& s = cache[count];
    if (s.empty()) {
        std::mt19937 rng(2011);
        std::normal_distribution<double> noise(0.0, 800.0);
        for (size_t k = 0; k < count; ++k) {
            const double t = static_cast<double>(k) / 32000.0;
            const double v = 9000 * std::sin(2 * M_PI * 440 * t) + 5000 * std::sin(2 * M_PI * 1375 * t) + noise(rng);
            s.push_back(std::round(std::clamp(v, -32768.0, 32767.0)));
        }
    }
    return s;
}

void BM_FFT_Suite_Real(benchmark::State& state)
{
    const auto& x = samples(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        auto spectrum = FFT_Suite::FFT(x, -1);
        benchmark::DoNotOptimize(spectrum.data());
    }
}

void BM_FFT_Suite_Complex(benchmark::State& state)
{
    std::vector<Complex> x;
    for (double v : samples(kPoints))
        x.emplace_back(v, 0);
    for (auto _ : state) {
        auto spectrum = FFT_Suite::FFT_int(x);
        benchmark::DoNotOptimize(spectrum.data());
    }
}

void BM_FFTW_Complex(benchmark::State& state)
{
    ComplexBuffer in = complexBuffer(kPoints), out = complexBuffer(kPoints);
    const Plan plan(fftw_plan_dft_1d(kPoints, in.get(), out.get(), FFTW_FORWARD, FFTW_ESTIMATE));
    const auto& x = samples(kPoints);
    for (int k = 0; k < kPoints; ++k) {
        in[k][0] = x[k];
        in[k][1] = 0;
    }
    for (auto _ : state) {
        fftw_execute(plan.get());
        benchmark::DoNotOptimize(out.get());
    }
}

void BM_FFTW_RealInput(benchmark::State& state)
{
    DoubleBuffer in(fftw_alloc_real(kPoints));
    ComplexBuffer out = complexBuffer(kPoints / 2 + 1);
    const Plan plan(fftw_plan_dft_r2c_1d(kPoints, in.get(), out.get(), FFTW_ESTIMATE));
    const auto& x = samples(kPoints);
    std::copy(x.begin(), x.end(), in.get());
    for (auto _ : state) {
        fftw_execute(plan.get());
        benchmark::DoNotOptimize(out.get());
    }
}

BENCHMARK(BM_FFT_Suite_Real)->Arg(kPoints)->Arg(16000);
BENCHMARK(BM_FFT_Suite_Complex);
BENCHMARK(BM_FFTW_Complex);
BENCHMARK(BM_FFTW_RealInput);

// Largest difference of the moduli, relative to the largest modulus.
double moduliDifference()
{
    const auto& x = samples(kPoints);
    const auto ours = FFT_Suite::FFT(x, -1);
    ComplexBuffer in = complexBuffer(kPoints), out = complexBuffer(kPoints);
    const Plan plan(fftw_plan_dft_1d(kPoints, in.get(), out.get(), FFTW_FORWARD, FFTW_ESTIMATE));
    for (int k = 0; k < kPoints; ++k) {
        in[k][0] = x[k];
        in[k][1] = 0;
    }
    fftw_execute(plan.get());
    double worst = 0, largest = 0;
    for (int k = 0; k < kPoints; ++k) {
        const double theirs = std::hypot(out[k][0], out[k][1]);
        worst = std::max(worst, std::fabs(ours[k].Abs() - theirs));
        largest = std::max(largest, theirs);
    }
    return worst / largest;
}

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        // With --benchmark_repetitions the medians count, else the single runs.
        for (const auto& run : runs) {
            if (run.error_occurred)
                continue;
            const double ns = run.GetAdjustedRealTime() * 1e9 / benchmark::GetTimeUnitMultiplier(run.time_unit);
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                Medians[run.run_name.str()] = ns;
            else if (run.run_type == Run::RT_Iteration)
                Nanoseconds[run.run_name.str()] = ns;
        }
    }
    std::map<std::string, double> Nanoseconds, Medians;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto& ns = reporter.Medians.empty() ? reporter.Nanoseconds : reporter.Medians;
    const auto get = [&](const char* name) {
        const auto it = ns.find(name);
        return it == ns.end() ? 0.0 : it->second;
    };
    const double real = get("BM_FFT_Suite_Real/16384"), slice = get("BM_FFT_Suite_Real/16000");
    const double complex = get("BM_FFT_Suite_Complex"), fftw = get("BM_FFTW_Complex"), r2c = get("BM_FFTW_RealInput");
    std::printf("\n16,384 points, ns per transform: FFT_Suite real input %.0f, 16,000 samples padded %.0f, "
                "complex input %.0f; FFTW complex %.0f, FFTW real input %.0f\n",
        real, slice, complex, fftw, r2c);
    if (fftw > 0 && r2c > 0)
        std::printf("ratio to FFTW complex: real input %.2f, complex input %.2f; to FFTW real input: %.2f\n",
            real / fftw, complex / fftw, real / r2c);
    std::printf("moduli against FFTW: largest difference %.2e of the largest modulus\n", moduliDifference());
    benchmark::Shutdown();
    return 0;
}
