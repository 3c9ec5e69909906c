#!/usr/bin/env bash
# The step split of bench_codec of two builds side by side: for each data
# file the earlier build's bench_codec runs, then the current one's, so that
# both see the same machine load; then one table per direction gives each
# step's best time in both builds and the speed-up (earlier time / current
# time, above 1 when the current build is faster).
#
#   bench/compare_codec.sh BASE_BIN CURRENT_BIN [--reps N] [--label L] [FILES...]
#     BASE_BIN, CURRENT_BIN   folders holding bench_codec
#     --label L               name of the earlier build in the tables
#     FILES                   default: the three 16 MiB slices of build/bench-data
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
root="$(dirname "$here")"
base_bin="${1:?usage: $0 BASE_BIN CURRENT_BIN [--reps N] [--label L] [FILES...]}"
cur_bin="${2:?usage: $0 BASE_BIN CURRENT_BIN [--reps N] [--label L] [FILES...]}"
shift 2
reps=3
label="earlier"
files=()
while [ $# -gt 0 ]; do
  case "$1" in
    --reps) reps="$2"; shift 2 ;;
    --label) label="$2"; shift 2 ;;
    *) files+=("$1"); shift ;;
  esac
done
if [ ${#files[@]} -eq 0 ]; then
  for k in source.tar text.txt binary.tar; do files+=("$root/build/bench-data/$k.16m"); done
fi

out="$(mktemp -d "${TMPDIR:-/tmp}/trelvo-compare.XXXXXX")"
trap 'rm -rf "$out"' EXIT

# Step times of one report as lines "data|direction|step|ms": direction enc
# or dec; step "whole" is tvo_encode_block / tvo_decode_block.
extract() {
  awk '
    function num(cell) { gsub(/^ +| +$/, "", cell); split(cell, w, " "); return w[1] }
    /^Encoding, step by step/ { section = "enc"; next }
    /^Decoding, step by step/ { section = "dec"; next }
    /^Encoded size/ { section = "size"; next }
    /^\| data \| bytes \| stages/ { section = "whole"; next }
    /^\|---/ { next }
    /^\| / {
      n = split($0, f, "|")
      name = f[2]; gsub(/^ +| +$/, "", name)
      if (name == "data") next
      if (section == "whole") {
        print name "|enc|whole|" num(f[5]); print name "|dec|whole|" num(f[6])
      } else if (section == "enc") {
        print name "|enc|crc|" num(f[3]); print name "|enc|run|" num(f[4])
        print name "|enc|lzp|" num(f[5]); print name "|enc|forward|" num(f[6])
        print name "|enc|coder|" num(f[7])
      } else if (section == "dec") {
        print name "|dec|coder|" num(f[3]); print name "|dec|inverse|" num(f[4])
        print name "|dec|lzp|" num(f[5]); print name "|dec|run|" num(f[6])
        print name "|dec|crc|" num(f[7])
      }
    }' "$1"
}

i=0
for f in "${files[@]}"; do
  i=$((i + 1))
  "$base_bin/bench_codec" --reps "$reps" --no-peers "$f" > "$out/base.$i.md" 2>&1 || true
  "$cur_bin/bench_codec" --reps "$reps" --no-peers "$f" > "$out/cur.$i.md" 2>&1 || true
  extract "$out/base.$i.md" >> "$out/base.txt"
  extract "$out/cur.$i.md" >> "$out/cur.txt"
  # Failures and notes of either build show up here.
  grep -h -E 'FAILED|WRONG|differ|not built' "$out/base.$i.md" "$out/cur.$i.md" | sed 's/^/    /' || true
done

table() {
  local direction="$1" steps="$2" heads="$3"
  echo "| data | $heads |"
  echo "|---|$(for s in $steps; do printf -- '---|'; done)"
  awk -F'|' -v dir="$direction" -v steps="$steps" '
    FNR == NR { if ($2 == dir) base[$1 "|" $3] = $4; next }
    $2 == dir { cur[$1 "|" $3] = $4; if (!($1 in seen)) { seen[$1] = 1; order[++k] = $1 } }
    END {
      ns = split(steps, s, " ")
      for (r = 1; r <= k; ++r) {
        line = "| " order[r] " |"
        for (j = 1; j <= ns; ++j) {
          a = base[order[r] "|" s[j]]; b = cur[order[r] "|" s[j]]
          if (a == "" || b == "" || a == "-" || b == "-" || b + 0 <= 0) cell = (a == "" ? "-" : a) " / " (b == "" ? "-" : b)
          else cell = sprintf("%s / %s (%.2fx)", a, b, a / b)
          line = line " " cell " |"
        }
        print line
      }
    }' "$out/base.txt" "$out/cur.txt"
}

echo "# Block codec, $label against the current build (bench_codec --reps $reps)"
echo
echo "Each cell: $label ms / current ms (speed-up, $label time over current time). One 16 MiB block per file;"
echo "the two builds ran one after the other on each file. Load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)."
echo
echo "Encoding:"
echo
table enc "crc run lzp forward coder whole" "CRC-32C | run-length | LZP | bwt_forward | coder | tvo_encode_block"
echo
echo "Decoding:"
echo
table dec "coder inverse lzp run crc whole" "coder | inverse transform (the earlier build: with its clearing) | LZP | run-length | CRC-32C | tvo_decode_block"
