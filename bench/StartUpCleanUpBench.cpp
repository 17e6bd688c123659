// The start-up clean-up of the Backup folder (what unfinished backups left) over 200 and over 2,000
// backups, and how its time grows from the one to the other: a walk that stays linear grows about
// tenfold. The reference in the same run is the former walk, which took item i of the folder for
// every i, each a full reading of the folder, and so grew with the square of the backups.
//
//     build/bench/StartUpCleanUpBench [--benchmark_repetitions=N]
//
// Both run over real Backup folders of date-named folders, each holding its copy, made once; no
// backup is unfinished, so every run walks all of them and removes nothing.

#include "app/PrefsBackup.h"
#include "bench/BackupFolder.h"
#include "frame/DateHelper.h"
#include "platform/AtomicFile.h"
#include "platform/FolderItem.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kFew = 200;
constexpr int kMany = 2000;

/// A Backup folder of `count` backups as the main page writes them, made once per count.
const platform::FolderItem& backupFolder(int count)
{
    static std::map<int, std::unique_ptr<QTemporaryDir>> dirs;
    static std::map<int, platform::FolderItem> folders;
    if (const auto found = folders.find(count); found != folders.end())
        return found->second;
    auto& dir = dirs[count] = std::make_unique<QTemporaryDir>();
    const QString root = dir->path() + QStringLiteral("/Backup");
    bench::MakeBackups(root, count);
    return folders[count] = platform::FolderItem(root.toStdString());
}

/// The former walk, kept as the reference: the folder counted, and item i taken for every i (each
/// a full reading and sort of the folder), and the same for every date-named folder's own items.
void removeUnfinishedItemByItem(const platform::FolderItem& backups)
{
    platform::RemoveLeftoverTemporaryItems(backups);
    const auto itemsOf = [](const platform::FolderItem& folder) {
        std::vector<platform::FolderItem> items;
        for (size_t i = 1; i <= folder.Count(); ++i)
            if (auto item = folder.Item(i))
                items.push_back(std::move(*item));
        return items;
    };
    for (const platform::FolderItem& item : itemsOf(backups)) {
        if (!item.Directory() || !DateHelper::StringToDate(item.Name()))
            continue;
        bool unfinished = true;
        for (const platform::FolderItem& entry : itemsOf(item))
            unfinished = unfinished && !entry.Directory() && entry.Name().starts_with("iTunesPrefs.xml.");
        benchmark::DoNotOptimize(unfinished);
    }
}

void StartUpCleanUp(benchmark::State& state)
{
    const platform::FolderItem& folder = backupFolder(static_cast<int>(state.range(0)));
    for (auto _ : state)
        PrefsBackup::RemoveUnfinished(folder);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void StartUpCleanUpItemByItem(benchmark::State& state)
{
    const platform::FolderItem& folder = backupFolder(static_cast<int>(state.range(0)));
    for (auto _ : state)
        removeUnfinishedItemByItem(folder);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(StartUpCleanUp)->Arg(kFew)->Arg(kMany)->Unit(benchmark::kMillisecond);
BENCHMARK(StartUpCleanUpItemByItem)->Arg(kFew)->Arg(kMany)->Unit(benchmark::kMillisecond);

/// The console report, then how much longer 2,000 backups take than 200, for the clean-up and for
/// the reference: per run, and from the medians when there are repetitions (also when only the
/// aggregates are reported).
class GrowthReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const std::string key = run.run_name.function_name + "/" + run.run_name.args;
            if (run.run_type == Run::RT_Iteration && run.iterations > 0)
                mTimes[key].push_back(run.GetAdjustedRealTime());
            else if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                mMedians[key] = run.GetAdjustedRealTime();
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\nGrowth from %d to %d backups (goal <= 15; linear is about 10, the reference walk grows with "
                    "the square)\n",
                    kFew, kMany);
        for (const char* name : {"StartUpCleanUp", "StartUpCleanUpItemByItem"}) {
            const std::string few = std::string(name) + "/" + std::to_string(kFew);
            const std::string many = std::string(name) + "/" + std::to_string(kMany);
            const auto& fewTimes = mTimes[few];
            const auto& manyTimes = mTimes[many];
            for (size_t i = 0; i < std::min(fewTimes.size(), manyTimes.size()); ++i)
                print(name, ("run " + std::to_string(i + 1)).c_str(), manyTimes[i], fewTimes[i]);
            if (mMedians.count(few) && mMedians.count(many))
                print(name, "medians", mMedians[many], mMedians[few]);
        }
    }

private:
    static void print(const char* name, const char* which, double many, double few)
    {
        std::printf("  %s, %s: %.3f ms vs %.3f ms = %.1f x\n", name, which, many, few, few > 0 ? many / few : 0.0);
    }

    std::map<std::string, std::vector<double>> mTimes;
    std::map<std::string, double> mMedians;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    GrowthReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
