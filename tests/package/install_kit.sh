#!/usr/bin/env bash
# Package test, step 1 (the fixture of the other package tests): installs the freshly built
# kit from <build dir> into the empty folder <prefix> with `cmake --install`, then checks
# what arrived: each library (lib<name>.so) with its SONAME file and pkg-config file, the CMake
# package, exactly the headers of the libraries' include folders, and that no installed
# header, package or pkg-config file names the source or build folder (nothing private
# leaks).
#   install_kit.sh <build dir> <prefix> <libdir> <source dir> <library file>... -- <include dir>...
set -euo pipefail
build="$1" prefix="$2" libdir="$3" source="$4"
shift 4
libraries=()
while [ $# -gt 0 ] && [ "$1" != -- ]; do
  libraries+=("$1")
  shift
done
[ $# -gt 0 ] && shift
includes=("$@")

fail() { echo "FAIL: $*" >&2; exit 1; }

rm -rf "$prefix"
mkdir -p "$(dirname "$prefix")"
cmake --install "$build" --prefix "$prefix" >"$prefix.log" 2>&1 || { cat "$prefix.log" >&2; fail "cmake --install"; }

[ ${#libraries[@]} -gt 0 ] || fail "no libraries named"
for file in "${libraries[@]}"; do
  so="$prefix/$libdir/$file"
  [ -L "$so" ] || fail "no link $so"
  soname="$(objdump -p "$so" | awk '/SONAME/ {print $2}')"
  [[ "$soname" == "$file."[0-9]* ]] || fail "$so has SONAME '$soname'"
  [ -f "$prefix/$libdir/$soname" ] || fail "no $soname beside $so"
  pc="${file#lib}"
  pc="${pc%.so}.pc"
  [ -f "$prefix/$libdir/pkgconfig/$pc" ] || fail "no $libdir/pkgconfig/$pc"
done
for file in veskConfig.cmake veskConfigVersion.cmake veskTargets.cmake; do
  [ -f "$prefix/$libdir/cmake/vesk/$file" ] || fail "no $libdir/cmake/vesk/$file"
done

# Every public header, and nothing else, below include/.
expected="$(for dir in "${includes[@]}"; do (cd "$dir" && find . -name '*.h'); done | sed 's|^\./||' | sort)"
installed="$(cd "$prefix/include" && find . -type f | sed 's|^\./||' | sort)"
if [ "$expected" != "$installed" ]; then
  diff <(echo "$expected") <(echo "$installed") >&2 || true
  fail "installed headers differ from the public headers (< public, > installed)"
fi

# The prefix itself lies in the build folder; only the .pc files name it.
leaks="$(grep -rlF -e "$source" -e "$build" "$prefix/include" "$prefix/$libdir/cmake" || true)"
for pc in "$prefix/$libdir/pkgconfig"/*.pc; do
  sed "s|$prefix||g" "$pc" | grep -qF -e "$source" -e "$build" && leaks+=" $pc"
done
[ -z "$leaks" ] || fail "installed files name the source or build folder: $leaks"

echo "installed ${#libraries[@]} libraries and $(echo "$installed" | wc -l) headers into $prefix"
