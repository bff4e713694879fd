// The station model on a station of 20 modules of about 250 faces each: the docking check of
// a new module against the whole station, and reading the station from its file. Anchors in
// the same program: a transform of every vertex of the station into world coordinates, and
// 20 engine copies of the module clump.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/win32/kernel.h"
#include "station/catalogue.h"
#include "station/collision.h"
#include "station/station_file.h"
#include "testing/temp_folder.h"
#include "bench/module_shape.h"

namespace {

using bench_station::kModule;

// Built once and shared by the benchmarks below, so a benchmark that changes the tree has to undo
// it. The folder is declared first and so is destroyed last, after the model.
struct Station {
    testing_support::TempFolder folder;
    station::StationModel model;
    std::string file;
    int polygons = 0;

    Station() {
        RwOpen("MSWindows", nullptr);
        // The shape has to be on disk before the descriptor is created from its name and the root
        // folder.
        folder.Write("MODULE.SHP", kModule);
        std::string root = win32::WindowsPath(folder.path()) + "\\";
        model.catalogue.reset(new station::ModuleInstance[1]);
        model.catalogue[0].descriptor =
            station::CreateModuleDescriptor("M", "MODULE.SHP", "", "NONE", "", root.c_str());
        model.moduleCount = 1;
        model.tree = station::StationTree::CreateHolder();
        // A chain of 20, each docked by its bottom port on the top port of the one before.
        station::StationNode* parent = station::AddModuleNode(model.tree, nullptr);
        model.catalogue[0].CopyTo(station::NodeModule(parent));
        // Starts at 1 because the root node already exists: 1 + 19 gives the 20 modules. In
        // AlignPorts the second argument is the module's own port and the third the parent's, so
        // port 1 of each new module meets port 0 of the one before.
        for (int i = 1; i < 20; ++i) {
            station::StationNode* node = station::AddModuleNode(model.tree, parent);
            model.catalogue[0].CopyTo(station::NodeModule(node));
            station::NodeModule(node)->AlignPorts(station::NodeModule(parent), 1, 0);
            parent = node;
        }
        // The count for the root module's clump alone, not a sum over the 20 nodes.
        polygons = RwGetClumpNumPolygons(station::NodeModule(model.tree->first)->portSet.clump);
        file = win32::WindowsPath(folder / "STATION.KVS");
        model.SaveStation(file.c_str());
    }
    // The modules in the tree go first, while the descriptor and the catalogue they were copied
    // from still exist.
    ~Station() {
        station::FreeStationModules(model.tree, model.tree->first, 0);
        framework::FreePtr(model.catalogue[0].descriptor);
        model.catalogue.reset();
    }
    station::StationNode* Nth(int n) { return station::StationTree::Nth(model.tree, n); }
};

// The static is built on the first call. Every benchmark calls this before its loop, so building
// and saving the station is not timed.
Station& TheStation() {
    static Station s;
    return s;
}

// A new module on the side port of the 11th.
void CheckDockingOfANewModule(benchmark::State& state) {
    Station& s = TheStation();
    station::StationNode* parent = s.Nth(11);
    // The new node joins the tree before the check, so the tree holds 21 modules while the loop
    // runs.
    station::StationNode* node = station::AddModuleNode(s.model.tree, parent);
    station::ModuleInstance* m = station::NodeModule(node);
    s.model.catalogue[0].CopyTo(m);
    m->AlignPorts(station::NodeModule(parent), 1, 2);
    // The same port index, 2, is used to align the module, to check it and to undock it
    // afterwards; the three have to agree.
    station::ModulePort* port = station::NodeModule(parent)->portSet.ports[2];
    station::StationCollision answer = station::kCollisionUntested;
    for (auto _ : state) {
        answer = station::CheckDocking(s.model.tree->first, m, port);
        benchmark::DoNotOptimize(answer);
    }
    // The numeric value of the last answer, not a count of collisions.
    state.counters["collides"] = answer;
    state.counters["faces"] = s.polygons;
    // Frees the parent's port and removes the extra node, so that a repeated run and the later
    // benchmarks find the chain of 20 again.
    station::NodeModule(parent)->Undock(2);
    s.model.FreeStationModules(node, node->depth);
}
BENCHMARK(CheckDockingOfANewModule)->Unit(benchmark::kMillisecond);

void WorldVerticesAnchor(benchmark::State& state) {
    Station& s = TheStation();
    RwMatrix4d* world = RwCreateMatrix();
    for (auto _ : state) {
        float sum = 0;
        for (station::StationNode* n = s.model.tree->first; n; n = station::StationTree::Next(n)) {
            RwClump* c = station::NodeModule(n)->portSet.clump;
            // The matrix takes in the transforms of the parent clumps, which puts the vertices of
            // a docked module in world coordinates. One matrix is reused for all the modules.
            RwGetClumpLTM(c, world);
            // Vertex indices run from 1 to the count inclusive. Each vertex is read into a local
            // point and transformed there, so the clump is unchanged.
            for (int v = 1, count = RwGetClumpNumVertices(c); v <= count; ++v) {
                RwV3d p;
                RwGetClumpVertex(c, v, &p);
                RwTransformPoint(&p, world);
                sum += p.x;
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    RwDestroyMatrix(world);
}
BENCHMARK(WorldVerticesAnchor)->Unit(benchmark::kMillisecond);

void ReadTwentyModuleStation(benchmark::State& state) {
    Station& s = TheStation();
    station::StationModel loaded;
    loaded.catalogue.reset(new station::ModuleInstance[1]);
    // The descriptor is borrowed from the shared station, which remains its owner.
    loaded.catalogue[0].descriptor = s.model.catalogue[0].descriptor;
    loaded.moduleCount = 1;
    loaded.tree = station::StationTree::CreateHolder();
    int modules = 0;
    for (auto _ : state) {
        if (!loaded.LoadStation(s.file.c_str())) state.SkipWithError("the station did not load");
        // Reset on each pass, so the counter gives the size of the last load and not a running
        // total. The walk over the nodes is timed along with the load.
        modules = 0;
        for (station::StationNode* n = loaded.tree->first; n; n = station::StationTree::Next(n)) ++modules;
    }
    state.counters["modules"] = modules;
    // Drops the borrowed pointer before the local model is destroyed, because the shared station
    // still uses the descriptor and frees it at the end.
    loaded.catalogue[0].descriptor = nullptr;
}
BENCHMARK(ReadTwentyModuleStation)->Unit(benchmark::kMillisecond);

void TwentyClumpCopiesAnchor(benchmark::State& state) {
    Station& s = TheStation();
    RwClump* module = s.model.catalogue[0].portSet.clump;
    // Each copy is destroyed before the next is made, so only one is alive at a time and the
    // figure includes 20 destructions.
    for (auto _ : state)
        for (int i = 0; i < 20; ++i) RwDestroyClump(RwDuplicateClump(module));
}
BENCHMARK(TwentyClumpCopiesAnchor)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
