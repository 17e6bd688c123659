// The duplicate finder and its fingerprint, with references in the same run:
//
// - The fingerprint of one 4-minute track against Chromaprint's fpcalc on the same file. fpcalc is
//   a process of its own, so ours is timed both ways: in this process (the finder's real use) and
//   in a fresh child process that only fingerprints the track and ends (start-up, FFmpeg set-up
//   and all, like fpcalc). The times compared are process times: user + system CPU of the child
//   (wait4), or of this process for the in-process run. Wall times are shown as counters.
// - DuplicateTracks on a library of 1,000 real audio files with 50 planted pairs of one sound in
//   two encodings: tracks per second in a fresh child process (the fingerprint cache lives for the
//   process, so each run starts cold), whether every planted pair is found, and how many groups
//   are not planted pairs. The reference is fpcalc on every 20th file of the same library.
//   A second figure repeats the search in this process with every fingerprint cached.
//
//     build/bench/DuplicateFinderBench [--benchmark_filter=...]
//
// The audio is generated on first use into the build folder (bench-data/), by
// tools/make_audio_library.py (sox and ffmpeg); the 1,000 files take several minutes to make.
// No program log is installed, so the finder's log lines cost nothing here.

#include "itunes/iTunesClass.h"
#include "itunes/iTunesTrack.h"
#include "platform/sound/FFmpegSoundExport.h"

#include <QProcess>
#include <QStringList>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

class ExposedITunes : public iTunesClass {
public:
    using iTunesClass::iTunesClass;
    using iTunesClass::LoadSongAndSumFrequencyBands;
};

std::string dataFolder(const std::string& name) { return std::string(CORVANE_BINARY_DIR) + "/bench-data/" + name; }

/// Makes a generated library once: FOLDER/iTunes Library.xml, FOLDER/audio/, FOLDER/pairs.txt.
/// The generator writes pairs.txt last and keeps the files that exist, so a half-made folder is
/// finished on the next run, not redone.
bool generate(const std::string& name, const QStringList& options)
{
    const std::string folder = dataFolder(name);
    if (std::filesystem::exists(folder + "/pairs.txt"))
        return true;
    std::fprintf(stderr, "generating %s ...\n", folder.c_str());
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(QStringLiteral("python3"),
        QStringList { QString::fromStdString(std::string(CORVANE_SOURCE_DIR) + "/tools/make_audio_library.py"),
            QString::fromStdString(folder) }
            + options);
    return p.waitForFinished(-1) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

/// The 4-minute track (and its duplicate, unused here).
const std::string& fingerprintLibrary()
{
    static const std::string folder = generate("fingerprint-240",
                                          { QStringLiteral("--tracks"), QStringLiteral("2"), QStringLiteral("--pairs"),
                                              QStringLiteral("1"), QStringLiteral("--min"), QStringLiteral("240"),
                                              QStringLiteral("--max"), QStringLiteral("241"), QStringLiteral("--seed"),
                                              QStringLiteral("2011") })
        ? dataFolder("fingerprint-240")
        : std::string();
    return folder;
}

const std::string& duplicateLibrary()
{
    static const std::string folder = generate("duplicates-1000",
                                          { QStringLiteral("--tracks"), QStringLiteral("1000"), QStringLiteral("--pairs"),
                                              QStringLiteral("50"), QStringLiteral("--seed"), QStringLiteral("2011") })
        ? dataFolder("duplicates-1000")
        : std::string();
    return folder;
}

std::string trackPath(const iTunesTrack& track)
{
    auto file = const_cast<iTunesTrack&>(track).FolderItem();
    return file ? file->NativePath() : std::string();
}

double seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; }

