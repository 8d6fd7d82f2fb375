#!/usr/bin/env python3
"""Renders a terminal capture with colours (tmux capture-pane -p -e -N) to a PNG.

usage: render_screenshot.py CAPTURE.ans OUT.png [--columns 80] [--rows 25] [--font-size 18]

The colours are those of a VGA text screen, so the picture looks as the program would on the PC
it was made for. Box-drawing and shade characters are drawn as shapes that fill their cell, so
frames join up and the background shade tiles without seams whatever the font.
"""
import argparse
import re
import sys

from PIL import Image, ImageDraw, ImageFont

VGA = [
    (0x00, 0x00, 0x00), (0xAA, 0x00, 0x00), (0x00, 0xAA, 0x00), (0xAA, 0x55, 0x00),
    (0x00, 0x00, 0xAA), (0xAA, 0x00, 0xAA), (0x00, 0xAA, 0xAA), (0xAA, 0xAA, 0xAA),
    (0x55, 0x55, 0x55), (0xFF, 0x55, 0x55), (0x55, 0xFF, 0x55), (0xFF, 0xFF, 0x55),
    (0x55, 0x55, 0xFF), (0xFF, 0x55, 0xFF), (0x55, 0xFF, 0xFF), (0xFF, 0xFF, 0xFF),
]
DEFAULT_FG, DEFAULT_BG = 7, 0
FONT_DIR = "/usr/share/fonts/truetype/dejavu/"


