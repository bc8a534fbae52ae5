#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, build-fuzz/) and runs each for SEGUNDOS seconds,
# starting from its seed corpus in tests/fuzz/corpus/<target>/ (new inputs go to a
# temporary directory, never into the tree). Prints each target's executions, executions
# per second and peak memory; stops at the first target that finds something.
#
#   bash scripts/fuzz.sh [SEGUNDOS] [ALVO...]     # default 16 s, every target
#   bash scripts/fuzz.sh 3600 recepcao quadro_pdv  # a longer run of two targets
set -euo pipefail
cd "$(dirname "$0")/.."
segundos=${1:-16}
shift || true
jobs=${JOBS:-3}  # the machine is shared

CC=clang CXX=clang++ cmake -S . -B build-fuzz -DZELTO_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-fuzz -j "$jobs" >/dev/null

alvos=("$@")
if [ ${#alvos[@]} -eq 0 ]; then
  for f in build-fuzz/tests/fuzz/*_fuzz; do alvos+=("$(basename "$f" _fuzz)"); done
fi
for alvo in "${alvos[@]}"; do
  novos=$(mktemp -d)
  sementes=tests/fuzz/corpus/$alvo
  [ -d "$sementes" ] || sementes=
  echo "== $alvo (${segundos} s)"
  set +e
  saida=$(build-fuzz/tests/fuzz/${alvo}_fuzz -max_total_time="$segundos" -close_fd_mask=1 \
            -print_final_stats=1 -artifact_prefix="$novos/" "$novos" $sementes 2>&1)
  rc=$?
  set -e
  echo "$saida" | grep -E "stat::(number_of_executed_units|average_exec_per_sec|peak_rss_mb)"
  if [ $rc -ne 0 ]; then
    echo "$saida" | tail -n 40
    echo "$alvo: achado guardado em $novos" >&2
    exit 1
  fi
  rm -rf "$novos"
done
