#!/usr/bin/env python3
"""Draws the demo's sample garment artwork (sample.png): a round badge with a star and a banner
on a transparent background, with soft edges, as RGBA at 8 bits. With --small it draws the
quick job's picture (sample_small.png): the badge at a quarter of its size in the middle of a
transparent strip as wide as the badge, which the printer fits across the platen's width and
a quarter of its height. Usage: make_sample.py OUT.png [--small]"""
import math
import struct
import sys
import zlib

W, H = 240, 300


def cover(d):
    """Coverage of a pixel whose centre is d pixels inside an edge (anti-aliasing)."""
    return max(0.0, min(1.0, d + 0.5))


def star(x, y, cx, cy, r_out, r_in):
    """Signed distance-like inside test of a five-pointed star, positive inside."""
    a = math.atan2(y - cy, x - cx) + math.pi / 2
    sector = 2 * math.pi / 5
    t = (a % sector) / sector
    edge = r_in + (r_out - r_in) * abs(1 - 2 * t)
    return edge - math.hypot(x - cx, y - cy)


def over(dst, src, a):
    return tuple(s * a + d * (1 - a) for s, d in zip(src, dst))


def pixel(x, y):
    rgb, alpha = (0.0, 0.0, 0.0), 0.0
    cx, cy = W / 2, 130
    d = math.hypot(x - cx, y - cy)
    ring = cover(110 - d)
    if ring > 0:
        # Badge: a warm vertical gradient inside a dark navy ring.
        g = (y - 20) / 220
        fill = (250 - 60 * g, 170 - 120 * g, 40 + 40 * g)
        rgb = over((20, 30, 80), fill, cover(96 - d))
        alpha = ring
        s = cover(star(x, y, cx, cy - 6, 78, 32))
        rgb = over(rgb, (255, 255, 255), s)
    # Banner across the lower part, half transparent at its tails.
    if 200 <= y < 250:
        b = cover(min(y - 200, 249 - y)) * cover(min(x - 12, W - 13 - x))
        tail = 0.55 if (x < 50 or x > W - 50) else 1.0
        rgb = over(rgb, (200, 20, 60), b * tail / max(alpha + b * tail * (1 - alpha), 1e-9)
                   if alpha + b * tail > 0 else 0)
        alpha = alpha + b * tail * (1 - alpha)
    # A row of dots under the banner: small shapes that halftoning must keep.
    for i in range(7):
        dx = 36 + i * 28
        dd = math.hypot(x - dx, y - 272)
        c = cover(7 - dd)
        if c > 0:
            rgb = over(rgb, (30, 140, 70), c / max(alpha + c * (1 - alpha), 1e-9))
            alpha = alpha + c * (1 - alpha)
    return rgb, alpha


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def small_pixel(x, y):
    """The badge at a quarter of its size, each pixel the mean of 4 x 4 samples, centred in the
    strip."""
    left = (W - W // 4) / 2
    if not left <= x < left + W // 4:
        return (0.0, 0.0, 0.0), 0.0
    sums, alpha = [0.0, 0.0, 0.0], 0.0
    for sy in range(4):
        for sx in range(4):
            rgb, a = pixel((x - left) * 4 + sx + 0.5 - 2, y * 4 + sy + 0.5 - 2)
            sums = [t + v * a for t, v in zip(sums, rgb)]
            alpha += a
    if alpha == 0:
        return (0.0, 0.0, 0.0), 0.0
    return tuple(v / alpha for v in sums), alpha / 16


def main():
    small = "--small" in sys.argv[2:]
    width, height = (W, H // 4) if small else (W, H)
    draw = small_pixel if small else pixel
    rows = bytearray()
    for y in range(height):
        rows.append(0)
        for x in range(width):
            (r, g, b), a = draw(x + 0.5, y + 0.5)
            rows += bytes(max(0, min(255, round(v))) for v in (r, g, b, a * 255))
    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(rows), 9))
    png += chunk(b"IEND", b"")
    with open(sys.argv[1], "wb") as f:
        f.write(png)


if __name__ == "__main__":
    main()
