// Tests over the shipped data files, loaded as the sky library's start-up loads them.
#pragma once

#include <gtest/gtest.h>

#include "ephemeris/EPHEM32.h"
#include "ephemeris/tests/fixture_files.h"

namespace fixtures {

class ShippedData : public ::testing::Test {
  protected:
    void SetUp() override { Load(true); }
    void TearDown() override { PlanetShuts(); }
    // The physical data, the series and ΔT; the polynomial ephemeris too when asked.
    static void Load(bool polynomials) {
        PlanetShuts();
        ServedFolder() = KV3_SOURCE_DIR "/data";
        SetCheckOnHDProc(OpenServed);
        ASSERT_EQ(load_planet_globals(), 1);
        ASSERT_EQ(load_coefficients(), 1);
        ASSERT_EQ(load_ET_UT(), 1);
        if (!polynomials) return;
        load_polynomials_header(0);
        load_polynomials_header(1);
    }
};

}  // namespace fixtures
