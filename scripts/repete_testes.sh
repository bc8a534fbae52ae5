#!/usr/bin/env bash
# Runs the tests that start processes or windows (labels e2e and gui) ROUNDS times, with
# twice as many parallel jobs as cores, beside a CPU load of one busy loop per core: a test
# whose verdict hangs on thread timing shows up here long before it refuses a submission.
# Prints, per test that ran, its runs and failures (failing ones first), then the totals;
# when a test failed, the rounds' ctest outputs (with the failing tests' own) are kept.
#
#   bash scripts/repete_testes.sh [ROUNDS]          # default 5 rounds, build/ (built if missing)
#   BUILD=build-san bash scripts/repete_testes.sh 3 # another build tree
#   ROTULOS='e2e' bash scripts/repete_testes.sh 10  # one label only
set -euo pipefail
cd "$(dirname "$0")/.."
rodadas=${1:-5}
build=${BUILD:-build}
rotulos=${ROTULOS:-'e2e|gui'}
nucleos=$(nproc)
jobs=$((2 * nucleos))
export TZ=${TZ:-America/Sao_Paulo}

if [ ! -f "$build/CTestTestfile.cmake" ]; then
  bash scripts/instala-dependencias.sh
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
  cmake --build "$build" -j "$nucleos"
fi

saidas=$(mktemp -d)
carga=()
encerra() {
  for p in "${carga[@]}"; do kill "$p" 2>/dev/null || true; done
  if [ "${falhou:-1}" -eq 0 ]; then rm -rf "$saidas"; else echo "saidas das rodadas: $saidas"; fi
}
trap encerra EXIT
for ((i = 0; i < nucleos; i++)); do
  (while :; do :; done) &
  carga+=($!)
done

for ((r = 1; r <= rodadas; r++)); do
  ctest --test-dir "$build" -L "$rotulos" -j "$jobs" --timeout 600 --output-on-failure \
    >"$saidas/rodada_$r.txt" 2>&1 || true
  falhas=$(grep -cE '\*\*\*(Failed|Timeout|Exception)|Failed +[0-9.]+ sec|Not Run' "$saidas/rodada_$r.txt" || true)
  echo "rodada $r de $rodadas: $falhas falha(s)"
done

# ctest's result lines: "  3/85 Test  #12: Suite.Name ......   Passed    1.20 sec" or
# "...***Failed  2.00 sec" / "***Timeout" / "***Exception: ...".
cat "$saidas"/rodada_*.txt | awk '
  / Test +#[0-9]+: / {
    nome = $0
    sub(/^.* Test +#[0-9]+: /, "", nome)
    sub(/ .*$/, "", nome)
    execucoes[nome]++
    if ($0 !~ / Passed /) falhas[nome]++
  }
  END {
    total = 0; falhou = 0
    for (n in execucoes) {
      f = (n in falhas) ? falhas[n] : 0
      printf "%d\t%d\t%s\n", f, execucoes[n], n
      total += execucoes[n]; falhou += f
    }
    printf "TOTAL\t%d\t%d\n", falhou, total > "/dev/stderr"
  }' 2>"$saidas/total.txt" | sort -t$'\t' -k1,1nr -k3,3 | awk -F'\t' '
  BEGIN { printf "%-8s %-8s %s\n", "falhas", "execucoes", "teste" }
  { printf "%-8s %-8s %s\n", $1, $2, $3 }'
read -r _ falhou total <"$saidas/total.txt"
echo "$falhou falha(s) em $total execucoes, $rodadas rodada(s), $jobs em paralelo, carga de $nucleos nucleo(s)"
[ "$falhou" -eq 0 ]
