#!/usr/bin/env bash
# bash options_test.sh <source folder>
# What ./build.sh and ./test.sh answer to --help, to an option they do not know and to a wrong
# number of jobs, and the number of jobs they take. They run from a copy in a folder of their
# own, with cmake, dpkg-query and apt-get stubbed first in PATH, so that a command line taken
# for a build reaches no real build and installs nothing: the stubbed cmake exits with 99.
set -uo pipefail
source_dir="$1"
root="$(mktemp -d)"
trap 'rm -rf "$root"' EXIT
mkdir -p "$root/scripts" "$root/stubs"
cp "$source_dir/build.sh" "$source_dir/test.sh" "$root/"
cp "$source_dir/scripts/common.sh" "$source_dir/scripts/fuzz.sh" "$root/scripts/"
printf '#!/bin/sh\necho "cmake reached: $*" >&2\nexit 99\n' >"$root/stubs/cmake"
printf '#!/bin/sh\nprintf "install ok installed"\n' >"$root/stubs/dpkg-query"
printf '#!/bin/sh\necho "apt-get reached" >&2\nexit 99\n' >"$root/stubs/apt-get"
chmod +x "$root/stubs/"*
export PATH="$root/stubs:$PATH"
unset CMAKE_BUILD_PARALLEL_LEVEL

failures=0
# expect <exit code> <text the first line of the output starts with> <env or -> <script> <arguments>...
expect() {
  local code="$1" first="$2" env="$3"; shift 3
  local out status
  if [ "$env" = - ]; then
    out="$("$root/$@" 2>&1)"; status=$?
  else
    out="$(env "$env" "$root/$@" 2>&1)"; status=$?
  fi
  local line="${out%%$'\n'*}"
  if [ "$status" -ne "$code" ] || { [ -n "$first" ] && [ "${line#"$first"}" = "$line" ]; }; then
    echo "FAILED: $env $*: exit $status (wanted $code), first line '$line' (wanted '$first...')"
    failures=$((failures + 1))
  fi
}

for script in build.sh test.sh; do
  expect 0 "usage: ./$script [" - "$script" --help
  expect 0 "usage: ./$script [" - "$script" -h
  expect 2 "$script: unknown option '--bogus'" - "$script" --bogus
  expect 2 "$script: unknown option '--bogus'" - "$script" -j 2 --bogus
  expect 2 "$script: unexpected argument 'fast'" - "$script" fast
  expect 2 "$script: -j wants a number of jobs" - "$script" -j
  expect 2 "$script: -j wants a number of jobs from 1 to 1024, not '0'" - "$script" -j 0
  expect 2 "$script: -j wants a number of jobs from 1 to 1024, not 'two'" - "$script" -jtwo
  expect 2 "$script: -j wants a number of jobs from 1 to 1024, not '99999999999999999999'" - "$script" -j 99999999999999999999
  expect 2 "$script: CMAKE_BUILD_PARALLEL_LEVEL wants a number of jobs from 1 to 1024, not 'all'" \
    CMAKE_BUILD_PARALLEL_LEVEL=all "$script"
  # --help wins over what comes before it, and -j over a bad CMAKE_BUILD_PARALLEL_LEVEL.
  expect 0 "usage: ./$script [" - "$script" -j 2 --help
  # (test.sh's sanitizer mode goes straight to its configure.)
  expect 99 "" CMAKE_BUILD_PARALLEL_LEVEL=all "$script" -j 2 $([ "$script" = test.sh ] && echo --sanitize)
done
expect 2 "test.sh: unknown option '--sanitise'" - test.sh --sanitise

# The number of jobs: -j, else CMAKE_BUILD_PARALLEL_LEVEL, else the cores.
jobs_of() {
  (VESK_ROOT="$root"; . "$root/scripts/common.sh"; [ -z "${1:-}" ] || vesk_set_jobs t -j "$1"; vesk_jobs)
}
check_jobs() {
  if [ "$1" != "$2" ]; then
    echo "FAILED: $3: $1 jobs (wanted $2)"
    failures=$((failures + 1))
  fi
}
check_jobs "$(jobs_of 3)" 3 "-j 3"
check_jobs "$(CMAKE_BUILD_PARALLEL_LEVEL=5 jobs_of)" 5 "CMAKE_BUILD_PARALLEL_LEVEL=5"
check_jobs "$(CMAKE_BUILD_PARALLEL_LEVEL=5 jobs_of 3)" 3 "-j 3 with CMAKE_BUILD_PARALLEL_LEVEL=5"
check_jobs "$(jobs_of)" "$(nproc)" "neither"

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "build.sh and test.sh: options checked"
