#!/usr/bin/env bash
# Runs every benchmark in turn and prints one markdown report: the machine,
# the transform and codec programs on the 16 MiB slices, then run_cli.sh on
# the 100 MiB kinds. Arguments after -- go to run_cli.sh. --teams adds the
# thread-team table of the forward entries (bench_bwt_forward --scaling
# --load) on the 16 MiB slices and the 128 MiB input, quiet and with half the
# cores kept busy; it takes some ten minutes.
#
# With --base COMMIT the earlier commit is built beside the current tree
# (bench/build_base.sh) and timed in the same run: its bench_codec step by
# step against the current one (bench/compare_codec.sh), and its trelvo in
# every trelvo row of run_cli.sh.
#
#   bench/setup.sh && cmake --workflow --preset bench && bench/run_all.sh [--reps N] [--base COMMIT] [--teams] [-- RUN_CLI OPTIONS]
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
root="$(dirname "$here")"
bin="$root/build/bench/bin"
reps=3
base=""
teams=0
while [ $# -gt 0 ]; do
  case "$1" in
    --reps) reps="$2"; shift 2 ;;
    --base) base="$2"; shift 2 ;;
    --teams) teams=1; shift ;;
    --) shift; break ;;
    *) echo "usage: $0 [--reps N] [--base COMMIT] [--teams] [-- run_cli.sh options]" >&2; exit 1 ;;
  esac
done
base_bin=""
base_label=""
if [ -n "$base" ]; then
  base_bin="$("$here/build_base.sh" "$base" | tail -1)"
  base_label="trelvo $(git -C "$root" rev-parse --short "$base")"
fi

echo "Machine: $(grep -m1 'model name' /proc/cpuinfo | sed 's/.*: *//'), nproc $(nproc)," \
     "$(awk '/MemTotal/ { printf "%.0f GiB", $2 / 1048576 }' /proc/meminfo);" \
     "$(date -u '+%Y-%m-%d %H:%M UTC'); commit $(git -C "$root" rev-parse --short HEAD)."
echo
for program in bench_bwt_inverse bench_bwt_forward bench_codec; do
  if [ -x "$bin/$program" ]; then
    echo "Load average before $program: $(cut -d' ' -f1-3 /proc/loadavg)"
    echo
    "$bin/$program" --reps "$reps"
    echo
  else
    echo "$program is not built (cmake --workflow --preset bench)."
    echo
  fi
done
if [ "$teams" = 1 ]; then
  data="$root/build/bench-data"
  echo "Load average before the thread-team table: $(cut -d' ' -f1-3 /proc/loadavg)"
  echo
  "$bin/bench_bwt_forward" --scaling --load --reps "$reps" \
    "$data/source.tar.16m" "$data/text.txt.16m" "$data/binary.tar.16m" "$data/mixed.128m"
  echo
fi
if [ -n "$base_bin" ]; then
  echo "Load average before the codec comparison: $(cut -d' ' -f1-3 /proc/loadavg)"
  echo
  "$here/compare_codec.sh" "$base_bin" "$bin" --reps "$reps" --label "${base_label#trelvo }"
  echo
  "$here/run_cli.sh" -B "$base_bin/trelvo" -L "$base_label" "$@"
else
  "$here/run_cli.sh" "$@"
fi
