#!/usr/bin/env bash
# Builds the benchmark programs and the trelvo command of an earlier commit
# beside the current tree, so that both can be timed in one run on the same
# data. The commit is checked out with `git worktree` into a temporary folder,
# built there (Release, TRELVO_BUILD_BENCH=ON) and its programs copied to
# build/bench-base/<commit>/bin; the worktree is removed again. An existing
# folder of programs for the commit is reused.
#
#   bench/build_base.sh COMMIT      prints the folder of the programs
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
root="$(dirname "$here")"
rev="${1:?usage: $0 COMMIT}"
full="$(git -C "$root" rev-parse --verify "$rev^{commit}")"
short="$(git -C "$root" rev-parse --short "$full")"
dest="$root/build/bench-base/$short"

if [ -x "$dest/bin/bench_codec" ] && [ -x "$dest/bin/trelvo" ]; then
  echo "$dest/bin"
  exit 0
fi

tmp="$(mktemp -d "${TMPDIR:-/tmp}/trelvo-base-$short.XXXXXX")"
cleanup() {
  git -C "$root" worktree remove --force "$tmp/src" >/dev/null 2>&1 || true
  rm -rf "$tmp"
}
trap cleanup EXIT

echo "building $short in $tmp" >&2
git -C "$root" worktree add --detach "$tmp/src" "$full" >&2
cmake -S "$tmp/src" -B "$tmp/build" -DCMAKE_BUILD_TYPE=Release -DTRELVO_BUILD_BENCH=ON \
  -DTRELVO_BENCH_DATA_DIR="$root/build/bench-data" > "$tmp/configure.log" 2>&1 \
  || { cat "$tmp/configure.log" >&2; exit 1; }
cmake --build "$tmp/build" -j "${BENCH_BUILD_JOBS:-8}" > "$tmp/build.log" 2>&1 \
  || { tail -40 "$tmp/build.log" >&2; exit 1; }
mkdir -p "$dest.part/bin"
cp "$tmp"/build/bin/* "$dest.part/bin/" 2>/dev/null || true
if [ ! -x "$dest.part/bin/trelvo" ]; then
  # The programs' folder of the build, wherever the tree puts it.
  find "$tmp/build" -type f -perm -u+x \( -name 'trelvo' -o -name 'bench_*' \) \
    -exec cp {} "$dest.part/bin/" \;
fi
rm -rf "$dest"
mv "$dest.part" "$dest"
echo "$dest/bin"
