#!/usr/bin/env python3
"""Draws the shipped mockup layers, social previews and the sample motif.

Every picture is computed here from simple shapes and smooth functions (no
photographs), written as PNG with zlib only. Run from the repository root:

    python3 tools/brand-art/draw_layers.py resources/packs

The outputs are committed; run it again after changing a shape.
"""

import math
import os
import random
import struct
import sys
import zlib


def write_png(path, width, height, channels, rows, extra=()):
    """rows: list of bytes objects, one per line, `channels` bytes per pixel;
    extra: (kind, data) chunks written before the image data."""
    colour_type = {1: 0, 2: 4, 3: 2, 4: 6}[channels]
    raw = b"".join(b"\x00" + bytes(r) for r in rows)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, colour_type, 0, 0, 0)
    data = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + b"".join(chunk(k, d) for k, d in extra) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def clamp(v, lo=0.0, hi=1.0):
    return lo if v < lo else hi if v > hi else v


def smooth(edge0, edge1, x):
    t = clamp((x - edge0) / (edge1 - edge0))
    return t * t * (3 - 2 * t)


def inside_polygon(x, y, poly):
    hit = False
    j = len(poly) - 1
    for i in range(len(poly)):
        xi, yi = poly[i]
        xj, yj = poly[j]
        if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
            hit = not hit
        j = i
    return hit


# Garment outlines in units of the canvas (0..1 across, 0..1 down).
TEE = [(0.30, 0.10), (0.40, 0.08), (0.60, 0.08), (0.70, 0.10), (0.93, 0.24), (0.86, 0.37), (0.76, 0.32),
       (0.76, 0.86), (0.24, 0.86), (0.24, 0.32), (0.14, 0.37), (0.07, 0.24)]
HOODIE = [(0.32, 0.12), (0.36, 0.05), (0.50, 0.02), (0.64, 0.05), (0.68, 0.12), (0.80, 0.18), (0.96, 0.80),
          (0.86, 0.83), (0.77, 0.42), (0.77, 0.88), (0.23, 0.88), (0.23, 0.42), (0.14, 0.83), (0.04, 0.80),
          (0.20, 0.18)]


class Garment:
    def __init__(self, outline, neck_y, neck_r, hood=False):
        self.outline = outline
        self.neck_y = neck_y  # centre of the neck cut-out, canvas units
        self.neck_r = neck_r
        self.hood = hood

    def covers(self, x, y):
        if not inside_polygon(x, y, self.outline):
            return False
        dx = (x - 0.5) / 1.0
        dy = (y - self.neck_y) / 1.25
        return dx * dx + dy * dy > self.neck_r * self.neck_r

    def coverage(self, x, y, step):
        # 2 x 2 samples for a soft edge.
        hits = 0
        for ox in (-0.25, 0.25):
            for oy in (-0.25, 0.25):
                hits += self.covers(x + ox * step, y + oy * step)
        return hits / 4.0

    def folds(self, x, y):
        """A smooth field in -1..1: the folds and the body's roundness."""
        body = math.cos((x - 0.5) * math.pi * 1.6)
        folds = 0.35 * math.sin(x * 23.0 + y * 6.0) * math.exp(-((y - 0.74) ** 2) * 40.0)
        folds += 0.25 * math.sin(y * 31.0 - x * 9.0) * math.exp(-((x - 0.5) ** 2) * 6.0) * 0.6
        if self.hood:
            folds += 0.4 * math.exp(-((y - 0.60) ** 2) * 300.0) * (1.0 if 0.33 < x < 0.67 else 0.0)
        return clamp(0.55 * body + folds - 0.2, -1.0, 1.0)


def draw_garment(folder, garment, width, height, dark):
    step = 1.0 / width
    mask, shade, light, displace = [], [], [], []
    for py in range(height):
        y = (py + 0.5) / height
        m_row, s_row, l_row, d_row = bytearray(), bytearray(), bytearray(), bytearray()
        for px in range(width):
            x = (px + 0.5) / width
            c = garment.coverage(x, y, step)
            f = garment.folds(x, y) if c > 0 else 0.0
            m_row += bytes((255, int(round(c * 255))))
            # Multiply: white leaves the colour, darker values shade it.
            depth = 0.20 if dark else 0.30
            edge = 1.0 - smooth(0.0, 0.08, min(abs(x - 0.24), abs(x - 0.76))) if 0.22 < x < 0.78 else 0.5
            s = 1.0 - depth * clamp(0.5 - 0.5 * f) - 0.12 * edge
            s_row.append(int(round(clamp(s) * 255)) if c > 0 else 255)
            # Screen: black leaves the colour, lighter values lift it.
            lift = (0.16 if dark else 0.12) * smooth(0.2, 1.0, f)
            l_row.append(int(round(clamp(lift) * 255)) if c > 0 else 0)
            d = 128 + int(round(60 * f)) if c > 0 else 128
            d_row += bytes((d, d, d))
        mask.append(m_row)
        shade.append(s_row)
        light.append(l_row)
        displace.append(d_row)
    suffix = "-dark" if dark else ""
    if not dark:
        write_png(os.path.join(folder, "mask.png"), width, height, 2, mask)
        write_png(os.path.join(folder, "displace.png"), width, height, 3, displace)
    write_png(os.path.join(folder, "shade%s.png" % suffix), width, height, 1, shade)
    write_png(os.path.join(folder, "light%s.png" % suffix), width, height, 1, light)


