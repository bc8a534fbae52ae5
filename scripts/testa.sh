#!/usr/bin/env bash
# Builds everything and runs every test twice: a normal build, then a build with
# AddressSanitizer and UndefinedBehaviorSanitizer; then every libFuzzer target for a short
# while. Prints the wall time of each step at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
export TZ=America/Sao_Paulo
jobs=$(nproc)

passos=()
inicio_passo=0
comeca() { inicio_passo=$(date +%s); echo "== $1"; }
termina() { passos+=("$(printf '%-28s %5d s' "$1" $(($(date +%s) - inicio_passo)))"); }
resumo() {
  echo "== tempo de cada passo"
  for p in "${passos[@]}"; do echo "$p"; done
}
trap resumo EXIT

comeca "dependencias"
bash scripts/instala-dependencias.sh
termina "dependencias"

comeca "build normal"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs"
termina "build normal"
comeca "ctest normal"
ctest --test-dir build -j "$jobs" --output-on-failure --timeout 600
termina "ctest normal"

# The benchmarks are built (and kept compiling) by the normal build; they are not run here.
comeca "build sanitizers"
cmake -S . -B build-san -DCMAKE_BUILD_TYPE=Debug -DZELTO_SANITIZE=ON -DZELTO_BENCH=OFF
cmake --build build-san -j "$jobs"
termina "build sanitizers"
comeca "ctest sanitizers"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-san -j "$jobs" --output-on-failure --timeout 900
termina "ctest sanitizers"

# The parsers of what peers send, under libFuzzer for a short while: a fixed seed and at
# most 50,000 inputs or 16 s a target, so that every run tries the same inputs and a
# finding is never a matter of luck (longer searches: scripts/fuzz.sh without them).
if command -v clang++ >/dev/null; then
  comeca "fuzz"
  SEMENTE=1 EXECUCOES=50000 bash scripts/fuzz.sh 16
  termina "fuzz (semente fixa)"
fi
