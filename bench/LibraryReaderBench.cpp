// The library reader against pugixml's DOM parse of the same file, in the same run, on generated
// iTunes libraries of 10,000 and 100,000 tracks. Reports each one's time and throughput, the
// reader's time as a ratio of pugixml's, and the peak memory each needs relative to the file size.
// Two kinds of time: a first reading in a fresh process (as the program reads its library once at
// start-up; median of three), and Google Benchmark's repeated readings in one process, where
// memory freed by the previous reading is reused.
//
//     build/bench/LibraryReaderBench [--benchmark_filter=...]
//
// The libraries are generated on first use into the build folder (bench-data/).

#include "itunes/iTunesClass.h"

#include <QDir>
#include <QProcess>
#include <QStringList>

#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <malloc.h>
#include <map>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

const std::vector<int> kSizes = { 10000, 100000 };

std::string libraryPath(int tracks)
{
    return std::string(CORVANE_BINARY_DIR) + "/bench-data/library-" + std::to_string(tracks) + ".xml";
}

bool generate(int tracks)
{
    const std::string path = libraryPath(tracks);
    if (std::filesystem::exists(path))
        return true;
    QDir().mkpath(QString::fromStdString(std::filesystem::path(path).parent_path().string()));
    QProcess p;
    p.start(QStringLiteral("python3"),
        QStringList { QString::fromStdString(std::string(CORVANE_SOURCE_DIR) + "/tools/make_itunes_library.py"),
            QString::fromStdString(path + ".part"), QStringLiteral("--tracks"), QString::number(tracks),
            QStringLiteral("--seed"), QStringLiteral("2011") });
    if (!p.waitForFinished(600000) || p.exitCode() != 0)
        return false;
    std::filesystem::rename(path + ".part", path);
    return true;
}

long statusKb(const char* field)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(in, line))
        if (line.rfind(prefix, 0) == 0)
            return std::stol(line.substr(prefix.size()));
    return -1;
}

struct Memory {
    double PeakMB = 0;
    double HeapMB = 0;
    double Milliseconds = 0;
};

// Runs `work` in a fresh child process, where the parent's freed memory cannot hide anything, and
// measures the growth of the peak resident memory and of the heap up to the moment that `work`
// calls its sample function (with its results still held).
Memory measure(const std::function<void(const std::function<void()>&)>& work)
{
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
            std::fputs("5", f); // resets the peak to the current size
            std::fclose(f);
        }
        const long before = statusKb("VmRSS");
        const size_t heapBefore = mallinfo2().uordblks;
        double result[3] = { 0, 0, 0 };
        const auto start = std::chrono::steady_clock::now();
        work([&] {
            result[2] = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            result[0] = static_cast<double>(statusKb("VmHWM") - before) / 1024.0;
            result[1] = (static_cast<double>(mallinfo2().uordblks) - static_cast<double>(heapBefore)) / 1048576.0;
        });
        (void)!write(fds[1], result, sizeof result);
        _exit(0);
    }
    close(fds[1]);
    double result[3] = { 0, 0, 0 };
    (void)!read(fds[0], result, sizeof result);
    close(fds[0]);
    waitpid(pid, nullptr, 0);
    return { result[0], result[1], result[2] };
}

// The run with the median time of three fresh processes.
Memory coldMedian(const std::function<void(const std::function<void()>&)>& work)
{
    std::vector<Memory> runs;
    for (int i = 0; i < 3; ++i)
        runs.push_back(measure(work));
    std::sort(
        runs.begin(), runs.end(), [](const Memory& a, const Memory& b) { return a.Milliseconds < b.Milliseconds; });
    return runs[1];
}

std::map<std::string, Memory> gMemory;

void BM_LibraryReader(benchmark::State& state)
{
    const int tracks = static_cast<int>(state.range(0));
    const std::string path = libraryPath(tracks);
    const auto size = static_cast<double>(std::filesystem::file_size(path));
    size_t read = 0;
    for (auto _ : state) {
        iTunesClass library { platform::FolderItem(path) };
        read = library.Tracks().size();
        benchmark::DoNotOptimize(read);
    }
    if (read != static_cast<size_t>(tracks))
        state.SkipWithError("the reader did not read every track");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
    const Memory m = gMemory["reader " + std::to_string(tracks)];
    state.counters["file_MB"] = size / 1048576.0;
    state.counters["peak_MB"] = m.PeakMB;
    state.counters["peak/file"] = m.PeakMB / (size / 1048576.0);
    state.counters["model_MB"] = m.HeapMB;
}

void BM_PugixmlDom(benchmark::State& state)
{
    const int tracks = static_cast<int>(state.range(0));
    const std::string path = libraryPath(tracks);
    const auto size = static_cast<double>(std::filesystem::file_size(path));
    for (auto _ : state) {
        pugi::xml_document doc;
        const pugi::xml_parse_result result = doc.load_file(path.c_str());
        if (!result)
            state.SkipWithError("pugixml could not parse the library");
        benchmark::DoNotOptimize(doc.first_child());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
    const Memory m = gMemory["pugixml " + std::to_string(tracks)];
    state.counters["file_MB"] = size / 1048576.0;
    state.counters["peak_MB"] = m.PeakMB;
    state.counters["peak/file"] = m.PeakMB / (size / 1048576.0);
}

BENCHMARK(BM_LibraryReader)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_PugixmlDom)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Prints the runs as usual and keeps each one's real time for the ratios at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                Times[run.benchmark_name()] = run.GetAdjustedRealTime();
    }
    std::map<std::string, double> Times;
};

} // namespace

int main(int argc, char** argv)
{
    for (int tracks : kSizes) {
        if (!generate(tracks)) {
            std::fprintf(stderr, "could not generate the %d-track library with tools/make_itunes_library.py\n", tracks);
            return 1;
        }
    }
    // Memory first, in fresh processes, before the timing runs have grown this one.
    for (int tracks : kSizes) {
        const std::string path = libraryPath(tracks);
        gMemory["reader " + std::to_string(tracks)] = coldMedian([&](const std::function<void()>& sample) {
            iTunesClass library { platform::FolderItem(path) };
            sample();
        });
        gMemory["pugixml " + std::to_string(tracks)] = coldMedian([&](const std::function<void()>& sample) {
            pugi::xml_document doc;
            doc.load_file(path.c_str());
            sample();
        });
    }
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    for (int tracks : kSizes) {
        const std::string n = std::to_string(tracks);
        const double mb = static_cast<double>(std::filesystem::file_size(libraryPath(tracks))) / 1048576.0;
        const Memory& r = gMemory["reader " + n];
        const Memory& x = gMemory["pugixml " + n];
        std::printf("%6s tracks, %.1f MB, fresh process: reader %.0f ms (%.0f MB/s), pugixml %.0f ms (%.0f MB/s), "
                    "time ratio %.2f; peak memory / file size: reader %.2f, pugixml %.2f\n",
            n.c_str(), mb, r.Milliseconds, mb / r.Milliseconds * 1000, x.Milliseconds, mb / x.Milliseconds * 1000,
            r.Milliseconds / x.Milliseconds, r.PeakMB / mb, x.PeakMB / mb);
        const auto reader = reporter.Times.find("BM_LibraryReader/" + n + "/min_time:2.000");
        const auto pugi = reporter.Times.find("BM_PugixmlDom/" + n + "/min_time:2.000");
        if (reader != reporter.Times.end() && pugi != reporter.Times.end())
            std::printf("%6s tracks, %.1f MB, repeated in one process: time ratio %.2f\n", n.c_str(), mb,
                reader->second / pugi->second);
    }
    benchmark::Shutdown();
    return 0;
}
