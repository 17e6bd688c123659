// The library reader against references in the same run, on generated iTunes libraries of 10,000
// and 100,000 tracks. Every time compared is CPU time (user + system), so that a loaded machine
// moves both sides alike.
//
// - Warm, in one process: the reader against pugixml's DOM parse of the same file, in turns after
//   one untimed pass of each. Both run with freed memory kept in the process (mallopt: no mmap for
//   big blocks, no trimming of the heap), as glibc's default would hand pugixml's DOM (about six
//   times the file) back to the kernel after every pass and make page faults most of its time.
// - Whole process, 100,000 tracks: tools/library_stats against Python's plistlib.load, each as a
//   fresh process: process time and peak resident memory (wait4). library_stats on an empty
//   library gives the cost of starting the process alone.
// - One reading in a forked child: the reader and pugixml alone, with the growth of the peak
//   resident memory during the read.
//
//     build/bench/LibraryReaderBench [--benchmark_filter=...] [--benchmark_repetitions=5]
//
// The ratio lines at the end use the medians when there are repetitions (also with
// --benchmark_report_aggregates_only=true). The libraries are generated on first use into the
// build folder (bench-data/).

#include "itunes/iTunesClass.h"

#include <QDir>
#include <QProcess>
#include <QStringList>

#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <malloc.h>
#include <map>
#include <memory>
#include <set>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

const std::vector<int> kSizes = { 10000, 100000 };
constexpr int kWholeProcess = 100000;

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

double fileMB(int tracks) { return static_cast<double>(std::filesystem::file_size(libraryPath(tracks))) / 1048576.0; }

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

double seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; }

double processCpuSeconds()
{
    timespec t {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

struct Reading {
    bool Ok = false;
    double CpuSeconds = 0;
    double PeakGrowthMB = 0; ///< growth of the peak resident memory during the reading
    double HeapMB = 0; ///< heap held by what was read, at its end
};

// Reads once in a forked child, whose memory no earlier reading has touched, and measures the work
// alone: its CPU time and the growth of the peak resident memory and of the heap up to the moment
// that `work` calls its sample function (with its results still held).
Reading inChild(const std::function<void(const std::function<void()>&)>& work)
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
        const double start = processCpuSeconds();
        work([&] {
            result[0] = processCpuSeconds() - start;
            result[1] = static_cast<double>(statusKb("VmHWM") - before) / 1024.0;
            result[2] = (static_cast<double>(mallinfo2().uordblks) - static_cast<double>(heapBefore)) / 1048576.0;
        });
        (void)!write(fds[1], result, sizeof result);
        _exit(0);
    }
    close(fds[1]);
    double result[3] = { 0, 0, 0 };
    const bool got = read(fds[0], result, sizeof result) == static_cast<ssize_t>(sizeof result);
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return { got && WIFEXITED(status) && WEXITSTATUS(status) == 0, result[0], result[1], result[2] };
}

struct ProcessRun {
    bool Ok = false;
    double CpuSeconds = 0;
    double PeakMB = 0;
};

// Runs a program to its end with its output thrown away: its process time and peak resident memory.
ProcessRun runProcess(std::vector<std::string> arguments)
{
    std::vector<char*> argv;
    for (auto& a : arguments)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    rusage usage {};
    if (spawned != 0 || wait4(pid, &status, 0, &usage) != pid)
        return {};
    return { WIFEXITED(status) && WEXITSTATUS(status) == 0, seconds(usage.ru_utime) + seconds(usage.ru_stime),
        static_cast<double>(usage.ru_maxrss) / 1024.0 };
}

void inChildBenchmark(benchmark::State& state, const std::function<void(const std::string&)>& read)
{
    const int tracks = static_cast<int>(state.range(0));
    const std::string path = libraryPath(tracks);
    Reading r;
    for (auto _ : state) {
        r = inChild([&](const std::function<void()>& sample) {
            read(path);
            sample();
        });
        if (!r.Ok) {
            state.SkipWithError("the reading in the child failed");
            return;
        }
        state.SetIterationTime(r.CpuSeconds);
    }
    state.counters["peak_growth/file"] = r.PeakGrowthMB / fileMB(tracks);
    state.counters["heap_MB"] = r.HeapMB;
}

void BM_ReaderInChild(benchmark::State& state)
{
    inChildBenchmark(state, [](const std::string& path) { iTunesClass library { platform::FolderItem(path) }; });
}

void BM_PugixmlInChild(benchmark::State& state)
{
    inChildBenchmark(state, [](const std::string& path) {
        pugi::xml_document doc;
        doc.load_file(path.c_str());
    });
}

