#!/usr/bin/env python3
"""Writes the place-name files of the sky library's printed chart:

  CATALOGS/PLC_EART.DAT  the Earth: tzdata's zone1970.tab (public domain; each zone's
                         principal location, named after the last part of the zone's name) and
                         xplanet's markers/earth (GPL-2, see below), the first of a name kept
  CATALOGS/PLC_MARS.DAT  Mars: xplanet's markers/mars (its longitudes count westward: Olympus
                         Mons at 133.1, that is 226.9 degrees east)
  CATALOGS/PLC_MOON.DAT  the Moon: xplanet's markers/moon
  CATALOGS/PLC_VENU.DAT  Venus: no free list is packaged; a valid file without entries

Layout, big-endian: "PLACES", u16 n (cells per cube edge), u16 0, u16 0, then 6 n^2 u32 byte
offsets of the cells' lists (face, row, column), then the lists. An entry is u8 its length in
bytes, u8 0, i16 x, i16 y, the name in the Windows character set and a zero byte. x is the
longitude and y the latitude in arc minutes, east and north positive, x in -10800..10799.

A place lies in the cell of its direction on the cube: v = (cos y cos x, cos y sin x, sin y);
the face is that of the largest |component| (0 +x, 1 -x, 2 +y, 3 -y, 4 +z, 5 -z); the other
two components, in axis order and divided by that one, give the column (first) and the row
(second) as trunc((u + 1) / 2 * 256 n) / 256, clamped to the face.

xplanet's marker files (Debian package xplanet, /usr/share/xplanet/markers) are
Copyright (C) Hari Nair and contributors, under the GNU General Public License version 2 or
later; the derived lists keep their names and coordinates only.

Usage: tools/places/make_places.py [tzdata zone1970.tab] [xplanet markers folder] [data folder]
       (defaults /usr/share/zoneinfo/zone1970.tab /usr/share/xplanet/markers data)
Running it again gives the same bytes.
"""
import math
import os
import re
import shlex
import struct
import sys


def wrap_minutes(x):
    return (x + 10800) % 21600 - 10800


def zone_places(path):
    places = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            fields = line.rstrip("\n").split("\t")
            m = re.fullmatch(r"([+-])(\d{2})(\d{2})(\d{2})?([+-])(\d{3})(\d{2})(\d{2})?", fields[1])
            lat = int(m.group(2)) * 60 + int(m.group(3)) + int(m.group(4) or 0) / 60.0
            lon = int(m.group(6)) * 60 + int(m.group(7)) + int(m.group(8) or 0) / 60.0
            if m.group(1) == "-":
                lat = -lat
            if m.group(5) == "-":
                lon = -lon
            name = fields[2].split("/")[-1].replace("_", " ")
            places.append((name, lon, lat))
    return places


def marker_places(path, west_positive=False):
    places = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            parts = shlex.split(line)
            # One line of the Mars list has a stray comma after its latitude.
            lat, lon, name = float(parts[0].rstrip(",")) * 60.0, float(parts[1]) * 60.0, parts[2]
            places.append((name, -lon if west_positive else lon, lat))
    return places


def cube_cell(x, y, n):
    lon, lat = math.radians(x / 60.0), math.radians(y / 60.0)
    v = [math.cos(lat) * math.cos(lon), math.cos(lat) * math.sin(lon), math.sin(lat)]
    axis = max(range(3), key=lambda i: (abs(v[i]), -i))
    face = axis * 2 + (1 if v[axis] < 0 else 0)
    others = [i for i in range(3) if i != axis]
    edge = 256 * n

    def cell(u):
        at = int((u / abs(v[axis]) + 1.0) / 2.0 * edge)
        return min(max(at, 0), edge - 1) // 256

    return face * n * n + cell(v[others[1]]) * n + cell(v[others[0]])


def write(path, places, n):
    lists = [[] for _ in range(6 * n * n)]
    seen = set()
    for name, lon, lat in places:
        if name.lower() in seen:
            continue
        seen.add(name.lower())
        x, y = wrap_minutes(int(round(lon))), int(round(lat))
        text = name.encode("cp1252", errors="replace") + b"\0"
        entry = struct.pack(">BBhh", 6 + len(text), 0, x, y) + text
        lists[cube_cell(x, y, n)].append(entry)
    offset = 12 + 4 * len(lists)
    table, body = b"", b""
    for entries in lists:
        table += struct.pack(">I", offset + len(body))
        body += b"".join(entries)
    with open(path, "wb") as f:
        f.write(b"PLACES" + struct.pack(">HHH", n, 0, 0) + table + body)
    return len(seen)


def main():
    zones = sys.argv[1] if len(sys.argv) > 1 else "/usr/share/zoneinfo/zone1970.tab"
    markers = sys.argv[2] if len(sys.argv) > 2 else "/usr/share/xplanet/markers"
    out = os.path.join(sys.argv[3] if len(sys.argv) > 3 else "data", "CATALOGS")
    earth = zone_places(zones) + marker_places(os.path.join(markers, "earth"))
    counts = {
        "PLC_EART.DAT": write(os.path.join(out, "PLC_EART.DAT"), earth, 4),
        "PLC_MARS.DAT": write(os.path.join(out, "PLC_MARS.DAT"), marker_places(os.path.join(markers, "mars"), True), 2),
        "PLC_MOON.DAT": write(os.path.join(out, "PLC_MOON.DAT"), marker_places(os.path.join(markers, "moon")), 1),
        "PLC_VENU.DAT": write(os.path.join(out, "PLC_VENU.DAT"), [], 1),
    }
    for name, count in counts.items():
        print(f"{name}: {count} places")


if __name__ == "__main__":
    main()
