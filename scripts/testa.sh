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

# The parsers of what peers send, under libFuzzer for a short while.
if command -v clang++ >/dev/null; then
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -DZELTO_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
  cmake --build build-fuzz -j "$jobs"
  for alvo in build-fuzz/tests/fuzz/*_fuzz; do
    corpus=$(mktemp -d)
    "$alvo" -max_total_time=20 -close_fd_mask=1 -print_final_stats=1 "$corpus" 2>&1 | tail -n 4
    rm -rf "$corpus"
  done
fi
