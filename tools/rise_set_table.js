// Writes the reference table of the rising and setting tests: for every day of 2023 at five
// places the Sun's rising, upper transit and setting (SearchRiseSet, SearchHourAngle) and the
// start and end of astronomical twilight (SearchAltitude at -18 degrees, ascending before the
// rising, descending after the setting), the Moon's events with its phase angle at transit
// (MoonPhase), and for every tenth day Mars, Jupiter, Sirius and Vega (DefineStar), from the
// npm package astronomy-engine. The search of a day starts at local midnight in the zone the
// library takes for the longitude (0 within 7.5 degrees of Greenwich, else the sign of the
// longitude times the whole part of (|longitude| + 7.5) / 15 hours). Each event carries the
// azimuth (from the north through the east) and the altitude of the body's centre, of date,
// without refraction (Equator, Horizon).
// Usage: npm install astronomy-engine@2.1.19 (NODE_PATH naming its node_modules when it lies
// elsewhere), then
//   node tools/rise_set_table.js > ephemeris/tests/data/rise_set.txt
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

// Geodetic latitude and east longitude, degrees.
const places = [[0.0, 0.0], [40.0, -74.0], [51.5, -0.1], [60.0, 25.0], [-34.0, 151.2]];
A.DefineStar(A.Body.Star1, 6.752477, -16.716116, 8.6);   // Sirius, J2000
A.DefineStar(A.Body.Star2, 18.615649, 38.783692, 25.0);  // Vega, J2000
const bodies = [['sun', A.Body.Sun], ['moon', A.Body.Moon], ['mars', A.Body.Mars], ['jupiter', A.Body.Jupiter],
                ['sirius', A.Body.Star1], ['vega', A.Body.Star2]];

const zoneOf = (lon) => (Math.abs(lon) < 7.5 ? 0 : Math.sign(lon) * Math.trunc((Math.abs(lon) + 7.5) / 15));
const jd = (t) => (t ? (t.ut + 2451545.0).toFixed(7) : 'nan');
const deg = (x) => x.toFixed(4);

function event(body, observer, time) {
  if (!time) return ['nan', 'nan', 'nan'];
  const eq = A.Equator(body, time, observer, true, true);
  const h = A.Horizon(time, observer, eq.ra, eq.dec);
  return [jd(time), deg(h.azimuth), deg(h.altitude)];
}

console.log('# body place year month day start_jd_ut, then for rising, transit and setting: jd_ut azimuth altitude ' +
            '(degrees, of date, no refraction), then two extras: the Sun\'s twilight start and end (jd_ut), the ' +
            'Moon\'s phase angle at transit (degrees), a star\'s right ascension and declination of date at transit ' +
            '(radians); astronomy-engine ' + versionOf('astronomy-engine'));
places.forEach(([lat, lon], p) => console.log(`# place ${p} latitude ${lat} longitude ${lon} zone ${zoneOf(lon)}`));
for (let d = 0; d < 365; ++d) {
  const day = new Date(Date.UTC(2023, 0, 1 + d));
  places.forEach(([lat, lon], p) => {
    const observer = new A.Observer(lat, lon, 0);
    const start = A.MakeTime(new Date(day.getTime() - zoneOf(lon) * 3600000));
    bodies.forEach(([name, body], b) => {
      if (b >= 2 && d % 10 !== 0) return;
      const rise = A.SearchRiseSet(body, observer, +1, start, 1);
      const transit = A.SearchHourAngle(body, observer, 0, start).time;
      const set = A.SearchRiseSet(body, observer, -1, start, 1);
      let extra = ['nan', 'nan'];
      if (name === 'sun') {
        const dawn = rise ? A.SearchAltitude(body, observer, +1, rise.AddDays(-0.5), 0.5, -18) : null;
        const dusk = set ? A.SearchAltitude(body, observer, -1, set, 0.5, -18) : null;
        extra = [jd(dawn), jd(dusk)];
      } else if (name === 'moon') {
        extra = [A.MoonPhase(transit).toFixed(4), 'nan'];
      } else if (b >= 4) {
        const eq = A.Equator(body, transit, observer, true, true);
        extra = [(eq.ra * Math.PI / 12).toFixed(9), (eq.dec * Math.PI / 180).toFixed(9)];
      }
      const row = [name, p, day.getUTCFullYear(), day.getUTCMonth() + 1, day.getUTCDate(), jd(start),
                   ...event(body, observer, rise), ...event(body, observer, transit), ...event(body, observer, set),
                   ...extra];
      console.log(row.join(' '));
    });
  });
}
