#!/bin/bash
# Compares the engine's speed at two versions in one program, on the same machine state:
#   bash tools/engine-ab.sh REV_A [REV_B] [rounds] [word]
# A and B are git revisions (B defaults to the working tree). Each engine is compiled with
# its namespaces renamed (g++ -O3, baseline x86-64, no contraction, as the release build),
# then every scenario (normal, track, worst transient, unlinked, silence; only those whose
# name contains word) runs A and B in short alternating turns and prints B / A. Ratios from
# one run hold where absolute figures drift with the machine's load and clock.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
[ $# -ge 1 ] || { echo "usage: $0 REV_A [REV_B] [rounds] [word]" >&2; exit 2; }
revA=$1
revB=${2:-}
rounds=${3:-30}
word=${4:-}
work=$(mktemp -d)
trap 'git -C "$root" worktree remove --force "$work/a" 2>/dev/null || true;
      git -C "$root" worktree remove --force "$work/b" 2>/dev/null || true; rm -rf "$work"' EXIT

git -C "$root" worktree add --detach --quiet "$work/a" "$revA"
treeA=$work/a/engine
if [ -n "$revB" ] && [ "$revB" != "." ]; then
  git -C "$root" worktree add --detach --quiet "$work/b" "$revB"
  treeB=$work/b/engine
else
  treeB=$root/engine
fi

flags=(-O3 -DNDEBUG -std=gnu++17 -ffp-contract=off -I"$root/bench")
build() {  # tree side
  local tree=$1 side=$2
  mkdir -p "$work/obj$side"
  for f in "$tree"/*.cpp "$tree"/tables/*.cpp "$root/bench/ab/AbRunner.cpp"; do
    g++ "${flags[@]}" -I"$tree" -Dmx4=mx4_$side -Dmx4x=mx4x_$side -Dmx4track=mx4track_$side \
      -DAB_RUN=run$side -c "$f" -o "$work/obj$side/$(basename "$f").o" &
  done
  wait
}
build "$treeA" A
build "$treeB" B
g++ "${flags[@]}" "$root/bench/ab/AbMain.cpp" "$work"/objA/*.o "$work"/objB/*.o \
  -o "$work/engine-ab"
echo "A = $revA, B = ${revB:-working tree}; $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')"
"$work/engine-ab" "$rounds" $word
