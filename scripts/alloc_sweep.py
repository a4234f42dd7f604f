#!/usr/bin/env python3
"""The viewer run with storage running out: a whole-run allocation sweep of lumora-host.

    scripts/alloc_sweep.py [--every K] [--first F] [--mode once|onward] [--scenario TEXT]...
                           [--jobs J] [--out DIR] [--build DIR] [--no-build]

For each scenario (a status run and a review session, on a proof that fails its minimum gamut match
and on one that passes, in English and in German) the viewer is first run with storage to spare,
counting its allocations from main (A); then once for every K-th N from F up to A with the N-th
allocation refused (--mode once), or every allocation from the N-th on (--mode onward), by the
failing allocator preloaded into it (tests/support/failing_alloc). Each run is compared with the run
with storage to spare, and every proof a session leaves is read with qpdf, an independent reader
(`qpdf --check`, then `qpdf --json`: its pages and their contents, the output intent, the proof
values Vrk_Lumora_*, the stamps). Each run falls in one class:

  true report        exit 0, the report and the saved proof those of the run with storage to spare
  unmeasured         exit 0, the report that of the run with storage to spare but for verdict lines
                     that say they could not be measured (a status run only: a session whose stamp
                     was not made is a fault)
  failed, reason     exit 2, a reason on the error stream
  not loaded         exit 3, the plug-in not loaded (a reason on the error stream)
and the faults:
  false verdict      a verdict line (the proof's status, the gamut match, the largest colour
                     difference) that the run with storage to spare does not show, and that does not
                     say it could not be measured; whatever the exit status
  false approval     an approval stamp saved on a proof that fails
  lost save          the proof written without its pages, their contents, its output intent or its
                     proof values, one qpdf finds damaged, or no proof left at all
  temp file left     a file left beside the proof (with --mode onward, a run ended by a signal in its
                     save counts as a signal: the proof must still be whole)
  signal             the viewer ended by a signal (not a fault with --mode onward, where nothing can
                     be allocated any more; a verdict still must not be wrong there)
  hang               no end within the time allowed
  exit 0, other      exit 0 with a report, or a saved proof, that differs from the run with storage
                     to spare (a stamp not made, a line missing)
  exit 2, no reason  exit 2 with nothing on the error stream
  other exit         any other exit status

Prints one table of scenarios by class, writes every run that is not a true report to
OUT/runs.tsv (scenario, N, class, exit status, the first line of the error stream) with the command
that repeats it in the run's folder, which is kept for every fault (the proof as the run left it),
and exits 1 when a run is a fault. The release build is used (a sanitizer's
run-time cannot be combined with a preloaded allocator); without --no-build the targets the sweep
needs are built first, with LUMORA_JOBS compilers. CI runs every 20th N (scripts/test.sh).
"""
import argparse
import concurrent.futures
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TARGETS = ["lumora_deliverables", "proof-builder", "lumora_failing_alloc"]
RUN_SECONDS = 60

SESSION = "open proof.pdf\ntool approved\nclick 100 100\nsave\nsave\nquit\n"
# The lines of the report that carry a verdict, English and German, and the words by which a line
# says that its value could not be measured (which is no verdict).
VERDICT_LINE = re.compile(r"Lumora[ -]Status :|match is|Profilübereinstimmung beträgt|Max\. dE")
UNMEASURED = ("could not be measured", "nicht gemessen")
APPROVAL_STAMPS = ("/Kelm_Lumora_Accept", "/Kelm_Lumora_Accept_but")

OK_CLASSES = ["true report", "unmeasured", "failed, reason", "not loaded"]
FAULT_CLASSES = ["false verdict", "false approval", "lost save", "temp file left", "signal", "hang",
                 "exit 0, other", "exit 2, no reason", "other exit"]


