#!/usr/bin/env bash
# Builds and runs every test with ctest (./test.sh --help lists the modes and options).
set -euo pipefail
VESK_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
. "$VESK_ROOT/scripts/common.sh"

usage() {
  cat <<'EOF'
usage: ./test.sh [--sanitize|--tsan|--fuzz] [--filter=REGEX] [-j N]
Builds and runs every test with ctest; run as root, it first installs the Debian packages it misses.
  (no mode)       plain build: the tests are added to ./build.sh's tree (build/release, same
                  flags), so after ./build.sh only the tests are compiled
  --sanitize      under AddressSanitizer + UndefinedBehaviorSanitizer (build/asan)
  --tsan          under ThreadSanitizer (build/tsan)
  --fuzz          builds the libFuzzer targets with clang and runs a short campaign of each
                  (build/fuzz; see scripts/fuzz.sh)
  --filter=REGEX  runs only the tests whose names match (ctest -R)
  -j N            N compile jobs and N tests at a time, 1 to 1024 (default:
                  CMAKE_BUILD_PARALLEL_LEVEL from the environment when set, else one per core)
  -h, --help      print this help and exit
EOF
}

mode=plain
filter=()
while [ $# -gt 0 ]; do
  case "$1" in
    -h | --help) usage; exit 0 ;;
    --sanitize) mode=sanitize ;;
    --fuzz) mode=fuzz ;;
    --tsan) mode=tsan ;;
    --filter=*) filter=(-R "${1#--filter=}") ;;
    -j)
      [ $# -ge 2 ] || { echo "test.sh: -j wants a number of jobs" >&2; usage >&2; exit 2; }
      vesk_set_jobs test.sh -j "$2" || { usage >&2; exit 2; }
      shift ;;
    -j*) vesk_set_jobs test.sh -j "${1#-j}" || { usage >&2; exit 2; } ;;
    -*) echo "test.sh: unknown option '$1'" >&2; usage >&2; exit 2 ;;
    *) echo "test.sh: unexpected argument '$1'" >&2; usage >&2; exit 2 ;;
  esac
  shift
done
vesk_check_parallel_level test.sh || exit 2

if [ "$mode" = fuzz ]; then
  . "$VESK_ROOT/scripts/fuzz.sh"
  vesk_run_fuzz
  exit
fi

# pkg-config: the package test builds a host through it. python3: the voice client's network
# tests talk to a conference peer written in it.
vesk_install_packages cmake g++ make ccache libgtest-dev libgmock-dev libbenchmark-dev pkg-config python3
# Optional: the voice client's ALSA backend, and libgsm as the reference of its GSM 6.10 tests.
vesk_install_packages libasound2-dev || echo "continuing without libasound2-dev: the voice client has no ALSA backend"
vesk_install_packages libgsm1-dev || echo "continuing without libgsm1-dev: GSM 6.10 is checked by known answers only"

case "$mode" in
  plain)
    # The include lines of each library run down its levels (tables in the script); the
    # self-test first shows that a planted upward include is caught with its file and line.
    python3 "$VESK_ROOT/scripts/checklevels.py" --self-test
    python3 "$VESK_ROOT/scripts/checklevels.py"
    dir="$VESK_ROOT/build/release"
    vesk_configure "$dir" -DCMAKE_BUILD_TYPE=Release -DVESK_WERROR=ON -DVESK_BUILD_TESTS=ON
    ;;
  sanitize)
    dir="$VESK_ROOT/build/asan"
    vesk_configure "$dir" -DCMAKE_BUILD_TYPE=Debug -DVESK_WERROR=ON -DVESK_SANITIZE=ON
    export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:abort_on_error=1"
    export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
    ;;
  tsan)
    dir="$VESK_ROOT/build/tsan"
    vesk_configure "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVESK_WERROR=ON -DVESK_TSAN=ON
    export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$VESK_ROOT/scripts/tsan.supp"
    ;;
esac

cmake --build "$dir" -j "$(vesk_jobs)"
cd "$dir"
ctest --output-on-failure -j "$(vesk_jobs)" "${filter[@]}"
