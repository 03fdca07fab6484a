#!/usr/bin/env bash
# bash terrain_test.sh <source folder> <python3> <navmesh_demo>
# The terrain writer of the benchmarks: the same seed writes the same bytes, another seed other
# ground, a bad option exits with 2, and the level it writes builds into a mesh with nodes.
set -uo pipefail
source_dir="$1"; python="$2"; demo="$3"
root="$(mktemp -d)"
trap 'rm -rf "$root"' EXIT
script="$source_dir/scripts/terrain.py"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

"$python" "$script" "$root/a.wrl" --size 60 --cells 30 --seed 3 || fail "writing a.wrl"
"$python" "$script" "$root/b.wrl" --size 60 --cells 30 --seed 3 || fail "writing b.wrl"
"$python" "$script" "$root/c.wrl" --size 60 --cells 30 --seed 4 || fail "writing c.wrl"
cmp -s "$root/a.wrl" "$root/b.wrl" || fail "one seed wrote two different files"
cmp -s "$root/a.wrl" "$root/c.wrl" && fail "two seeds wrote the same file"
triangles=$(grep -o -- ' -1[ ,]' "$root/a.wrl" | wc -l)
[ "$triangles" -eq 1800 ] || fail "30 x 30 cells gave $triangles triangles, not 1800"

for bad in "--cells 0" "--size -1" "--seed x" "--bogus" ""; do
  # shellcheck disable=SC2086
  "$python" "$script" "$root/d.wrl" --cells 2 $bad >/dev/null 2>&1
  status=$?
  [ -z "$bad" ] && { [ $status -eq 0 ] || fail "a good command line exited with $status"; continue; }
  [ $status -eq 2 ] || fail "'$bad' exited with $status, not 2"
done
"$python" "$script" "$root/missing/e.wrl" --cells 2 >/dev/null 2>&1
[ $? -eq 2 ] || fail "an unwritable file did not exit with 2"

out="$("$demo" "$root/a.wrl" --out "$root" 2>&1)" || fail "navmesh_demo refused the terrain: $out"
nodes=$(printf '%s\n' "$out" | awk '$1 == "nodes" { print $2 }')
[ "${nodes:-0}" -gt 0 ] || fail "the terrain built no nodes"

[ $failures -eq 0 ] && echo "terrain writer: all checks passed"
exit $((failures != 0))
