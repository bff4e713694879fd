// Writes the reference table of the eclipse tests from the npm package astronomy-engine (its own
// ephemerides and shadow geometry): every solar and lunar eclipse of 1950 to 2050, and the local
// circumstances of a solar eclipse at eight places.
// Usage: npm install astronomy-engine@2.1.19 (NODE_PATH naming its node_modules when it lies
// elsewhere), then
//   node tools/eclipse_table.js > ephemeris/tests/data/eclipses.txt
// Rows (Julian dates; TT and UT as the package keeps them):
//   S kind jd_tt jd_ut gamma [latitude longitude]   gamma = axis distance / 6378.1366 km,
//                                                    the place of a central eclipse in degrees
//   L kind jd_tt jd_ut sd_penumbral sd_partial sd_total penumbral_magnitude    minutes
//   P place latitude longitude kind jd_ut(partial_begin peak partial_end) [total_begin total_end]
'use strict';
const fs = require('fs');
const path = require('path');
const A = require('astronomy-engine');

function folderOf(name) {
  for (let dir = path.dirname(require.resolve(name)); dir !== path.dirname(dir); dir = path.dirname(dir))
    if (fs.existsSync(path.join(dir, 'package.json')) &&
        JSON.parse(fs.readFileSync(path.join(dir, 'package.json'), 'utf8')).name === name) return dir;
  throw new Error('no folder for ' + name);
}
const versionOf = (name) => JSON.parse(fs.readFileSync(path.join(folderOf(name), 'package.json'), 'utf8')).version;

const kEarthKm = 6378.1366;
const jd = (t) => (t + 2451545.0).toFixed(7);
const end = A.MakeTime(new Date(Date.UTC(2051, 0, 1)));
console.log('# eclipses 1950-2050 and local circumstances; astronomy-engine ' + versionOf('astronomy-engine'));

for (let e = A.SearchGlobalSolarEclipse(new Date(Date.UTC(1950, 0, 1))); e.peak.tt < end.tt;
     e = A.NextGlobalSolarEclipse(e.peak)) {
  const row = ['S', e.kind, jd(e.peak.tt), jd(e.peak.ut), (e.distance / kEarthKm).toFixed(5)];
  if (e.latitude !== undefined) row.push(e.latitude.toFixed(4), e.longitude.toFixed(4));
  console.log(row.join(' '));
}

// Penumbral magnitude at the peak from the package's geocentric Sun and Moon, with its own radii
// (the Earth's enlarged for the atmosphere): (penumbra radius + Moon radius - axis distance) /
// Moon diameter, at the Moon's distance.
function penumbralMagnitude(time) {
  const sun = A.GeoVector(A.Body.Sun, time, false), moon = A.GeoMoon(time);
  const s = [sun.x, sun.y, sun.z].map((v) => v * A.KM_PER_AU), m = [moon.x, moon.y, moon.z].map((v) => v * A.KM_PER_AU);
  const ds = Math.hypot(...s), u = s.map((v) => -v / ds);
  const along = m[0] * u[0] + m[1] * u[1] + m[2] * u[2];
  const off = Math.hypot(...m.map((v, k) => v - along * u[k]));
  const earth = 6459.0, sunR = 695700.0, moonR = 1737.4;
  const penumbra = earth + along * (sunR + earth) / ds;
  return (penumbra + moonR - off) / (2 * moonR);
}

for (let e = A.SearchLunarEclipse(new Date(Date.UTC(1950, 0, 1))); e.peak.tt < end.tt;
     e = A.NextLunarEclipse(e.peak)) {
  console.log(['L', e.kind, jd(e.peak.tt), jd(e.peak.ut), e.sd_penum.toFixed(3), e.sd_partial.toFixed(3),
               e.sd_total.toFixed(3), penumbralMagnitude(e.peak).toFixed(4)].join(' '));
}

const places = [
  ['Munich', 48.1372, 11.5756, Date.UTC(1999, 7, 10)],
  ['Tokyo', 35.6895, 139.6917, Date.UTC(2012, 4, 19)],
  ['Nashville', 36.1627, -86.7816, Date.UTC(2017, 7, 20)],
  ['Lima', -12.0464, -77.0428, Date.UTC(2019, 6, 1)],
  ['Dallas', 32.7767, -96.7970, Date.UTC(2024, 3, 7)],
  ['Madrid', 40.4168, -3.7038, Date.UTC(2026, 7, 11)],
  ['Sydney', -33.8688, 151.2093, Date.UTC(2028, 6, 21)],
  ['Honolulu', 21.3069, -157.8583, Date.UTC(1991, 6, 10)],
];
for (const [name, lat, lon, start] of places) {
  const e = A.SearchLocalSolarEclipse(new Date(start), new A.Observer(lat, lon, 0));
  const row = ['P', name, lat.toFixed(4), lon.toFixed(4), e.kind, jd(e.partial_begin.time.ut), jd(e.peak.time.ut),
               jd(e.partial_end.time.ut)];
  if (e.total_begin) row.push(jd(e.total_begin.time.ut), jd(e.total_end.time.ut));
  console.log(row.join(' '));
}
