#!/usr/bin/env python3
"""The list of threaded tests (scripts/threaded_tests.txt) and what the runs made of it.

    scripts/threaded_tests.py programs LIST         the test programs the list names, one a line
    scripts/threaded_tests.py filter LIST           the GoogleTest filter that selects exactly its tests
    scripts/threaded_tests.py check LIST RUN [CENSUS]

A run's folder holds the thread census records its programs wrote (LUMORA_THREAD_CENSUS, "*.census";
tests/support/census/thread_census.h) and their XML results in its results/ folder (--gtest_output=xml).

check reads RUN, the run of the listed tests under ThreadSanitizer, and fails, naming each, on a listed
test that did not run there, was skipped or failed, or ran and passed without being seen starting a
thread. With CENSUS, the folder of a sanitizer run of every test, which also holds ctest's list of its
tests (tests.json, from "ctest --show-only=json-v1"), it also fails on a test that started a thread
there but is on no line of the list, naming the line to add; on a listed test that was not seen
starting a thread there; on a test ctest ran whose program wrote no census record; on a program that
wrote XML results but no record; and on a program that started a thread outside every test. Exits 1 on
any of these, 2 when the list, a record or a result cannot be read, 0 with a summary otherwise.
"""
import json
import os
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


class Census:
    """The records of one run (tests/support/census/thread_census.h): the (program, test) pairs that
    started a thread, the programs that kept a record (by their file's name, by the name they were
    started by, which their XML results are named after, and by their file's real path), and the
    threads each started outside every test."""

    def __init__(self, folder):
        self.threaded = set()
        self.names = set()
        self.paths = set()
        self.outside = {}
        for record in sorted(Path(folder).glob("*.census")):
            facts = {"program": [], "invoked": [], "outside": [], "test": []}
            try:
                lines = record.read_text(encoding="utf-8").splitlines()
            except (OSError, UnicodeDecodeError) as error:
                fail(f"cannot read the census record {record} ({error})")
            for number, line in enumerate(lines, start=1):
                kind, tab, value = line.partition("\t")
                if not tab or kind not in facts or not value or (kind == "outside" and not value.isdigit()):
                    fail(f'{record}:{number}: "{line}" is no fact of a census record')
                facts[kind].append(value)
            if len(facts["program"]) != 1:
                fail(f"{record}: a census record names its program once, on its first line")
            path = facts["program"][0]
            program = os.path.basename(path)
            self.names.add(program)
            self.names.update(facts["invoked"])
            self.paths.add(os.path.realpath(path))
            outside = sum(int(count) for count in facts["outside"])
            if outside:
                self.outside[program] = self.outside.get(program, 0) + outside
            self.threaded.update((program, test) for test in facts["test"])


def ctest_programs(census):
    """The tests ctest ran in the census run, each with the command it ran (None when ctest names none),
    from tests.json in the census folder; disabled tests, which ctest does not run, left out."""
    listing = Path(census) / "tests.json"
    try:
        tests = json.loads(listing.read_text(encoding="utf-8"))["tests"]
    except (OSError, ValueError, KeyError, TypeError) as error:
        fail(f"cannot read ctest's list of tests {listing} ({error}); scripts/test.sh writes it")
    ran = []
    for test in tests:
        properties = {p.get("name"): p.get("value") for p in test.get("properties", [])}
        if properties.get("DISABLED") is True:
            continue
        ran.append((test.get("name"), test.get("command") or None))
    return ran


def tsan_problems(list_path, listed, run):
    """What is wrong with the listed tests in the ThreadSanitizer run."""
    programs = sorted({program for program, _ in listed}, key=len, reverse=True)
    outcomes = read_results(Path(run) / "results", programs)
    census = Census(run)
    problems = []
    for program, test in listed:
        outcome = outcomes.get(program, {}).get(test)
        if outcome == "passed":
            if (program, test) in census.threaded:
                continue
            why = ("the census saw it start no thread there, so ThreadSanitizer had nothing to see in it (it "
                   "starts its threads only outside ThreadSanitizer, or none at all)" if program in census.names
                   else "its program wrote no thread census record there")
            problems.append(f"{program} {test}: listed in {list_path}, ran and passed under ThreadSanitizer, "
                            f"but {why}")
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
    return problems


def census_problems(list_path, listed, folder):
    """What the sanitizer run's census says against the list: the threaded tests it lacks, the listed
    tests that started no thread, and the programs whose threads the census cannot place."""
    census = Census(folder)
    unlisted = sorted(census.threaded - set(listed))
    problems = []
    for program, test in listed:
        if (program, test) not in census.threaded and program in census.names:
            problems.append(f"{program} {test}: listed in {list_path}, but the census of the sanitizer run saw "
                            "it start no thread, so ThreadSanitizer has nothing to see in it: remove its line")
    tests = ctest_programs(folder)
    for name, command in tests:
        if command is None:
            problems.append(f"ctest test {name}: ctest names no program for it, so it took no thread census")
        elif os.path.realpath(command[0]) not in census.paths:
            problems.append(f"ctest test {name} ({' '.join(command)}): its program wrote no thread census "
                            "record; every program ctest runs takes the census: a test program links "
                            "lumora_test_support, any other program lumora_thread_census (tests/support/census)")
    results = read_results(Path(folder) / "results", sorted(census.names, key=len, reverse=True))
    for program in sorted(set(results) - census.names):
        problems.append(f"{program} ran tests but took no thread census: link it with lumora_test_support, "
                        "whose census every test program takes")
    for program, count in sorted(census.outside.items()):
        problems.append(f"{program} started {count} thread(s) outside every test (in main, a global set-up or "
                        "a static object's constructor): ThreadSanitizer runs listed tests, and no line can name "
                        "these; start them in a test, or in its suite's set-up")
    return unlisted, problems, len(tests)


def check(list_path, run, census=None):
    listed = read_list(list_path)
    problems = tsan_problems(list_path, listed, run)
    unlisted = []
    entries = 0
    if census is not None:
        unlisted, found, entries = census_problems(list_path, listed, census)
        problems += found
    for line in problems:
        print(f"tsan: {line}", file=sys.stderr)
    if unlisted:
        print(f"tsan: these tests start threads but are on no list; add these lines to {list_path}:",
              file=sys.stderr)
        for program, test in unlisted:
            print(f"  {program} {test}", file=sys.stderr)
    if problems or unlisted:
        return 1
    print(f"tsan: the {len(listed)} listed threaded tests ran, passed and started threads under ThreadSanitizer"
          + (f"; every one of the {entries} tests ctest ran took the census, which found no other test "
             "starting a thread and each listed one starting one" if census is not None else
             "; no census was given, so unlisted threaded tests were not looked for"))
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