def draw_scene(path, width, height):
    """A studio backdrop: warm paper fading into a floor with a soft shadow."""
    rows = []
    for py in range(height):
        y = (py + 0.5) / height
        row = bytearray()
        for px in range(width):
            x = (px + 0.5) / width
            base = 0.93 - 0.10 * smooth(0.75, 1.0, y)
            shadow = 0.10 * math.exp(-(((x - 0.5) / 0.32) ** 2) - (((y - 0.95) / 0.05) ** 2))
            v = clamp(base - shadow)
            row += bytes((int(v * 239), int(v * 238), int(v * 233)))
        rows.append(row)
    write_png(path, width, height, 3, rows)


def draw_texture(path, size):
    """A plain weave around mid-grey (neutral in soft-light)."""
    rows = []
    for py in range(size):
        row = bytearray()
        for px in range(size):
            warp = math.sin(px * math.pi / 2.0)
            weft = math.sin(py * math.pi / 2.0)
            v = 128 + int(round(10 * warp * weft))
            row.append(v)
        rows.append(row)
    write_png(path, size, size, 1, rows)


def draw_heather(path, size):
    """Mottled fibres: short streaks of lighter and darker grey."""
    rng = random.Random(20)
    grid = [[128] * size for _ in range(size)]
    for _ in range(size * 3):
        x, y = rng.randrange(size), rng.randrange(size)
        tone = rng.choice((104, 116, 140, 152))
        for k in range(rng.randrange(3, 9)):
            grid[y][(x + k) % size] = tone
    write_png(path, size, size, 1, [bytearray(r) for r in grid])


def hex_rgb(text):
    text = text.lstrip("#")
    return tuple(int(text[i:i + 2], 16) for i in (0, 2, 4))


def draw_social_preview(path, width, height, bg, fg, accent):
    """A small picture of the template: ground, a picture box and text bars."""
    rows = []
    bgc, fgc, acc = hex_rgb(bg), hex_rgb(fg), hex_rgb(accent)
    for py in range(height):
        y = py / height
        row = bytearray()
        for px in range(width):
            x = px / width
            c = bgc
            if 0.08 < x < 0.92 and 0.10 < y < 0.55:
                c = acc
            elif 0.08 < x < 0.80 and 0.62 < y < 0.70:
                c = fgc
            elif 0.08 < x < 0.60 and 0.74 < y < 0.78:
                c = fgc
            row += bytes(c)
        rows.append(row)
    write_png(path, width, height, 3, rows)


def draw_product_photo(path, width, height):
    """A cut-out sample: a copper mug on plain paper, opaque, with the slight
    grain of a photographed backdrop."""
    rng = random.Random(7)
    paper, copper, dark = hex_rgb("#efeee9"), hex_rgb("#c9a03f"), hex_rgb("#0d0d0d")
    rows = []
    for py in range(height):
        y = (py + 0.5) / height
        row = bytearray()
        for px in range(width):
            x = (px + 0.5) / width
            grain = rng.randint(-3, 3)
            col = tuple(clamp((c + grain) / 255.0) * 255 for c in paper)
            body = 0.30 < x < 0.62 and 0.22 < y < 0.80
            handle = 0.045 < math.hypot((x - 0.64) * width / height, y - 0.50) < 0.11 and x > 0.62
            if body or handle:
                # Light from the left: the body darkens towards its right edge.
                t = clamp((x - 0.30) / 0.40)
                col = tuple(c * (1.05 - 0.35 * t) for c in copper)
            if 0.30 < x < 0.62 and 0.46 < y < 0.52:
                col = dark
            row += bytes(int(round(clamp(v / 255.0) * 255)) for v in col)
        rows.append(row)
    write_png(path, width, height, 3, rows)


