#!/usr/bin/env python3
"""What a configured build compiles and what its compiles read, for the checks that must see every
C and C++ file whatever its ending (the format, header and include checks).

    scripts/build_files.py BUILD

Prints one fact a line, its fields separated by tabs:

    source     PATH            a file a compile names (compile_commands.json), or that a unity batch
                               of the build includes
    header     PATH            a file of the tree a compile reads that is no source
    include    FOLDER SOURCE   an include folder (-I, -iquote, -isystem, -idirafter) of the compile of
                               SOURCE, a source of the tree
    forced     PATH SOURCE     a file of the tree the compile of SOURCE reads before its first line
                               (-include, -imacros): an include of SOURCE that no directive names
    system     FOLDER          a folder of system headers: the compiler's own, and include folders that
                               lie neither in the tree nor in the build folder
    generated  FOLDER          an include folder in the build folder, where the build writes headers

Paths of the tree are relative to its root (the folder above scripts/), others absolute; the build
folder's own files are not the tree's. Links are followed: a file counts where it really lies.

The headers a compile reads are the compiler's own record of them: ninja's record of each compile it
ran (`ninja -t deps`), and for a compile it has not run (yet) the compiler's dependency output (-M),
asked for here. Exits 2, saying why, when the build folder cannot be read or a compile cannot be
preprocessed.
"""
import concurrent.futures
import json
import os
import shlex
import subprocess
import sys
from pathlib import Path

TOP = Path(__file__).resolve().parent.parent
REAL_TOP = Path(os.path.realpath(TOP))

# The options that name an include folder, with the folder as the next argument or joined to them, in
# the order the compiler searches the kinds for a quoted name.
INCLUDE_OPTIONS = ("-iquote", "-I", "-isystem", "-idirafter")
# The options that make a compile read a file before its source's first line, likewise; "--include=F"
# and "--imacros=F" are the compiler's other spellings.
FORCED_OPTIONS = ("-include", "-imacros", "--include", "--imacros")


def fail(message):
    print(f"build_files: {message}", file=sys.stderr)
    sys.exit(2)


class Compile:
    """One entry of compile_commands.json: the compiler's arguments, its main file, its object and the
    sources it compiles (a unity batch's members, or its main file)."""

    def __init__(self, entry):
        self.directory = Path(entry["directory"])
        self.args = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
        main = Path(entry["file"])
        self.main = main if main.is_absolute() else self.directory / main
        self.output = None
        for i, arg in enumerate(self.args[:-1]):
            if arg == "-o":
                self.output = self.args[i + 1]
        self.sources = [self.main]
        if "Unity" in self.main.parts and self.main.exists():
            # A unity batch includes its members by absolute path.
            self.sources = []
            for line in self.main.read_text(encoding="utf-8", errors="replace").splitlines():
                line = line.strip()
                if line.startswith("#include") and '"' in line:
                    member = Path(line.split('"')[1])
                    self.sources.append(member if member.is_absolute() else self.main.parent / member)

    def option_values(self, options):
        """The values of these options, each with the option that gave it, in the order given: the next
        argument, or what follows the option in the same one ("-Ifolder", "--include=file")."""
        values = []
        i = 0
        while i < len(self.args):
            arg = self.args[i]
            i += 1
            for option in options:
                if arg == option:
                    if i < len(self.args):
                        values.append((option, self.args[i]))
                        i += 1
                    break
                if arg.startswith(option):
                    value = arg[len(option) :]
                    if option.startswith("--"):
                        if not value.startswith("="):
                            continue
                        value = value[1:]
                    values.append((option, value))
                    break
        return values

    def include_folders(self):
        """The folders the compile searches for headers, in the order it searches them for a quoted name."""
        values = self.option_values(INCLUDE_OPTIONS)
        ordered = [value for kind in INCLUDE_OPTIONS for option, value in values if option == kind]
        return [self.directory / folder for folder in ordered]

    def forced_includes(self):
        """The files the compile reads before its source's first line, where the compiler finds them:
        beside where it runs first, then along its include folders."""
        found = []
        for _, name in self.option_values(FORCED_OPTIONS):
            for folder in [self.directory] + self.include_folders():
                candidate = folder / name
                if candidate.is_file():
                    found.append(candidate)
                    break
        return found

    def flags(self):
        """The compiler and its options, without the main file and what names or records the output."""
        flags = [self.args[0]]
        skip = False
        for arg in self.args[1:]:
            if skip:
                skip = False
                continue
            if arg in ("-o", "-MF", "-MT", "-MQ"):
                skip = True
                continue
            if arg in ("-c", "-MD", "-MMD", "-MP") or arg == str(self.main) or Path(arg) == self.main:
                continue
            flags.append(arg)
        return flags

    def dependency_command(self):
        """The same compile, asked only for the files it reads (-M), every one, system headers too."""
        return self.flags() + [str(self.main), "-M", "-MG"]


def read_compiles(build):
    database = build / "compile_commands.json"
    try:
        entries = json.loads(database.read_text(encoding="utf-8"))
    except (OSError, ValueError) as error:
        fail(f"cannot read {database} ({error}); configure the build first (scripts/setup.sh release)")
    return [Compile(entry) for entry in entries]


def make_rule_files(text):
    """The prerequisites of the make rules the compiler writes with -M: continued lines joined, the
    target before the first colon dropped, an escaped blank kept in its name."""
    text = text.replace("\\\r\n", " ").replace("\\\n", " ")
    files = []
    for line in text.splitlines():
        colon = line.find(": ")
        if colon < 0:
            continue
        name = ""
        rest = line[colon + 2 :]
        i = 0
        while i < len(rest):
            c = rest[i]
            if c == "\\" and i + 1 < len(rest) and rest[i + 1] in " #":
                name += rest[i + 1]
                i += 2
                continue
            if c == "$" and i + 1 < len(rest) and rest[i + 1] == "$":
                name += "$"
                i += 2
                continue
            if c in " \t":
                if name:
                    files.append(name)
                name = ""
            else:
                name += c
            i += 1
        if name:
            files.append(name)
    return files


