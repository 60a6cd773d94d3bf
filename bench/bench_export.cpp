// zorvik --export over many tables: the corpus of bench_build (10,000 tables, about 225,000
// fields, one folder) is built plainly, as Do it builds it, and then exported as JSON and as
// HTML (the documenting build, the text made on a second thread meanwhile, the file written
// whole); each export should take at most twice the plain build.
//   bench_export [TABLES]          default 10000
#include "benchutil.h"
#include "corpus.h"
#include "catalogue/doit.h"
#include "export/structure.h"
#include "tables/table.h"

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <unistd.h>

namespace fs = std::filesystem;

// Keeps the catalogue tables open through all five rounds, so each build, plain or documenting,
// reuses the same MainData and TablesData; they are closed only after the final summary.
int main(int argc, char **argv)
{
    const int count = argc > 1 ? std::atoi(argv[1]) : 10000;
    fs::path scratch = fs::temp_directory_path() / ("zorvik-export-bench-" + std::to_string(::getpid()));
    fs::create_directories(scratch / "Data");
    fs::create_directories(scratch / "tables");
    catalogue::createFiles((scratch / "Data").string());
    const Corpus corpus = makeCorpus((scratch / "tables").string() + "/", count);
    const std::vector<std::string> &names = corpus.names, &folders = corpus.folders;
    fs::current_path(scratch);

    tables::Table Current, MainData, TablesData;
    tables::DataSource DataSource2;
    Host host;
    catalogue::setUp(MainData, TablesData, DataSource2);
    catalogue::open(MainData, TablesData, host);
    // Each best starts at 1e9 s, so the first round's times always replace it; the last line
    // reports these minimums, because a single round on a shared machine can run slow.
    double bestBuild = 1e9, bestJson = 1e9, bestHtml = 1e9;
    const int rounds = 5;
    for (int round = 1; round <= rounds; ++round) {
        auto t0 = Clock::now();
        // The plain build with default options is the yardstick each export's time is divided by,
        // giving the printed ratio against the 2.00x limit.
        catalogue::build(Current, MainData, TablesData, DataSource2, names, folders);
        const double build = since(t0);
        auto t9 = Clock::now();
        // Only the time of describing every table by its folder-plus-name path is kept; the
        // descriptions themselves are dropped.
        for (int i = 0; i < count; ++i)
            tables::describeTable(folders[size_t(i)] + names[size_t(i)]);
        const double describing = since(t9);
        // Index 0 of each array is the JSON export and index 1 the HTML export, matching formats
        // and files.
        double times[2], documenting[2], waiting[2], cpu[2];
        size_t sizes[2];
        const exporter::Format formats[2] = {exporter::Format::Json, exporter::Format::Html};
        const char *files[2] = {"out.json", "out.html"};
        for (int k = 0; k < 2; ++k) {
            // As zorvik --export runs it: the text made on a second thread while the build goes on.
            auto t1 = Clock::now();
            // std::clock counts processor time for the whole process, so cpu[k] includes the
            // background text thread and can exceed the wall time.
            const std::clock_t c1 = std::clock();
            exporter::BackgroundText text(formats[k]);
            // Every Describing the build produces is moved into the background text as it comes,
            // while the build goes on to the next table.
            catalogue::build(Current, MainData, TablesData, DataSource2, names, folders,
                             {.unreadable = catalogue::Unreadable::Record,
                              .sink = [&text](catalogue::Describing &&describe) { text.add(std::move(describe)); }});
            documenting[k] = since(t1);
            auto t2 = Clock::now();
            // finish waits for the text thread, so waiting[k] is only the part of text making that
            // outlasted the build.
            const auto described = text.finish();
            waiting[k] = since(t2);
            const std::vector<std::string_view> pieces = text.text().pieces();
            exporter::writeWhole(files[k], pieces);
            // times[k] runs from t1, so it covers the build, the wait and the file write; the
            // printed file time is what remains after subtracting documenting and waiting.
            times[k] = since(t1);
            cpu[k] = double(std::clock() - c1) / CLOCKS_PER_SEC;
            // The export's size is the byte total of its pieces, printed in MB of 1e6 bytes.
            sizes[k] = 0;
            for (std::string_view p : pieces)
                sizes[k] += p.size();
        }
        std::printf("round %d: plain build %.3f s | --export out.json %.3f s (%.2fx, limit 2.00x, %.1f MB) | "
                    "--export out.html %.3f s (%.2fx, limit 2.00x, %.1f MB)\n",
                    round, build, times[0], times[0] / build, sizes[0] / 1e6, times[1], times[1] / build, sizes[1] / 1e6);
        bestBuild = std::min(bestBuild, build);
        bestJson = std::min(bestJson, times[0]);
        bestHtml = std::min(bestHtml, times[1]);
        std::printf("         describing alone (open, describe, close) %.3f s\n", describing);
        std::printf("         of which the documenting build %.3f / %.3f s, then waiting for the rest of the text "
                    "%.3f / %.3f s, the file %.3f / %.3f s; processor time of both threads %.3f / %.3f s\n",
                    documenting[0], documenting[1], waiting[0], waiting[1], times[0] - documenting[0] - waiting[0],
                    times[1] - documenting[1] - waiting[1], cpu[0], cpu[1]);
    }
    std::printf("best of %d rounds (the machine is shared): plain build %.3f s | --export out.json %.3f s = %.2fx "
                "(limit 2.00x) | --export out.html %.3f s = %.2fx (limit 2.00x)\n",
                rounds, bestBuild, bestJson, bestJson / bestBuild, bestHtml, bestHtml / bestBuild);
    Current.Close();
    MainData.Close();
    TablesData.Close();
    fs::current_path(fs::temp_directory_path());
    fs::remove_all(scratch);
    return 0;
}