def draw_shirt_preview(path, width, height, ground, cloth, ink):
    """The mockup template's card: a shirt on paper with a small motif."""
    tee = Garment(TEE, 0.085, 0.075)
    g, c, k = hex_rgb(ground), hex_rgb(cloth), hex_rgb(ink)
    rows = []
    for py in range(height):
        y = (py + 0.5) / height
        row = bytearray()
        for px in range(width):
            x = (px + 0.5) / width
            a = tee.coverage(x, y, 1.0 / width)
            col = tuple(g[i] + (c[i] - g[i]) * a for i in range(3))
            if a > 0 and math.hypot(x - 0.5, (y - 0.36) * 1.25) < 0.12:
                col = k
            row += bytes(int(round(v)) for v in col)
        rows.append(row)
    write_png(path, width, height, 3, rows)


def draw_print_area_preview(path, width, height, ground, line, ink):
    """The print motif template's card: the print area's frame around a badge."""
    g, l, k = hex_rgb(ground), hex_rgb(line), hex_rgb(ink)
    rows = []
    for py in range(height):
        y = (py + 0.5) / height
        row = bytearray()
        for px in range(width):
            x = (px + 0.5) / width
            col = g
            on_frame = (abs(x - 0.12) < 0.012 or abs(x - 0.88) < 0.012) and 0.1 < y < 0.9
            on_frame = on_frame or ((abs(y - 0.1) < 0.01 or abs(y - 0.9) < 0.01) and 0.12 < x < 0.88)
            if on_frame and int(y * 40 + x * 40) % 2 == 0:
                col = l
            r = math.hypot(x - 0.5, (y - 0.42) * height / width)
            if 0.22 < r < 0.28 or (r < 0.17 and abs((y - 0.42) * height / width - 0.03 * math.sin(x * 30)) < 0.03):
                col = k
            row += bytes(col)
        rows.append(row)
    write_png(path, width, height, 3, rows)


def icc_adobe_rgb():
    """A small ICC v2 display profile with the primaries, white and gamma of
    Adobe RGB (1998), the colour space the shirt profiles export in."""
    def s15(v):
        return struct.pack(">i", int(round(v * 65536)))

    def xyz(x, y, z):
        return b"XYZ " + b"\0" * 4 + s15(x) + s15(y) + s15(z)

    name = b"Compatible with Adobe RGB (1998)"
    desc = (b"desc" + b"\0" * 4 + struct.pack(">I", len(name) + 1) + name + b"\0" + b"\0" * 8 + b"\0" * 3 +
            b"\0" * 67)
    text = b"text" + b"\0" * 4 + b"Veltro Studio, MIT\0"
    curve = b"curv" + b"\0" * 4 + struct.pack(">IH", 1, 563) + b"\0\0"
    tags = [
        (b"desc", desc),
        (b"cprt", text),
        (b"wtpt", xyz(0.95045, 1.0, 1.08905)),
        (b"rXYZ", xyz(0.6097412, 0.3111114, 0.0194702)),
        (b"gXYZ", xyz(0.2052765, 0.6256714, 0.0608673)),
        (b"bXYZ", xyz(0.1491852, 0.0632477, 0.7445831)),
        (b"rTRC", curve),
        (b"gTRC", curve),
        (b"bTRC", curve),
    ]
    offset = 128 + 4 + 12 * len(tags)
    table, body = b"", b""
    for sig, data in tags:
        while (offset + len(body)) % 4:
            body += b"\0"
        table += sig + struct.pack(">II", offset + len(body), len(data))
        body += data
    size = offset + len(body)
    header = (struct.pack(">II", size, 0) + bytes((2, 0x10, 0, 0)) + b"mntrRGB XYZ " +
              struct.pack(">6H", 2026, 1, 1, 0, 0, 0) + b"acsp" + b"\0" * 24 + struct.pack(">I", 0) +
              s15(0.9642) + s15(1.0) + s15(0.8249) + b"\0" * 48)
    assert len(header) == 128
    return header + struct.pack(">I", len(tags)) + table + body


def rounded_box_distance(x, y, x0, y0, x1, y1, radius):
    """Signed distance to a rounded rectangle, positive inside."""
    cx, cy = (x0 + x1) / 2, (y0 + y1) / 2
    hx, hy = (x1 - x0) / 2 - radius, (y1 - y0) / 2 - radius
    qx, qy = abs(x - cx) - hx, abs(y - cy) - hy
    outside = math.hypot(max(qx, 0.0), max(qy, 0.0)) + min(max(qx, qy), 0.0)
    return radius - outside


