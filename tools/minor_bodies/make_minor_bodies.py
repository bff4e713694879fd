#!/usr/bin/env python3
"""Writes the minor-body table of the ephemeris tests from the JSON exports of the JPL
Small-Body Database that Debian's kstars-data installs (asteroids.dat, comets.dat).

One line per object: kind (2 asteroid, 3 comet), number (an asteroid's catalogue number, a
comet's 1-based place in this table), the epoch of the elements (JD, TDB, integer and
fraction), the semi-major axis (e < 1) or perihelion distance (au), e, i, node, argument of
perihelion, mean anomaly at the epoch (degrees, ecliptic and equinox J2000), the mean motion
(rad/day, Gaussian constant: n = k a^-1.5 for ellipses and hyperbolas, k (2 q^3)^-1/2 for a
parabola, whose anomaly is s + s^3/3 with s = tan(v/2)), H, G (0.15 when missing) and the
diameter (km, 0 when missing), then the name. Comets take their perihelion passage as the
epoch, so their anomaly there is 0.

Usage: tools/minor_bodies/make_minor_bodies.py [/usr/share/kstars] > ephemeris/tests/data/minor_bodies.txt
"""
import json
import math
import os
import sys

K = 0.01720209895
ASTEROIDS = ['1 Ceres', '2 Pallas', '4 Vesta', '433 Eros', '624 Hektor', '2060 Chiron', '136199 Eris']
COMETS = ['1P/Halley', '2P/Encke', 'C/1995 O1', 'C/2020 F3', None, 'C/1980 E1']


def number(text, default):
    return default if text is None else float(text)


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else '/usr/share/kstars'
    asteroids = json.load(open(os.path.join(folder, 'asteroids.dat')))
    comets = json.load(open(os.path.join(folder, 'comets.dat')))
    print('# kind number epoch_day epoch_fraction axis_or_q e i node peri M0 (deg, J2000 ecliptic) '
          'n (rad/day) H G diameter_km name; from the JPL SBDB exports of kstars-data')
    fa = {name: i for i, name in enumerate(asteroids['fields'])}
    for wanted in ASTEROIDS:
        row = next(r for r in asteroids['data'] if r[0].strip().startswith(wanted + ' '))
        g = lambda f, d=None: number(row[fa[f]], d)
        jd = g('epoch_mjd') + 2400000.5
        a = g('a')
        print_line(2, int(wanted.split()[0]), jd, a, g('e'), g('i'), g('om'), g('w'), g('ma'), K / a ** 1.5,
                   g('H', 0.0), g('G', 0.15), g('diameter', 0.0), wanted)
    fc = {name: i for i, name in enumerate(comets['fields'])}
    for place, wanted in enumerate(COMETS, start=1):
        if wanted is None:
            # A parabolic orbit with its passage within the years the tests look at.
            row = next(r for r in comets['data'] if r[fc['e']] is not None and float(r[fc['e']]) == 1.0
                       and 2447892.5 < float(r[fc['tp']]) < 2466154.5)
        else:
            row = next(r for r in comets['data'] if r[0].strip().startswith(wanted))
        g = lambda f, d=None: number(row[fc[f]], d)
        q, e = g('q'), g('e')
        if e < 1:
            axis = q / (1 - e)
            n = K / axis ** 1.5
        elif e == 1:
            axis = q
            n = K / math.sqrt(2 * q ** 3)
        else:
            axis = q
            n = K / (q / (e - 1)) ** 1.5
        print_line(3, place, g('tp'), axis, e, g('i'), g('om'), g('w'), 0.0, n, 0.0, 0.15, 0.0, row[0].strip())


def print_line(kind, num, jd, axis, e, i, node, peri, m0, n, h, g, diameter, name):
    day = math.floor(jd)
    print(f'{kind} {num} {day} {jd - day:.9f} {axis:.15g} {e:.15g} {i:.15g} {node:.15g} {peri:.15g} {m0:.15g} '
          f'{n:.15g} {h:g} {g:g} {diameter:g} {name}')


if __name__ == '__main__':
    main()
