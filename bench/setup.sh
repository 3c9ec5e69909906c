#!/usr/bin/env bash
# Installs the programs the benchmarks compare against and assembles the data
# they run on.
#
#   bench/setup.sh [DATA_DIR]        (default: build/bench-data)
#
# Peers, from Debian's packages: libdivsufsort-dev (the transform benchmarks
# link it when present), bzip2, lbzip2, xz-utils, zstd, and GNU time for peak
# memory. Set BENCH_NO_INSTALL=1 to skip the installation.
#
# Data, three kinds of about 100 MiB each and a 16 MiB slice of each:
#   source.tar    tar of /usr/include (C and C++ sources), name-sorted
#   text.txt      English text: /usr/share/dict word lists when present, the
#                 info pages and the English manual pages, decompressed
#   binary.tar    tar of the machine's executables and shared libraries
#                 (/usr/bin, /usr/sbin, /usr/lib/x86_64-linux-gnu), name-sorted
#   *.16m         the first 16 MiB of each
#   mixed.128m    134217728 bytes: source.tar, text.txt and binary.tar one
#                 after the other, cut there (the large input of the
#                 thread-team table, bench_bwt_forward --scaling)
# The files are cut to exactly KIND_BYTES bytes (default 104857600). An
# existing file of the right size is kept, so the script can be re-run.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
root="$(dirname "$here")"
data="${1:-$root/build/bench-data}"
kind_bytes="${KIND_BYTES:-104857600}"
slice_bytes=16777216

if [ "${BENCH_NO_INSTALL:-0}" != 1 ]; then
  packages="libdivsufsort-dev bzip2 lbzip2 xz-utils zstd time"
  missing=""
  for p in $packages; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing="$missing $p"
  done
  if [ -n "$missing" ]; then
    echo "installing:$missing"
    sudo_cmd=""
    [ "$(id -u)" = 0 ] || sudo_cmd="sudo"
    $sudo_cmd apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq $missing
  fi
fi

mkdir -p "$data"
cd "$data"

# Writes the standard input, cut to $2 bytes, to $1 (through a temporary
# file, so that an interrupted run leaves no short file behind).
cut_to() {
  local out="$1" bytes="$2"
  head -c "$bytes" > "$out.part" || true
  mv "$out.part" "$out"
}

have_size() {
  [ -f "$1" ] && [ "$(stat -c %s "$1")" = "$2" ]
}

# tar exits on SIGPIPE once head has enough; that is expected.
if ! have_size source.tar "$kind_bytes"; then
  echo "assembling source.tar"
  ( set +e +o pipefail
    tar --sort=name --owner=0 --group=0 --numeric-owner --mtime=@0 -C / -cf - usr/include
    exit 0 ) 2>/dev/null | cut_to source.tar "$kind_bytes"
fi

if ! have_size text.txt "$kind_bytes"; then
  echo "assembling text.txt"
  ( set +e +o pipefail
    if [ -d /usr/share/dict ]; then
      find /usr/share/dict -type f -size +0 | LC_ALL=C sort | while read -r f; do
        case "$f" in *.gz) zcat -f "$f" ;; *) cat "$f" ;; esac
      done
    fi
    find /usr/share/info -type f -name '*.gz' 2>/dev/null | LC_ALL=C sort | xargs -r zcat -f
    # English manual pages only: the section folders, not the translations.
    find /usr/share/man -path '/usr/share/man/man*' -type f 2>/dev/null | LC_ALL=C sort \
      | xargs -r zcat -f
    # Should the manual pages fall short, the packages' change logs and
    # plain-text documents follow.
    find /usr/share/doc -type f \( -name 'changelog*' -o -name '*.txt' -o -name 'README*' \
         -o -name 'NEWS*' -o -name 'copyright' \) 2>/dev/null | LC_ALL=C sort | xargs -r zcat -f
    exit 0 ) 2>/dev/null | cut_to text.txt "$kind_bytes"
fi

if ! have_size binary.tar "$kind_bytes"; then
  echo "assembling binary.tar"
  dirs=""
  for d in usr/bin usr/sbin usr/lib/x86_64-linux-gnu; do
    [ -d "/$d" ] && dirs="$dirs $d"
  done
  # Regular files only (no links), executables and shared objects.
  ( set +e +o pipefail
    cd / && find $dirs -type f \( -perm -u+x -o -name '*.so*' \) | LC_ALL=C sort \
      | tar --owner=0 --group=0 --numeric-owner --mtime=@0 --no-recursion -cf - -T -
    exit 0 ) 2>/dev/null | cut_to binary.tar "$kind_bytes"
fi

for k in source.tar text.txt binary.tar; do
  if ! have_size "$k" "$kind_bytes"; then
    echo "warning: $k holds only $(stat -c %s "$k") bytes (wanted $kind_bytes)" >&2
  fi
  if ! have_size "$k.16m" "$slice_bytes"; then
    head -c "$slice_bytes" "$k" > "$k.16m"
  fi
done

large_bytes=134217728
if ! have_size mixed.128m "$large_bytes"; then
  echo "assembling mixed.128m"
  ( set +e +o pipefail; cat source.tar text.txt binary.tar; exit 0 ) 2>/dev/null \
    | cut_to mixed.128m "$large_bytes"
fi

echo "data in $data:"
ls -l "$data"
