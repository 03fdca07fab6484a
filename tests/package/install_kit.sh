#!/usr/bin/env bash
# Package test, step 1 (the fixture of the other package tests): installs the freshly built
# kit from <build dir> into the empty folder <prefix> with `cmake --install`, then checks
# what arrived: each library (lib<name>.so) with its SONAME file and pkg-config file, the CMake
# package, the licence in share/doc/vesk, exactly the headers of the libraries' include
# folders, and that no installed header, package or pkg-config file names the source or build
# folder or the prefix (nothing private leaks, and the prefix may move). Then it moves the
# prefix and asks pkg-config there for each library's flags, which must name existing folders
# of the moved prefix. Last, the build's `docs` target: without doxygen it must fail with the
# one line that says what to install and to configure again.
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
modules=()
for file in "${libraries[@]}"; do
  so="$prefix/$libdir/$file"
  [ -L "$so" ] || fail "no link $so"
  soname="$(objdump -p "$so" | awk '/SONAME/ {print $2}')"
  [[ "$soname" == "$file."[0-9]* ]] || fail "$so has SONAME '$soname'"
  [ -f "$prefix/$libdir/$soname" ] || fail "no $soname beside $so"
  pc="${file#lib}"
  pc="${pc%.so}.pc"
  [ -f "$prefix/$libdir/pkgconfig/$pc" ] || fail "no $libdir/pkgconfig/$pc"
  modules+=("${pc%.pc}")
done
for file in veskConfig.cmake veskConfigVersion.cmake veskTargets.cmake; do
  [ -f "$prefix/$libdir/cmake/vesk/$file" ] || fail "no $libdir/cmake/vesk/$file"
done
cmp -s "$source/LICENSE" "$prefix/share/doc/vesk/LICENSE" || fail "no share/doc/vesk/LICENSE equal to the kit's"

# Every public header, and nothing else, below include/.
expected="$(for dir in "${includes[@]}"; do (cd "$dir" && find . -name '*.h'); done | sed 's|^\./||' | sort)"
installed="$(cd "$prefix/include" && find . -type f | sed 's|^\./||' | sort)"
if [ "$expected" != "$installed" ]; then
  diff <(echo "$expected") <(echo "$installed") >&2 || true
  fail "installed headers differ from the public headers (< public, > installed)"
fi

# The prefix itself lies in the build folder: no installed text names any of the three.
leaks="$(grep -rlF -e "$source" -e "$build" -e "$prefix" "$prefix/include" "$prefix/$libdir/cmake" \
  "$prefix/$libdir/pkgconfig" || true)"
[ -z "$leaks" ] || fail "installed files name the source, build or prefix folder: $leaks"

# A moved prefix: pkg-config's answers follow it. Moved back on any exit, for the other
# package tests.
if command -v pkg-config >/dev/null 2>&1; then
  moved="$prefix.moved"
  rm -rf "$moved"
  mv "$prefix" "$moved"
  trap 'mv "$moved" "$prefix"' EXIT
  for module in "${modules[@]}"; do
    flags="$(PKG_CONFIG_PATH="$moved/$libdir/pkgconfig" pkg-config --cflags --libs "$module")" ||
      fail "pkg-config --cflags --libs $module in the moved prefix"
    folders=0
    for flag in $flags; do
      case "$flag" in
        -I*|-L*)
          folder="$(realpath -m "${flag:2}")"
          [[ "$folder" == "$moved"/* && -d "$folder" ]] || fail "$module in the moved prefix: $flag is not a folder of it"
          folders=$((folders + 1)) ;;
      esac
    done
    [ "$folders" -ge 2 ] || fail "$module in the moved prefix: no -I and -L folders in '$flags'"
  done
  mv "$moved" "$prefix"
  trap - EXIT
else
  echo "pkg-config not found: the moved prefix's pkg-config files are not asked"
fi

# The docs target exists in every build of the kit; without doxygen it says what to do.
if ! grep -q '^DOXYGEN_EXECUTABLE:[A-Z]*=/' "$build/CMakeCache.txt"; then
  if docs="$(cmake --build "$build" --target docs 2>&1)"; then
    fail "the docs target succeeded without doxygen"
  fi
  grep -q "^docs: .*install Debian's package doxygen.*then run the configure step again" <<<"$docs" ||
    { echo "$docs" >&2; fail "the docs target without doxygen does not say to install doxygen and configure again"; }
else
  echo "doxygen found: the docs target is Doxygen's"
fi

echo "installed ${#libraries[@]} libraries and $(echo "$installed" | wc -l) headers into $prefix"
