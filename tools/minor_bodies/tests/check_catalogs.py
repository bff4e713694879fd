#!/usr/bin/env python3
"""Every shipped asteroid and comet sphere record against the source it was made from (the
JPL Small-Body Database exports that Debian's kstars-data installs): the semi-major axis or
perihelion distance within half a Fixed step (2^-17 au), the eccentricity within half a Fract
step (2^-31), the orbit's P and Q vectors within a Fract step of the ones rotated here from
the node, inclination and argument of perihelion, and the epoch to the second.

Usage: check_catalogs.py SOURCE_FOLDER DATA_FOLDER. Exits 77 (skipped) when the source is not
installed, 1 with the first differences when a record disagrees.
"""
import json
import math
import os
import struct
import sys

FIXED = 2.0 ** -16
FRACT = 2.0 ** -30


def rotate(node, i, peri):
    """The orbit's x (perihelion) and y axes in the ecliptic: Rz(node) Rx(i) Rz(peri)."""
    def rz(a, v):
        return (math.cos(a) * v[0] - math.sin(a) * v[1], math.sin(a) * v[0] + math.cos(a) * v[1], v[2])

    def rx(a, v):
        return (v[0], math.cos(a) * v[1] - math.sin(a) * v[2], math.sin(a) * v[1] + math.cos(a) * v[2])

    return [rz(node, rx(i, rz(peri, axis))) for axis in ((1, 0, 0), (0, 1, 0))]


def records(path):
    data = open(path, 'rb').read()
    if len(data) % 60:
        raise SystemExit(f'{path}: {len(data)} bytes is not a whole number of records')
    for k in range(len(data) // 60):
        r = data[60 * k:60 * k + 60]
        index, = struct.unpack('>h', r[0:2])
        axis, e, *pq = struct.unpack('>ii3i3i', r[4:36])
        day, fraction = struct.unpack('>id', r[48:60])
        yield index, axis * FIXED, e * FRACT, [c * FRACT for c in pq[:3]], [c * FRACT for c in pq[3:]], day + fraction


def check(kind, rows, fields, path, problems):
    f = {name: k for k, name in enumerate(fields)}
    value = lambda row, key: float(row[f[key]])
    if kind == 'asteroid':
        rows = [r for r in rows if r[f['ma']] is not None]  # one object cannot be placed
    shipped = list(records(path))
    if len(shipped) != len(rows):
        problems.append(f'{path}: {len(shipped)} records for {len(rows)} {kind}s')
        return
    for k, (row, (index, axis, e, p, q, epoch)) in enumerate(zip(rows, shipped)):
        name = row[f['full_name']].strip()
        ecc = value(row, 'e')
        node, i, peri = (value(row, key) * math.pi / 180 for key in ('om', 'i', 'w'))
        if kind == 'asteroid':
            size, want_e, want_epoch = value(row, 'a'), ecc, value(row, 'epoch_mjd') + 2400000.5
        else:
            qd = value(row, 'q')
            # Orbits that are (nearly) parabolic, or ellipses beyond the Fixed range, are stored as
            # parabolas through the same perihelion; a hyperbola keeps its perihelion distance.
            a = qd / (1 - ecc) if ecc < 1 else None
            parabolic = abs(ecc - 1) <= 10 * FRACT or (a is not None and a >= 32768.0)
            size = qd if parabolic or ecc >= 1 else a
            want_e = 1.0 if parabolic else min(ecc, (2 ** 31 - 1) * FRACT)
            want_epoch = value(row, 'tp')
        wp, wq = rotate(node, i, peri)
        bad = []
        if index != k:
            bad.append(f'index {index}')
        if abs(axis - size) > FIXED / 2 + 1e-12:
            bad.append(f'axis {axis} for {size}')
        if abs(e - want_e) > FRACT / 2 + 1e-15 and not (want_e == 1.0 and abs(e - want_e) <= FRACT):
            bad.append(f'e {e} for {want_e}')
        if max(abs(x - y) for x, y in zip(p + q, wp + wq)) > FRACT + 1e-12:
            bad.append('orbit vectors')
        if abs(epoch - want_epoch) > 1.0 / 86400:
            bad.append(f'epoch {epoch} for {want_epoch}')
        if bad:
            problems.append(f'{kind} {k} ({name}): ' + ', '.join(bad))


def main():
    source, data = sys.argv[1], sys.argv[2]
    paths = [os.path.join(source, 'asteroids.dat'), os.path.join(source, 'comets.dat')]
    if not all(os.path.exists(p) for p in paths):
        print('the source catalogues (kstars-data) are not installed')
        return 77
    problems = []
    for kind, path, sphere in (('asteroid', paths[0], 'AST_SPH.DAT'), ('comet', paths[1], 'COM_SPH.DAT')):
        source_data = json.load(open(path))
        check(kind, source_data['data'], source_data['fields'], os.path.join(data, 'CATALOGS', sphere), problems)
    for p in problems[:20]:
        print(p)
    if problems:
        print(f'{len(problems)} records differ from their source')
        return 1
    print('every record agrees with its source')
    return 0


if __name__ == '__main__':
    sys.exit(main())
