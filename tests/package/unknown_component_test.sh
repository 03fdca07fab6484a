#!/usr/bin/env bash
# Package test: find_package(vesk REQUIRED COMPONENTS map nosuch) against the kit installed in
# <prefix> fails, and its message names the unknown component and lists the known ones.
#   unknown_component_test.sh <prefix> <work dir>
set -euo pipefail
prefix="$1" work="$2"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

fail() { echo "FAIL: $*" >&2; exit 1; }

rm -rf "$work"
if output="$(cmake -S "$here/unknowncomponent" -B "$work" -DCMAKE_PREFIX_PATH="$prefix" \
             -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF 2>&1)"; then
  fail "find_package(vesk REQUIRED COMPONENTS map nosuch) succeeded"
fi
# CMake folds the message into its own lines: join them before looking.
joined="$(tr -s ' \n' ' ' <<<"$output")"
grep -qF "unknown component: nosuch (the components of vesk are common, map, move2, control, voiceclient)" <<<"$joined" ||
  { echo "$output" >&2; fail "the message does not name the unknown component and the known ones"; }
echo "find_package(vesk COMPONENTS nosuch): unknown component named"
