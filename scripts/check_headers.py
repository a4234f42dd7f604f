#!/usr/bin/env python3
"""Whether every header of the tree that is not a test's compiles on its own.

    scripts/check_headers.py [BUILD]    (default: build/release, configured by scripts/setup.sh)

Each header git tracks outside a tests/ folder (a file whose ending tools/layering/source_endings.txt
lists as a header, the list the format and include checks read too, and every file a compile of BUILD
reads that it does not compile, whatever its ending: scripts/build_files.py lists them from the
compiler's own record) is compiled alone, with -fsyntax-only, as a source that includes it and nothing
else, under the flags of the target that builds it (taken from BUILD's
compile_commands.json: the include paths, definitions, language level and warnings as errors), so a
header that leans on something its includer happened to include first fails here. Prints each
header that fails with what the compiler said and exits 1; 0 with a one-line summary when all
compile; 2 when the build folder cannot be read or a header has no target to take flags from.
LUMORA_JOBS sets how many compilers run at once (default: one per processor).
"""
import concurrent.futures
import os
import subprocess
import sys
from pathlib import Path

import build_files

TOP = Path(__file__).resolve().parent.parent


def fail(message):
    print(f"check_headers: {message}", file=sys.stderr)
    sys.exit(2)


def header_patterns():
    """The git path patterns of the header endings the shared list names ("*.hpp")."""
    listed = TOP / "tools" / "layering" / "source_endings.txt"
    try:
        lines = listed.read_text(encoding="utf-8").splitlines()
    except OSError as error:
        fail(f"cannot read {listed} ({error})")
    patterns = []
    for line in lines:
        if not line.strip() or line.startswith("#"):
            continue
        words = line.split(" ")
        if len(words) != 2 or not words[0].startswith(".") or len(words[0]) < 2 or words[1] not in ("source", "header"):
            fail(f'{listed}: cannot read "{line}" ("<ending> source" or "<ending> header")')
        if words[1] == "header":
            patterns.append("*" + words[0])
    if not patterns:
        fail(f"{listed} lists no header ending")
    return patterns


def is_test_path(path):
    return "tests" in Path(path).parts


class Target:
    """One compile of the build: the target's folder in the tree, its flags and its sources."""

    def __init__(self, compile):
        self.directory = compile.directory
        self.flags = compile.flags()
        # The object's path mirrors the target's folder: <folder>/CMakeFiles/<target>.dir/...
        object_path = Path(compile.output or "")
        parts = object_path.parts
        cut = parts.index("CMakeFiles") if "CMakeFiles" in parts else len(parts)
        self.folder = Path(*parts[:cut]).as_posix() if cut > 0 else ""
        self.compiles = [compile]
        self.search_folders = sum(1 for arg in self.flags if arg.startswith(("-I", "-isystem")))
        self.name = parts[cut + 1][: -len(".dir")] if cut + 1 < len(parts) else object_path.name
        self.is_test = self.name.endswith("_tests") or is_test_path(self.folder)
        self.sources = set()
        for source in compile.sources:
            self.add_source(source)

    def add_source(self, path):
        try:
            self.sources.add(Path(path).resolve().relative_to(TOP).as_posix())
        except ValueError:
            pass  # generated in the build folder


def read_targets(compiles):
    targets = {}
    for compile in compiles:
        target = Target(compile)
        if not target.flags[0].endswith("++"):
            continue  # a C compile
        known = targets.get((target.folder, target.name))
        if known is None:
            targets[(target.folder, target.name)] = target
        else:
            known.sources |= target.sources
            known.compiles += target.compiles
    return list(targets.values())


def read_includers(targets, reads):
    """For each file of the tree, the targets whose compiles read it (the compiler's own record)."""
    includers = {}
    for target in targets:
        for compile in target.compiles:
            for path in reads.get(compile, ()):
                try:
                    header = Path(path).resolve().relative_to(TOP).as_posix()
                except ValueError:
                    continue
                includers.setdefault(header, set()).add(target)
    return includers


def target_for(header, targets, includers):
    """The target whose flags a header is compiled with: one building a source beside it, else the
    one of the innermost folder holding it, else one that includes it; a library or program before a
    test program, and of those the one with the most sources beside it, then the one that searches the
    most folders for its includes (a bare baseline program beside the benchmarks searches none of the
    tree's)."""
    folder = Path(header).parent.as_posix()

    def holds(target):
        return target.folder == "" or folder == target.folder or folder.startswith(target.folder + "/")

    ranked = []
    for target in targets:
        beside = sum(1 for source in target.sources if Path(source).parent.as_posix() == folder)
        if beside > 0:
            level = 0
        elif holds(target):
            level = 1
        elif target in includers.get(header, ()):
            level = 2
        else:
            continue
        rank = (level, target.is_test, -beside, -target.search_folders, -len(target.folder), target.name)
        ranked.append((rank, target))
    return min(ranked, key=lambda rank: rank[0])[1] if ranked else None


def compile_alone(header, target):
    source = f'#include "{TOP / header}"\n'
    command = target.flags + ["-fsyntax-only", "-x", "c++", "-"]
    run = subprocess.run(command, input=source, cwd=target.directory, capture_output=True, text=True)
    return run.returncode, (run.stdout + run.stderr).strip()


def main():
    build = Path(sys.argv[1] if len(sys.argv) > 1 else TOP / "build" / "release").resolve()
    if len(sys.argv) > 2:
        fail("usage: scripts/check_headers.py [BUILD]")
    listed = subprocess.run(["git", "ls-files", "-z", "--", *header_patterns()], cwd=TOP, capture_output=True, check=True)
    headers = {h for h in listed.stdout.decode().split("\0") if h}
    # What the build reads and does not compile is a header too, whatever its ending.
    compiles = build_files.read_compiles(build)
    reads = build_files.read_files_of_compiles(build, compiles)
    tracked = subprocess.run(["git", "ls-files", "-z"], cwd=TOP, capture_output=True, check=True)
    tracked = set(tracked.stdout.decode().split("\0"))
    _, read_only = build_files.tree_files(build_files.Places(build), compiles, reads)
    headers |= read_only & tracked
    headers = sorted(h for h in headers if not is_test_path(h))
    targets = read_targets(compiles)
    includers = read_includers(targets, reads)
    plan = []
    for header in headers:
        target = target_for(header, targets, includers)
        if target is None:
            fail(f"no target of {build} builds a source beside {header}, in a folder holding it or including it")
        plan.append((header, target))

    jobs = int(os.environ.get("LUMORA_JOBS") or os.cpu_count() or 1)
    failed = 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        runs = {pool.submit(compile_alone, header, target): (header, target) for header, target in plan}
        results = {}
        for done in concurrent.futures.as_completed(runs):
            results[runs[done]] = done.result()
    for header, target in plan:
        status, said = results[(header, target)]
        if status != 0:
            failed += 1
            lines = said.splitlines()
            print(f"{header}: does not compile on its own (with the flags of {target.name}):")
            print("\n".join("  " + line for line in lines[:30]))
            if len(lines) > 30:
                print(f"  ... {len(lines) - 30} more lines")
    if failed:
        print(f"check_headers: {failed} of {len(plan)} headers do not compile on their own")
        return 1
    print(f"check_headers: {len(plan)} headers compile on their own")
    return 0


if __name__ == "__main__":
    sys.exit(main())
