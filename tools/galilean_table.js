// Writes the reference table of the Galilean satellite tests: for each instant (JD, TT) the
// jovicentric geometric position and velocity of Io, Europa, Ganymede and Callisto (au, au/day,
// mean equator and equinox of J2000) from the npm package astronomy-engine (JupiterMoons, its
// own series).
// Usage: npm install astronomy-engine@2.1.19 (NODE_PATH naming its node_modules when it lies
// elsewhere), then
//   node tools/galilean_table.js > ephemeris/tests/data/galilean.txt
'use strict';
const fs = require('fs');
const path = require('path');
const A = require('astronomy-engine');

// A package's folder (its package.json is not among its exports).
function folderOf(name) {
  for (let dir = path.dirname(require.resolve(name)); dir !== path.dirname(dir); dir = path.dirname(dir))
    if (fs.existsSync(path.join(dir, 'package.json')) &&
        JSON.parse(fs.readFileSync(path.join(dir, 'package.json'), 'utf8')).name === name) return dir;
  throw new Error('no folder for ' + name);
}
const versionOf = (name) => JSON.parse(fs.readFileSync(path.join(folderOf(name), 'package.json'), 'utf8')).version;

const f = (x) => x.toPrecision(13);
console.log('# jd_tt, then per satellite (Io, Europa, Ganymede, Callisto): astronomy-engine x y z vx vy vz ' +
            '(au, au/day, J2000 equator; astronomy-engine ' + versionOf('astronomy-engine') + ')');
const names = ['io', 'europa', 'ganymede', 'callisto'];
for (let k = 0; k < 40; ++k) {
  // 1905 to 2095, at odd hours so that the satellites take many phases.
  const ms = Date.UTC(1905, 0, 1) + k * 1735.3 * 86400000 + (k % 7) * 3.7 * 3600000;
  const time = A.MakeTime(new Date(ms));
  const jd = time.tt + 2451545.0;
  const moons = A.JupiterMoons(time);
  const row = [jd.toFixed(8)];
  names.forEach((name) => {
    const s = moons[name];
    row.push(...[s.x, s.y, s.z, s.vx, s.vy, s.vz].map(f));
  });
  console.log(row.join(' '));
}