void processBenchmark(benchmark::State& state, const std::vector<std::string>& command)
{
    const int tracks = static_cast<int>(state.range(0));
    ProcessRun r;
    for (auto _ : state) {
        r = runProcess(command);
        if (!r.Ok) {
            state.SkipWithError(("failed: " + command[0]).c_str());
            return;
        }
        state.SetIterationTime(r.CpuSeconds);
    }
    state.counters["peak_MB"] = r.PeakMB;
    state.counters["peak/file"] = r.PeakMB / fileMB(tracks);
}

void BM_LibraryStatsProcess(benchmark::State& state)
{
    processBenchmark(state, { LIBRARY_STATS, libraryPath(static_cast<int>(state.range(0))) });
}

void BM_PlistlibProcess(benchmark::State& state)
{
    processBenchmark(state,
        { "python3", "-c", "import plistlib, sys; plistlib.load(open(sys.argv[1], 'rb'))",
            libraryPath(static_cast<int>(state.range(0))) });
}

// Freed memory stays in the process from the first warm benchmark on; the forked and spawned runs
// come before it.
void keepFreedMemory()
{
    static const bool once = [] {
        mallopt(M_MMAP_MAX, 0);
        mallopt(M_TRIM_THRESHOLD, INT_MAX);
        return true;
    }();
    (void)once;
}

double threadCpuSeconds()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

// The reader and pugixml in turns, each pass timed on its own, so that a change of the machine's
// load meets both alike; the iteration time is the reader's. A pass times the reading (what
// start-up waits for) and, apart, the freeing of what was read (which happens at quit). The ratio is
// the median of the pairs' ratios of reading.
void BM_Warm(benchmark::State& state)
{
    const int tracks = static_cast<int>(state.range(0));
    const std::string path = libraryPath(tracks);
    keepFreedMemory();
    struct Times {
        double Read = 0;
        double Free = 0;
    };
    const std::function<Times()> reader = [&] {
        const double start = threadCpuSeconds();
        auto library = std::make_unique<iTunesClass>(platform::FolderItem(path));
        const double read = threadCpuSeconds();
        if (library->Tracks().size() != static_cast<size_t>(tracks))
            state.SkipWithError("the reader did not read every track");
        benchmark::DoNotOptimize(library->Tracks().data());
        const double checked = threadCpuSeconds();
        library.reset();
        return Times { read - start, threadCpuSeconds() - checked };
    };
    const std::function<Times()> pugi = [&] {
        const double start = threadCpuSeconds();
        auto doc = std::make_unique<pugi::xml_document>();
        const bool parsed = static_cast<bool>(doc->load_file(path.c_str()));
        const double read = threadCpuSeconds();
        if (!parsed)
            state.SkipWithError("pugixml could not parse the library");
        benchmark::DoNotOptimize(doc->first_child());
        const double checked = threadCpuSeconds();
        doc.reset();
        return Times { read - start, threadCpuSeconds() - checked };
    };
    reader(); // the untimed passes
    pugi();
    std::vector<double> readerTimes, pugiTimes, ratios, readerFrees, pugiFrees;
    for (auto _ : state) {
        // Turn about which goes first, so that neither always finds the other's leftovers.
        const bool readerFirst = readerTimes.size() % 2 == 0;
        const Times first = readerFirst ? reader() : pugi();
        const Times second = readerFirst ? pugi() : reader();
        const Times& r = readerFirst ? first : second;
        const Times& p = readerFirst ? second : first;
        readerTimes.push_back(r.Read);
        pugiTimes.push_back(p.Read);
        readerFrees.push_back(r.Free);
        pugiFrees.push_back(p.Free);
        ratios.push_back(r.Read / p.Read);
        state.SetIterationTime(r.Read);
    }
    state.counters["reader_ms"] = median(readerTimes) * 1e3;
    state.counters["pugixml_ms"] = median(pugiTimes) * 1e3;
    state.counters["ratio"] = median(ratios);
    state.counters["reader_free_ms"] = median(readerFrees) * 1e3;
    state.counters["pugixml_free_ms"] = median(pugiFrees) * 1e3;
    state.counters["file_MB"] = fileMB(tracks);
}

BENCHMARK(BM_ReaderInChild)->Arg(10000)->Arg(100000)->UseManualTime()->Iterations(1)->Repetitions(3)->Unit(
    benchmark::kMillisecond);
BENCHMARK(BM_PugixmlInChild)->Arg(10000)->Arg(100000)->UseManualTime()->Iterations(1)->Repetitions(3)->Unit(
    benchmark::kMillisecond);
BENCHMARK(BM_LibraryStatsProcess)->Arg(0)->Arg(kWholeProcess)->UseManualTime()->Iterations(1)->Repetitions(3)->Unit(
    benchmark::kMillisecond);
