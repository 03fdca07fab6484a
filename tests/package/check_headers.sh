#!/usr/bin/env bash
# Package test: every installed public header compiles alone. Each header of <prefix>/include
# is included (twice, which also checks its include guard) as the only line of a translation
# unit and compiled with -std=c++17 -Wall -Wextra -Werror against nothing but the installed
# include folder, so a missing include or a private header is caught before a user meets it.
# The units are compiled in <work dir> through the compiler launcher (ccache) when given, so
# a later run compiles only the headers that changed.
#   check_headers.sh <prefix> <work dir> <c++ compiler> [<compiler launcher>]
set -euo pipefail
prefix="$1" work="$2" cxx="$3" launcher="${4:-}"
rm -rf "$work"
mkdir -p "$work"
cd "$work"

(cd "$prefix/include" && find . -name '*.h' | sed 's|^\./||' | sort) >list
[ -s list ] || { echo "FAIL: no headers in $prefix/include" >&2; exit 1; }

# One unit per header: vesk/common/interface.h -> vesk_common_interface.cpp.
while IFS= read -r header; do
  unit="${header//\//_}"
  unit="${unit%.h}"
  printf '#include <%s>\n#include <%s>\n' "$header" "$header" >"$unit.cpp"
  echo "$unit"
done <list >units

# shellcheck disable=SC2086
compile=($launcher "$cxx" -std=c++17 -Wall -Wextra -Werror -I"$prefix/include" -c)
xargs -P "$(nproc 2>/dev/null || echo 2)" -I{} "${compile[@]}" {}.cpp -o {}.o <units >/dev/null 2>&1 || true

# A unit without its object failed: compiled again to show why.
status=0
while IFS= read -r unit; do
  if [ ! -f "$unit.o" ]; then
    echo "FAIL: <$(sed -n '1s/#include <\(.*\)>/\1/p' "$unit.cpp")> does not compile alone:" >&2
    "${compile[@]}" "$unit.cpp" -o "$unit.o" >&2 || true
    status=1
  fi
done <units
[ "$status" -eq 0 ] && echo "$(wc -l <units) headers compile alone"
exit "$status"
