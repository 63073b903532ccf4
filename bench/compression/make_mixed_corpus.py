#!/usr/bin/env python3
"""make_mixed_corpus.py OUTPUT_DIR [MEGABYTES]

Writes a folder of mixed files as a modder's folder might hold, taken from
what a Debian machine with the project's packages already has, plus random
data (shares of the size in brackets):
  docs/    documentation texts of a fixed list of packages: small files (4%)
  source/  Python library and CMake module sources (36%)
  bin/     programs and shared libraries: cmake, ctest, libstdc++, libc, SDL2, ninja (35%)
  packed/  the same packages' gzip-compressed changelogs and notes (10%)
  random/  incompressible bytes from a fixed seed (15%)
Only packages that every such machine has (Debian's essential set and the
project's own dependencies) are read, and files are taken in byte-wise path
order until each part's share is reached (the last one cut to fit), so other
installed packages change nothing and every run gives the same bytes. The
last line printed gives the size and a checksum, to compare runs.
MEGABYTES defaults to 32.
"""
import glob
import hashlib
import os
import random
import shutil
import sys

PACKAGES = """apt base-files bash coreutils dpkg findutils grep gzip libc6 perl-base sed tar util-linux
binutils clang-14 cmake cmake-data gcc-12 libbenchmark-dev libgtest-dev libmpg123-0 libogg0 libpng16-16
libsdl2-2.0-0 libsdl2-dev libvorbis0a lz4 make ninja-build pkg-config python3 python3.11 sox xvfb
zlib1g zstd""".split()
PROGRAMS = ["/usr/bin/cmake", "/usr/bin/ctest", "/usr/lib/x86_64-linux-gnu/libstdc++.so.6",
            "/usr/lib/x86_64-linux-gnu/libc.so.6", "/usr/lib/x86_64-linux-gnu/libSDL2-2.0.so.0", "/usr/bin/ninja"]


def files_under(folders, keep):
    """Regular readable files below `folders` whose name passes `keep`, in byte-wise path order."""
    found = []
    for folder in folders:
        for root, _, names in os.walk(folder):
            for name in names:
                path = os.path.join(root, name)
                if keep(name) and os.path.isfile(path) and not os.path.islink(path) and os.access(path, os.R_OK):
                    found.append(path)
    return sorted(set(found), key=os.fsencode)


def copy_part(output, name, budget, paths):
    """Copies whole files in order into OUTPUT/NAME until `budget` bytes, the last one cut."""
    folder = os.path.join(output, name)
    os.makedirs(folder)
    for path in paths:
        if budget <= 0:
            break
        with open(path, "rb") as source:
            data = source.read(budget)
        if not data:
            continue
        with open(os.path.join(folder, path.strip("/").replace("/", "_")), "wb") as target:
            target.write(data)
        budget -= len(data)
    if budget > 0:
        print(f"make_mixed_corpus: {name} is {budget} bytes short of its share (too few files here)", file=sys.stderr)


def main():
    if len(sys.argv) not in (2, 3) or (len(sys.argv) == 3 and not sys.argv[2].isdigit()):
        print(__doc__, file=sys.stderr)
        return 2
    output = sys.argv[1]
    total = int(sys.argv[2] if len(sys.argv) == 3 else 32) * 1024 * 1024
    if total == 0:
        print("make_mixed_corpus: MEGABYTES must be at least 1", file=sys.stderr)
        return 2
    shutil.rmtree(output, ignore_errors=True)
    os.makedirs(output)

    docs = [f"/usr/share/doc/{package}/" for package in PACKAGES if os.path.isdir(f"/usr/share/doc/{package}")]
    copy_part(output, "docs", total * 4 // 100, files_under(docs, lambda name: not name.endswith(".gz")))
    sources = files_under(glob.glob("/usr/lib/python3.11"), lambda name: name.endswith(".py"))
    sources += files_under(glob.glob("/usr/share/cmake-3.25"), lambda name: name.endswith(".cmake"))
    copy_part(output, "source", total * 36 // 100, sources)
    copy_part(output, "bin", total * 35 // 100, [os.path.realpath(p) for p in PROGRAMS if os.path.exists(p)])
    copy_part(output, "packed", total * 10 // 100, files_under(docs, lambda name: name.endswith(".gz")))
    os.makedirs(os.path.join(output, "random"))
    with open(os.path.join(output, "random", "noise.bin"), "wb") as out:
        out.write(random.Random(20261213).randbytes(total * 15 // 100))

    digest, count, size = hashlib.sha256(), 0, 0
    for path in files_under([output], lambda name: True):
        with open(path, "rb") as f:
            data = f.read()
        digest.update(os.path.relpath(path, output).encode() + b"\0" + data)
        count, size = count + 1, size + len(data)
    print(f"mixed corpus: {output}, {size} bytes in {count} files, sha256 {digest.hexdigest()[:16]}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
