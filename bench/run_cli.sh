#!/usr/bin/env bash
# The whole trelvo command against bzip2 -9, lbzip2 -9, xz -9 and zstd -19 on
# the ~100 MiB data kinds of bench/setup.sh: compression and decompression
# time with one worker and with the core count, compressed size and peak
# memory (GNU time's maximum resident set size); then trelvo -b 4 -j <cores>
# against lbzip2 -9 on the same cores. Prints markdown tables and a verdict
# on each target.
#
#   bench/run_cli.sh [options]
#     -d DIR        data folder (default build/bench-data)
#     -t PROGRAM    trelvo to run (default build/bench/bin/trelvo, else
#                   build/release/bin/trelvo)
#     -j N          the core count for the parallel runs (default nproc)
#     -k "KINDS"    data kinds (default "source.tar text.txt binary.tar")
#     -p "PROGS"    programs (default "trelvo bzip2 lbzip2 xz zstd")
#     -s            one worker only: leave out the parallel runs and the
#                   -b 4 comparison
#     -o DIR        scratch folder for the outputs (default build/bench-out)
#     -r N          runs of each command; the best time is shown (default 1)
#     -c "PROGS"    reuse these peers' rows of an earlier run (kept in the
#                   scratch folder, per data file, program and command), e.g.
#                   -c "xz zstd" for the slow ones; trelvo is always measured
#     -B PROGRAM    an earlier build's trelvo (bench/build_base.sh), timed
#                   beside the current one in every trelvo row
#     -L LABEL      its name in the tables (default "trelvo base")
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
root="$(dirname "$here")"
data="$root/build/bench-data"
trelvo=""
cores="$(nproc)"
kinds="source.tar text.txt binary.tar"
programs="trelvo bzip2 lbzip2 xz zstd"
serial_only=0
reuse=""
runs=1
scratch="$root/build/bench-out"
base_trelvo=""
base_label="trelvo base"

while getopts "d:t:j:k:p:so:c:r:B:L:h" opt; do
  case "$opt" in
    d) data="$OPTARG" ;;
    t) trelvo="$OPTARG" ;;
    j) cores="$OPTARG" ;;
    k) kinds="$OPTARG" ;;
    p) programs="$OPTARG" ;;
    s) serial_only=1 ;;
    o) scratch="$OPTARG" ;;
    c) reuse="$OPTARG" ;;
    r) runs="$OPTARG" ;;
    B) base_trelvo="$OPTARG" ;;
    L) base_label="$OPTARG" ;;
    *) sed -n '2,26p' "$0"; exit 0 ;;
  esac
done

if [ -z "$trelvo" ]; then
  for t in "$root/build/bench/bin/trelvo" "$root/build/release/bin/trelvo"; do
    if [ -x "$t" ]; then trelvo="$t"; break; fi
  done
fi
if [ ! -x /usr/bin/time ]; then
  echo "GNU time (/usr/bin/time) is missing: run bench/setup.sh" >&2
  exit 1
fi
mkdir -p "$scratch"
timing="$scratch/time.out"

have() {
  case " $programs " in *" $1 "*) ;; *) return 1 ;; esac
  if [ "$1" = trelvo ]; then [ -n "$trelvo" ] && [ -x "$trelvo" ]; else command -v "$1" >/dev/null; fi
}

cpu="$(grep -m1 'model name' /proc/cpuinfo | sed 's/.*: *//')"
echo "# trelvo command against its peers"
echo
echo "Machine: $cpu, $(nproc) cores; parallel runs use $cores. $(date -u '+%Y-%m-%d %H:%M UTC')."
echo "trelvo: ${trelvo:-not built}${base_trelvo:+; $base_label: $base_trelvo}. Best of $runs run(s) per command (reused rows: as measured before). MB = 10^6 bytes; peak = maximum resident set size."
echo "Load average at the start: $(cut -d' ' -f1-3 /proc/loadavg)."
echo

# Rows of the summary, kept for the verdicts: kind|label|size|ctime|dtime
results="$scratch/results.txt"
: > "$results"

# Seconds since the $EPOCHREALTIME given, to the millisecond.
elapsed() {
  awk -v a="$1" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.3f", b - a }'
}

# The smaller of two times; the first may be empty.
least() {
  if [ -z "$1" ]; then echo "$2"; else awk -v a="$1" -v b="$2" 'BEGIN { print (b + 0 < a + 0) ? b : a }'; fi
}