BENCHMARK(BM_PlistlibProcess)->Arg(kWholeProcess)->UseManualTime()->Iterations(1)->Repetitions(3)->Unit(
    benchmark::kMillisecond);
BENCHMARK(BM_Warm)->Arg(10000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);

// Prints the runs as usual and keeps each one's time (the median when there are repetitions, the
// only run otherwise) and counters for the ratios at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& run : runs) {
            if (run.error_occurred)
                continue;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            const std::string name = run.run_name.function_name + "/" + run.run_name.args;
            // A single run stands until a median of the same benchmark comes.
            if (!median && (run.run_type != Run::RT_Iteration || Medians.count(name)))
                continue;
            if (median)
                Medians.insert(name);
            // Manual time (the child's CPU time) is reported as real time.
            const bool manual = run.run_name.time_type == "manual_time";
            const double perIteration = manual ? run.GetAdjustedRealTime() : run.GetAdjustedCPUTime();
            Ms[name] = perIteration / benchmark::GetTimeUnitMultiplier(run.time_unit) * 1e3;
            for (const auto& [counter, value] : run.counters)
                Counters[name + "." + counter] = value;
        }
    }
    double Get(const std::map<std::string, double>& map, const std::string& key) const
    {
        const auto it = map.find(key);
        return it == map.end() ? 0.0 : it->second;
    }
    std::map<std::string, double> Ms, Counters;
    std::set<std::string> Medians;
};

} // namespace

int main(int argc, char** argv)
{
    for (int tracks : { 0, 10000, 100000 }) {
        if (!generate(tracks)) {
            std::fprintf(stderr, "could not generate the %d-track library with tools/make_itunes_library.py\n", tracks);
            return 1;
        }
    }
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto ms = [&](const std::string& name) { return reporter.Get(reporter.Ms, name); };
    const auto counter = [&](const std::string& name) { return reporter.Get(reporter.Counters, name); };

    std::printf("\nCPU times; medians where there are repetitions.\n");
    for (int tracks : kSizes) {
        const std::string n = "BM_Warm/" + std::to_string(tracks);
        if (counter(n + ".ratio") > 0)
            std::printf("%6d tracks, %.1f MB, warm in one process, in turns (freed memory kept in the process: "
                        "M_MMAP_MAX 0, M_TRIM_THRESHOLD 2 GiB): reader %.1f ms, pugixml DOM parse %.1f ms, "
                        "ratio %.2f (goal <= 1.0); freeing what was read, apart: reader %.1f ms, pugixml %.1f ms\n",
                tracks, fileMB(tracks), counter(n + ".reader_ms"), counter(n + ".pugixml_ms"), counter(n + ".ratio"),
                counter(n + ".reader_free_ms"), counter(n + ".pugixml_free_ms"));
    }
    const std::string whole = std::to_string(kWholeProcess);
    const double stats = ms("BM_LibraryStatsProcess/" + whole), plist = ms("BM_PlistlibProcess/" + whole);
    if (stats > 0 && plist > 0) {
        std::printf("%6d tracks, %.1f MB, whole process, fresh processes: library_stats %.0f ms, plistlib.load "
                    "%.0f ms: plistlib / library_stats %.1f (goal >= 20)\n",
            kWholeProcess, fileMB(kWholeProcess), stats, plist, plist / stats);
        std::printf("%6d tracks, peak memory of the whole process / file size: library_stats %.2f (goal <= 1.1), "
                    "plistlib %.2f\n",
            kWholeProcess, counter("BM_LibraryStatsProcess/" + whole + ".peak/file"),
            counter("BM_PlistlibProcess/" + whole + ".peak/file"));
    }
    if (ms("BM_LibraryStatsProcess/0") > 0)
        std::printf("       library_stats on an empty library (the process start alone): %.0f ms, peak %.1f MB\n",
            ms("BM_LibraryStatsProcess/0"), counter("BM_LibraryStatsProcess/0.peak_MB"));
    for (int tracks : kSizes) {
        const std::string n = std::to_string(tracks);
        const double reader = ms("BM_ReaderInChild/" + n), pugi = ms("BM_PugixmlInChild/" + n);
        if (reader > 0 && pugi > 0)
            std::printf("%6d tracks, one reading in a forked child: reader %.0f ms, pugixml %.0f ms, ratio %.2f; "
                        "growth of peak memory / file size: reader %.2f, pugixml %.2f\n",
                tracks, reader, pugi, reader / pugi, counter("BM_ReaderInChild/" + n + ".peak_growth/file"),
                counter("BM_PugixmlInChild/" + n + ".peak_growth/file"));
    }
    benchmark::Shutdown();
    return 0;
}
