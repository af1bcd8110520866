#!/usr/bin/env bash
# Installs what is missing, builds the configurations and runs every test and, briefly, every
# fuzz target.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh

scripts/build.sh asan
echo "== GUI-free tests under AddressSanitizer and UndefinedBehaviorSanitizer"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build/asan --output-on-failure --parallel "$(nproc)" --timeout 600

echo "== Fuzz targets, 20 s each over their seed corpora (clang, libFuzzer, both sanitizers)"
scripts/fuzz.sh --smoke 20

scripts/build.sh normal
echo "== All tests"
QT_QPA_PLATFORM=offscreen ctest --test-dir build/normal --output-on-failure --parallel "$(nproc)" --timeout 600