class Scenario:
    def __init__(self, kind, proof, lang):
        self.kind = kind  # "status" or "session"
        self.proof = proof  # "failing" or "passing"
        self.lang = lang  # "en" or "de"

    @property
    def name(self):
        return f"{self.kind}, {self.proof} proof, {self.lang}"


def all_scenarios():
    return [Scenario(kind, proof, lang) for kind in ("status", "session") for proof in ("failing", "passing")
            for lang in ("en", "de")]


# ---- Reading a proof with qpdf.

def qpdf_summary(path):
    """What an independent reader finds in a proof, or None when qpdf finds it damaged."""
    check = subprocess.run(["qpdf", "--check", path], capture_output=True, text=True)
    # 0: no errors; 3: warnings only (qpdf recovered from something), which a whole save never has.
    if check.returncode != 0:
        return None
    shown = subprocess.run(["qpdf", "--json", path], capture_output=True, text=True)
    if shown.returncode != 0:
        return None
    document = json.loads(shown.stdout)
    objects = document["qpdf"][1]

    def resolve(value):
        if isinstance(value, str) and value.endswith(" R"):
            found = objects.get("obj:" + value)
            if found is None:
                return None
            return found.get("value", found)
        return value

    trailer = objects["trailer"]["value"]
    root = resolve(trailer.get("/Root")) or {}
    info = resolve(trailer.get("/Info")) or {}
    intents = resolve(root.get("/OutputIntents")) or []
    output_intent = any(
        isinstance(resolve(intent), dict) and "stream" in objects.get("obj:" + str(resolve(intent).get("/DestOutputProfile")), {})
        for intent in intents)
    pages = []
    for page in document["pages"]:
        contents = page["contents"]
        whole = bool(contents) and all("stream" in objects.get("obj:" + c, {}) for c in contents)
        page_dict = resolve(page["object"]) or {}
        stamps = []
        for annot in resolve(page_dict.get("/Annots")) or []:
            annot = resolve(annot)
            if isinstance(annot, dict) and annot.get("/Subtype") == "/Stamp":
                stamps.append(annot.get("/Name"))
        pages.append({"contents": whole, "type": page_dict.get("/Type"), "stamps": sorted(map(str, stamps))})
    values = {k: v for k, v in info.items() if k.startswith("/Vrk_Lumora_")} if isinstance(info, dict) else {}
    return {"pages": pages, "output_intent": output_intent, "values": values}


def whole(summary, original):
    """Whether a saved proof keeps what the original holds: its pages with contents, its output intent
    and its proof values."""
    if summary is None:
        return False
    if len(summary["pages"]) != len(original["pages"]):
        return False
    if not all(p["contents"] and p["type"] == "/Page" for p in summary["pages"]):
        return False
    return summary["output_intent"] == original["output_intent"] and summary["values"] == original["values"]


def stamps(summary):
    return [s for p in summary["pages"] for s in p["stamps"]] if summary else []


# ---- Running the viewer.

