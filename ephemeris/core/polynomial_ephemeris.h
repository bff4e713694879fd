// The polynomial ephemeris's part of the library state.
#pragma once

namespace ephemeris {

// True when load_polynomials_header has read a file and no load has failed since the
// library's last shut-down.
bool PolynomialEphemerisAvailable();
// Frees the headers' arrays and record buffers and closes both files (PlanetShuts).
void ReleasePolynomialEphemeris();

namespace polynomial_vector {

// DE102's six chains of position and velocity by at most `lanes` 64-bit lanes a vector: 8 with
// AVX-512, 4 with AVX2, 0 for the scalar loops, never more than the processor has (chosen at
// load). Lets the tests hold each path to the scalar loops' bits.
__attribute__((visibility("default"))) void LimitLanes(int lanes);

}  // namespace polynomial_vector

}  // namespace ephemeris
