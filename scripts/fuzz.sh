# Sourced by test.sh --fuzz: builds the libFuzzer targets of tests/fuzz with clang into
# build/fuzz and runs each for a short, bounded campaign, several at once. Any crash, hang,
# sanitizer report or oversized allocation fails the run; the input that caused it is kept
# in build/fuzz/artifacts/<target>/ and the log in build/fuzz/logs/<target>.log.
#
#   VESK_FUZZ_SECONDS   campaign length per target in seconds (default 20, or the number in
#                       tests/fuzz/<target>.seconds for a target that has one)
#   VESK_FUZZ_ONLY      space-separated target names to run (default: every target)
#
# Every campaign first runs the seeds of tests/fuzz/corpus/<target>/, so an input that once
# crashed a target, kept there, is tried again at every run. A target whose reader changed
# lately gets a longer campaign by default through tests/fuzz/<target>.seconds (one number);
# those start first, so that the short ones run beside them.
#
# New inputs found are kept in build/fuzz/corpus/<target>/ between local runs; the seeds in
# tests/fuzz/corpus/<target>/ are read, never written.

vesk_fuzz_one() {
  local dir="$1" target="$2" seconds="$3"
  local log="$dir/logs/$target.log"
  local seeds=()
  [ -d "$VESK_ROOT/tests/fuzz/corpus/$target" ] && seeds=("$VESK_ROOT/tests/fuzz/corpus/$target")
  mkdir -p "$dir/corpus/$target" "$dir/artifacts/$target"
  # tests/fuzz/<target>.options: one line of flags that override the defaults for a target
  # whose input may rightly ask for more (a documented limit above 128 MiB, say).
  local options=()
  [ -f "$VESK_ROOT/tests/fuzz/$target.options" ] && read -r -a options <"$VESK_ROOT/tests/fuzz/$target.options"
  local status=0
  # -timeout catches a hanging input; the outer timeout only guards against the engine itself.
  UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1" \
  timeout --signal=KILL $((seconds + 300)) "$dir/bin/fuzz_$target" \
    -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=128 "${options[@]}" \
    -print_final_stats=1 -artifact_prefix="$dir/artifacts/$target/" \
    "$dir/corpus/$target" "${seeds[@]}" >"$log" 2>&1 || status=$?
  if [ "$status" -eq 0 ] && grep -q "runtime error:\|ERROR: AddressSanitizer\|ERROR: LeakSanitizer" "$log"; then
    status=1
  fi
  echo "$status" >"$dir/logs/$target.status"
}

vesk_run_fuzz() {
  vesk_install_packages cmake make ccache clang libclang-rt-14-dev llvm
  # Optional, as in test.sh: the voice client's ALSA backend and libgsm.
  vesk_install_packages libasound2-dev libgsm1-dev || echo "continuing without libasound2-dev or libgsm1-dev"
  local dir="$VESK_ROOT/build/fuzz"
  vesk_configure "$dir" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVESK_WERROR=ON -DVESK_FUZZ=ON -DVESK_BUILD_TESTS=OFF -DVESK_BUILD_BENCH=OFF
  cmake --build "$dir" -j "$(vesk_jobs)"

  local targets
  if [ -n "${VESK_FUZZ_ONLY:-}" ]; then
    read -r -a targets <<<"$VESK_FUZZ_ONLY"
  else
    mapfile -t targets < <(grep -v '^$' "$dir/fuzz_targets.txt")
  fi
  # The campaign of each target: VESK_FUZZ_SECONDS, else its .seconds file, else 20; the
  # longest first.
  local -A seconds_of=()
  local target
  for target in "${targets[@]}"; do
    seconds_of[$target]="${VESK_FUZZ_SECONDS:-}"
    if [ -z "${seconds_of[$target]}" ] && [ -f "$VESK_ROOT/tests/fuzz/$target.seconds" ]; then
      read -r "seconds_of[$target]" <"$VESK_ROOT/tests/fuzz/$target.seconds"
    fi
    seconds_of[$target]="${seconds_of[$target]:-20}"
    case "${seconds_of[$target]}" in
      '' | *[!0-9]*)
        echo "fuzz $target: the campaign length '${seconds_of[$target]}' is no number of seconds" >&2
        return 2 ;;
    esac
  done
  mapfile -t targets < <(for target in "${targets[@]}"; do echo "${seconds_of[$target]} $target"; done |
    sort -k1,1nr -k2,2 | cut -d' ' -f2)
  rm -rf "$dir/logs"
  mkdir -p "$dir/logs"

  local jobs
  jobs="$(vesk_jobs)"
  echo "fuzzing ${#targets[@]} target(s), $jobs at a time:" \
    "$(for target in "${targets[@]}"; do printf '%s %ss, ' "$target" "${seconds_of[$target]}"; done)"
  for target in "${targets[@]}"; do
    while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do
      wait -n || true
    done
    vesk_fuzz_one "$dir" "$target" "${seconds_of[$target]}" &
  done
  wait

  local failed=0 status
  for target in "${targets[@]}"; do
    status="$(cat "$dir/logs/$target.status" 2>/dev/null || echo missing)"
    if [ "$status" = 0 ]; then
      echo "fuzz $target: ok ($(grep -o 'Done [0-9]* runs' "$dir/logs/$target.log" | tail -1))"
    else
      failed=1
      echo "fuzz $target: FAILED (status $status); log $dir/logs/$target.log" >&2
      tail -n 60 "$dir/logs/$target.log" >&2
      ls "$dir/artifacts/$target" >&2 2>/dev/null || true
    fi
  done
  return "$failed"
}
