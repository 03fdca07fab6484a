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

vesk_jobs() {
  nproc 2>/dev/null || echo 2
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