def colour_256(n):
    if n < 16:
        return VGA[n]
    if n < 232:
        n -= 16
        steps = [0, 95, 135, 175, 215, 255]
        return (steps[n // 36], steps[(n // 6) % 6], steps[n % 6])
    grey = 8 + 10 * (n - 232)
    return (grey, grey, grey)


class Pen:
    """The SGR state: colours as palette indexes (or RGB tuples), bold, reverse."""

    def __init__(self):
        self.reset()

    def reset(self):
        self.fg, self.bg, self.bold, self.reverse = DEFAULT_FG, DEFAULT_BG, False, False

    def apply(self, params):
        values = [int(p) if p.isdigit() else 0 for p in params.split(";")] if params else [0]
        i = 0
        while i < len(values):
            v = values[i]
            if v == 0:
                self.reset()
            elif v == 1:
                self.bold = True
            elif v == 22:
                self.bold = False
            elif v == 7:
                self.reverse = True
            elif v == 27:
                self.reverse = False
            elif 30 <= v <= 37:
                self.fg = v - 30
            elif v == 39:
                self.fg = DEFAULT_FG
            elif 40 <= v <= 47:
                self.bg = v - 40
            elif v == 49:
                self.bg = DEFAULT_BG
            elif 90 <= v <= 97:
                self.fg = v - 90 + 8
            elif 100 <= v <= 107:
                self.bg = v - 100 + 8
            elif v in (38, 48) and i + 1 < len(values):
                if values[i + 1] == 5 and i + 2 < len(values):
                    colour = colour_256(values[i + 2])
                    i += 2
                elif values[i + 1] == 2 and i + 4 < len(values):
                    colour = tuple(values[i + 2:i + 5])
                    i += 4
                else:
                    colour = None
                if colour is not None:
                    if v == 38:
                        self.fg = colour
                    else:
                        self.bg = colour
            i += 1

    def colours(self):
        fg, bg = self.fg, self.bg
        # Bold brightens the eight normal colours, as 8-colour terminals show them.
        if self.bold and isinstance(fg, int) and fg < 8:
            fg += 8
        fg = VGA[fg] if isinstance(fg, int) else fg
        bg = VGA[bg] if isinstance(bg, int) else bg
        return (bg, fg) if self.reverse else (fg, bg)


ESCAPE = re.compile(r"\x1b\[([0-9;:?]*)([@-~])|\x1b[()][0-9A-Za-z]|\x1b.")


def parse(text, columns, rows):
    """Cells as (character, foreground, background) per row; the SGR state runs on across lines."""
    pen = Pen()
    grid = []
    for line in text.split("\n")[:rows]:
        cells = []
        at = 0
        while at < len(line):
            match = ESCAPE.match(line, at)
            if match:
                if match.group(2) == "m":
                    pen.apply(match.group(1).replace(":", ";"))
                at = match.end()
                continue
            ch = line[at]
            at += 1
            if ch == "\r" or ord(ch) < 0x20:
                continue
            fg, bg = pen.colours()
            cells.append((ch, fg, bg))
        grid.append(cells[:columns])
    while len(grid) < rows:
        grid.append([])
    blank_fg, blank_bg = Pen().colours()
    for cells in grid:
        while len(cells) < columns:
            cells.append((" ", blank_fg, blank_bg))
    return grid


# Box-drawing characters as the lines they carry: (up, down, left, right), each 0 none,
# 1 single, 2 double.
BOX = {
    "─": (0, 0, 1, 1), "│": (1, 1, 0, 0), "┌": (0, 1, 0, 1), "┐": (0, 1, 1, 0),
    "└": (1, 0, 0, 1), "┘": (1, 0, 1, 0), "├": (1, 1, 0, 1), "┤": (1, 1, 1, 0),
    "┬": (0, 1, 1, 1), "┴": (1, 0, 1, 1), "┼": (1, 1, 1, 1),
    "═": (0, 0, 2, 2), "║": (2, 2, 0, 0), "╔": (0, 2, 0, 2), "╗": (0, 2, 2, 0),
    "╚": (2, 0, 0, 2), "╝": (2, 0, 2, 0), "╒": (0, 1, 0, 2), "╕": (0, 1, 2, 0),
    "╘": (1, 0, 0, 2), "╛": (1, 0, 2, 0), "╓": (0, 2, 0, 1), "╖": (0, 2, 1, 0),
    "╙": (2, 0, 0, 1), "╜": (2, 0, 1, 0), "╞": (1, 1, 0, 2), "╡": (1, 1, 2, 0),
    "╟": (2, 2, 0, 1), "╢": (2, 2, 1, 0), "╠": (2, 2, 0, 2), "╣": (2, 2, 2, 0),
    "╤": (0, 1, 2, 2), "╧": (1, 0, 2, 2), "╥": (0, 2, 1, 1), "╨": (2, 0, 1, 1),
    "╦": (0, 2, 2, 2), "╩": (2, 0, 2, 2), "╪": (1, 1, 2, 2), "╫": (2, 2, 1, 1),
    "╬": (2, 2, 2, 2),
}
SHADES = {"░": 1, "▒": 2, "▓": 3}


def draw_box(draw, x, y, w, h, ch, fg):
    up, down, left, right = BOX[ch]
    cx, cy = x + w // 2, y + h // 2
    t = max(1, w // 8)  # line thickness
    gap = max(3, w // 3)  # distance between the two lines of a double line
    # Each arm runs from the cell's edge to the middle, and on across the other arms' double lines
    # so that the two meet.
    reach_v = gap // 2 if 2 in (left, right) else 0
    reach_h = gap // 2 if 2 in (up, down) else 0

    def lines(kind, middle):
        return [middle - gap // 2, middle + gap // 2] if kind == 2 else [middle]

    for vx in lines(up, cx) if up else []:
        draw.rectangle([vx - t // 2, y, vx - t // 2 + t - 1, cy + reach_v + t // 2], fill=fg)
    for vx in lines(down, cx) if down else []:
        draw.rectangle([vx - t // 2, cy - reach_v - t // 2, vx - t // 2 + t - 1, y + h - 1], fill=fg)
    for hy in lines(left, cy) if left else []:
        draw.rectangle([x, hy - t // 2, cx + reach_h + t // 2, hy - t // 2 + t - 1], fill=fg)
    for hy in lines(right, cy) if right else []:
        draw.rectangle([cx - reach_h - t // 2, hy - t // 2, x + w - 1, hy - t // 2 + t - 1], fill=fg)


def draw_shade(image, x, y, w, h, level, fg, bg):
    # The VGA font's shades: every 4th, every 2nd, every 4th-but-one pixel lit, in a staggered grid.
    pixels = image.load()
    for dy in range(h):
        for dx in range(w):
            if level == 2:
                lit = (dx + dy) % 2 == 0
            elif level == 1:
                lit = dx % 2 == 0 and dy % 2 == (dx // 2) % 2
            else:
                lit = not (dx % 2 == 0 and dy % 2 == (dx // 2) % 2)
            pixels[x + dx, y + dy] = fg if lit else bg


def render(grid, font_size, out_path):
    regular = ImageFont.truetype(FONT_DIR + "DejaVuSansMono.ttf", font_size)
    ascent, descent = regular.getmetrics()
    w = round(regular.getlength("M"))
    h = ascent + descent
    rows, columns = len(grid), len(grid[0])
    image = Image.new("RGB", (columns * w, rows * h), VGA[0])
    draw = ImageDraw.Draw(image)
    for r, cells in enumerate(grid):
        for c, (ch, fg, bg) in enumerate(cells):
            x, y = c * w, r * h
            draw.rectangle([x, y, x + w - 1, y + h - 1], fill=bg)
            if ch in SHADES:
                draw_shade(image, x, y, w, h, SHADES[ch], fg, bg)
            elif ch in BOX:
                draw_box(draw, x, y, w, h, ch, fg)
            elif ch == "█":
                draw.rectangle([x, y, x + w - 1, y + h - 1], fill=fg)
            elif ch != " ":
                draw.text((x, y), ch, font=regular, fill=fg)
    image.save(out_path, optimize=True)
    return image.size


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("capture")
    parser.add_argument("out")
    parser.add_argument("--columns", type=int, default=80)
    parser.add_argument("--rows", type=int, default=25)
    parser.add_argument("--font-size", type=int, default=18)
    args = parser.parse_args()
    with open(args.capture, encoding="utf-8", errors="replace") as f:
        text = f.read()
    grid = parse(text, args.columns, args.rows)
    size = render(grid, args.font_size, args.out)
    print(f"{args.out}: {size[0]} x {size[1]} pixels, {args.columns} x {args.rows} cells")


if __name__ == "__main__":
    sys.exit(main())
