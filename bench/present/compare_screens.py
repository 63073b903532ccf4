#!/usr/bin/env python3
"""compare_screens.py BEFORE AFTER [--diff DIFF.png]

Holds two screenshots of the same still frame on the same screen (say
Tessel's title full screen, taken by fullscreen_cpu.py --screenshots with
two builds) to the presenter's promise: inside the enlarged frame pixels they
are the same, and at the edges between them (the output columns and rows
that sharp bilinear blends) they differ by at most one step per channel.
The picture's rectangle and its edges are worked out from the screen's size
as the presenter does. Prints the figures and exits 1 when the promise does
not hold; --diff writes the differences, 64 times brighter, as a picture.
Reads the screenshots through ImageMagick's convert.
"""
import argparse
import subprocess
import sys

FRAME_WIDTH, FRAME_HEIGHT = 640, 480


def load(path):
    size = subprocess.run(["identify", "-format", "%w %h", path], capture_output=True, text=True, check=True).stdout
    width, height = (int(v) for v in size.split())
    pixels = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], capture_output=True, check=True).stdout
    return width, height, pixels


def picture_rect(width, height):
    unit = max(0, min(width // 4, height // 3))
    return (width - 4 * unit) // 2, (height - 3 * unit) // 2, 4 * unit, 3 * unit


def blended(frame_size, output_size):
    """Per output pixel along one axis: whether sharp bilinear mixes two frame pixels there."""
    scale = max(1, -(-output_size // frame_size))
    marks = []
    for x in range(output_size):
        # The texel coordinate as an exact fraction, as the presenter plans it.
        numerator = max(0, (2 * x + 1) * frame_size * scale - output_size)
        texel, rest = divmod(numerator, 2 * output_size)
        across = texel % scale == scale - 1 and texel // scale + 1 < frame_size
        marks.append(across and rest != 0)
    return marks


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("before")
    parser.add_argument("after")
    parser.add_argument("--diff")
    args = parser.parse_args()
    width, height, before = load(args.before)
    other_width, other_height, after = load(args.after)
    if (width, height) != (other_width, other_height):
        sys.exit(f"compare_screens: {width}x{height} against {other_width}x{other_height}")
    left, top, picture_width, picture_height = picture_rect(width, height)
    columns = blended(FRAME_WIDTH, picture_width)
    rows = blended(FRAME_HEIGHT, picture_height)

    worst_inside = worst_edges = worst_bars = 0
    differ_inside = differ_edges = edge_pixels = 0
    diff = bytearray(len(before))
    for y in range(height):
        row_start = y * width * 3
        in_rows = top <= y < top + picture_height
        row_edge = in_rows and rows[y - top]
        for x in range(width):
            at = row_start + 3 * x
            off = max(abs(before[at + c] - after[at + c]) for c in range(3))
            if off:
                for c in range(3):
                    diff[at + c] = min(255, 64 * abs(before[at + c] - after[at + c]))
            if not (in_rows and left <= x < left + picture_width):
                worst_bars = max(worst_bars, off)
            elif row_edge or columns[x - left]:
                edge_pixels += 1
                worst_edges = max(worst_edges, off)
                differ_edges += off > 0
            else:
                worst_inside = max(worst_inside, off)
                differ_inside += off > 0
    inside_pixels = picture_width * picture_height - edge_pixels
    print(f"screen {width}x{height}, picture {picture_width}x{picture_height} at {left},{top}")
    print(f"inside enlarged pixels: {differ_inside} of {inside_pixels} differ, the most by {worst_inside}")
    print(f"at their edges: {differ_edges} of {edge_pixels} differ, the most by {worst_edges}")
    print(f"bars: the most by {worst_bars}")
    if args.diff:
        subprocess.run(["convert", "-size", f"{width}x{height}", "-depth", "8", "rgb:-", args.diff], input=bytes(diff),
                       check=True)
    held = worst_inside == 0 and worst_edges <= 1 and worst_bars == 0
    print("same picture: within one step at the edges" if held else "NOT the same picture")
    return 0 if held else 1


if __name__ == "__main__":
    sys.exit(main())
