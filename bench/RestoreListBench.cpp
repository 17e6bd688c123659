// The restore page's list of backups with 2,000 backups in the Backup folder: rows filled per second
// and the longest pause of the event loop while the list fills, from the moment the page opens,
// against a named reference in the same run: the fill as it was before, which read the whole Backup
// folder again for every row, on the event loop.
//
//     build/bench/RestoreListBench [--benchmark_repetitions=N]
//
// Both fill the list of a real restore page on a shown frame window (offscreen). The pause is the
// longest time between two turns of the event loop, as a zero-interval timer sees it; rows per
// second count the rows from the opening until the last one is in the list.

#include "app/winBackup.h"
#include "app/winMain.h"
#include "bench/BackupFolder.h"
#include "frame/AppVMK.h"
#include "frame/DateHelper.h"
#include "frame/ui/MainWindowVMK.h"
#include "platform/Variant.h"
#include "platform/Yield.h"
#include "platform/ui/Listbox.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kBackups = 2000;

/// A Backup folder with kBackups backups as the main page writes them (a folder named by the file
/// date-time holding its copy), made once.
const platform::FolderItem& backupFolder()
{
    static QTemporaryDir dir;
    static const platform::FolderItem folder = [] {
        const QString root = dir.path() + QStringLiteral("/Backup");
        bench::MakeBackups(root, kBackups);
        return platform::FolderItem(root.toStdString());
    }();
    return folder;
}

/// Runs the event loop while `busy` holds; answers the longest time between two of its turns, the
/// time before the first turn included. `start` runs first, as part of that time.
struct Pauses {
    double seconds = 0;
    double longestPauseSeconds = 0;
};

Pauses runMeasured(const std::function<void()>& start, const std::function<bool()>& busy)
{
    QElapsedTimer clock;
    qint64 last = 0, longest = 0;
    QTimer ticker;
    ticker.setInterval(0);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - last);
        last = now;
    });
    ticker.start();
    clock.start();
    start();
    while (busy())
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    const qint64 end = clock.nsecsElapsed();
    longest = std::max(longest, end - last);
    return {static_cast<double>(end) / 1e9, static_cast<double>(longest) / 1e9};
}

/// The fill before this change, kept here as the reference: the folder is counted and item i is
/// taken for every row, each a full reading of the folder, all inside the list's Open handler.
void fillReadingTheFolderPerRow(platform::ui::Listbox& list, const platform::FolderItem& folder)
{
    list.DeleteAllRows();
    for (size_t i = 1; i <= folder.Count(); ++i) {
        const std::optional<platform::FolderItem> item = folder.Item(i);
        const auto date = item ? DateHelper::StringToDate(item->Name()) : std::nullopt;
        if (date) {
            list.AddRow(date->SQLDateTime());
            list.SetRowTag(list.LastIndex(),
                           platform::Variant(std::make_shared<platform::FolderItem>(item->Child(winMain::kBackupFileName))));
        }
        platform::yieldPoint();
    }
}

void closePage(winBackup* page)
{
    page->Close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void report(benchmark::State& state, int rows, double longestPause)
{
    state.SetItemsProcessed(state.iterations() * rows);
    state.counters["rows"] = rows;
    state.counters["longest_pause_ms"] = longestPause * 1e3;
}

/// The page as built: the folder is read once at the opening, the rows come from the page's own
/// cooperative thread with a yield per item.
void RestoreListFilledByThePage(benchmark::State& state)
{
    App().BackupFolder = backupFolder();
    double longest = 0;
    int rows = 0;
    for (auto _ : state) {
        auto* page = new winBackup();
        const Pauses p = runMeasured([page] { page->Show(true); }, [page] { return page->Filling(); });
        state.SetIterationTime(p.seconds);
        longest = std::max(longest, p.longestPauseSeconds);
        rows = page->lstBackup->ListCount();
        closePage(page);
    }
    report(state, rows, longest);
}

/// Reference: the same page, its list filled by the former fill on the event loop.
void RestoreListReadingTheFolderPerRow(benchmark::State& state)
{
    double longest = 0;
    int rows = 0;
    for (auto _ : state) {
        // Without a Backup folder the page's own fill adds nothing.
        App().BackupFolder.reset();
        auto* page = new winBackup();
        page->Show(true);
        bool done = false;
        const Pauses p = runMeasured(
            [&] {
                fillReadingTheFolderPerRow(*page->lstBackup, backupFolder());
                done = true;
            },
            [&] { return !done; });
        state.SetIterationTime(p.seconds);
        longest = std::max(longest, p.longestPauseSeconds);
        rows = page->lstBackup->ListCount();
        closePage(page);
    }
    report(state, rows, longest);
}

BENCHMARK(RestoreListFilledByThePage)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(RestoreListReadingTheFolderPerRow)->UseManualTime()->Unit(benchmark::kMillisecond);

/// The console report, then per run rows per second and the longest pause against the reference.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.iterations == 0)
                continue;
            const auto rate = run.counters.find("items_per_second");
            const auto pause = run.counters.find("longest_pause_ms");
            mFigures[run.run_name.function_name].push_back(
                {rate == run.counters.end() ? 0.0 : static_cast<double>(rate->second),
                 pause == run.counters.end() ? 0.0 : static_cast<double>(pause->second)});
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        const auto& built = mFigures["RestoreListFilledByThePage"];
        const auto& reference = mFigures["RestoreListReadingTheFolderPerRow"];
        std::printf("\nRestore list at %d backups (reference: the former fill, one folder reading per row)\n", kBackups);
        for (size_t i = 0; i < std::min(built.size(), reference.size()); ++i) {
            const Figure& b = built[i];
            const Figure& r = reference[i];
            std::printf("  run %zu: %.0f rows/s vs %.0f rows/s = %.1f x faster; longest pause %.2f ms vs %.2f ms = %.3f x\n",
                        i + 1, b.rowsPerSecond, r.rowsPerSecond, r.rowsPerSecond > 0 ? b.rowsPerSecond / r.rowsPerSecond : 0.0,
                        b.longestPauseMs, r.longestPauseMs, r.longestPauseMs > 0 ? b.longestPauseMs / r.longestPauseMs : 0.0);
        }
    }

private:
    struct Figure {
        double rowsPerSecond;
        double longestPauseMs;
    };
    std::map<std::string, std::vector<Figure>> mFigures;
};

class BenchApp : public AppVMK {};

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The offscreen platform remarks on every window it sizes; that would bury the report.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& message) {
        if (!message.contains(QLatin1String("propagateSizeHints")))
            std::fprintf(stderr, "%s\n", qPrintable(message));
    });
    QApplication qt(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    BenchApp app;
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    if (MainWindowVMK::Exists())
        MainWindowVMK::Instance().Close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
