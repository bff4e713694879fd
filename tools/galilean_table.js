// Writes the reference table of the Galilean satellite tests: for each instant (JD, TT) the
// jovicentric geometric position and velocity of Io, Europa, Ganymede and Callisto (au, au/day,
// mean equator and equinox of J2000) from the npm package astronomy-engine (JupiterMoons, its
// own series), and the position that the published E5 series as the npm package astronomia
// evaluates them gives (its function e5 up to the turn into the ecliptic of the date, without
// the light time and the view from the Earth, taken to the J2000 equator by the IAU 1976
// obliquity and precession, in Jupiter radii of 71398 km).
// Usage: npm install astronomy-engine@2.1.19 astronomia@4.2.0 (NODE_PATH naming their
// node_modules when it lies elsewhere), then
//   node tools/galilean_table.js > ephemeris/tests/data/galilean.txt
'use strict';
const fs = require('fs');
const path = require('path');
const A = require('astronomy-engine');
const astronomia = require('astronomia');

// A package's folder (its package.json is not among its exports).
function folderOf(name) {
  for (let dir = path.dirname(require.resolve(name)); dir !== path.dirname(dir); dir = path.dirname(dir))
    if (fs.existsSync(path.join(dir, 'package.json')) &&
        JSON.parse(fs.readFileSync(path.join(dir, 'package.json'), 'utf8')).name === name) return dir;
  throw new Error('no folder for ' + name);
}
const versionOf = (name) => JSON.parse(fs.readFileSync(path.join(folderOf(name), 'package.json'), 'utf8')).version;

// astronomia's e5 without its light time and its view from the Earth: the satellites in the
// ecliptic of the date (Jupiter radii), as its steps 1 to 4 leave them.
function textbookE5() {
  const file = path.join(folderOf('astronomia'), 'src', 'jupitermoons.js');
  let e5 = fs.readFileSync(file, 'utf8');
  e5 = e5.slice(e5.indexOf('export function e5'));
  const from = e5.indexOf('  // variables assigned in following block');
  const to = e5.indexOf('  const p = Math.PI / 180\n  const l1');
  const steps = e5.indexOf('  const [sλ0, cλ0]');
  if (from < 0 || to < 0 || steps < 0) throw new Error('astronomia e5 is not as expected');
  const body = '  const t = jde - 2443000.5\n' + e5.slice(to, steps) + `
  const out = []
  for (let i = 0; i < 4; i++) {
    let a = X[i], b = Y[i] * cI - Z[i] * sI, c = Y[i] * sI + Z[i] * cI
    let a0 = a * cΦ - b * sΦ; b = a * sΦ + b * cΦ; a = a0
    const b0 = b * ci - c * si; c = b * si + c * ci; b = b0
    a0 = a * cΩ - b * sΩ; b = a * sΩ + b * cΩ; a = a0
    out.push([a, b, c])
  }
  return out`;
  return new Function('base', 'planetelements', 'jde', body).bind(null, astronomia.base, astronomia.planetelements);
}

const AS2R = Math.PI / 180 / 3600;
function mul(a, b) {
  const c = new Array(9).fill(0);
  for (let i = 0; i < 3; ++i)
    for (let j = 0; j < 3; ++j)
      for (let k = 0; k < 3; ++k) c[3 * i + j] += a[3 * i + k] * b[3 * k + j];
  return c;
}
function apply(a, v) { return [0, 1, 2].map((i) => a[3 * i] * v[0] + a[3 * i + 1] * v[1] + a[3 * i + 2] * v[2]); }
function transpose(a) { return [a[0], a[3], a[6], a[1], a[4], a[7], a[2], a[5], a[8]]; }
function turnX(x) { const c = Math.cos(x), s = Math.sin(x); return [1, 0, 0, 0, c, -s, 0, s, c]; }
function turnY(x) { const c = Math.cos(x), s = Math.sin(x); return [c, 0, s, 0, 1, 0, -s, 0, c]; }
function turnZ(x) { const c = Math.cos(x), s = Math.sin(x); return [c, -s, 0, s, c, 0, 0, 0, 1]; }
function obliquity(jd) {
  const T = (jd - 2451545) / 36525;
  return (84381.448 + (-46.815 + (-0.00059 + 0.001813 * T) * T) * T) * AS2R;
}
// IAU 1976 precession from the J2000 equator to that of jd.
function precession(jd) {
  const t = (jd - 2451545) / 36525;
  const zeta = (2306.2181 + (0.30188 + 0.017998 * t) * t) * t * AS2R;
  const z = (2306.2181 + (1.09468 + 0.018203 * t) * t) * t * AS2R;
  const theta = (2004.3109 + (-0.42665 - 0.041833 * t) * t) * t * AS2R;
  return mul(turnZ(z), mul(turnY(-theta), turnZ(zeta)));
}

const e5 = textbookE5();
const km = 71398 / A.KM_PER_AU;
const f = (x) => x.toPrecision(13);
console.log('# jd_tt, then per satellite (Io, Europa, Ganymede, Callisto): astronomy-engine x y z vx vy vz, ' +
            'E5 x y z  (au, au/day, J2000 equator; astronomy-engine ' + versionOf('astronomy-engine') +
            ', astronomia ' + versionOf('astronomia') + ')');
const names = ['io', 'europa', 'ganymede', 'callisto'];
for (let k = 0; k < 40; ++k) {
  // 1905 to 2095, at odd hours so that the satellites take many phases.
  const ms = Date.UTC(1905, 0, 1) + k * 1735.3 * 86400000 + (k % 7) * 3.7 * 3600000;
  const time = A.MakeTime(new Date(ms));
  const jd = time.tt + 2451545.0;
  const moons = A.JupiterMoons(time);
  const toJ2000 = mul(transpose(precession(jd)), turnX(obliquity(jd)));
  const textbook = e5(jd);
  const row = [jd.toFixed(8)];
  names.forEach((name, i) => {
    const s = moons[name];
    const e = apply(toJ2000, textbook[i].map((x) => x * km));
    row.push(...[s.x, s.y, s.z, s.vx, s.vy, s.vz, ...e].map(f));
  });
  console.log(row.join(' '));
}
