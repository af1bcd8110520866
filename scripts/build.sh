#!/usr/bin/env bash
# Configures and builds one configuration: "normal" (everything), "asan" (the GUI-free
# libraries and their tests under AddressSanitizer and UndefinedBehaviorSanitizer) or "fuzz"
# (the GUI-free libraries with clang, libFuzzer's coverage and both sanitizers, and the fuzz
# targets; no tests).
set -euo pipefail
cd "$(dirname "$0")/.."

config=${1:-normal}
targets=()
case "$config" in
  normal) options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo) ;;
  asan) options=(-DCMAKE_BUILD_TYPE=Debug -DORVEL_SANITIZE=ON -DORVEL_BUILD_UI=OFF -DORVEL_BUILD_BENCH=OFF) ;;
  fuzz) options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ -DORVEL_FUZZ=ON
                 -DORVEL_BUILD_UI=OFF -DORVEL_BUILD_BENCH=OFF)
        targets=(--target fuzz_targets) ;;
  *) echo "unknown configuration: $config" >&2; exit 2 ;;
esac

export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/orvel-ccache}
# Paths relative to the tree, so worktrees and fresh clones share the cache.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD} CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-true}
cmake -S . -B "build/$config" -G Ninja "${options[@]}" >/dev/null
cmake --build "build/$config" --parallel "$(nproc)" "${targets[@]}"
