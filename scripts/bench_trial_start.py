#!/usr/bin/env python3
"""What a start of lumora-host without a kept trial pass costs, beside another build's.

    scripts/bench_trial_start.py OTHER_BUILD [--build build/release] [--rounds 21] [--core N]
                                 [--processes 0,3000] [--syscalls]

Runs `lumora-host --display-profile examples/display.icc status examples/proof.pdf` of this
tree's build (BUILD) and of OTHER_BUILD (a build folder of another commit, say the release before a
change) one after the other, in alternating order, pinned to one core, each with its own plug-in and
no pass to be had (the record's folder lies below a file), so that every start tries the plug-in in
child processes first. Before the runs of each count of --processes, that many idle processes are
started (and ended afterwards), so that the figures show whether a start costs more on a machine
running more processes. Prints, per count, the medians of both sides' processor time (user and
system, the trial's processes included) and wall time, and their ratios (this build over the other);
with --syscalls, each side's system calls of one start, its trial's processes included (strace -f).
"""
import argparse
import os
import pathlib
import re
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

top = pathlib.Path(__file__).resolve().parent.parent


def host_command(build, work):
    build = pathlib.Path(build)
    return [str(build / 'platform/host/lumora-host'), '--plugin', str(build / 'plugin/Lumora.api'),
            '--registry', str(work / 'registry'), '--display-profile', str(top / 'examples/display.icc'),
            'status', str(top / 'examples/proof.pdf')]


def environment(work):
    env = dict(os.environ)
    # Below a file: no folder can be made there, so no pass is kept or found.
    env['LUMORA_TRIAL_DIR'] = str(work / 'no-folder' / 'trial')
    env['LUMORA_DISPLAY_DIR'] = str(work / 'display')
    return env


def timed_run(command, env, core):
    """Processor seconds (the run's waited-for processes included) and wall seconds of one run."""
    start = time.monotonic()
    child = subprocess.Popen(['taskset', '-c', str(core)] + command, env=env, stdout=subprocess.DEVNULL,
                             stderr=subprocess.PIPE)
    _, status, usage = os.wait4(child.pid, 0)
    wall = time.monotonic() - start
    error = child.stderr.read().decode(errors='replace')
    child.stderr.close()
    code = os.waitstatus_to_exitcode(status)
    if code != 0:
        sys.exit(f'bench_trial_start: {command[0]} ended with {code}: {error}')
    return usage.ru_utime + usage.ru_stime, wall


def system_calls(command, env):
    """The system calls of one run, its children's included."""
    with tempfile.NamedTemporaryFile() as summary:
        subprocess.run(['strace', '-f', '-c', '-o', summary.name] + command, env=env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, check=True)
        total = re.search(r'^100\.00\s+\S+\s+\S+\s+(\d+)', pathlib.Path(summary.name).read_text(), re.M)
        return int(total.group(1)) if total else 0


def idle_processes(count):
    return [subprocess.Popen(['sleep', '600'], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL) for _ in range(count)]


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('other', help='the build folder of the other commit')
    parser.add_argument('--build', default=str(top / 'build/release'))
    parser.add_argument('--rounds', type=int, default=21)
    parser.add_argument('--core', type=int, default=os.cpu_count() - 1)
    parser.add_argument('--processes', default='0,3000', help='counts of idle processes, comma-separated')
    parser.add_argument('--syscalls', action='store_true')
    args = parser.parse_args()

    work = pathlib.Path(tempfile.mkdtemp(prefix='lumora_trial_start_'))
    try:
        (work / 'no-folder').write_text('')
        env = environment(work)
        sides = {'this': host_command(args.build, work), 'other': host_command(args.other, work)}
        print('| idle processes | processor time, this / other (ms) | ratio | wall time, this / other (ms) '
              '| ratio |' + (' system calls, this / other |' if args.syscalls else ''))
        print('|---|---|---|---|---|' + ('---|' if args.syscalls else ''))
        for count in [int(c) for c in args.processes.split(',')]:
            idle = idle_processes(count)
            try:
                runs = {side: [] for side in sides}
                for side in sides:  # one start each before the timed rounds: the files are read in
                    timed_run(sides[side], env, args.core)
                for n in range(args.rounds):
                    order = ['this', 'other'] if n % 2 == 0 else ['other', 'this']
                    for side in order:
                        runs[side].append(timed_run(sides[side], env, args.core))
                cpu = {side: statistics.median(r[0] for r in runs[side]) * 1e3 for side in sides}
                wall = {side: statistics.median(r[1] for r in runs[side]) * 1e3 for side in sides}
                row = (f'| {count} | {cpu["this"]:.1f} / {cpu["other"]:.1f} | {cpu["this"] / cpu["other"]:.3f} '
                       f'| {wall["this"]:.1f} / {wall["other"]:.1f} | {wall["this"] / wall["other"]:.3f} |')
                if args.syscalls:
                    row += f' {system_calls(sides["this"], env)} / {system_calls(sides["other"], env)} |'
                print(row, flush=True)
            finally:
                for process in idle:
                    process.send_signal(signal.SIGKILL)
                    process.wait()
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == '__main__':
    main()
