// A frame of the sky with star labels, drawn into the host's pixels as the program asks for
// it, allocates nothing once the first frames have made what they keep. Every allocation of
// the process goes through the counting operators below.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "sky/engine/star_labels.h"
#include "sky/tests/host_frame.h"
#include "sky/tests/sky_host.h"

namespace {

std::atomic<long> gAllocations{0};

void* Counted(std::size_t bytes) {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(bytes ? bytes : 1)) return p;
    throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t bytes) { return Counted(bytes); }
void* operator new[](std::size_t bytes) { return Counted(bytes); }
void* operator new(std::size_t bytes, const std::nothrow_t&) noexcept {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(bytes ? bytes : 1);
}
void* operator new[](std::size_t bytes, const std::nothrow_t&) noexcept {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(bytes ? bytes : 1);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

TEST(FrameAllocations, ALabelledFrameAllocatesNothing) {
    win32::SetScreenMode(640, 480, 16);
    auto& host = sky_host::TheHost();
    host = {};
    host.folders = {KV3_APP_DIR};
    sky_host::Install();
    sky_host::HostFrame frame;
    ASSERT_TRUE(sky_host::StartHostFrame(602, 433, &frame));
    sky_host::LookAtOrion(GetSkyDataPtr());
    // The stars and their labels; the bodies' dots go through the platform's ellipses, whose
    // regions allocate.
    GetSkyDataPtr()->View.ShowPlanets = GetSkyDataPtr()->View.ShowSatellites = 0;
    // The first frames load what the library keeps: glyphs, pens, scratch rows.
    sky_host::DrawHostFrame(frame);
    sky_host::DrawHostFrame(frame);
    ASSERT_GT(sky::FrameCounters[sky::kStarsLabelEligible], 0u) << "the frame labels stars";
    const long before = gAllocations.load();
    sky_host::DrawHostFrame(frame);
    EXPECT_EQ(gAllocations.load() - before, 0);
    sky_host::EndHostFrame(frame);
}

}  // namespace
