#!/usr/bin/env python3
"""Draws the plug-in's resource art: toolbar bitmaps, the About picture, the stamp cursor, the two
icons, and the stamp appearances (PDF content streams) in English and German.

Everything is drawn from the shapes below; run it again after changing them and commit the output:

    python3 resources/art/make_art.py

Bitmaps are 24-bit BMP files (the toolbar's transparent colour is the classic button face grey),
the cursor a monochrome .cur, the icons 24-bit .ico files with a mask. The stamp appearances are
drawn in the 184.25 by 104.88 form space with DeviceRGB paths only: a panel with curved corners, a
coloured square with a white symbol, and the verdict lettering as filled paths from the stroke
font below.
"""

import math
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
RESOURCES = os.path.dirname(HERE)

# ---- The stroke font: capital letters on a 4 by 6 grid, as polylines.

O_RING = [(1, 0), (0, 1), (0, 5), (1, 6), (3, 6), (4, 5), (4, 1), (3, 0), (1, 0)]
P_BOWL = [(0, 0), (0, 6), (3, 6), (4, 5), (4, 4), (3, 3), (0, 3)]
GLYPHS = {
    "A": [[(0, 0), (2, 6), (4, 0)], [(0.9, 2.4), (3.1, 2.4)]],
    "B": [[(0, 0), (0, 6), (3, 6), (4, 5), (4, 4), (3, 3), (0, 3)], [(3, 3), (4, 2), (4, 1), (3, 0), (0, 0)]],
    "C": [[(4, 5), (3, 6), (1, 6), (0, 5), (0, 1), (1, 0), (3, 0), (4, 1)]],
    "D": [[(0, 0), (0, 6), (2.5, 6), (4, 4.5), (4, 1.5), (2.5, 0), (0, 0)]],
    "E": [[(4, 6), (0, 6), (0, 0), (4, 0)], [(0, 3), (3, 3)]],
    "F": [[(4, 6), (0, 6), (0, 0)], [(0, 3), (3, 3)]],
    "G": [[(4, 5), (3, 6), (1, 6), (0, 5), (0, 1), (1, 0), (3, 0), (4, 1), (4, 3), (2, 3)]],
    "H": [[(0, 0), (0, 6)], [(4, 0), (4, 6)], [(0, 3), (4, 3)]],
    "I": [[(2, 0), (2, 6)], [(1, 6), (3, 6)], [(1, 0), (3, 0)]],
    "J": [[(4, 6), (4, 1), (3, 0), (1, 0), (0, 1)]],
    "K": [[(0, 0), (0, 6)], [(4, 6), (0, 2.5)], [(1.4, 3.7), (4, 0)]],
    "L": [[(0, 6), (0, 0), (4, 0)]],
    "M": [[(0, 0), (0, 6), (2, 3), (4, 6), (4, 0)]],
    "N": [[(0, 0), (0, 6), (4, 0), (4, 6)]],
    "O": [O_RING],
    "P": [P_BOWL],
    "Q": [O_RING, [(2.5, 1.5), (4, 0)]],
    "R": [P_BOWL, [(2, 3), (4, 0)]],
    "S": [[(4, 5), (3, 6), (1, 6), (0, 5), (0, 4), (1, 3), (3, 3), (4, 2), (4, 1), (3, 0), (1, 0), (0, 1)]],
    "T": [[(0, 6), (4, 6)], [(2, 6), (2, 0)]],
    "U": [[(0, 6), (0, 1), (1, 0), (3, 0), (4, 1), (4, 6)]],
    "V": [[(0, 6), (2, 0), (4, 6)]],
    "W": [[(0, 6), (1, 0), (2, 4), (3, 0), (4, 6)]],
    "X": [[(0, 0), (4, 6)], [(0, 6), (4, 0)]],
    "Y": [[(0, 6), (2, 3), (4, 6)], [(2, 3), (2, 0)]],
    "Z": [[(0, 6), (4, 6), (0, 0), (4, 0)]],
    "-": [[(1, 3), (3, 3)]],
    " ": [],
}
ADVANCE = 5.0  # grid units from one letter to the next


def text_strokes(text, scale, left, baseline):
    """The polylines of a line of text, in form units."""
    strokes = []
    for i, ch in enumerate(text):
        x0 = left + i * ADVANCE * scale
        for line in GLYPHS[ch]:
            strokes.append([(x0 + x * scale, baseline + y * scale) for x, y in line])
    return strokes


