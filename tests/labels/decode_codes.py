#!/usr/bin/python3
"""Decodes the codes on one-bit pictures (PBM, as pdftoppm -mono writes them) with ZXing-C++.

Usage: decode_codes.py PICTURE.pbm...
Prints one JSON object: for each picture, its codes as {"format", "text", "box"} (box: the
corners' least and greatest x and y in pixels). Exits 3 where the zxingcpp module is missing.
"""
import json
import sys

try:
    import numpy
    import zxingcpp
except ImportError:
    sys.exit(3)


def read_pbm(path):
    with open(path, "rb") as f:
        data = f.read()
    fields = []
    at = 0
    while len(fields) < 3:
        while data[at:at + 1].isspace():
            at += 1
        if data[at:at + 1] == b"#":
            at = data.index(b"\n", at)
            continue
        end = at
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[at:end])
        at = end
    if fields[0] != b"P4":
        raise ValueError(path + " is not a binary PBM")
    width, height = int(fields[1]), int(fields[2])
    bits = numpy.frombuffer(data, dtype=numpy.uint8, offset=at + 1)
    rows = numpy.unpackbits(bits).reshape(height, -1)[:, :width]
    return ((1 - rows) * 255).astype(numpy.uint8)  # 1 is black in PBM


def box(position):
    corners = [position.top_left, position.top_right, position.bottom_right, position.bottom_left]
    xs = [p.x for p in corners]
    ys = [p.y for p in corners]
    return [min(xs), min(ys), max(xs), max(ys)]


result = {}
for path in sys.argv[1:]:
    codes = []
    for code in zxingcpp.read_barcodes(read_pbm(path)):
        codes.append({"format": code.format.name, "text": code.text, "box": box(code.position)})
    result[path] = codes
json.dump(result, sys.stdout, ensure_ascii=False)