class Sweep:
    def __init__(self, build, out, mode):
        self.build = build
        self.out = out
        self.mode = mode
        self.host = os.path.join(build, "platform/host/lumora-host")
        self.preload = os.path.join(build, "tests/support/failing_alloc/liblumora_failing_alloc.so")
        self.builder = os.path.join(build, "tests/fixtures/proof_builder/proof-builder")
        self.fixtures = os.path.join(out, "fixtures")
        self.baselines = {}
        self.originals = {}

    def make_fixtures(self):
        shutil.rmtree(self.fixtures, ignore_errors=True)
        os.makedirs(self.fixtures)
        # The builder's defaults make a proof whose profiles match 76 % against a minimum of 80 %.
        subprocess.run([self.builder, "--display-profile", os.path.join(self.fixtures, "display.icc"),
                        os.path.join(self.fixtures, "failing.pdf")], check=True, stdout=subprocess.DEVNULL)
        subprocess.run([self.builder, "--set", "Vrk_Lumora_MinimumGamut=70",
                        os.path.join(self.fixtures, "passing.pdf")], check=True, stdout=subprocess.DEVNULL)
        for proof in ("failing", "passing"):
            summary = qpdf_summary(os.path.join(self.fixtures, proof + ".pdf"))
            if summary is None:
                sys.exit(f"alloc_sweep: qpdf cannot read the {proof} proof the builder wrote")
            self.originals[proof] = summary

    def command(self, scenario):
        line = [self.host, "--display-profile", "display.icc"]
        if scenario.lang == "de":
            line += ["--lang", "de_DE"]
        return line + (["status", "proof.pdf"] if scenario.kind == "status" else ["run", "session.txt"])

    def run(self, scenario, fail_at, folder):
        """Runs the scenario in a fresh folder; what it did."""
        os.makedirs(folder)
        shutil.copy(os.path.join(self.fixtures, scenario.proof + ".pdf"), os.path.join(folder, "proof.pdf"))
        shutil.copy(os.path.join(self.fixtures, "display.icc"), os.path.join(folder, "display.icc"))
        with open(os.path.join(folder, "session.txt"), "w") as script:
            script.write(SESSION)
        state = os.path.join(folder, ".state")
        os.makedirs(state)
        env = {k: v for k, v in os.environ.items() if k not in ("LC_ALL", "LUMORA_LCID") and not k.startswith("LD_")}
        env.update({"LANG": "C.UTF-8", "TZ": "Europe/Berlin", "HOME": state, "XDG_CONFIG_HOME": state,
                    "LUMORA_REGISTRY_DIR": os.path.join(state, "registry"),
                    "LUMORA_DISPLAY_DIR": os.path.join(state, "display"), "LD_PRELOAD": self.preload,
                    "LUMORA_ALLOC_COUNT_FILE": os.path.join(state, "count"),
                    "LUMORA_FAIL_ALLOC": str(fail_at), "LUMORA_FAIL_ALLOC_MODE": self.mode})
        known = set(os.listdir(folder))
        try:
            done = subprocess.run(self.command(scenario), cwd=folder, env=env, capture_output=True,
                                  timeout=RUN_SECONDS)
            code, out, err = done.returncode, done.stdout.decode("utf-8", "replace"), done.stderr.decode(
                "utf-8", "replace")
        except subprocess.TimeoutExpired as e:
            code, out, err = None, (e.stdout or b"").decode("utf-8", "replace"), (e.stderr or b"").decode(
                "utf-8", "replace")
        allocations = None
        try:
            with open(os.path.join(state, "count")) as count:
                allocations = int(count.readline().split()[1])
        except (OSError, ValueError, IndexError):
            pass
        left = sorted(set(os.listdir(folder)) - known)
        summary = None
        changed = False
        if scenario.kind == "session":
            saved_path = os.path.join(folder, "proof.pdf")
            with open(os.path.join(self.fixtures, scenario.proof + ".pdf"), "rb") as original:
                original_bytes = original.read()
            try:
                with open(saved_path, "rb") as saved:
                    changed = saved.read() != original_bytes
            except OSError:
                changed = True  # the proof is gone, or no longer a file that can be read
            summary = (qpdf_summary(saved_path) if os.path.isfile(saved_path) else None) if changed else \
                self.originals[scenario.proof]
        return {"code": code, "out": out, "err": err, "allocations": allocations, "left": left,
                "summary": summary, "changed": changed}

    def baseline(self, scenario):
        """The run with storage to spare, twice: the count and the report must not vary."""
        runs = []
        for i in (1, 2):
            folder = run_folder(self.out, scenario, 0)
            runs.append(self.run(scenario, 0, folder))
            shutil.rmtree(folder, ignore_errors=True)
        first, second = runs
        if first["code"] != 0 or first["allocations"] is None or first["left"]:
            sys.exit(f"alloc_sweep: {scenario.name}: the run with storage to spare failed "
                     f"(exit {first['code']}): {first['err'].strip()}")
        if (first["allocations"], first["out"], first["summary"]) != (second["allocations"], second["out"],
                                                                     second["summary"]):
            sys.exit(f"alloc_sweep: {scenario.name}: two runs with storage to spare differ "
                     f"({first['allocations']} and {second['allocations']} allocations): N would not name "
                     "the same allocation twice")
        return first

    def classify(self, scenario, run):
        base = self.baselines[scenario.name]
        original = self.originals[scenario.proof]
        base_lines = set(base["out"].splitlines())
        false_verdict = any(
            VERDICT_LINE.search(line) and line not in base_lines and not any(u in line for u in UNMEASURED)
            for line in run["out"].splitlines())
        summary = run["summary"]
        approved_falsely = scenario.proof == "failing" and any(s in APPROVAL_STAMPS for s in stamps(summary))
        lost = scenario.kind == "session" and run["changed"] and not whole(summary, original)
        code = run["code"]
        if false_verdict:
            return "false verdict"
        if approved_falsely:
            return "false approval"
        if lost:
            return "lost save"
        # With every allocation refused from N on, a save the process is ended in (the PDF library's
        # writer allocates in clean-up no exception may leave) cannot remove its file: the proof is
        # still whole (checked above), and the signal is the outcome.
        if run["left"] and not (self.mode == "onward" and code is not None and code < 0):
            return "temp file left"
        if code is None:
            return "hang"
        if code < 0:
            return "signal"
        if code == 0:
            if scenario.kind == "session" and summary != base["summary"]:
                return "exit 0, other"
            if run["out"] == base["out"]:
                return "true report"
            lines = run["out"].splitlines()
            added = [l for l in lines if l not in base_lines]
            removed = [l for l in base["out"].splitlines() if l not in set(lines)]
            unmeasured = all(any(u in l for u in UNMEASURED) for l in added) and all(
                VERDICT_LINE.search(l) for l in removed)
            return "unmeasured" if unmeasured and scenario.kind == "status" else "exit 0, other"
        if code == 2:
            return "failed, reason" if run["err"].strip() else "exit 2, no reason"
        if code == 3:
            return "not loaded"
        return "other exit"