# Runs the compression and the decompression (runs times each, keeping the
# best time and the largest peak), checks the round trip and prints one
# table row.
#   measure KIND LABEL EXT "COMPRESS COMMAND" "DECOMPRESS COMMAND"
measure() {
  local kind="$1" label="$2" ext="$3" ccmd="$4" dcmd="$5"
  local in="$data/$kind" out="$scratch/$kind.$ext" dec="$scratch/$kind.$ext.out"
  local bytes csec cpeak dsec dpeak size check="ok"
  bytes=$(stat -c %s "$in")
  # A peer's row is kept under the data file's size and time, the label and
  # the command.
  local key cache=""
  case "$label" in
    trelvo*) ;;
    *)
      key=$(printf '%s\n' "$kind" "$(stat -c '%s %Y' "$in")" "$label" "$ccmd" | md5sum | cut -c1-16)
      cache="$scratch/cache/$key"
      if [[ " $reuse " == *" ${label%% *} "* ]] && [ -f "$cache.row" ] && [ -f "$cache.result" ]; then
        cat "$cache.row"
        cat "$cache.result" >> "$results"
        return
      fi
      ;;
  esac
  rm -f "$out" "$dec"
  cat "$in" > /dev/null
  local start rep t p
  csec=""; cpeak=0; dsec=""; dpeak=0
  for ((rep = 0; rep < runs; ++rep)); do
    start=$EPOCHREALTIME
    # shellcheck disable=SC2086
    if ! /usr/bin/time -f '%M' -o "$timing" $ccmd "$in" > "$out" 2> "$scratch/stderr"; then
      printf '| %s | %s | `%s` | FAILED: %s | | | | | | | |\n' "$kind" "$label" "${ccmd//$root\//}" \
        "$(head -c 200 "$scratch/stderr" | tr '\n|' '  ')"
      return
    fi
    t=$(elapsed "$start")
    p=$(tail -1 "$timing")
    csec=$(least "$csec" "$t")
    [ "$p" -gt "$cpeak" ] && cpeak=$p
    size=$(stat -c %s "$out")
    start=$EPOCHREALTIME
    # shellcheck disable=SC2086
    if ! /usr/bin/time -f '%M' -o "$timing" $dcmd "$out" > "$dec" 2> "$scratch/stderr"; then
      check="decompression FAILED: $(head -c 200 "$scratch/stderr" | tr '\n|' '  ')"
      dsec="-"; dpeak=0
      break
    fi
    t=$(elapsed "$start")
    p=$(tail -1 "$timing")
    dsec=$(least "$dsec" "$t")
    [ "$p" -gt "$dpeak" ] && dpeak=$p
    if ! cmp -s "$in" "$dec"; then
      check="round trip DIFFERS"
      break
    fi
  done
  rm -f "$dec"
  local row
  row=$(awk -v k="$kind" -v l="$label" -v c="${ccmd//$root\//}" -v b="$bytes" -v s="$size" -v cs="$csec" \
      -v cp="$cpeak" -v ds="$dsec" -v dp="$dpeak" -v ok="$check" 'BEGIN {
    printf "| %s | %s | `%s` | %d | %.2f%% | %.3f | %.1f | %.0f | %s | %s | %.0f | %s |\n", \
      k, l, c, s, 100 * s / b, cs, (cs > 0 ? b / cs / 1e6 : 0), cp / 1024, ds, \
      (ds != "-" && ds > 0 ? sprintf("%.1f", b / ds / 1e6) : "-"), dp / 1024, ok
  }')
  echo "$row"
  if [ "$check" = ok ]; then
    echo "$kind|$label|$size|$csec|$dsec" >> "$results"
    if [ -n "$cache" ]; then
      mkdir -p "$scratch/cache"
      echo "$row" > "$cache.row"
      echo "$kind|$label|$size|$csec|$dsec" > "$cache.result"
    fi
  fi
}

header() {
  echo "| data | program | compress command | bytes out | ratio | compress s | compress MB/s | compress peak MiB | decompress s | decompress MB/s | decompress peak MiB | round trip |"
  echo "|---|---|---|---|---|---|---|---|---|---|---|---|"
}

echo "## Default settings, one worker and $cores workers"
echo
header
for kind in $kinds; do
  if [ ! -f "$data/$kind" ]; then
    echo "| $kind | - | - | missing: run bench/setup.sh | | | | | | | | |"
    continue
  fi
  if have trelvo; then
    measure "$kind" "trelvo -j 1" tvo "$trelvo -c -j 1" "$trelvo -d -c -j 1"
    [ "$serial_only" = 1 ] || measure "$kind" "trelvo -j $cores" tvo "$trelvo -c -j $cores" "$trelvo -d -c -j $cores"
  fi
  if [ -n "$base_trelvo" ] && have trelvo; then
    measure "$kind" "$base_label -j 1" base.tvo "$base_trelvo -c -j 1" "$base_trelvo -d -c -j 1"
    [ "$serial_only" = 1 ] || measure "$kind" "$base_label -j $cores" base.tvo "$base_trelvo -c -j $cores" \
      "$base_trelvo -d -c -j $cores"
  fi
  if have bzip2; then
    measure "$kind" "bzip2 -9" bz2 "bzip2 -9 -c" "bzip2 -d -c"
  fi
  if have lbzip2; then
    measure "$kind" "lbzip2 -9 -n 1" lbz2 "lbzip2 -9 -n 1 -c" "lbzip2 -d -n 1 -c"
    [ "$serial_only" = 1 ] || measure "$kind" "lbzip2 -9 -n $cores" lbz2 "lbzip2 -9 -n $cores -c" "lbzip2 -d -n $cores -c"
  fi
  if have xz; then
    measure "$kind" "xz -9 -T1" xz "xz -9 -T1 -c" "xz -d -T1 -c"
    [ "$serial_only" = 1 ] || measure "$kind" "xz -9 -T$cores" xz "xz -9 -T$cores -c" "xz -d -T$cores -c"
  fi
  if have zstd; then
    measure "$kind" "zstd -19 -T1" zst "zstd -19 -T1 -q -c" "zstd -d -q -c"
    [ "$serial_only" = 1 ] || measure "$kind" "zstd -19 -T$cores" zst "zstd -19 -T$cores -q -c" "zstd -d -q -c"
  fi
