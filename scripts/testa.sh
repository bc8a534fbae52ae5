#!/usr/bin/env bash
# Builds everything and runs every test twice: a normal build, then a build with
# AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/instala-dependencias.sh
export TZ=America/Sao_Paulo
jobs=$(nproc)

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs"
ctest --test-dir build -j "$jobs" --output-on-failure --timeout 600

cmake -S . -B build-san -DCMAKE_BUILD_TYPE=Debug -DZELTO_SANITIZE=ON
cmake --build build-san -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-san -j "$jobs" --output-on-failure --timeout 900

# The parsers of what peers send, under libFuzzer for a short while (16 s a target).
if command -v clang++ >/dev/null; then
  bash scripts/fuzz.sh 16
fi
