# Shared by build.sh and test.sh: installs missing Debian packages when run as root
# and configures the build folders.

vesk_install_packages() {
  local missing=()
  local pkg
  for pkg in "$@"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "missing packages: ${missing[*]} (run as root to install them)" >&2
    return 1
  fi
  echo "installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq && apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# Paths relative to the checkout in the cache keys, so that a fresh clone in another folder
# (as CI makes) still finds what an earlier build of the same sources compiled.
export CCACHE_BASEDIR="$VESK_ROOT"
export CCACHE_NOHASHDIR=1

# The number of parallel jobs of the build (and of ctest and the fuzzing campaign): the
# script's -j N (vesk_set_jobs), else CMAKE_BUILD_PARALLEL_LEVEL from the environment (the
# variable cmake --build itself reads), else the cores this process may run on.
VESK_JOBS=""
vesk_jobs() {
  if [ -n "$VESK_JOBS" ]; then
    echo "$VESK_JOBS"
  elif [ -n "${CMAKE_BUILD_PARALLEL_LEVEL:-}" ]; then
    echo "$CMAKE_BUILD_PARALLEL_LEVEL"
  else
    nproc 2>/dev/null || echo 2
  fi
}

# vesk_valid_jobs <value>: true when <value> is a whole number from 1 to 1024.
vesk_valid_jobs() {
  [[ "$1" =~ ^[0-9]+$ ]] && [ "${#1}" -le 4 ] && [ "$1" -ge 1 ] && [ "$1" -le 1024 ]
}

# vesk_set_jobs <script> <option> <value>: takes <value> as the number of jobs; else says why
# in one line on stderr and returns 1.
vesk_set_jobs() {
  if ! vesk_valid_jobs "$3"; then
    echo "$1: $2 wants a number of jobs from 1 to 1024, not '$3'" >&2
    return 1
  fi
  VESK_JOBS="$3"
}

# vesk_check_parallel_level <script>: refuses, in one line on stderr, a
# CMAKE_BUILD_PARALLEL_LEVEL that is set but no number of jobs (when no -j overrides it).
vesk_check_parallel_level() {
  if [ -z "$VESK_JOBS" ] && [ -n "${CMAKE_BUILD_PARALLEL_LEVEL:-}" ] && ! vesk_valid_jobs "$CMAKE_BUILD_PARALLEL_LEVEL"; then
    echo "$1: CMAKE_BUILD_PARALLEL_LEVEL wants a number of jobs from 1 to 1024, not '$CMAKE_BUILD_PARALLEL_LEVEL'" >&2
    return 1
  fi
}

# vesk_configure <build dir> <cmake args...>
# Shows what the configure says about this build (a part left out, a peer not found) and
# hides CMake's routine probes; the whole output is in <build dir>/configure.log.
vesk_configure() {
  local dir="$1"; shift
  local launcher=()
  command -v ccache >/dev/null 2>&1 && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  mkdir -p "$dir"
  local status=0
  cmake -S "$VESK_ROOT" -B "$dir" "${launcher[@]}" "$@" >"$dir/configure.log" 2>&1 || status=$?
  if [ "$status" -ne 0 ]; then
    cat "$dir/configure.log" >&2
    return "$status"
  fi
  grep -v -E '^-- (The (C|CXX) compiler|Detecting|Check for|Looking for|Performing Test|Found |Configuring done|Generating done|Build files)' \
    "$dir/configure.log" || true
}
