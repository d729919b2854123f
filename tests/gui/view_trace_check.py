#!/usr/bin/env python3
"""Checks the camera traced after one drag against the drag formulas applied
to the camera traced before it. Trace lines: azimuth tilt zoom rc.x rc.y rc.z
centre_px.x centre_px.y. Usage: view_trace_check.py CASE TRACE LINES_BEFORE"""
import math
import sys

case, path, before = sys.argv[1], sys.argv[2], int(sys.argv[3])
lines = [l.split() for l in open(path) if l.strip()]
if case == "flick":
    sys.exit(0)
if before < 1 or len(lines) <= before:
    print(f"{case}: no render traced after the action ({len(lines)} lines, {before} before)")
    sys.exit(1)
a, b, z, x, y, h = map(float, lines[before - 1][:6])
W, H = int(lines[before - 1][6]), int(lines[before - 1][7])
got = list(map(float, lines[-1][:6]))
want = [a, b, z, x, y, h]
if case == "turn":  # dx 100
    steps = math.trunc(100 * 72 / W + 0.5)
    want[0] = (a + 2.5 * steps) % 360
elif case == "tilt":  # dy -100
    steps = math.trunc(100 * 36 / H + 0.5)
    want[1] = min(90.0, b + 2.5 * steps)
elif case == "zoom":  # Ctrl, dx 100
    want[2] = z * 1.1 ** (20 * 100 / W)
elif case == "pan":  # dx 150, dy 90
    ra, rb = math.radians(a), math.radians(b)
    u, hh = -150 / z, 90 / z
    v = hh * math.cos(rb)
    want[3] = x + math.sin(ra) * v + math.cos(ra) * u
    want[4] = y + math.cos(ra) * v - math.sin(ra) * u
    want[5] = h + hh * math.sin(rb)
elif case == "wheel":
    want[2] = z * 1.1 ** 3
ok = True
for name, g, w in zip(["azimuth", "tilt", "zoom", "rc.x", "rc.y", "rc.z"], got, want):
    if abs(g - w) > 1e-9 * max(1.0, abs(w)):
        print(f"{case}: {name} {g!r}, expected {w!r}")
        ok = False
print(f"{case}: before {lines[before - 1]} after {lines[-1]}")
sys.exit(0 if ok else 1)