double wallNow()
{
    timespec t {};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

struct ChildRun {
    bool Ok = false;
    double Cpu = 0; ///< user + system seconds of the child
    double Wall = 0;
    std::string Output; ///< what the child wrote to its pipe
};

/// Runs `work` in a forked child and collects what it writes, its CPU time and the wall time.
ChildRun inChild(const std::function<std::string()>& work)
{
    ChildRun run;
    int fds[2];
    if (pipe(fds) != 0)
        return run;
    const double start = wallNow();
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        const std::string out = work();
        size_t done = 0;
        while (done < out.size()) {
            const ssize_t n = write(fds[1], out.data() + done, out.size() - done);
            if (n <= 0)
                _exit(3);
            done += static_cast<size_t>(n);
        }
        _exit(0);
    }
    close(fds[1]);
    char buffer[65536];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;)
        run.Output.append(buffer, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    rusage usage {};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid)
        return run;
    run.Wall = wallNow() - start;
    run.Cpu = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    run.Ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

/// Runs fpcalc on a file and answers its run like inChild. fpcalc ends with code 3 when the
/// decoder reports the end of some files as an error after the fingerprint is printed, so success
/// is a fingerprint on its output.
ChildRun fpcalc(const std::string& file)
{
    ChildRun run;
    int fds[2];
    if (pipe(fds) != 0)
        return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::string program = "fpcalc";
    std::string path = file;
    char* argv[] = { program.data(), path.data(), nullptr };
    const double start = wallNow();
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, "fpcalc", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    char buffer[4096];
    for (ssize_t n; spawned == 0 && (n = read(fds[0], buffer, sizeof buffer)) > 0;)
        run.Output.append(buffer, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    rusage usage {};
    if (spawned != 0 || wait4(pid, &status, 0, &usage) != pid)
        return run;
    run.Wall = wallNow() - start;
    run.Cpu = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    run.Ok = WIFEXITED(status) && run.Output.find("FINGERPRINT=") != std::string::npos;
    return run;
}

/// The 4-minute original: the library's first track.
std::unique_ptr<ExposedITunes> fingerprintTrack(benchmark::State& state)
{
    if (fingerprintLibrary().empty()) {
        state.SkipWithError("the 4-minute track could not be generated");
        return nullptr;
    }
    auto library = std::make_unique<ExposedITunes>(platform::FolderItem(fingerprintLibrary() + "/iTunes Library.xml"));
    if (library->Tracks().empty() || library->Tracks()[0]->TotalTime < 240000) {
        state.SkipWithError("the generated library has no 4-minute track");
        return nullptr;
    }
    state.SetLabel(library->Tracks()[0]->Kind);
    return library;
}

void BM_Fingerprint_InProcess(benchmark::State& state)
{
    auto library = fingerprintTrack(state);
    if (!library)
        return;
    auto& track = *library->Tracks()[0];
    for (auto _ : state) {
        auto print = library->LoadSongAndSumFrequencyBands(track);
        benchmark::DoNotOptimize(print.get());
    }
}

void BM_Fingerprint_FreshProcess(benchmark::State& state)
{
    auto library = fingerprintTrack(state);
    if (!library)
        return;
    auto& track = *library->Tracks()[0];
    double wall = 0;
    for (auto _ : state) {
        const auto run = inChild([&] {
            library->LoadSongAndSumFrequencyBands(track);
            return std::string();
        });
        if (!run.Ok) {
            state.SkipWithError("the fingerprint failed in the child");
            return;
        }
        state.SetIterationTime(run.Cpu);
        wall += run.Wall;
    }
    state.counters["wall_ms"] = benchmark::Counter(wall * 1e3 / static_cast<double>(state.iterations()));
}

void BM_Fpcalc(benchmark::State& state)
{
    auto library = fingerprintTrack(state);
    if (!library)
        return;
    const std::string file = trackPath(*library->Tracks()[0]);
    double wall = 0;
    for (auto _ : state) {
        const auto run = fpcalc(file);
        if (!run.Ok) {
            state.SkipWithError("fpcalc failed (is libchromaprint-tools installed?)");
            return;
        }
        state.SetIterationTime(run.Cpu);
        wall += run.Wall;
    }
    state.counters["wall_ms"] = benchmark::Counter(wall * 1e3 / static_cast<double>(state.iterations()));
}

/// Planted pairs (persistent IDs) of the generated library.
std::vector<std::pair<std::string, std::string>> plantedPairs()
{
    std::vector<std::pair<std::string, std::string>> pairs;
    std::ifstream in(duplicateLibrary() + "/pairs.txt");
    std::string a, b;
    while (in >> a >> b)
        pairs.emplace_back(a, b);
    return pairs;
}

/// Groups as lines of persistent IDs separated by blanks.
std::string groupLines(const std::vector<std::shared_ptr<iTunesTrackList>>& groups)
{
    std::string out;
    for (const auto& group : groups) {
        for (const auto& track : group->Tracks)
            out += track->PersistentID + " ";
        out += "\n";
    }
    return out;
}

/// Counts planted pairs found in one group, and groups that are not exactly a planted pair.
void countGroups(benchmark::State& state, const std::string& lines)
{
    std::map<std::string, int> groupOf;
    std::vector<std::vector<std::string>> groups;
    std::istringstream in(lines);
    for (std::string line; std::getline(in, line);) {
        groups.emplace_back();
        std::istringstream ids(line);
        for (std::string id; ids >> id;) {
            groupOf[id] = static_cast<int>(groups.size());
            groups.back().push_back(id);
        }
    }
    const auto pairs = plantedPairs();
    std::set<std::pair<std::string, std::string>> planted(pairs.begin(), pairs.end());
    int found = 0;
    for (const auto& [a, b] : pairs)
        found += groupOf.count(a) && groupOf.count(b) && groupOf[a] == groupOf[b];
    int other = 0;
    for (const auto& g : groups)
        other += !(g.size() == 2 && (planted.count({ g[0], g[1] }) || planted.count({ g[1], g[0] })));
    state.counters["planted"] = benchmark::Counter(static_cast<double>(pairs.size()));
    state.counters["found"] = benchmark::Counter(found);
    state.counters["other_groups"] = benchmark::Counter(other);
}

std::unique_ptr<iTunesClass> duplicateTracks(benchmark::State& state)
{
    if (duplicateLibrary().empty()) {
        state.SkipWithError("the library of 1,000 files could not be generated");
        return nullptr;
    }
    return std::make_unique<iTunesClass>(platform::FolderItem(duplicateLibrary() + "/iTunes Library.xml"));
}

void BM_DuplicateTracks_Cold(benchmark::State& state)
{
    auto library = duplicateTracks(state);
    if (!library)
        return;
    const double tracks = static_cast<double>(library->Tracks().size());
    std::string lines;
    double wall = 0;
    for (auto _ : state) {
        const auto run = inChild([&] { return groupLines(library->DuplicateTracks()); });
        if (!run.Ok) {
            state.SkipWithError("the search failed in the child");
            return;
        }
        state.SetIterationTime(run.Cpu);
        wall += run.Wall;
        lines = run.Output;
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["tracks_per_s_cpu"] = benchmark::Counter(tracks * iterations, benchmark::Counter::kIsRate);
    state.counters["tracks_per_s_wall"] = benchmark::Counter(tracks * iterations / wall);
    countGroups(state, lines);
}

void BM_DuplicateTracks_Cached(benchmark::State& state)
{
    auto library = duplicateTracks(state);
    if (!library)
        return;
    const double tracks = static_cast<double>(library->Tracks().size());
    std::string lines = groupLines(library->DuplicateTracks()); // fills the fingerprint cache
    for (auto _ : state)
        lines = groupLines(library->DuplicateTracks());
    state.counters["tracks_per_s"]
        = benchmark::Counter(tracks * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    countGroups(state, lines);
}

/// fpcalc over every 20th file of the library, in tracks per CPU second.
void BM_Fpcalc_LibrarySample(benchmark::State& state)
{
    auto library = duplicateTracks(state);
    if (!library)
        return;
    std::vector<std::string> files;
    for (size_t i = 0; i < library->Tracks().size(); i += 20)
        files.push_back(trackPath(*library->Tracks()[i]));
    double wall = 0;
    for (auto _ : state) {
        double cpu = 0;
        for (const auto& file : files) {
            const auto run = fpcalc(file);
            if (!run.Ok) {
                state.SkipWithError(("fpcalc failed on " + file).c_str());
                return;
            }
            cpu += run.Cpu;
            wall += run.Wall;
        }
        state.SetIterationTime(cpu);
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["tracks_per_s_cpu"]
        = benchmark::Counter(static_cast<double>(files.size()) * iterations, benchmark::Counter::kIsRate);
    state.counters["tracks_per_s_wall"] = benchmark::Counter(static_cast<double>(files.size()) * iterations / wall);
}

BENCHMARK(BM_Fingerprint_InProcess)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Fingerprint_FreshProcess)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_Fpcalc)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_DuplicateTracks_Cold)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_DuplicateTracks_Cached)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Fpcalc_LibrarySample)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& run : runs) {
            if (run.error_occurred)
                continue;
            const std::string name = run.run_name.str();
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median")
                continue;
            // Manual time is reported as real time; the in-process fingerprint's process time is
            // its CPU time.
            const double perIteration = name.rfind("BM_Fingerprint_InProcess", 0) == 0
                ? run.GetAdjustedCPUTime()
                : run.GetAdjustedRealTime();
            Seconds[name] = perIteration / benchmark::GetTimeUnitMultiplier(run.time_unit);
            for (const auto& [counter, value] : run.counters)
                Counters[name + "." + counter] = value;
        }
    }
    std::map<std::string, double> Seconds, Counters;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    platform::InstallFFmpegSoundExport();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto get = [&](const std::map<std::string, double>& map, const std::string& key) {
        const auto it = map.find(key);
        return it == map.end() ? 0.0 : it->second;
    };
    const double inProcess = get(reporter.Seconds, "BM_Fingerprint_InProcess/process_time");
    const double fresh = get(reporter.Seconds, "BM_Fingerprint_FreshProcess/iterations:20/manual_time");
    const double reference = get(reporter.Seconds, "BM_Fpcalc/iterations:20/manual_time");
    if (reference > 0) {
        std::printf("\nfingerprint of one 4-minute track, process time: in process %.1f ms, fresh process %.1f ms; "
                    "fpcalc %.1f ms\n",
            inProcess * 1e3, fresh * 1e3, reference * 1e3);
        std::printf("ratio to fpcalc: in process %.3f, fresh process %.3f (goal: fresh process <= 0.3)\n",
            inProcess / reference, fresh / reference);
    }
    const std::string cold = "BM_DuplicateTracks_Cold/iterations:1/manual_time";
    const std::string sample = "BM_Fpcalc_LibrarySample/iterations:1/manual_time";
    const double ours = get(reporter.Counters, cold + ".tracks_per_s_cpu");
    const double theirs = get(reporter.Counters, sample + ".tracks_per_s_cpu");
    if (ours > 0) {
        std::printf("DuplicateTracks, 1,000 files, cold: %.1f tracks per CPU second (%.1f per wall second); "
                    "planted pairs found %.0f of %.0f, other groups %.0f\n",
            ours, get(reporter.Counters, cold + ".tracks_per_s_wall"), get(reporter.Counters, cold + ".found"),
            get(reporter.Counters, cold + ".planted"), get(reporter.Counters, cold + ".other_groups"));
        if (theirs > 0)
            std::printf("fpcalc on the same library: %.1f tracks per CPU second; ratio ours / fpcalc %.2f\n", theirs,
                ours / theirs);
    }
    benchmark::Shutdown();
    return 0;
}