done

if [ "$serial_only" != 1 ] && have trelvo; then
  echo
  echo "## 4 MiB blocks on $cores cores"
  echo
  header
  for kind in $kinds; do
    [ -f "$data/$kind" ] || continue
    measure "$kind" "trelvo -b 4 -j $cores" b4.tvo "$trelvo -c -b 4 -j $cores" "$trelvo -d -c -j $cores"
    if [ -n "$base_trelvo" ]; then
      measure "$kind" "$base_label -b 4 -j $cores" base.b4.tvo "$base_trelvo -c -b 4 -j $cores" \
        "$base_trelvo -d -c -j $cores"
    fi
    if command -v lbzip2 >/dev/null; then
      measure "$kind" "lbzip2 -9 -n $cores" lbz2 "lbzip2 -9 -n $cores -c" "lbzip2 -d -n $cores -c"
    fi
  done
fi

# Verdicts: "met" or "missed by" the margin, per kind.
echo
echo "## Targets"
echo
echo "| data | target | trelvo | peer | verdict |"
echo "|---|---|---|---|---|"
get() { awk -F'|' -v k="$1" -v l="$2" -v f="$3" '$1 == k && $2 == l { v = $f } END { print v }' "$results"; }
# A verdict row: "met" when ours is below theirs, or with FACTOR given, when
# theirs is at least FACTOR times ours.
#   verdict KIND WHAT OURS THEIRS UNIT [FACTOR]
verdict() {
  local kind="$1" what="$2" ours="$3" theirs="$4" unit="$5" factor="${6:-}"
  if [ -z "$ours" ] || [ -z "$theirs" ] || [ "$ours" = - ] || [ "$theirs" = - ]; then
    echo "| $kind | $what | ${ours:--} | ${theirs:--} | not measured |"
    return
  fi
  awk -v k="$kind" -v w="$what" -v a="$ours" -v b="$theirs" -v u="$unit" -v f="$factor" 'BEGIN {
    if (f != "") {
      r = (a > 0) ? b / a : 0
      v = (r >= f) ? sprintf("met (%.2fx)", r) : sprintf("MISSED (%.2fx, wanted %.2fx)", r, f)
    } else if (a + 0 < b + 0) v = sprintf("met (%.1f%% below)", 100 * (1 - a / b));
    else v = sprintf("MISSED by %.1f%%", 100 * (a / b - 1));
    printf "| %s | %s | %s %s | %s %s | %s |\n", k, w, a, u, b, u, v
  }'
}
for kind in $kinds; do
  verdict "$kind" "compression faster than bzip2 -9 (one worker)" \
    "$(get "$kind" "trelvo -j 1" 4)" "$(get "$kind" "bzip2 -9" 4)" s
  verdict "$kind" "decompression faster than bzip2 -d (one worker)" \
    "$(get "$kind" "trelvo -j 1" 5)" "$(get "$kind" "bzip2 -9" 5)" s
  if [ -n "$base_trelvo" ]; then
    verdict "$kind" "decompression at least 1.25x faster than $base_label (one worker)" \
      "$(get "$kind" "trelvo -j 1" 5)" "$(get "$kind" "$base_label -j 1" 5)" s 1.25
  fi
  verdict "$kind" "smaller than bzip2 -9" \
    "$(get "$kind" "trelvo -j 1" 3)" "$(get "$kind" "bzip2 -9" 3)" bytes
  if [ "$serial_only" != 1 ]; then
    verdict "$kind" "-b 4 -j $cores compression faster than lbzip2 -9 -n $cores" \
      "$(get "$kind" "trelvo -b 4 -j $cores" 4)" "$(get "$kind" "lbzip2 -9 -n $cores" 4)" s
    verdict "$kind" "-j $cores decompression at least 2x faster than bzip2 -d" \
      "$(get "$kind" "trelvo -j $cores" 5)" "$(get "$kind" "bzip2 -9" 5)" s 2
  fi
done
