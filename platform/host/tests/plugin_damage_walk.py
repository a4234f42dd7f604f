#!/usr/bin/env python3
"""Damages a copy of the plug-in in place, one field at a time, and runs lumora-host on each copy.

A seeded walk over the fields the dynamic loader trusts: the program headers and the dynamic
section's entries (tags and values), each changed by a random value, a flipped bit, a page more or
less, zero, a very large number, a few bytes more or less, or a multiple. The file keeps its size.
Each copy runs `lumora-host --plugin COPY --display-profile PROFILE status PDF` under a time limit
and is counted as refused (exit 3), ran whole (exit 0), ended with a signal, or anything else; each
one not refused nor whole is printed with the damage, and whether the report was shown first.

  plugin_damage_walk.py HOST PLUGIN PDF PROFILE [--count N] [--seed S] [--only-init-fini] [--every]

The same seed gives the same damages, so a walk can be repeated against another build of the host.
A few damages (a needed library's name read from past the string table) give a different outcome
from run to run with the address layout. Not run by the test suite: a walk of 400 takes a minute
or two on the release build.
"""
import argparse
import collections
import os
import random
import struct
import subprocess
import sys
import tempfile

PROGRAM_HEADER_SIZE = 56
PROGRAM_HEADER_FIELDS = {  # name: (format, offset) in an ELF64 program header
    "type": ("<I", 0), "flags": ("<I", 4), "offset": ("<Q", 8), "vaddr": ("<Q", 16),
    "paddr": ("<Q", 24), "filesz": ("<Q", 32), "memsz": ("<Q", 40), "align": ("<Q", 48)}
PT_DYNAMIC = 2
# The entries that name the initialisers and finalisers.
INIT_FINI_TAGS = {12: "INIT", 13: "FINI", 25: "INIT_ARRAY", 26: "FINI_ARRAY", 27: "INIT_ARRAYSZ",
                  28: "FINI_ARRAYSZ", 32: "PREINIT_ARRAY", 33: "PREINIT_ARRAYSZ"}
TAG_NAMES = {**INIT_FINI_TAGS, **{
    0: "NULL", 1: "NEEDED", 2: "PLTRELSZ", 3: "PLTGOT", 5: "STRTAB", 6: "SYMTAB", 7: "RELA",
    8: "RELASZ", 9: "RELAENT", 10: "STRSZ", 11: "SYMENT", 14: "SONAME", 20: "PLTREL", 23: "JMPREL",
    29: "RUNPATH", 0x6ffffef5: "GNU_HASH", 0x6ffffff0: "VERSYM", 0x6ffffff9: "RELACOUNT",
    0x6ffffffe: "VERNEED", 0x6fffffff: "VERNEEDNUM"}}


def elf_layout(data):
    """The program headers (offset, type) and the dynamic entries (offset, tag, value)."""
    if data[:4] != b"\x7fELF" or data[4] != 2 or data[5] != 1:
        sys.exit("plugin_damage_walk: the plug-in is no little-endian 64-bit ELF file")
    header_offset, = struct.unpack_from("<Q", data, 0x20)
    count, = struct.unpack_from("<H", data, 0x38)
    headers = []
    entries = []
    for index in range(count):
        at = header_offset + index * PROGRAM_HEADER_SIZE
        kind, = struct.unpack_from("<I", data, at)
        headers.append((at, kind))
        if kind == PT_DYNAMIC:
            offset, = struct.unpack_from("<Q", data, at + 8)
            size, = struct.unpack_from("<Q", data, at + 32)
            for entry in range(offset, offset + size, 16):
                tag, value = struct.unpack_from("<qQ", data, entry)
                entries.append((entry, tag, value))
                if tag == 0:
                    break
    return headers, entries


