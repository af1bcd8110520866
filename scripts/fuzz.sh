#!/usr/bin/env bash
# Runs the fuzz targets of build/fuzz (built first by scripts/build.sh fuzz).
#   scripts/fuzz.sh TARGET MINUTES   one target for long; what it learns stays in
#                                    build/fuzz/corpus/TARGET for the next run
#   scripts/fuzz.sh --smoke SECONDS  every target for SECONDS over its seed corpus, two at a time
# The seed corpus fuzz/corpus/TARGET is read, never written. An input that crashes a target or
# breaks one of its checks is kept in build/fuzz/artifacts/TARGET/; the script then fails. Mend
# the cause and add the input to fuzz/corpus/TARGET/ as a regression case.
set -euo pipefail
cd "$(dirname "$0")/.."

usage() {
  echo "usage: scripts/fuzz.sh TARGET MINUTES | scripts/fuzz.sh --smoke SECONDS" >&2
  exit 2
}
[ $# -eq 2 ] || usage

scripts/build.sh fuzz >/dev/null
bin=build/fuzz/fuzz
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}

# run TARGET SECONDS [extra libFuzzer options]: the exit code of the fuzzer.
run() {
  local target=$1 seconds=$2 root=$PWD
  shift 2
  local work=$root/build/fuzz/corpus/$target artifacts=$root/build/fuzz/artifacts/$target
  # Targets that go through files make their scratch directory below the working directory.
  local scratch=$root/build/fuzz/scratch/$target
  mkdir -p "$work" "$artifacts" "$scratch"
  local options=(-max_total_time="$seconds" -timeout=25 -rss_limit_mb=2048 -close_fd_mask=3
                 -artifact_prefix="$artifacts/" "$@")
  if [ -f "fuzz/dict/$target.dict" ]; then options+=(-dict="$root/fuzz/dict/$target.dict"); fi
  (cd "$scratch" && "$root/$bin/$target" "${options[@]}" "$work" "$root/fuzz/corpus/$target")
}

if [ "$1" = "--smoke" ]; then
  seconds=$2
  [[ $seconds =~ ^[1-9][0-9]*$ ]] || usage
  mapfile -t targets < <(find "$bin" -maxdepth 1 -name 'fuzz_*' -type f -perm -u+x -printf '%f\n' | sort)
  [ ${#targets[@]} -gt 0 ] || { echo "no fuzz targets in $bin" >&2; exit 1; }
  logs=build/fuzz/logs
  mkdir -p "$logs"
  export -f run
  export bin
  failed=0
  # Two at a time: the machine's cores, not more.
  printf '%s\n' "${targets[@]}" |
    xargs -P 2 -I{} bash -c 'if run {} '"$seconds"' >'"$logs"'/{}.log 2>&1; then
        echo "{}: $(grep -Eo "Done [0-9]+ runs" '"$logs"'/{}.log || echo done)"
      else
        echo "{}: FAILED (log: '"$logs"'/{}.log)"; tail -40 '"$logs"'/{}.log; exit 1
      fi' || failed=1
  exit $failed
fi

target=$1 minutes=$2
[[ $minutes =~ ^[1-9][0-9]*$ ]] || usage
[ -x "$bin/$target" ] || { echo "no fuzz target $target in $bin" >&2; exit 2; }
run "$target" $((minutes * 60)) -print_final_stats=1
