#!/usr/bin/env python3
"""Whether every compile of the tree's files keeps the project's warnings, and keeps them errors.

    scripts/check_warnings.py BUILD

The project's warnings are the list cmake/LumoraWarnings.cmake gives every target of ours
(lumora_warnings()), as BUILD's configure wrote it into BUILD/lumora_warnings.txt: with -Werror in
the release and sanitizer builds. Every compile in BUILD's compile_commands.json that compiles a file
of the tree (its source, or a member of its unity batch; what the build generates in its own folder is
not the tree's) must hold each option of the list, and none that undoes one:
    -w (or --no-warnings)            silences every warning
    -Wno-error, -Wno-error=WARNING   keeps warnings, or one, from failing the build
    -Wno-WARNING                     switches a warning off, unless the list does so itself
wherever the option was set: for a source (set_source_files_properties COMPILE_OPTIONS), a target, a
folder or the whole build, all of which end up on the compile line. Names each compile's files with
what is wrong and exits 1; 0 with a summary; 2 when the build cannot be read.
"""
import sys
from pathlib import Path

import build_files

# Options that start like a warning option but hand arguments to the linker, assembler or preprocessor.
PASSED_ON = ("-Wl,", "-Wa,", "-Wp,")


def fail(message):
    print(f"check_warnings: {message}", file=sys.stderr)
    sys.exit(2)


def read_warnings(build):
    listed = build / "lumora_warnings.txt"
    try:
        warnings = [line.strip() for line in listed.read_text(encoding="utf-8").splitlines() if line.strip()]
    except OSError as error:
        fail(f"cannot read {listed} ({error.strerror}): configure the build with this tree's cmake/LumoraWarnings.cmake")
    if not warnings:
        fail(f"{listed} lists no warning")
    return warnings


def undoing(args, warnings):
    """The options of a compile line that silence a warning, or keep one from being an error, that the
    project's list does not."""
    found = []
    for arg in args:
        if arg.startswith(PASSED_ON) or arg in warnings:
            continue
        if arg in ("-w", "--no-warnings"):
            found.append(f"{arg} silences every warning")
        elif arg == "-Wno-error" or arg.startswith("-Wno-error="):
            found.append(f"{arg} keeps {'warnings' if arg == '-Wno-error' else 'the warning'} from failing the build")
        elif arg.startswith("-Wno-"):
            found.append(f"{arg} switches a warning off")
    return found


def main():
    if len(sys.argv) != 2:
        fail("usage: scripts/check_warnings.py BUILD")
    build = Path(sys.argv[1]).resolve()
    warnings = read_warnings(build)
    places = build_files.Places(build)
    compiles = 0
    findings = []
    for compile in build_files.read_compiles(build):
        sources = sorted({path for path in map(places.tree_path, compile.sources) if path is not None})
        if not sources:
            continue
        compiles += 1
        problems = undoing(compile.args[1:], warnings)
        missing = [option for option in warnings if option not in compile.args]
        if missing:
            problems.append(f"lacks {' '.join(missing)} of the project's warnings: give its target "
                            "lumora_warnings() (cmake/LumoraWarnings.cmake)")
        if problems:
            files = sources[0] + (f" and the {len(sources) - 1} other sources of its batch" if len(sources) > 1 else "")
            findings.append((files, problems))
    if not findings:
        print(f"check_warnings: the {compiles} compiles of the tree's files keep the project's warnings "
              f"({' '.join(warnings)})")
        return 0
    print(f"check_warnings: every compile of the tree keeps the project's warnings ({' '.join(warnings)}); "
          "these do not:", file=sys.stderr)
    for files, problems in findings:
        for problem in problems:
            print(f"  {files}: {problem}", file=sys.stderr)
    return 1


if __name__ == "__main__":
    sys.exit(main())
