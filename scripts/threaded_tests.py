#!/usr/bin/env python3
"""The list of threaded tests (scripts/threaded_tests.txt) and what the runs made of it.

    scripts/threaded_tests.py programs LIST         the test programs the list names, one a line
    scripts/threaded_tests.py filter LIST           the GoogleTest filter that selects exactly its tests
    scripts/threaded_tests.py check LIST RESULTS [CENSUS]

check reads the XML results the test programs wrote into the folder RESULTS (--gtest_output=xml) and
fails, naming each, on a listed test that did not run there, was skipped or failed. With CENSUS, the
folder of a sanitizer run's thread census (its "*.census" files, and the XML results of that run in
CENSUS/results), it also fails on a test that started a thread there but is on no line of the list,
naming the line to add, and on a test program that ran there without taking a census. Exits 1 on any
of these, 2 when the list or a result cannot be read, 0 with a summary otherwise.
"""
import sys
import xml.etree.ElementTree as ElementTree
from pathlib import Path


def fail(message):
    print(f"threaded tests: {message}", file=sys.stderr)
    sys.exit(2)


def read_list(path):
    """The (program, test) pairs of the list, in its order."""
    try:
        lines = Path(path).read_text(encoding="utf-8").splitlines()
    except OSError as error:
        fail(f"cannot read {path} ({error.strerror})")
    listed = []
    for number, line in enumerate(lines, start=1):
        line = line.strip()
        if not line or line.startswith("#"):
            continue
        words = line.split()
        if len(words) != 2 or "." not in words[1] or any(c in words[1] for c in "*?:-"):
            fail(f'{path}:{number}: "{line}" is no "<test program> <Suite.Test>" (a full name, no pattern)')
        listed.append((words[0], words[1]))
    if not listed:
        fail(f"{path} lists no test")
    return listed


def program_of(result_file, programs):
    """The program that wrote an XML result: GoogleTest names the file after it, with "_<n>" added when
    the name was taken."""
    stem = result_file.stem
    for program in programs:
        rest = stem[len(program) :]
        if stem.startswith(program) and (rest == "" or (rest.startswith("_") and rest[1:].isdigit())):
            return program
    return stem


def read_results(folder, programs=()):
    """For each program, each test's outcome in its XML results: "passed", "failed", "skipped" or
    "not run" (disabled)."""
    outcomes = {}
    for result_file in sorted(Path(folder).glob("*.xml")):
        try:
            root = ElementTree.parse(result_file).getroot()
        except (OSError, ElementTree.ParseError) as error:
            fail(f"cannot read the results {result_file} ({error})")
        tests = outcomes.setdefault(program_of(result_file, programs), {})
        for case in root.iter("testcase"):
            name = f"{case.get('classname')}.{case.get('name')}"
            if case.find("failure") is not None or case.find("error") is not None:
                outcome = "failed"
            elif case.get("result") == "skipped" or case.find("skipped") is not None:
                outcome = "skipped"
            elif case.get("status") == "notrun" or case.get("result") == "suppressed":
                outcome = "not run"
            else:
                outcome = "passed"
            if tests.get(name) != "failed":
                tests[name] = outcome
    return outcomes


def read_census(folder):
    """The (program, test) pairs that started a thread, and the programs that took a census, by their
    files' names and by the names they were started by (a program started through /proc/self/exe names
    its XML results "exe")."""
    threaded = set()
    counted = set()
    for census in sorted(Path(folder).glob("*.census")):
        program = census.name.split(".", 1)[0]
        counted.add(program)
        for line in census.read_text(encoding="utf-8").splitlines():
            if line.startswith("# started as "):
                counted.add(line[len("# started as ") :].strip())
            elif line and not line.startswith("#"):
                threaded.add((program, line))
    return threaded, counted


def check(list_path, results, census=None):
    listed = read_list(list_path)
    programs = sorted({program for program, _ in listed}, key=len, reverse=True)
    outcomes = read_results(results, programs)
    problems = []
    for program, test in listed:
        outcome = outcomes.get(program, {}).get(test)
        if outcome == "passed":
            continue
        if outcome is None:
            why = ("no such test ran in it: renamed, moved or filtered out? Fix its line"
                   if program in outcomes else "the program wrote no results")
        elif outcome == "skipped":
            why = "it was skipped, and a skipped test runs nothing under ThreadSanitizer"
        elif outcome == "not run":
            why = "it is disabled"
        else:
            why = "it failed"
        problems.append(f"{program} {test}: listed in {list_path}, but did not run and pass: {why}")
    unlisted = []
    uncounted = []
    if census is not None:
        threaded, counted = read_census(census)
        unlisted = sorted(threaded - set(listed))
        census_results = read_results(Path(census) / "results", sorted(counted, key=len, reverse=True))
        uncounted = sorted(set(census_results) - counted)
    for line in problems:
        print(f"tsan: {line}", file=sys.stderr)
    if unlisted:
        print(f"tsan: these tests start threads but are on no list; add these lines to {list_path}:",
              file=sys.stderr)
        for program, test in unlisted:
            print(f"  {program} {test}", file=sys.stderr)
    for program in uncounted:
        print(f"tsan: {program} ran tests but took no thread census: link it with lumora_test_support, "
              "whose census source every test program compiles", file=sys.stderr)
    if problems or unlisted or uncounted:
        return 1
    print(f"tsan: the {len(listed)} listed threaded tests ran and passed under ThreadSanitizer"
          + (f"; the census of {len(counted)} test programs found no other test starting a thread"
             if census is not None else "; no census was given, so unlisted threaded tests were not looked for"))
    return 0


def main():
    args = sys.argv[1:]
    if len(args) == 2 and args[0] == "programs":
        print("\n".join(dict.fromkeys(program for program, _ in read_list(args[1]))))
        return 0
    if len(args) == 2 and args[0] == "filter":
        print(":".join(dict.fromkeys(test for _, test in read_list(args[1]))))
        return 0
    if len(args) in (3, 4) and args[0] == "check":
        return check(args[1], args[2], args[3] if len(args) == 4 else None)
    print(__doc__.strip().split("\n\n")[1], file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main())
