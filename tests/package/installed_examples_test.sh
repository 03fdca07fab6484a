#!/usr/bin/env bash
# Package test: the installed examples run from the prefix alone. Runs <prefix>/bin/navmesh_demo
# and <prefix>/bin/veskcontrol_demo in <work dir> without the public scenes and checks that
# they found their files in <prefix>/share/vesk (not in the source tree) and the kit's
# libraries beside them (no LD_LIBRARY_PATH).
#   installed_examples_test.sh <prefix> <work dir>
set -euo pipefail
prefix="$1" work="$2"

fail() { echo "FAIL: $*" >&2; exit 1; }

rm -rf "$work"
mkdir -p "$work"
cd "$work"
for file in demo_level.wrl movement.xml guard_ai.xml; do
  [ -f "$prefix/share/vesk/$file" ] || fail "no share/vesk/$file"
done
unset LD_LIBRARY_PATH
VESK_SCENES_DIR="$work/no-scenes" "$prefix/bin/navmesh_demo" >navmesh_demo.log 2>&1 ||
  { cat navmesh_demo.log >&2; fail "the installed navmesh_demo"; }
grep -q "^level: $prefix/bin/\.\./share/vesk/demo_level.wrl$" navmesh_demo.log ||
  { cat navmesh_demo.log >&2; fail "navmesh_demo did not take the installed level"; }
"$prefix/bin/veskcontrol_demo" 2 60 >veskcontrol_demo.log 2>&1 ||
  { cat veskcontrol_demo.log >&2; fail "the installed veskcontrol_demo"; }
echo "the installed examples ran on the files in $prefix/share/vesk"
