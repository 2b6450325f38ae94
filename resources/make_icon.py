#!/usr/bin/env python3
"""Turns the icon's text picture into a Windows .ico file: one 32 x 32 image in two colours."""
import struct
import sys

SIZE = 32
# Picture characters: (colour index in the palette, transparent?).
PIXELS = {".": (0, True), "#": (0, False), "-": (1, False)}


def read_picture(path):
    rows = []
    with open(path, encoding="ascii") as picture:
        for number, line in enumerate(picture, 1):
            line = line.rstrip("\n")
            if line.startswith(";"):
                continue
            if len(line) != SIZE or any(c not in PIXELS for c in line):
                sys.exit(f"{path}:{number}: want {SIZE} characters of '.', '#' or '-'")
            rows.append(line)
    if len(rows) != SIZE:
        sys.exit(f"{path}: want {SIZE} rows, found {len(rows)}")
    return rows


def pack_rows(rows, bit_of):
    """Packs one bit per pixel, rows bottom-up as device-independent bitmaps store them."""
    data = b""
    for row in reversed(rows):
        bits = 0
        for c in row:
            bits = (bits << 1) | bit_of(c)
        data += struct.pack(">I", bits)  # 32 pixels fill one 4-byte row exactly
    return data


def make_icon(rows):
    colour = pack_rows(rows, lambda c: PIXELS[c][0])
    mask = pack_rows(rows, lambda c: 1 if PIXELS[c][1] else 0)
    palette = struct.pack("<4B4B", 0, 0, 0, 0, 255, 255, 255, 0)  # black, white
    # The header's height counts the colour image and the mask together.
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, 2 * SIZE, 1, 1, 0,
                         len(colour) + len(mask), 0, 0, 2, 0)
    image = header + palette + colour + mask
    directory = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", SIZE, SIZE, 2, 0, 1, 1, len(image), 6 + 16)
    return directory + entry + image


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: make_icon.py PICTURE.txt OUTPUT.ico")
    icon = make_icon(read_picture(sys.argv[1]))
    with open(sys.argv[2], "wb") as out:
        out.write(icon)


if __name__ == "__main__":
    main()