def text_width(text, scale):
    return (len(text) * ADVANCE - (ADVANCE - 4)) * scale


def segment_quads(strokes, thickness):
    """Each segment as a quadrilateral with square ends, all counter-clockwise, so that a nonzero
    fill of them all is their union."""
    h = thickness / 2
    quads = []
    for line in strokes:
        for (x1, y1), (x2, y2) in zip(line, line[1:]):
            dx, dy = x2 - x1, y2 - y1
            length = math.hypot(dx, dy)
            ux, uy = dx / length, dy / length
            nx, ny = -uy, ux
            ax, ay = x1 - ux * h, y1 - uy * h
            bx, by = x2 + ux * h, y2 + uy * h
            quads.append([(ax - nx * h, ay - ny * h), (bx - nx * h, by - ny * h),
                          (bx + nx * h, by + ny * h), (ax + nx * h, ay + ny * h)])
    return quads


# ---- Stamp appearances.

FORM_W, FORM_H = 184.25, 104.88
PANEL = (0.835, 0.867, 0.91)
OUTLINE = (0.333, 0.541, 0.698)
LETTERING = (0.4, 0.4, 0.42)
SQUARE_SIDE = 34.795
KAPPA = 0.5523  # a quarter circle as one cubic Bezier curve
KINDS = {
    "approved": (0, 0.659, 0.314),
    "rejected": (0.933, 0.208, 0.196),
    "approved_but": (0.973, 0.69, 0.031),
}
WORDING = {
    "enu": {"approved": ("APPROVED", None), "rejected": ("REJECTED", None),
            "approved_but": ("APPROVED", "DESPITE UNCALIBRATED DISPLAY")},
    "deu": {"approved": ("KORREKT", None), "rejected": ("ABGELEHNT", None),
            "approved_but": ("GENEHMIGT", "TROTZ UNKALIBRIERTER ANZEIGE")},
}


def num(value):
    text = "%.3f" % value
    text = text.rstrip("0").rstrip(".")
    return "0" if text in ("-0", "") else text


def rounded_rect(x0, y0, x1, y1, r):
    k = r * KAPPA
    return [
        "%s %s m" % (num(x0 + r), num(y0)),
        "%s %s l" % (num(x1 - r), num(y0)),
        "%s %s %s %s %s %s c" % (num(x1 - r + k), num(y0), num(x1), num(y0 + r - k), num(x1), num(y0 + r)),
        "%s %s l" % (num(x1), num(y1 - r)),
        "%s %s %s %s %s %s c" % (num(x1), num(y1 - r + k), num(x1 - r + k), num(y1), num(x1 - r), num(y1)),
        "%s %s l" % (num(x0 + r), num(y1)),
        "%s %s %s %s %s %s c" % (num(x0 + r - k), num(y1), num(x0), num(y1 - r + k), num(x0), num(y1 - r)),
        "%s %s l" % (num(x0), num(y0 + r)),
        "%s %s %s %s %s %s c" % (num(x0), num(y0 + r - k), num(x0 + r - k), num(y0), num(x0 + r), num(y0)),
        "h",
    ]


def quads_ops(quads):
    ops = []
    for q in quads:
        ops.append("%s %s m" % (num(q[0][0]), num(q[0][1])))
        for x, y in q[1:]:
            ops.append("%s %s l" % (num(x), num(y)))
        ops.append("h")
    return ops


def symbol_strokes(kind, x0, y0, side):
    """The white symbol inside the square, in form units."""
    def at(u, v):
        return (x0 + u * side, y0 + v * side)
    if kind == "approved":
        return [[at(0.22, 0.52), at(0.42, 0.3), at(0.78, 0.72)]], 0.13 * side
    if kind == "rejected":
        return [[at(0.27, 0.27), at(0.73, 0.73)], [at(0.27, 0.73), at(0.73, 0.27)]], 0.13 * side
    return [[at(0.5, 0.8), at(0.5, 0.42)], [at(0.5, 0.24), at(0.5, 0.2)]], 0.14 * side


