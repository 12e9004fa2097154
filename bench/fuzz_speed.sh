#!/usr/bin/env bash
# The fuzz targets' speed and memory, one build beside another: every target
# of every build named runs side by side on a copy of the corpus kept in
# tests/fuzz/corpus/<target> (what a run finds is thrown away with the copy),
# with the options tools/ci/tsan-fuzz gives them.
#
#   bench/fuzz_speed.sh [-s SECONDS] [-r ROUNDS] [-t "TARGET..."] LABEL=BUILD_DIR...
#
# BUILD_DIR is a fuzz build (-DTIPUR_FUZZ=ON, see cmake/fuzz.cmake) holding
# fuzz_<target>. For each target and build it prints:
#   - fuzzing for SECONDS (default 60): libFuzzer's inputs per second over the
#     run, the inputs run, its RSS once the corpus has been read (INITED) and
#     its peak RSS;
#   - with -r ROUNDS: the corpus alone replayed ROUNDS times (-runs=0, every
#     build side by side in each round), the least CPU time (user + system) of
#     a round and the milliseconds per input that makes. The inputs are the
#     same for every build, so this compares the cost of one input; fuzzing
#     makes each build its own inputs.
# The targets default to every target of the first build (fuzz_targets.txt).
set -euo pipefail
seconds=60
rounds=0
targets=""
while getopts "s:r:t:" option; do
  case $option in
    s) seconds=$OPTARG ;;
    r) rounds=$OPTARG ;;
    t) targets=$OPTARG ;;
    *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
[ $# -gt 0 ] || { echo "usage: $0 [-s SECONDS] [-r ROUNDS] [-t \"TARGET...\"] LABEL=BUILD_DIR..." >&2; exit 2; }
labels=() builds=()
for labelled in "$@"; do
  labels+=("${labelled%%=*}")
  builds+=("$(realpath "${labelled#*=}")")
done
cd "$(dirname "$0")/.."
[ -n "$targets" ] || targets=$(cat "${builds[0]}/fuzz_targets.txt")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Runs every target of every build once, side by side: `fuzz_<target> OPTIONS... CORPUS-COPY`,
# its output in $work/<label>-<target>.log and /usr/bin/time's "user system maxrss" in .time.
run_all() {
  local pids=() i target
  for i in "${!builds[@]}"; do
    for target in $targets; do
      rm -rf "$work/corpus-$i-$target"
      cp -r "tests/fuzz/corpus/$target" "$work/corpus-$i-$target"
      /usr/bin/time -o "$work/${labels[$i]}-$target.time" -f "%U %S %M" \
        "${builds[$i]}/fuzz_$target" "$@" "$work/corpus-$i-$target" >"$work/${labels[$i]}-$target.log" 2>&1 &
      pids+=($!)
    done
  done
  wait "${pids[@]}" || true
}

# libFuzzer's final figure `name` in a log.
stat() { awk -v name="stat::$2:" '$1 == name { print $2 }' "$1"; }

echo "fuzzing: $seconds s each, $(( ${#builds[@]} * $(wc -w <<<"$targets") )) runs side by side"
run_all -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 -print_final_stats=1
printf '%-12s %-12s %10s %10s %12s %10s\n' target build inputs/s inputs "RSS at start" "peak RSS"
for target in $targets; do
  for label in "${labels[@]}"; do
    log="$work/$label-$target.log"
    inited=$(grep -m 1 -o 'INITED.*rss: [0-9]*Mb' "$log" | grep -o '[0-9]*Mb$' || echo "?")
    printf '%-12s %-12s %10s %10s %12s %8s Mb\n' "$target" "$label" "$(stat "$log" average_exec_per_sec)" \
      "$(stat "$log" number_of_executed_units)" "$inited" "$(stat "$log" peak_rss_mb)"
  done
done

[ "$rounds" -gt 0 ] || exit 0
echo "the corpus replayed (-runs=0), least CPU time of $rounds rounds"
declare -A best
for ((round = 0; round < rounds; round++)); do
  run_all -runs=0
  for target in $targets; do
    for label in "${labels[@]}"; do
      cpu=$(awk '{ print $1 + $2 }' "$work/$label-$target.time")
      key="$label-$target"
      if [ -z "${best[$key]:-}" ] || awk -v a="$cpu" -v b="${best[$key]}" 'BEGIN { exit !(a < b) }'; then
        best[$key]=$cpu
      fi
    done
  done
done
printf '%-12s %-12s %8s %12s %10s\n' target build inputs "CPU seconds" "ms/input"
for target in $targets; do
  inputs=$(find "tests/fuzz/corpus/$target" -type f | wc -l)
  for label in "${labels[@]}"; do
    printf '%-12s %-12s %8s %12s %10.2f\n' "$target" "$label" "$inputs" "${best[$label-$target]}" \
      "$(awk -v s="${best[$label-$target]}" -v n="$inputs" 'BEGIN { print 1000 * s / n }')"
  done
done
