#!/usr/bin/env bash
# Package test: the kit added to a host project with add_subdirectory builds its libraries
# only and leaves the host's settings alone. Configures subproject/ (no build) in <work dir>
# against <source dir> and checks: no build type forced into the host's cache, the tests,
# examples and benchmarks off (so GoogleTest is not needed), the kit's library targets there,
# and warnings not made errors.
#   subproject_test.sh <source dir> <work dir>
set -euo pipefail
source="$1" work="$2"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

fail() { echo "FAIL: $*" >&2; exit 1; }

rm -rf "$work"
cmake -S "$here/subproject" -B "$work" -DVESK_SOURCE_DIR="$source" >"$work.log" 2>&1 ||
  { cat "$work.log" >&2; fail "configuring a host that adds the kit"; }

cache="$work/CMakeCache.txt"
grep -q '^CMAKE_BUILD_TYPE:STRING=$' "$cache" || fail "the host's build type was set: $(grep '^CMAKE_BUILD_TYPE' "$cache")"
for option in VESK_BUILD_TESTS VESK_BUILD_EXAMPLES VESK_BUILD_BENCH VESK_WERROR; do
  grep -q "^$option:BOOL=OFF$" "$cache" || fail "$option is not OFF: $(grep "^$option:" "$cache")"
done
targets="$(cmake --build "$work" --target help)"
for target in veskcommon veskmap veskmove2 veskcontrol Tolvar_Voice_Client; do
  grep -q "\.\.\. $target\$" <<<"$targets" || fail "no target $target"
done
for target in test_common navmesh_demo docs vesk_headers_compile_alone; do
  if grep -q "\.\.\. $target\$" <<<"$targets"; then fail "target $target in a host's build"; fi
done
if grep -rq -e '-Werror' --include=flags.make "$work"; then fail "-Werror in a host's build"; fi
echo "the kit as a subproject: libraries only, the host's build type untouched"
