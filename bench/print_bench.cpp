// One printed A4 page at 300 dpi with every layer of the sky library on (stars, deep sky,
// constellations, the grid, the reference marks, labels), the information panel and the
// legend, drawn on the PDF printer and written to a PDF file. The anchor: one 602 x 433 frame of
// the same view into the host's pixels.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "platform/win32/gdi.h"
#include "sky/engine/engine.h"
#include "sky/engine/ephemeris_startup.h"
#include "sky/engine/horizon_equatorial.h"
#include "sky/engine/print_job.h"
#include "sky/tests/host_frame.h"
#include "sky/tests/sky_host.h"

namespace {

// Takes the place of the coefficient loading step when the data file is absent; it loads nothing
// and returns 1.
int PretendCoefficients() { return 1; }

// Brings up the library and sets the view that both benchmarks draw. The host's folder and the
// replaced startup step must be in place before StartHostFrame, and the view can be set only after
// it.
bool StartSky(sky_host::HostFrame* frame) {
    win32::SetScreenMode(640, 480, 16);
    auto& host = sky_host::TheHost();
    host = {};
    host.folders = {KV3_APP_DIR};
    sky_host::Install();
    if (!std::filesystem::exists(std::string(KV3_APP_DIR) + "/PLANDATA/BINCOEF.DAT"))
        sky::EphemerisSteps[sky::kLoadCoefficients].run = PretendCoefficients;
    if (!sky_host::StartHostFrame(602, 433, frame)) return false;
    // With these hooks cleared no bodies are drawn. The hooks are global, so callers save them
    // before this call and put them back afterwards.
    sky::Layers.DrawBodies = nullptr;
    sky::Layers.DrawMinorBodies = nullptr;
    SkyState* sky = GetSkyDataPtr();
    sky_host::LookAtOrion(sky);
    sky->Server.CentreType = 0;
    sky->Server.CentreObject = 3;
    sky->Server.SurfaceFlag = 1;
    SkyViewPart& v = sky->View;
    v.ShowStars = v.ShowDeepSky = v.ShowConstellations = v.ShowSkyGrid = v.ShowReferenceMarks = 1;
    v.SkyGridDensity = 2;
    v.SkyGridLabels = 1;
    v.DeepSkyLabelMode = 1;
    v.ConstellationNameStyle = 2;
    v.ShowHorizonLine = v.ShowCelestialEquator = v.ShowEcliptic = v.ShowZenith = 1;
    v.ShowVernalEquinox = v.ShowCelestialPole = v.ShowEclipticPole = 1;
    // One frame is drawn here, so the work of the first frame stays out of the timed loops.
    sky_host::DrawHostFrame(*frame);
    return true;
}

void PrintedPage(benchmark::State& state) {
    // A writable array, since mkdtemp replaces the X's in place with the name it chose.
    char folder[] = "/tmp/print-bench-XXXXXX";
    if (!mkdtemp(folder)) {
        state.SkipWithError("no scratch folder");
        return;
    }
    // Set before the first page is printed, so that the PDF files land in the scratch folder.
    setenv("KV3_DOCUMENTS_DIR", folder, 1);
    sky_host::HostFrame frame;
    const sky::LayerHooks saved = sky::Layers;
    if (!StartSky(&frame)) {
        state.SkipWithError("the sky library did not start");
        return;
    }
    sky::PrintOptions = 1 | 2 | 4 | 8;
    for (auto _ : state) {
        // Every page gets a new printer DC, so its creation is part of the time. A nonzero result
        // is a failure, and the loop must be left after SkipWithError.
        if (sky::PrintSky(win32::CreateDC("WINSPOOL", "PDF", nullptr, nullptr)) != 0) {
            state.SkipWithError("the page was not printed");
            break;
        }
        // Removed inside the loop so that pages do not pile up on the disk; the deletion is timed
        // too.
        std::filesystem::remove(win32::LastPrintedFile());
    }
    sky::Layers = saved;
    sky_host::EndHostFrame(frame);
    std::filesystem::remove_all(folder);
}
BENCHMARK(PrintedPage)->Unit(benchmark::kMillisecond);

// Draws the same view as the printed page. A4 at 300 dpi is about 2480 x 3508 pixels, some 33
// times the 602 x 433 of this frame, which helps when comparing the two times.
void ScreenFrame(benchmark::State& state) {
    sky_host::HostFrame frame;
    const sky::LayerHooks saved = sky::Layers;
    if (!StartSky(&frame)) {
        state.SkipWithError("the sky library did not start");
        return;
    }
    for (auto _ : state) {
        sky_host::DrawHostFrame(frame);
        benchmark::DoNotOptimize(frame.bits);
    }
    sky::Layers = saved;
    sky_host::EndHostFrame(frame);
}
BENCHMARK(ScreenFrame)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
