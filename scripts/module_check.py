#!/usr/bin/env python3
"""Whether a file is a module this machine loads, with the entry points its callers look up.

    scripts/module_check.py FILE [ENTRY...]

FILE must be an ELF shared object of this machine's kind (class, byte order and machine of the
Python interpreter running this check), it must load (dlopen, every symbol bound at once, as the
dynamic loader binds a module its caller loads), and each ENTRY must be found in it (dlsym). Prints
what is wrong and exits 1; exits 0 silently when all holds.
"""
import ctypes
import os
import struct
import sys

ELF_MAGIC = b"\x7fELF"
ET_DYN = 3


def elf_kind(header):
    """(class, byte order, machine) of an ELF header's first bytes, or None when it is no ELF file."""
    if len(header) < 20 or header[:4] != ELF_MAGIC or header[5] not in (1, 2):
        return None
    order = "<" if header[5] == 1 else ">"
    (machine,) = struct.unpack_from(order + "H", header, 18)
    return header[4], header[5], machine


def problems(path, entries):
    try:
        with open(path, "rb") as file:
            header = file.read(64)
    except OSError as error:
        return [f"cannot be read ({error.strerror})"]
    with open("/proc/self/exe", "rb") as own:
        this_machine = elf_kind(own.read(64))
    kind = elf_kind(header)
    if kind is None:
        return ["is empty" if not header else "is no ELF file (it does not start with the ELF mark)"]
    if kind != this_machine:
        return [f"is an ELF file for another machine (class {kind[0]}, byte order {kind[1]}, machine {kind[2]}; "
                f"this one is {this_machine[0]}, {this_machine[1]}, {this_machine[2]})"]
    order = "<" if kind[1] == 1 else ">"
    (file_type,) = struct.unpack_from(order + "H", header, 16)
    if file_type != ET_DYN:
        return [f"is no shared object (ELF file type {file_type})"]
    try:
        module = ctypes.CDLL(os.path.abspath(path), mode=os.RTLD_NOW | os.RTLD_LOCAL)
    except OSError as error:
        return [f"does not load: {error}"]
    missing = []
    for entry in entries:
        try:
            getattr(module, entry)
        except AttributeError:
            missing.append(entry)
    return [f"lacks the entry point(s) {', '.join(missing)}"] if missing else []


def main():
    if len(sys.argv) < 2:
        print("usage: scripts/module_check.py FILE [ENTRY...]", file=sys.stderr)
        return 2
    found = problems(sys.argv[1], sys.argv[2:])
    for problem in found:
        print(f"{sys.argv[1]}: {problem}")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
