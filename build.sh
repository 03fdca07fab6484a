#!/usr/bin/env bash
# Builds the kit in Release into build/release.
set -euo pipefail
VESK_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
. "$VESK_ROOT/scripts/common.sh"

usage() {
  cat <<'EOF'
usage: ./build.sh [-j N]
Builds the kit, its benchmarks and examples (Release) into build/release and runs the
behaviour-control example once; run as root, it first installs the Debian packages it misses.
  -j N        compile N files at a time, 1 to 1024 (default: CMAKE_BUILD_PARALLEL_LEVEL from the
              environment when set, else one per core)
  -h, --help  print this help and exit
EOF
}

while [ $# -gt 0 ]; do
  case "$1" in
    -h | --help) usage; exit 0 ;;
    -j)
      [ $# -ge 2 ] || { echo "build.sh: -j wants a number of jobs" >&2; usage >&2; exit 2; }
      vesk_set_jobs build.sh -j "$2" || { usage >&2; exit 2; }
      shift ;;
    -j*) vesk_set_jobs build.sh -j "${1#-j}" || { usage >&2; exit 2; } ;;
    -*) echo "build.sh: unknown option '$1'" >&2; usage >&2; exit 2 ;;
    *) echo "build.sh: unexpected argument '$1'" >&2; usage >&2; exit 2 ;;
  esac
  shift
done
vesk_check_parallel_level build.sh || exit 2

vesk_install_packages cmake g++ make ccache libgtest-dev libgmock-dev libbenchmark-dev
# Optional: OpenSSL is only the MD5 benchmark's yardstick; without it the comparison is skipped.
vesk_install_packages libssl-dev || echo "continuing without libssl-dev: no OpenSSL comparison in bench_md5"
# Optional: pugixml is only the XML benchmark's yardstick; without it the comparison is skipped.
vesk_install_packages libpugixml-dev || echo "continuing without libpugixml-dev: no pugixml comparison in bench_xmlparser"
# Optional: muparser is only the formula benchmark's yardstick; without it the comparison is skipped.
vesk_install_packages libmuparser-dev || echo "continuing without libmuparser-dev: no muparser comparison in bench_formula"
# Optional: Recast, Detour and DetourCrowd are only the yardsticks of the mesh build, path-search and crowd benchmarks;
# without them bench_navmeshbuild and bench_pathsearch_detour are not built and bench_crowd runs the kit alone.
vesk_install_packages librecast-dev || echo "continuing without librecast-dev: no bench_navmeshbuild, no bench_pathsearch_detour, no DetourCrowd in bench_crowd"

# Optional: ALSA gives the voice client its sound-card backend (built without it otherwise);
# libgsm is only the GSM 6.10 benchmark's yardstick.
vesk_install_packages libasound2-dev || echo "continuing without libasound2-dev: the voice client has no ALSA backend"
vesk_install_packages libgsm1-dev || echo "continuing without libgsm1-dev: no libgsm comparison in bench_gsm610"

# The same flags as ./test.sh's plain run, which adds the tests to this tree.
vesk_configure "$VESK_ROOT/build/release" -DCMAKE_BUILD_TYPE=Release -DVESK_WERROR=ON -DVESK_BUILD_TESTS=OFF \
  -DVESK_BUILD_BENCH=ON
cmake --build "$VESK_ROOT/build/release" -j "$(vesk_jobs)"

# The behaviour-control example runs once: frames of a few guards, a save, and a replay from
# the saved state that must repeat the first run; its last lines say so (it writes
# veskcontrol_demo.state there).
(cd "$VESK_ROOT/build/release" && ./bin/veskcontrol_demo | tail -n 2)
