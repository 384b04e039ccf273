#!/usr/bin/env python3
"""Pixel probes on a screenshot (any picture ImageMagick reads), for the end-to-end test.

probe.py bands PNG X Y0 Y1
    The surfaces crossed by the column X between rows Y0 and Y1 (row surfaces, buttons, tabs): one
    line "TOP BOTTOM R G B" for each run of at least 20 pixels that are not black, with the run's
    most common colour (text on a surface is part of it).
probe.py count PNG X Y W H R G B [TOLERANCE]
    How many pixels of the rectangle lie within TOLERANCE (8) of the colour on every channel.
probe.py stripes PNG X Y W H R G B
    The most narrow runs (at most 6 pixels) of the colour (within 40) found on one row of the
    rectangle: a hatch crosses many of them, solid shapes and text few.
"""
import subprocess
import sys


def pixels(png, x, y, w, h):
    raw = subprocess.run(
        ["convert", png, "-crop", f"{w}x{h}+{x}+{y}", "+repage", "-depth", "8", "rgb:-"],
        check=True, capture_output=True).stdout
    return [tuple(raw[i:i + 3]) for i in range(0, len(raw), 3)]


def near(a, b, tolerance):
    return all(abs(p - q) <= tolerance for p, q in zip(a, b))


def bands(png, x, y0, y1):
    column = pixels(png, x, y0, 1, y1 - y0) + [(0, 0, 0)]
    start = None
    for i, pixel in enumerate(column):
        lit = max(pixel) > 12
        if lit and start is None:
            start = i
        elif not lit and start is not None:
            if i - start >= 20:
                run = column[start:i]
                print(y0 + start, y0 + i - 1, *max(set(run), key=run.count))
            start = None


def count(png, x, y, w, h, colour, tolerance):
    print(sum(1 for p in pixels(png, x, y, w, h) if near(p, colour, tolerance)))


def stripes(png, x, y, w, h, colour):
    found = pixels(png, x, y, w, h)
    best = 0
    for row in range(h):
        line = [near(p, colour, 40) for p in found[row * w:(row + 1) * w]]
        narrow, run = 0, 0
        for on in line + [False]:
            if on:
                run += 1
            else:
                if 0 < run <= 6:
                    narrow += 1
                run = 0
        best = max(best, narrow)
    print(best)


def main(args):
    what, png, numbers = args[0], args[1], [int(a) for a in args[2:]]
    if what == "bands":
        bands(png, *numbers)
    elif what == "count":
        x, y, w, h, r, g, b = numbers[:7]
        count(png, x, y, w, h, (r, g, b), numbers[7] if len(numbers) > 7 else 8)
    elif what == "stripes":
        x, y, w, h, r, g, b = numbers
        stripes(png, x, y, w, h, (r, g, b))
    else:
        sys.exit(f"probe.py: no probe named {what}")


if __name__ == "__main__":
    main(sys.argv[1:])