def stamp_stream(language, kind):
    ops = ["q", "/GS0 gs"]
    inset = 2.0
    if language == "enu":
        # The English panel: filled and outlined with a 2-unit stroke.
        ops += ["%s %s %s rg" % tuple(map(num, PANEL)), "%s %s %s RG" % tuple(map(num, OUTLINE)), "2 w"]
        ops += rounded_rect(inset, inset, FORM_W - inset, FORM_H - inset, 10)
        ops.append("B")
    else:
        # The German panel: the outline is a filled ring (even-odd), then the panel inside it.
        ops.append("%s %s %s rg" % tuple(map(num, OUTLINE)))
        ops += rounded_rect(1, 1, FORM_W - 1, FORM_H - 1, 11)
        ops += rounded_rect(3.5, 3.5, FORM_W - 3.5, FORM_H - 3.5, 8.5)
        ops.append("f*")
        ops.append("%s %s %s rg" % tuple(map(num, PANEL)))
        ops += rounded_rect(3.5, 3.5, FORM_W - 3.5, FORM_H - 3.5, 8.5)
        ops.append("f")
    sx = (FORM_W - SQUARE_SIDE) / 2
    sy = FORM_H - 9 - SQUARE_SIDE
    ops.append("%s %s %s rg" % tuple(map(num, KINDS[kind])))
    ops.append("%s %s %s %s re" % (num(sx), num(sy), num(SQUARE_SIDE), num(SQUARE_SIDE)))
    ops.append("f")
    strokes, thickness = symbol_strokes(kind, sx, sy, SQUARE_SIDE)
    ops.append("1 1 1 rg")
    ops += quads_ops(segment_quads(strokes, thickness))
    ops.append("f")
    word, second = WORDING[language][kind]
    ops.append("%s %s %s rg" % tuple(map(num, LETTERING)))
    max_width = FORM_W - 26
    scale = min(3.5 if second is None else 3.0, max_width / (len(word) * ADVANCE - 1))
    baseline = 20 if second is None else 24
    ops += quads_ops(segment_quads(
        text_strokes(word, scale, (FORM_W - text_width(word, scale)) / 2, baseline), 0.85 * scale))
    if second is not None:
        small = min(1.2, max_width / (len(second) * ADVANCE - 1))
        ops += quads_ops(segment_quads(
            text_strokes(second, small, (FORM_W - text_width(second, small)) / 2, 10), 0.8 * small))
    ops.append("f")
    ops.append("Q")
    return "\r\n".join(ops) + "\r\n"


# ---- Raster drawing, supersampled.

class Canvas:
    def __init__(self, width, height, background):
        self.w, self.h = width, height
        self.px = [[background for _ in range(width)] for _ in range(height)]  # top row first

    def paint(self, inside, color, samples=4):
        """Blends `color` over every pixel by the share of its samples for which inside(x, y)
        holds (x right, y down, in pixels)."""
        for row in range(self.h):
            for col in range(self.w):
                hits = 0
                for i in range(samples):
                    for j in range(samples):
                        if inside(col + (i + 0.5) / samples, row + (j + 0.5) / samples):
                            hits += 1
                if hits:
                    a = hits / (samples * samples)
                    old = self.px[row][col]
                    self.px[row][col] = tuple(round(o * (1 - a) + c * a) for o, c in zip(old, color))


