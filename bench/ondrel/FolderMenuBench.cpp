// Opening the create-node menu when a module folder links to a large tree (a home
// folder, /usr): the first opening, which scans up to the bounds, and a repeated one
// while nothing changed. Building the menu only; showing it is the framework's.

#include "editor/CreateNodeMenu.h"
#include "editor/PatchFolderMenu.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

std::string Numbered(const char* prefix, int number)
{
    std::string name = prefix;
    name += std::to_string(number);
    return name;
}

// A module folder holding two patches and a link to a tree of 100 x 100 folders with
// three files each and a patch in every 37th, all last changed an hour ago.
struct LinkedTree {
    fs::path root = fs::temp_directory_path() / ("ondrel-folder-bench-" + std::to_string(::getpid()));
    fs::path modules = root / "modules";

    LinkedTree()
    {
        fs::remove_all(root);
        const fs::path library = root / "library";
        const auto hourAgo = fs::file_time_type::clock::now() - std::chrono::hours(1);
        for (int i = 0; i < 100; ++i) {
            for (int j = 0; j < 100; ++j) {
                const fs::path folder = library / Numbered("f", i) / Numbered("g", j);
                fs::create_directories(folder);
                for (const char* name : {"notes.txt", "sample.wav", "image.png"})
                    std::ofstream(folder / name) << "x";
                if ((i * 100 + j) % 37 == 0)
                    std::ofstream(folder / "patch.ondrel") << "{}";
                fs::last_write_time(folder, hourAgo);
            }
            fs::last_write_time(library / Numbered("f", i), hourAgo);
        }
        fs::create_directories(modules);
        std::ofstream(modules / "a.ondrel") << "{}";
        std::ofstream(modules / "b.ondrel") << "{}";
        fs::create_directory_symlink(library, modules / "library");
        fs::last_write_time(library, hourAgo);
        fs::last_write_time(modules, hourAgo);
    }
    ~LinkedTree() { fs::remove_all(root); }
};

const LinkedTree& Tree()
{
    static LinkedTree tree;
    return tree;
}

void FirstOpening(benchmark::State& state)
{
    const std::vector<juce::File> folders{juce::File(Tree().modules.string())};
    size_t items = 0;
    for (auto _ : state) {
        PatchFolderListing listing(FirstModuleItemId);
        CreateNodeMenu menu = BuildCreateNodeMenu(folders, listing);
        items = menu.patchFilesByItemId.size();
        benchmark::DoNotOptimize(menu.menu.getNumItems());
    }
    state.counters["patches"] = double(items);
}

void RepeatedOpening(benchmark::State& state)
{
    const std::vector<juce::File> folders{juce::File(Tree().modules.string())};
    PatchFolderListing listing(FirstModuleItemId);
    BuildCreateNodeMenu(folders, listing);
    for (auto _ : state) {
        CreateNodeMenu menu = BuildCreateNodeMenu(folders, listing);
        benchmark::DoNotOptimize(menu.menu.getNumItems());
    }
    state.counters["scans"] = double(listing.GetScanCount());
}

} // namespace

BENCHMARK(FirstOpening)->Unit(benchmark::kMillisecond);
BENCHMARK(RepeatedOpening)->Unit(benchmark::kMillisecond);