def damaged(rng, value, bits):
    """A damaged `value` of `bits` bits, and how it was damaged."""
    mask = (1 << bits) - 1
    kind = rng.choice(["random", "bit", "page more", "page less", "zero", "huge", "bytes", "multiple"])
    if kind == "random":
        new = rng.getrandbits(bits)
    elif kind == "bit":
        new = value ^ (1 << rng.randrange(bits))
    elif kind == "page more":
        new = value + rng.choice([1, 2, 16, 256, 1 << 20]) * 4096
    elif kind == "page less":
        new = value - rng.choice([1, 2, 16, 256]) * 4096
    elif kind == "zero":
        new = 0
    elif kind == "huge":
        new = rng.choice([mask, mask - 7, 1 << (bits - 1), 1 << 36])
    elif kind == "bytes":
        new = value + rng.choice([-16, -8, -1, 1, 4, 8, 16, 64])
    else:
        new = value * rng.choice([2, 4, 1000]) // rng.choice([1, 3])
    return new & mask, kind


def damage(rng, data, headers, entries, only_init_fini):
    """A copy of `data` with one field damaged, and what was done."""
    copy = bytearray(data)
    if only_init_fini or rng.random() < 0.5:
        pool = [e for e in entries if e[1] in INIT_FINI_TAGS] if only_init_fini else entries
        at, tag, value = rng.choice(pool)
        name = TAG_NAMES.get(tag, hex(tag))
        if not only_init_fini and rng.random() < 0.15:
            new, kind = damaged(rng, tag & ((1 << 64) - 1), 64)
            struct.pack_into("<Q", copy, at, new)
            return copy, "dynamic %s: tag, %s, to %#x" % (name, kind, new)
        new, kind = damaged(rng, value, 64)
        struct.pack_into("<Q", copy, at + 8, new)
        return copy, "dynamic %s: value %#x, %s, to %#x" % (name, value, kind, new)
    at, header_type = rng.choice(headers)
    field = rng.choice(sorted(PROGRAM_HEADER_FIELDS))
    form, offset = PROGRAM_HEADER_FIELDS[field]
    value, = struct.unpack_from(form, copy, at + offset)
    new, kind = damaged(rng, value, 32 if form == "<I" else 64)
    struct.pack_into(form, copy, at + offset, new)
    return copy, "program header of type %#x: %s %#x, %s, to %#x" % (header_type, field, value, kind, new)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("host")
    parser.add_argument("plugin")
    parser.add_argument("pdf")
    parser.add_argument("profile")
    parser.add_argument("--count", type=int, default=400)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--only-init-fini", action="store_true",
                        help="damage only the entries naming the initialisers and finalisers")
    parser.add_argument("--every", action="store_true", help="print every damage and its outcome")
    args = parser.parse_args()
    with open(args.plugin, "rb") as source:
        data = source.read()
    headers, entries = elf_layout(data)
    rng = random.Random(args.seed)
    tally = collections.Counter()
    with tempfile.TemporaryDirectory(prefix="plugin_damage_walk") as folder:
        copy_path = os.path.join(folder, "Lumora.api")
        for number in range(args.count):
            copy, what = damage(rng, data, headers, entries, args.only_init_fini)
            with open(copy_path, "wb") as out:
                out.write(copy)
            command = [args.host, "--registry", os.path.join(folder, "registry"), "--plugin", copy_path,
                       "--display-profile", args.profile, "status", args.pdf]
            try:
                run = subprocess.run(command, cwd=folder, capture_output=True, timeout=60)
                code = run.returncode
            except subprocess.TimeoutExpired:
                run, code = None, None
            if code == 3:
                outcome = "refused"
            elif code == 0:
                outcome = "ran whole"
            elif code is None:
                outcome = "did not end in 60 s"
            elif code < 0:
                outcome = "ended with signal %d" % -code
            else:
                outcome = "exit %d" % code
            tally["ended with a signal" if code is not None and code < 0 else outcome] += 1
            if args.every or outcome not in ("refused", "ran whole"):
                shown = run is not None and b"Status :" in run.stdout
                print("%d: %s%s: %s" % (number, outcome, ", after the report" if shown else "", what), flush=True)
    print(", ".join("%s %d" % item for item in sorted(tally.items())))


if __name__ == "__main__":
    main()