def ninja_deps(build):
    """ninja's record of what each compile it ran read, by the object's path as the build names it."""
    run = subprocess.run(["ninja", "-C", str(build), "-t", "deps"], capture_output=True, text=True)
    if run.returncode != 0:
        fail(f"ninja cannot list the dependencies of {build}: {run.stderr.strip()}")
    deps = {}
    current = None
    for line in run.stdout.splitlines():
        if not line.strip():
            continue
        if not line.startswith(" "):
            current = None
            name, _, state = line.partition(":")
            if "(VALID)" in state:
                current = deps.setdefault(name, [])
        elif current is not None:
            current.append(line.strip())
    return deps


def preprocess_for_files(compile):
    if not compile.main.exists():
        return compile, None, "its source is generated and not there yet"
    run = subprocess.run(compile.dependency_command(), cwd=compile.directory, capture_output=True, text=True)
    if run.returncode != 0:
        return compile, None, run.stderr.strip()
    return compile, make_rule_files(run.stdout), None


def read_files_of_compiles(build, compiles):
    """For each compile, the absolute paths of the files it reads, its sources among them. A compile
    whose source the build generates and has not generated yet reads nothing here."""
    recorded = ninja_deps(build)
    reads = {}
    missing = []
    for compile in compiles:
        names = recorded.get(compile.output) if compile.output else None
        if names is None:
            missing.append(compile)
        else:
            reads[compile] = [compile.directory / name for name in names]
    jobs = int(os.environ.get("LUMORA_JOBS") or os.cpu_count() or 1)
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        for compile, names, error in pool.map(preprocess_for_files, missing):
            if names is None and compile.main.exists():
                fail(f"cannot list the files {compile.main} reads: {error}")
            reads[compile] = [compile.directory / name for name in names or []]
    return reads


class Places:
    """Where a path lies: in the tree (a path relative to its root), in the build folder, or elsewhere."""

    def __init__(self, build):
        self.build = Path(os.path.realpath(build))

    def real(self, path):
        return Path(os.path.realpath(path))

    def in_build(self, real):
        return real == self.build or self.build in real.parents

    def in_tree(self, real):
        return (real == REAL_TOP or REAL_TOP in real.parents) and not self.in_build(real)

    def tree_path(self, path):
        """The path relative to the root when it lies in the tree (links followed); None otherwise."""
        real = self.real(path)
        return real.relative_to(REAL_TOP).as_posix() if self.in_tree(real) and real != REAL_TOP else None


def compiler_system_folders(compiles):
    """The folders each compiler searches for <...> headers by itself (its -v report)."""
    folders = []
    seen = set()
    for compile in compiles:
        language = "c" if compile.main.suffix == ".c" else "c++"
        key = (compile.args[0], language)
        if key in seen:
            continue
        seen.add(key)
        run = subprocess.run([compile.args[0], "-x", language, "-E", "-v", "-"], input="", capture_output=True,
                             text=True)
        listing = False
        for line in run.stderr.splitlines():
            if line.startswith("#include <...> search starts here"):
                listing = True
            elif line.startswith("End of search list"):
                listing = False
            elif listing:
                folders.append(Path(line.strip()))
    return folders


def tree_files(places, compiles, reads):
    """The files of the tree the compiles compile (sources), and those they read besides (headers)."""
    sources = set()
    headers = set()
    for compile in compiles:
        sources.update(path for path in map(places.tree_path, compile.sources) if path is not None)
        for path in reads[compile]:
            tree = places.tree_path(path)
            if tree is not None and path.is_file():
                headers.add(tree)
    return sources, headers - sources


def build_facts(build):
    """The lines this script prints, as (kind, fields...) tuples, each once, in a stable order."""
    build = Path(build).resolve()
    places = Places(build)
    compiles = read_compiles(build)
    sources, headers = tree_files(places, compiles, read_files_of_compiles(build, compiles))
    includes = set()
    system = set()
    generated = set()
    forced = set()
    for compile in compiles:
        compiled = [path for path in map(places.tree_path, compile.sources) if path is not None]
        for path in compile.forced_includes():
            tree = places.tree_path(path)
            if tree is not None:
                forced.update((tree, source) for source in compiled)
        for folder in compile.include_folders():
            real = places.real(folder)
            if places.in_build(real):
                generated.add(real.as_posix())
            elif places.in_tree(real):
                tree = real.relative_to(REAL_TOP).as_posix() if real != REAL_TOP else "."
                includes.update((tree, source) for source in compiled)
            else:
                system.add(real.as_posix())
    for folder in compiler_system_folders(compiles):
        system.add(places.real(folder).as_posix())
    facts = [("source", path) for path in sorted(sources)]
    facts += [("header", path) for path in sorted(headers)]
    facts += [("include", folder, source) for folder, source in sorted(includes)]
    facts += [("forced", path, source) for path, source in sorted(forced)]
    facts += [("system", folder) for folder in sorted(system)]
    facts += [("generated", folder) for folder in sorted(generated)]
    return facts


def main():
    if len(sys.argv) != 2:
        fail("usage: scripts/build_files.py BUILD")
    for fact in build_facts(sys.argv[1]):
        print("\t".join(fact))
    return 0


if __name__ == "__main__":
    sys.exit(main())