def slug(scenario):
    return f"{scenario.kind}-{scenario.proof}-{scenario.lang}"


def run_folder(out, scenario, n):
    """Every run of a scenario in a folder whose path is as long as every other's: the paths the
    viewer keeps are among what it allocates for, and N must name the same allocation in each."""
    return os.path.join(out, "runs", f"{slug(scenario)}-{n:07d}")


def build_targets(build):
    env = dict(os.environ)
    subprocess.run(["bash", os.path.join(TOP, "scripts/setup.sh"), "release", *TARGETS], check=True, env=env,
                   stdout=subprocess.DEVNULL)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--every", type=int, default=1, help="sweep every K-th N (default 1: every N)")
    parser.add_argument("--first", type=int, default=1, help="the first N (default 1)")
    parser.add_argument("--mode", choices=("once", "onward"), default="once")
    parser.add_argument("--scenario", action="append", default=[],
                        help="only scenarios whose name holds this text (status, session, failing, passing, en, de)")
    parser.add_argument("--jobs", type=int, default=int(os.environ.get("LUMORA_JOBS") or os.cpu_count() or 1))
    parser.add_argument("--build", default=os.path.join(TOP, "build/release"))
    parser.add_argument("--out", default=None, help="where the runs and their list go (default BUILD/alloc-sweep)")
    parser.add_argument("--no-build", action="store_true", help="use the build as it is")
    args = parser.parse_args()
    if args.every < 1 or args.first < 1:
        parser.error("--every and --first are at least 1")
    if shutil.which("qpdf") is None:
        sys.exit("alloc_sweep: the qpdf command is missing (Debian package qpdf; scripts/setup.sh installs it)")
    build = os.path.abspath(args.build)
    if not args.no_build:
        build_targets(build)
    out = os.path.abspath(args.out or os.path.join(build, "alloc-sweep"))
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(os.path.join(out, "runs"))
    sweep = Sweep(build, out, args.mode)
    for program in (sweep.host, sweep.preload, sweep.builder):
        if not os.path.exists(program):
            sys.exit(f"alloc_sweep: {program} is missing: build {', '.join(TARGETS)} in {build}")
    sweep.make_fixtures()
    scenarios = [s for s in all_scenarios() if all(word in s.name for word in args.scenario)]
    if not scenarios:
        sys.exit("alloc_sweep: no scenario's name holds " + " and ".join(args.scenario))

    work = []
    for scenario in scenarios:
        base = sweep.baseline(scenario)
        sweep.baselines[scenario.name] = base
        work += [(scenario, n) for n in range(args.first, base["allocations"] + 1, args.every)]

    def one(item):
        scenario, n = item
        folder = run_folder(out, scenario, n)
        run = sweep.run(scenario, n, folder)
        verdict = sweep.classify(scenario, run)
        if verdict in OK_CLASSES:
            shutil.rmtree(folder, ignore_errors=True)
        return scenario, n, verdict, run

    table = {s.name: {} for s in scenarios}
    lines = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
        for scenario, n, verdict, run in pool.map(one, work):
            table[scenario.name][verdict] = table[scenario.name].get(verdict, 0) + 1
            if verdict != "true report":
                first_line = next((l for l in run["err"].splitlines() if l.strip()), "")
                lines.append((scenario.name, n, verdict, run["code"], first_line, run))

    faults = [c for c in FAULT_CLASSES if not (args.mode == "onward" and c == "signal")]
    columns = OK_CLASSES + [c for c in FAULT_CLASSES if any(c in row for row in table.values())]
    width = max(len(s.name) for s in scenarios)
    print(f"allocation sweep ({args.mode}, every {args.every} from {args.first}):")
    print(f"{'scenario':<{width}}  {'allocations':>11}  {'runs':>5}  " + "  ".join(columns))
    for scenario in scenarios:
        row = table[scenario.name]
        cells = "  ".join(f"{row.get(c, 0):>{len(c)}}" for c in columns)
        print(f"{scenario.name:<{width}}  {sweep.baselines[scenario.name]['allocations']:>11}  "
              f"{sum(row.values()):>5}  {cells}")
    with open(os.path.join(out, "runs.tsv"), "w") as listing:
        listing.write("# scenario\tN\tclass\texit\terror\trepeat with\n")
        for name, n, verdict, code, first_line, run in sorted(lines, key=lambda l: (l[0], l[1])):
            scenario = next(s for s in scenarios if s.name == name)
            # From the proof and the state the run started with, in its own folder (same path length).
            folder = run_folder(out, scenario, n)
            state = os.path.join(folder, ".state")
            repeat = (f"cd {folder} && cp {sweep.fixtures}/{scenario.proof}.pdf proof.pdf && rm -rf .state ./~proof* "
                      f"&& mkdir .state && env -u LC_ALL LANG=C.UTF-8 TZ=Europe/Berlin HOME={state} "
                      f"XDG_CONFIG_HOME={state} LUMORA_REGISTRY_DIR={state}/registry "
                      f"LUMORA_DISPLAY_DIR={state}/display LD_PRELOAD={sweep.preload} LUMORA_FAIL_ALLOC={n} "
                      f"LUMORA_FAIL_ALLOC_MODE={args.mode} " + " ".join(sweep.command(scenario)))
            listing.write(f"{name}\t{n}\t{verdict}\t{code}\t{first_line}\t{repeat}\n")
    bad = [l for l in lines if l[2] in faults]
    print(f"runs that are not a true report: {out}/runs.tsv")
    if bad:
        print(f"alloc_sweep: {len(bad)} runs are faults", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