def draw_sample_motif(path):
    """The print check's sample: a framed wave badge on transparency, drawn for
    28 cm at 300 dpi with the shirts' colour space, so that it is ready to
    print but for one thing left in on purpose: a few faint stray pixels
    beside the motif, as an eraser leaves them."""
    width, height = 3600, 1600
    box = (100, 150, 3500, 1450)
    stroke, radius = 64, 220
    ink = hex_rgb("#e4f531")
    rows = []
    for py in range(height):
        y = py + 0.5
        row = bytearray(width * 4)
        if box[1] - 1 <= py <= box[3] + 1:
            waves = []
            for k in range(3):
                waves.append((560 + k * 240, k * 0.9))
            for px in range(box[0] - 1, box[2] + 1):
                x = px + 0.5
                d = rounded_box_distance(x, y, *box, radius)
                if d < -1:
                    continue
                a = clamp(d + 0.5) - clamp(d - stroke + 0.5)
                if d > stroke + 100 and 300 <= px < 3300:
                    for base, phase in waves:
                        centre = base + 60 * math.sin(2 * math.pi * x / 900 + phase)
                        a = max(a, clamp(38.5 - abs(y - centre)) * clamp(min(x - 300, 3300 - x) + 0.5))
                if a > 0:
                    row[px * 4:px * 4 + 4] = bytes((ink[0], ink[1], ink[2], int(round(a * 255))))
        rows.append(row)
    rng = random.Random(27)
    for _ in range(60):
        px, py = rng.randrange(3515, 3590), rng.randrange(20, 130)
        rows[py][px * 4:px * 4 + 4] = bytes((ink[0], ink[1], ink[2], rng.randrange(4, 11)))
    extra = [
        (b"pHYs", struct.pack(">IIB", 11811, 11811, 1)),
        (b"iCCP", b"Adobe RGB compatible\0\0" + zlib.compress(icc_adobe_rgb(), 9)),
    ]
    write_png(path, width, height, 4, rows, extra)


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: draw_layers.py <packs folder>")
    packs = sys.argv[1]
    mockups = os.path.join(packs, "mockups")
    w, h = 240, 300  # drawn stretched over the 1200 x 1500 canvas
    views = {
        "tee-front": Garment(TEE, 0.085, 0.075),
        "tee-back": Garment(TEE, 0.075, 0.055),
        "hoodie-front": Garment(HOODIE, 0.09, 0.05, hood=True),
    }
    for name, garment in views.items():
        folder = os.path.join(mockups, name)
        draw_garment(folder, garment, w, h, dark=False)
        draw_garment(folder, garment, w, h, dark=True)
    draw_scene(os.path.join(mockups, "common", "scene.png"), 120, 150)
    draw_texture(os.path.join(mockups, "common", "texture.png"), 64)
    draw_heather(os.path.join(mockups, "common", "heather.png"), 128)

    social = os.path.join(packs, "social")
    previews = {
        "post-drop": (216, 270, "#efeee9", "#0d0d0d", "#00d4d8"),
        "post-zitat": (216, 288, "#0d0d0d", "#efeee9", "#ff4f12"),
        "story-termin": (144, 256, "#1f2bd0", "#efeee9", "#e4f531"),
        "reel-cover": (144, 256, "#0d0d0d", "#efeee9", "#c9a03f"),
    }
    for name, (pw, ph, bg, fg, accent) in previews.items():
        draw_social_preview(os.path.join(social, name, "preview.png"), pw, ph, bg, fg, accent)

    draw_sample_motif(os.path.join(packs, "samples", "motiv-nebelbank.png"))
    draw_product_photo(os.path.join(packs, "samples", "produktfoto-papier.png"), 600, 450)
    projects = os.path.join(packs, "projects")
    draw_social_preview(os.path.join(projects, "social-post", "preview.png"), 108, 135, "#efeee9",
                        "#0d0d0d", "#00d4d8")
    draw_social_preview(os.path.join(projects, "social-story", "preview.png"), 81, 144, "#1f2bd0", "#efeee9",
                        "#e4f531")
    draw_social_preview(os.path.join(projects, "reel-kdenlive", "preview.png"), 81, 144, "#0d0d0d", "#efeee9",
                        "#c9a03f")
    draw_shirt_preview(os.path.join(projects, "mockup-shirt", "preview.png"), 108, 135, "#efeee9", "#141210",
                       "#e4f531")
    draw_print_area_preview(os.path.join(projects, "motiv-inkscape", "preview.png"), 99, 135, "#efeee9", "#0d0d0d",
                            "#1f2bd0")


if __name__ == "__main__":
    main()