def circle(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def round_box(x0, y0, x1, y1, r):
    def inside(x, y):
        if not (x0 <= x <= x1 and y0 <= y <= y1):
            return False
        dx = max(x0 + r - x, 0, x - (x1 - r))
        dy = max(y0 + r - y, 0, y - (y1 - r))
        return dx * dx + dy * dy <= r * r
    return inside


def strokes_shape(strokes, thickness):
    segments = [(a, b) for line in strokes for a, b in zip(line, line[1:])]

    def inside(x, y):
        for (x1, y1), (x2, y2) in segments:
            dx, dy = x2 - x1, y2 - y1
            t = 0 if dx == dy == 0 else max(0, min(1, ((x - x1) * dx + (y - y1) * dy) / (dx * dx + dy * dy)))
            if (x - x1 - t * dx) ** 2 + (y - y1 - t * dy) ** 2 <= (thickness / 2) ** 2:
                return True
        return False
    return inside


def polygon(points):
    def inside(x, y):
        hit = False
        for (x1, y1), (x2, y2) in zip(points, points[1:] + points[:1]):
            if (y1 > y) != (y2 > y) and x < x1 + (y - y1) * (x2 - x1) / (y2 - y1):
                hit = not hit
        return hit
    return inside


def rgb(color):
    return tuple(round(c * 255) for c in color)


WHITE = (255, 255, 255)
BUTTON_FACE = (192, 192, 192)
GREEN, RED, AMBER = (rgb(KINDS[k]) for k in ("approved", "rejected", "approved_but"))
BLUE = rgb(OUTLINE)
DARK_BLUE = (31, 73, 125)
GREY = (110, 110, 115)


def symbol_on(canvas, kind, x0, y0, side):
    """The stamp symbols again, for the toolbar (y down)."""
    def at(u, v):
        return (x0 + u * side, y0 + (1 - v) * side)
    if kind == "approved":
        lines, t = [[at(0.2, 0.52), at(0.42, 0.28), at(0.8, 0.74)]], 0.16
    elif kind == "rejected":
        lines, t = [[at(0.26, 0.26), at(0.74, 0.74)], [at(0.26, 0.74), at(0.74, 0.26)]], 0.16
    elif kind == "approved_but":
        lines, t = [[at(0.5, 0.82), at(0.5, 0.44)], [at(0.5, 0.22), at(0.5, 0.2)]], 0.17
    elif kind == "info":
        lines, t = [[at(0.5, 0.55), at(0.5, 0.2)], [at(0.5, 0.78), at(0.5, 0.77)]], 0.16
    else:  # question
        lines, t = [[at(0.3, 0.66), at(0.38, 0.78), at(0.62, 0.78), at(0.7, 0.66), at(0.5, 0.48), at(0.5, 0.38)],
                    [at(0.5, 0.2), at(0.5, 0.19)]], 0.14
    canvas.paint(strokes_shape(lines, t * side), WHITE)


def toolbar_icon(kind):
    c = Canvas(20, 20, BUTTON_FACE)
    if kind in ("approved", "rejected", "approved_but"):
        c.paint(round_box(2, 2, 18, 18, 2.5), {"approved": GREEN, "rejected": RED, "approved_but": AMBER}[kind])
        symbol_on(c, kind, 2, 2, 16)
    elif kind == "status_ok":
        c.paint(circle(10, 10, 8.5), GREEN)
        symbol_on(c, "approved", 3, 3, 14)
    elif kind == "status":
        c.paint(circle(10, 10, 8.5), GREY)
        symbol_on(c, "question", 3, 3, 14)
    elif kind == "about":
        c.paint(circle(10, 10, 8.5), BLUE)
        symbol_on(c, "info", 3, 3, 14)
    elif kind == "send":
        c.paint(round_box(1.5, 12, 11, 18.5, 1.5), DARK_BLUE)          # the production system
        c.paint(round_box(3, 13.5, 9.5, 15, 0.5), WHITE)
        c.paint(polygon([(7, 4.5), (13, 4.5), (13, 1.5), (19, 7), (13, 12.5), (13, 9.5), (7, 9.5)]), GREEN)
    return c


def banner():
    c = Canvas(400, 62, rgb(PANEL))
    c.paint(lambda x, y: x < 2 or x > 398 or y < 2 or y > 60, BLUE, samples=1)
    scale = 5.5
    strokes = text_strokes("KELM LUMORA", scale, (400 - text_width("KELM LUMORA", scale)) / 2, 0)
    flipped = [[(x, 31 + 16.5 - y) for x, y in line] for line in strokes]  # baseline at row 47.5
    c.paint(strokes_shape(flipped, 0.9 * scale), DARK_BLUE, samples=3)
    return c


# ---- File writers.

def dib_rows(canvas, bits):
    """Bottom-up rows of 24-bit BGR pixels, each padded to 4 bytes."""
    out = bytearray()
    for row in reversed(canvas.px):
        line = bytearray()
        for r, g, b in row:
            line += bytes((b, g, r))
        line += bytes((-len(line)) % 4)
        out += line
    return bytes(out)


def info_header(width, height, bits, colors=0):
    return struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, 0, 0, 2835, 2835, colors, 0)


def write_bmp(path, canvas):
    pixels = dib_rows(canvas, 24)
    header = info_header(canvas.w, canvas.h, 24)
    data = b"BM" + struct.pack("<IHHI", 14 + len(header) + len(pixels), 0, 0, 14 + len(header)) + header + pixels
    open(path, "wb").write(data)


def mask_rows(width, height, transparent):
    """1-bit rows, bottom-up: 1 where the pixel is transparent."""
    out = bytearray()
    for row in reversed(range(height)):
        bits = 0
        line = bytearray()
        for col in range(width):
            bits = (bits << 1) | (1 if transparent(col, row) else 0)
            if col % 8 == 7:
                line.append(bits)
                bits = 0
        line += bytes((-len(line)) % 4)
        out += line
    return bytes(out)


