#!/usr/bin/env python3
"""Whether every program and library a build made finds its libraries only in folders it names for good.

    scripts/check_run_paths.py BUILD

Reads every ELF program and shared object below the build folder BUILD (links not followed, object
files and archives aside) as the dynamic loader reads it: its dynamic section through its program
headers, and each run path it names (DT_RUNPATH, DT_RPATH), split at ':'. An element must be an
absolute folder, or start with $ORIGIN (the folder of the file itself, also spelt ${ORIGIN}) alone or
followed by '/'. An empty element (a leading or trailing ':' or two together) is the working folder
to the loader, and a relative one is taken from it, so that a library of the right name in whatever
folder the program is started from would be loaded before the one meant; another token ($LIB,
$PLATFORM) is refused too, since it names no one folder. Prints each finding with its file and exits
1; exits 2 when BUILD holds no such file or one cannot be read as the loader would; 0 otherwise, after
a closing line with the count of files read.
"""
import mmap
import os
import struct
import sys

ELF_MAGIC = b"\x7fELF"
ET_EXEC, ET_DYN = 2, 3
PT_LOAD, PT_DYNAMIC = 1, 2
DT_NULL, DT_STRTAB, DT_STRSZ, DT_RPATH, DT_RUNPATH = 0, 5, 10, 15, 29
RUN_PATH_TAGS = {DT_RPATH: "RPATH", DT_RUNPATH: "RUNPATH"}
ORIGIN_FORMS = ("$ORIGIN", "${ORIGIN}")


class Unreadable(Exception):
    """A file that starts like an ELF program or library but whose structure lies outside it."""


def run_paths(data):
    """The run paths of an ELF program or shared object, as (tag name, text) in the order of its
    dynamic section; None for any other file (no ELF file, an object file, no dynamic section)."""
    if len(data) < 16 or data[:4] != ELF_MAGIC or data[4] not in (1, 2) or data[5] not in (1, 2):
        return None
    wide = data[4] == 2
    order = "<" if data[5] == 1 else ">"
    header = order + ("HHIQQQIHHHHHH" if wide else "HHIIIIIHHHHHH")
    if len(data) < 16 + struct.calcsize(header):
        raise Unreadable("its ELF header is cut short")
    (file_type, _, _, _, program_at, _, _, _, entry_size, entries, _, _, _) = struct.unpack_from(header, data, 16)
    if file_type not in (ET_EXEC, ET_DYN):
        return None
    segment = order + ("IIQQQQQQ" if wide else "IIIIIIII")
    if entries and entry_size < struct.calcsize(segment):
        raise Unreadable("its program headers are smaller than the format's")
    loads = []
    dynamic = None
    for n in range(entries):
        at = program_at + n * entry_size
        if at + struct.calcsize(segment) > len(data):
            raise Unreadable("its program headers lie past its end")
        fields = struct.unpack_from(segment, data, at)
        # 64-bit: type, flags, offset, address, physical, file size, memory size, alignment;
        # 32-bit: type, offset, address, physical, file size, memory size, flags, alignment.
        kind, offset, address, size = ((fields[0], fields[2], fields[3], fields[5]) if wide
                                       else (fields[0], fields[1], fields[2], fields[4]))
        if kind == PT_LOAD:
            loads.append((address, offset, size))
        elif kind == PT_DYNAMIC:
            dynamic = (offset, size)
    if dynamic is None:
        return None
    offset, size = dynamic
    if offset + size > len(data):
        raise Unreadable("its dynamic section lies past its end")
    pair = order + ("qQ" if wide else "iI")
    found = {}
    named = []
    for at in range(offset, offset + size - struct.calcsize(pair) + 1, struct.calcsize(pair)):
        tag, value = struct.unpack_from(pair, data, at)
        if tag == DT_NULL:
            break
        if tag in (DT_STRTAB, DT_STRSZ):
            found[tag] = value
        elif tag in RUN_PATH_TAGS:
            named.append((RUN_PATH_TAGS[tag], value))
    if not named:
        return []
    if DT_STRTAB not in found:
        raise Unreadable("it names a run path but no string table")
    # The string table by its address, in the file as the loadable segment holding it maps it.
    table = next((offset + found[DT_STRTAB] - address for address, offset, size in loads
                  if address <= found[DT_STRTAB] < address + size), None)
    if table is None:
        raise Unreadable("its string table lies in no loadable segment")
    end = min(len(data), table + found.get(DT_STRSZ, len(data)))
    texts = []
    for tag_name, at in named:
        start = table + at
        stop = data.find(b"\0", start, end)
        if start >= end or stop < 0:
            raise Unreadable(f"its {tag_name} lies past its string table")
        texts.append((tag_name, bytes(data[start:stop]).decode("utf-8", "replace")))
    return texts


def element_fault(element):
    """Why the loader would take a run path's element from the working folder, or None."""
    if element == "":
        return "an empty element, which the loader takes for the working folder"
    if element.startswith("/"):
        return None
    for origin in ORIGIN_FORMS:
        if element == origin or element.startswith(origin + "/"):
            return None
    return f"the element \"{element}\", which names no folder for good (a relative one is taken from the working folder)"


def main():
    if len(sys.argv) != 2:
        print("usage: scripts/check_run_paths.py BUILD", file=sys.stderr)
        return 2
    build = sys.argv[1]
    if not os.path.isdir(build):
        print(f"check_run_paths: {build} is no folder", file=sys.stderr)
        return 2
    read = 0
    findings = []
    unreadable = []
    for folder, _, files in os.walk(build):
        for name in sorted(files):
            path = os.path.join(folder, name)
            if os.path.islink(path) or not os.path.isfile(path):
                continue
            try:
                with open(path, "rb") as file:
                    if file.read(4) != ELF_MAGIC:
                        continue
                    # Mapped, so that only the pages the headers and tables lie in are read.
                    with mmap.mmap(file.fileno(), 0, access=mmap.ACCESS_READ) as data:
                        paths = run_paths(data)
            except OSError as error:
                unreadable.append(f"{path}: cannot be read ({error.strerror})")
                continue
            except (Unreadable, struct.error) as error:
                unreadable.append(f"{path}: {error}")
                continue
            if paths is None:
                continue
            read += 1
            for tag_name, text in paths:
                for element in text.split(":"):
                    fault = element_fault(element)
                    if fault:
                        findings.append(f"{path}: its {tag_name} \"{text}\" holds {fault}")
    for line in unreadable + findings:
        print(line)
    if read == 0:
        print(f"check_run_paths: {build} holds no ELF program or shared object", file=sys.stderr)
        return 2
    print(f"run-path check: {read} programs and libraries read, {len(findings)} findings")
    if unreadable:
        return 2
    return 1 if findings else 0


if __name__ == "__main__":
    sys.exit(main())
