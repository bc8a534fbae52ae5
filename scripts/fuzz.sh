#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, build-fuzz/) and runs each for SEGUNDOS seconds,
# starting from its seed corpus in tests/fuzz/corpus/<target>/ (new inputs go to a
# temporary directory, never into the tree). Prints each target's executions, executions
# per second and peak memory; exits non-zero when any target found something, after
# printing the end of its output and where its finding was kept.
#
#   bash scripts/fuzz.sh [SEGUNDOS] [ALVO...]     # default 16 s, every target
#   bash scripts/fuzz.sh 3600 recepcao quadro_pdv  # a longer run of two targets
#
# SEMENTE fixes libFuzzer's random seed and EXECUCOES caps each target's executions: with
# both set a run is the same sequence of inputs on every machine (a slower one stops
# earlier in it, on SEGUNDOS), so its verdict does not depend on chance. CI runs that way;
# a search for new findings leaves them unset.
#
# Only the fuzz targets and what they link are built. Targets run side by side, one per
# core (JOBS sets how many at once), each on one core, so the figures of a run are those
# of a single core.
set -euo pipefail
cd "$(dirname "$0")/.."
segundos=${1:-16}
shift || true
jobs=${JOBS:-$(nproc)}

CC=clang CXX=clang++ cmake -S . -B build-fuzz -DZELTO_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
todos=()
for f in tests/fuzz/*_fuzz.cpp; do todos+=("$(basename "$f" .cpp)"); done
cmake --build build-fuzz -j "$jobs" --target "${todos[@]}" >/dev/null

alvos=("$@")
if [ ${#alvos[@]} -eq 0 ]; then
  for t in "${todos[@]}"; do alvos+=("${t%_fuzz}"); done
fi

saidas=$(mktemp -d)
trap 'rm -rf "$saidas"' EXIT

# One target's run: its output and exit status land in $saidas/<alvo>.{txt,rc}; a finding
# is kept in its own temporary directory, named in the output.
roda() {
  local alvo=$1 novos sementes rc
  novos=$(mktemp -d)
  sementes=tests/fuzz/corpus/$alvo
  [ -d "$sementes" ] || sementes=
  set +e
  build-fuzz/tests/fuzz/${alvo}_fuzz -max_total_time="$segundos" -close_fd_mask=1 \
    ${SEMENTE:+-seed="$SEMENTE"} ${EXECUCOES:+-runs="$EXECUCOES"} \
    -print_final_stats=1 -artifact_prefix="$novos/" "$novos" $sementes >"$saidas/$alvo.txt" 2>&1
  rc=$?
  set -e
  echo "$rc" >"$saidas/$alvo.rc"
  if [ "$rc" -ne 0 ]; then
    echo "$alvo: achado guardado em $novos" >>"$saidas/$alvo.txt"
  else
    rm -rf "$novos"
  fi
}

rodando=0
for alvo in "${alvos[@]}"; do
  roda "$alvo" &
  rodando=$((rodando + 1))
  if [ "$rodando" -ge "$jobs" ]; then
    wait -n || true
    rodando=$((rodando - 1))
  fi
done
wait

achados=0
for alvo in "${alvos[@]}"; do
  echo "== $alvo (${segundos} s)"
  grep -E "stat::(number_of_executed_units|average_exec_per_sec|peak_rss_mb)" "$saidas/$alvo.txt" || true
  if [ "$(cat "$saidas/$alvo.rc" 2>/dev/null || echo 1)" -ne 0 ]; then
    tail -n 40 "$saidas/$alvo.txt"
    achados=$((achados + 1))
  fi
done
if [ "$achados" -ne 0 ]; then
  echo "$achados alvo(s) com achado" >&2
  exit 1
fi
