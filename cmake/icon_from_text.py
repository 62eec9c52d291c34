"""Turns faultdemo's icon source into a Windows .ico file.

usage: icon_from_text.py SOURCE OUTPUT

The source has a 'palette' section (a character, a hexadecimal RGB colour and
a name on each line; 16 colours) and a 'picture' section (32 lines of 32
characters; '.' is transparent). Lines starting with '#' are comments. The
.ico holds that one image, 32 x 32 in 4 bits per pixel, with its palette and
transparency mask.
"""

import struct
import sys

SIZE = 32


def read_source(path):
    palette, picture, section = [], [], None
    with open(path, encoding="ascii") as source:
        for line in source:
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            if line in ("palette", "picture"):
                section = line
            elif section == "palette":
                char, colour = line.split()[:2]
                palette.append((char, int(colour, 16)))
            elif section == "picture":
                picture.append(line)
    if len(palette) != 16:
        sys.exit("%s: the palette needs 16 colours, not %d" % (path, len(palette)))
    if len(picture) != SIZE or any(len(row) != SIZE for row in picture):
        sys.exit("%s: the picture must be %d lines of %d pixels" % (path, SIZE, SIZE))
    return palette, picture


def ico(palette, picture):
    index = {char: i for i, (char, _) in enumerate(palette)}
    index["."] = 0
    for row in picture:
        for char in row:
            if char not in index:
                sys.exit("unknown colour %r in the picture" % char)
    # Rows are stored bottom-up: the colours, 2 pixels a byte, then the
    # transparency mask, 1 bit a pixel, each row padded to 4 bytes.
    pixels, mask = b"", b""
    for row in reversed(picture):
        pixels += bytes(index[row[x]] << 4 | index[row[x + 1]] for x in range(0, SIZE, 2))
        bits = 0
        for char in row:
            bits = bits << 1 | (char == ".")
        mask += struct.pack(">I", bits)
    colours = b"".join(struct.pack("<BBBB", rgb & 0xFF, rgb >> 8 & 0xFF, rgb >> 16, 0)
                       for _, rgb in palette)
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, 2 * SIZE, 1, 4, 0,
                         len(pixels) + len(mask), 0, 0, 16, 0)
    image = header + colours + pixels + mask
    directory = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", SIZE, SIZE, 16, 0, 1, 4, len(image), 6 + 16)
    return directory + entry + image


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    palette, picture = read_source(sys.argv[1])
    with open(sys.argv[2], "wb") as output:
        output.write(ico(palette, picture))


if __name__ == "__main__":
    main()
