#!/usr/bin/env python3
"""Draws the benchmark's update times against image size, paced and fast, each beside its floor,
as SVG.

    python3 scripts/plot-performance.py bench.csv docs/performance.svg

The CSV is the one `update_bench --csv FILE` writes. Only the standard library is used.
"""

import csv
import sys

WIDTH, HEIGHT = 640, 400
LEFT, RIGHT, TOP, BOTTOM = 70, 20, 40, 60


def nice_step(span, ticks=5):
    raw = span / ticks
    for step in (1, 2, 5, 10, 20, 25, 50, 100, 200, 500):
        if step >= raw:
            return step
    return raw


def main(source, target):
    with open(source, newline="") as f:
        rows = list(csv.DictReader(f))
    paces = ("paced", "fast")
    by_pace = {pace: [r for r in rows if r["pace"] == pace] for pace in paces}
    sizes = [float(r["kib"]) for r in by_pace["paced"]]
    wall = {pace: [float(r["wall_ms"]) / 1000 for r in by_pace[pace]] for pace in paces}
    floor = {pace: [float(r["floor_ms"]) / 1000 for r in by_pace[pace]] for pace in paces}
    highest = max(wall["paced"] + floor["paced"] + wall["fast"] + floor["fast"])

    x_max = max(sizes) * 1.05
    y_step = nice_step(highest)
    y_max = y_step * (int(highest / y_step) + 1)
    plot_w, plot_h = WIDTH - LEFT - RIGHT, HEIGHT - TOP - BOTTOM

    def px(x):
        return LEFT + x / x_max * plot_w

    def py(y):
        return TOP + plot_h - y / y_max * plot_h

    out = [
        f'<svg xmlns="http://www.w3.org/2000/svg" width="{WIDTH}" height="{HEIGHT}" '
        f'font-family="sans-serif" font-size="12">',
        f'<rect width="{WIDTH}" height="{HEIGHT}" fill="white"/>',
        f'<text x="{WIDTH / 2}" y="22" text-anchor="middle" font-size="14">'
        "Whole update into the virtual controller, real time</text>",
    ]
    y = 0.0
    while y <= y_max + 1e-9:
        out.append(f'<line x1="{LEFT}" y1="{py(y):.1f}" x2="{WIDTH - RIGHT}" y2="{py(y):.1f}" '
                   'stroke="#ddd"/>')
        out.append(f'<text x="{LEFT - 8}" y="{py(y) + 4:.1f}" text-anchor="end">{y:g}</text>')
        y += y_step
    for size in sizes:
        out.append(f'<text x="{px(size):.1f}" y="{TOP + plot_h + 18}" text-anchor="middle">'
                   f"{size:g}</text>")
    out += [
        f'<line x1="{LEFT}" y1="{TOP + plot_h}" x2="{WIDTH - RIGHT}" y2="{TOP + plot_h}" '
        'stroke="black"/>',
        f'<line x1="{LEFT}" y1="{TOP}" x2="{LEFT}" y2="{TOP + plot_h}" stroke="black"/>',
        f'<text x="{LEFT + plot_w / 2}" y="{HEIGHT - 15}" text-anchor="middle">'
        "image size (KiB)</text>",
        f'<text x="18" y="{TOP + plot_h / 2}" text-anchor="middle" '
        f'transform="rotate(-90 18 {TOP + plot_h / 2})">time (s)</text>',
    ]
    for values, colour, dash, label, slot in (
        (floor["paced"], "#888", "6 4", "paced floor: the fixed pauses", 0),
        (wall["paced"], "#c0392b", "", "paced: measured wall time", 1),
        (floor["fast"], "#2c7fb8", "6 4", "fast floor: one answer latency per exchange", 2),
        (wall["fast"], "#27ae60", "", "fast: measured wall time", 3),
    ):
        points = " ".join(f"{px(x):.1f},{py(v):.1f}" for x, v in zip(sizes, values))
        style = f'stroke="{colour}" stroke-width="2"' + (
            f' stroke-dasharray="{dash}"' if dash else "")
        out.append(f'<polyline points="{points}" fill="none" {style}/>')
        for x, v in zip(sizes, values):
            out.append(f'<circle cx="{px(x):.1f}" cy="{py(v):.1f}" r="3.5" fill="{colour}"/>')
        ly = TOP + 15 + slot * 18
        out.append(f'<line x1="{LEFT + 15}" y1="{ly}" x2="{LEFT + 45}" y2="{ly}" {style}/>')
        out.append(f'<text x="{LEFT + 52}" y="{ly + 4}">{label}</text>')
    out.append("</svg>")
    with open(target, "w") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2])
