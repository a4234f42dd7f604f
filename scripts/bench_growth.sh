#!/usr/bin/env bash
# How the loading and filling benchmarks, and the tile download, grow with their sizes. Builds the
# benchmark programs in release (scripts/setup.sh release), runs each one pinned to one core with
# five repetitions, and prints a table (Markdown) of every benchmark: the median time at each size,
# its page faults per iteration and the growth exponent between successive sizes,
# log(t2 / t1) / log(n2 / n1): 1 is linear, 2 quadratic.
#   scripts/bench_growth.sh [CORE]    (default: the last core; LUMORA_BENCH_CORE sets it too)
# Goals: every load, fill and download at 1.3 or below; thin_out, quadratic by design, at 2.1 or below. The
# lower bounds and baselines are printed beside them for reference, without a goal. Exits 1 when a
# goal is missed. A core that nothing else runs on gives the steadiest figures.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
core=${1:-${LUMORA_BENCH_CORE:-$(($(nproc) - 1))}}

# Program and the filter of its loading and filling benchmarks (and their baselines).
runs=(
  "bench_scg_file ^(read_scg_short_ramps|read_scg_short_ramps_first_touch|read_scg_long_ramp|read_lab|read_lcp|lines_of_[a-z_]*)/"
  "bench_ase_read ^(read_ase|walk_blocks_only_lower_bound)/"
  "bench_scgx ^(scgx_load_short_ramps|scgx_load_long_ramp)/"
  "bench_spot_library_cxf ^(read_only|import_live_colors|read_inks_file|load_inks_file)/"
  "bench_cxf_read ^(expat_file_lower_bound|cxf_read_file)/"
  "bench_spot_library ^BM_Fill"
  "bench_meas_chart ."
  "bench_spectral ^BM_(set_value_growing|set_value_growing_first_touch|plain_vector_rows)/"
  "bench_meas_thin_out ."
  "bench_tile_download ^BM_(tile_into_document|plain_fetch)/"
)

programs=()
for run in "${runs[@]}"; do programs+=("${run%% *}"); done
"$top/scripts/setup.sh" release "${programs[@]}" >/dev/null

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
for run in "${runs[@]}"; do
  program=${run%% *}
  filter=${run#* }
  echo "bench_growth: $program on core $core" >&2
  taskset -c "$core" "$top/build/release/bench/$program" --benchmark_filter="$filter" \
    --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
    --benchmark_format=json >"$out/$program.json"
done

python3 - "$out" <<'EOF'
import json, math, pathlib, re, sys

# What each benchmark is held to; the rest (lower bounds, baselines) is shown without a goal.
def goal(name):
    if re.search(r'lower_bound|plain|Deque', name):
        return None
    if 'thin_out' in name:
        return 2.1
    return 1.3

rows = {}
for path in sorted(pathlib.Path(sys.argv[1]).glob('*.json')):
    for b in json.load(open(path))['benchmarks']:
        if b.get('aggregate_name') != 'median' or '/' not in b['run_name']:
            continue
        family, size = b['run_name'].split('/')[:2]
        scale = {'ns': 1e-6, 'us': 1e-3, 'ms': 1.0, 's': 1e3}[b['time_unit']]
        rows.setdefault((path.stem, family), []).append(
            (int(size), b['real_time'] * scale, b.get('page_faults', float('nan'))))

def figures(values, form):
    return ' '.join(form(v) for v in values)

missed = 0
print('| benchmark | sizes | median ms | page faults / iteration | exponents | goal |')
print('|---|---|---|---|---|---|')
for (program, family), points in rows.items():
    points.sort()
    exps = [math.log(t2 / t1) / math.log(n2 / n1) for (n1, t1, _), (n2, t2, _) in zip(points, points[1:]) if 0 < n1 < n2]
    limit = goal(family)
    verdict = '-'
    if limit is not None:
        ok = all(e <= limit for e in exps)
        missed += 0 if ok else 1
        verdict = f"{limit} {'ok' if ok else 'MISSED'}"
    print(f"| `{family}` | {figures([n for n, _, _ in points], str)} "
          f"| {figures([t for _, t, _ in points], lambda t: f'{t:.3g}')} "
          f"| {figures([f for _, _, f in points], lambda f: f'{f:.0f}')} "
          f"| {figures(exps, lambda e: f'{e:.2f}')} | {verdict} |")
sys.exit(1 if missed else 0)
EOF