def write_ico(path, canvas, transparent):
    image = info_header(canvas.w, canvas.h * 2, 24) + dib_rows(canvas, 24) + mask_rows(canvas.w, canvas.h, transparent)
    directory = struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", canvas.w, canvas.h, 0, 0, 1, 24,
                                                           len(image), 6 + 16)
    open(path, "wb").write(directory + image)


def write_cursor(path):
    """A rubber stamp seen from the side, black outline on white, its hot spot at the middle of the
    stamp's face."""
    size = 32
    shape = [polygon([(11, 2), (21, 2), (21, 9), (18, 12), (18, 19), (27, 19), (28, 21), (28, 27), (4, 27),
                      (4, 21), (5, 19), (14, 19), (14, 12), (11, 9)])]
    inner = [polygon([(12.5, 3.5), (19.5, 3.5), (19.5, 8.5), (16.5, 11.5), (16.5, 20.5), (26, 20.5), (26.5, 21.5),
                      (26.5, 25.5), (5.5, 25.5), (5.5, 21.5), (6, 20.5), (15.5, 20.5), (15.5, 11.5), (12.5, 8.5)])]

    def sample(shapes, col, row):
        return any(s(col + 0.5, row + 0.5) for s in shapes)
    xor = bytearray()
    andm = bytearray()
    for row in reversed(range(size)):
        xbits = abits = 0
        xline, aline = bytearray(), bytearray()
        for col in range(size):
            in_shape = sample(shape, col, row)
            white = sample(inner, col, row)
            xbits = (xbits << 1) | (1 if white else 0)
            abits = (abits << 1) | (0 if in_shape else 1)
            if col % 8 == 7:
                xline.append(xbits)
                aline.append(abits)
                xbits = abits = 0
        xor += xline
        andm += aline
    image = info_header(size, size * 2, 1, 2) + struct.pack("<II", 0x000000, 0xFFFFFF) + bytes(xor) + bytes(andm)
    hot_x, hot_y = 16, 26
    directory = struct.pack("<HHH", 0, 2, 1) + struct.pack("<BBBBHHII", size, size, 2, 0, hot_x, hot_y,
                                                           len(image), 6 + 16)
    open(path, "wb").write(directory + image)


def app_icon():
    c = Canvas(32, 32, (0, 0, 0))
    c.paint(round_box(1, 1, 31, 31, 6), BLUE)
    c.paint(strokes_shape([[(10, 7), (10, 25), (23, 25)]], 4.5), WHITE)
    return c, lambda col, row: not round_box(1, 1, 31, 31, 6)(col + 0.5, row + 0.5)


def proof_icon():
    c = Canvas(32, 32, (0, 0, 0))
    page = [(6, 2), (21, 2), (27, 8), (27, 30), (6, 30)]
    c.paint(polygon(page), GREY)
    c.paint(polygon([(7.5, 3.5), (20.4, 3.5), (25.5, 8.6), (25.5, 28.5), (7.5, 28.5)]), WHITE)
    c.paint(polygon([(20.4, 3.5), (25.5, 8.6), (20.4, 8.6)]), GREY)
    c.paint(strokes_shape([[(10, 18), (14.5, 23), (23, 12)]], 3.2), GREEN)
    return c, lambda col, row: not polygon(page)(col + 0.5, row + 0.5)


def main():
    art = HERE
    for name, kind in (("status_ok.bmp", "status_ok"), ("about.bmp", "about"), ("status.bmp", "status"),
                       ("stamp_approved.bmp", "approved"), ("stamp_rejected.bmp", "rejected"),
                       ("stamp_approved_but.bmp", "approved_but"), ("send_status.bmp", "send")):
        write_bmp(os.path.join(art, name), toolbar_icon(kind))
    write_bmp(os.path.join(art, "about_banner.bmp"), banner())
    write_cursor(os.path.join(art, "stamp.cur"))
    for name, make in (("lumora.ico", app_icon), ("proof.ico", proof_icon)):
        canvas, transparent = make()
        write_ico(os.path.join(art, name), canvas, transparent)
    for language, folder in (("enu", os.path.join(RESOURCES, "stamps")),
                             ("deu", os.path.join(RESOURCES, "deu", "stamps"))):
        for kind in KINDS:
            with open(os.path.join(folder, kind + ".txt"), "w", newline="") as f:
                f.write(stamp_stream(language, kind))


if __name__ == "__main__":
    main()
