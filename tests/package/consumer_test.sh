#!/usr/bin/env bash
# Package test: a host program (host/) is configured and built outside the kit's tree against
# the kit installed in <prefix>, twice, and each build is run on <mesh file>:
#   1. CMake: find_package(vesk REQUIRED COMPONENTS map) and vesk::map (host/CMakeLists.txt);
#   2. pkg-config: the compiler with `pkg-config --cflags --libs veskmap`, as a Makefile does.
# The installed libraries carry no run path, so the host runs with LD_LIBRARY_PATH, as a host
# installed beside a kit outside the linker's folders does.
#   consumer_test.sh <prefix> <libdir> <work dir> <c++ compiler> <mesh file> [<compiler launcher>]
set -euo pipefail
prefix="$1" libdir="$2" work="$3" cxx="$4" mesh="$5" launcher="${6:-}"
host="$(cd "$(dirname "${BASH_SOURCE[0]}")/host" && pwd)"

fail() { echo "FAIL: $*" >&2; exit 1; }
run_logged() {
  local log="$1"; shift
  "$@" >>"$log" 2>&1 || { echo "FAIL: $*" >&2; cat "$log" >&2; exit 1; }
}

rm -rf "$work"
mkdir -p "$work"
export LD_LIBRARY_PATH="$prefix/$libdir${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"

# 1. find_package
launcher_args=()
[ -n "$launcher" ] && launcher_args=(-DCMAKE_CXX_COMPILER_LAUNCHER="$launcher")
run_logged "$work/find_package.log" \
  cmake -S "$host" -B "$work/find_package" -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER="$cxx" \
  "${launcher_args[@]}" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF
run_logged "$work/find_package.log" cmake --build "$work/find_package"
result="$("$work/find_package/host" "$mesh")" || fail "the find_package host failed: $result"
echo "find_package: $result"

# 2. pkg-config
export PKG_CONFIG_PATH="$prefix/$libdir/pkgconfig"
flags="$(pkg-config --cflags --libs veskmap)" || fail "pkg-config --cflags --libs veskmap"
echo "pkg-config --cflags --libs veskmap: $flags"
mkdir -p "$work/pkg_config"
# Compiled and linked in two steps, so that a compiler launcher (ccache) can keep the object.
# shellcheck disable=SC2086
run_logged "$work/pkg_config.log" \
  $launcher "$cxx" -std=c++17 -O2 -Wall -Wextra -Werror $(pkg-config --cflags veskmap) \
  -c "$host/main.cpp" -o "$work/pkg_config/main.o"
# shellcheck disable=SC2086
run_logged "$work/pkg_config.log" "$cxx" "$work/pkg_config/main.o" -o "$work/pkg_config/host" $(pkg-config --libs veskmap)
result="$("$work/pkg_config/host" "$mesh")" || fail "the pkg-config host failed: $result"
echo "pkg-config: $result"
