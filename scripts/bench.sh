#!/usr/bin/env bash
# Load run and microbenchmarks in one command:
#
#   bash scripts/bench.sh
#
# Builds a Release tree in build-bench/, creates a temporary product root under /tmp
# (network 51 served by module 51, company LOJA0001 with its company file, the host's
# address, the module's establishment and BIN), starts the host stand-in, mardol and lanvek
# on it, runs the terminal stand-in's load mode (terminal --carga) with 1, 10, 50 and 200
# terminals, each looping credit sale + confirmation for SEGUNDOS seconds, prints the
# figures, stops the three processes it started (by their pids only) and then runs every
# Google Benchmark binary of build-bench/benchmarks.
#
# Beside the figures, the durability floor of this disk: a sale cannot finish faster than
# the writes that must reach the disk before its answer. In the same run the script
# measures the sync time t of the product root's filesystem (tempo_sincronia: p50 of a
# 214-byte append + fdatasync) and counts k, the synced writes a sale + confirmation waits
# for in mardol and lanvek (writes to descriptors opened written-through, and fsync), by
# tracing both services with strace during a short load of TRACO_TERMINAIS terminals;
# each load then shows the floor 1 / (k x t) sales/s and the ratio of its sales/s to it.
# The audit trail's group syncs (fdatasync) run beside the sales and are printed apart.
# The machine is shared: the figures move from run to run.
#
# Environment (all optional):
#   SEGUNDOS      seconds of each load run (10)
#   TERMINAIS     the terminal counts to run ("1 10 50 200")
#   TRACO_TERMINAIS  terminals of the traced load that counts k (10); 0 skips the count
#   TRACO_SEGUNDOS   seconds of the traced load (5)
#   PORTA_LANVEK  the terminal manager's port (a free one)
#   MODULO        0: sales routed by the card's BIN; 1-249: version-0x300 sales naming that
#                 module. Unset: by the BIN when the suite routes the card that way, else
#                 the routing field 51 (the script says which it used)
#   MANTEM_RAIZ   1 keeps the product root (consoles, logs, host journal) after the run
#   BENCH_ARGS    extra arguments of the Google Benchmark binaries
#   JOBS          parallel build jobs (nproc)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/instala-dependencias.sh
export TZ=America/Sao_Paulo
segundos=${SEGUNDOS:-10}
terminais=${TERMINAIS:-1 10 50 200}
traco_terminais=${TRACO_TERMINAIS:-10}
traco_segundos=${TRACO_SEGUNDOS:-5}
empresa=LOJA0001

cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DZELTO_TESTS=OFF
cmake --build build-bench -j "${JOBS:-$(nproc)}"
bin="$PWD/build-bench"
terminal="$bin/standins/terminal/terminal"

# ---- The product root ---------------------------------------------------------------
base=$(mktemp -d /tmp/zelto-bench.XXXXXX)
export ZELTO_ROOT="$base/zelto"
# The settings hold company data: directories 0700, files 0600 from here on.
umask 077
mkdir -p "$ZELTO_ROOT"/{bin,config/empresas,tmp,log,audit}

# shellcheck source=scripts/processos.sh
source scripts/processos.sh
porta=${PORTA_LANVEK:-$(porta_livre)}

# comunic.cnf: a 2-byte header (312) and 130-byte records, little-endian words: the
# terminal interface (TCP/IP), network 51 served by module 51, the host's address
# "00000042" (record type 1, network 46, link 7, text at 32) and the link record that
# makes that address the one in use (type 0, id 7).
comunic="$ZELTO_ROOT/config/comunic.cnf"
registro() {  # bytes of the record's start (printf escapes), padded with zeros to 130
  local inicio=$1 tam
  printf '%b' "$inicio" >>"$comunic"
  tam=$(printf '%b' "$inicio" | wc -c)
  head -c $((130 - tam)) /dev/zero >>"$comunic"
}
printf '\x38\x01' >"$comunic"
registro '\x03\x00\x00\x00'
registro '\x02\x00\x33\x00\x33\x00'
registro '\x01\x00\x2e\x00\x07\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x0000000042'
registro '\x00\x00\x07\x00\x00\x00'
printf '[Geral]\r\nPortaLanvek=%s\r\nTempoEsperaInicializacao=1\r\n' "$porta" \
  >"$ZELTO_ROOT/config/lanvek.ini"
# The module: its establishment, the BIN it announces to the terminal manager, receipts
# with the card masked.
printf '[Geral]\r\nCodigoEstabelecimento=123456789012345\r\nBins=606282\r\n[Ticket]\r\nMascaraCartao=1\r\n' \
  >"$ZELTO_ROOT/config/HIPERCARD.INI"
# The company file (688 bytes): format word 0x200, host time-out 30 s at 16, the option
# word at 18.
{
  printf '\x00\x02'
  head -c 14 /dev/zero
  printf '\x1e\x00'
  printf '0000A000'
  head -c $((688 - 26)) /dev/zero
} >"$ZELTO_ROOT/config/$empresa.cnf"

# ---- The suite, stopped by its pids -------------------------------------------------
pids=()
encerra() {
  encerra_pids "${pids[@]}"
  pids=()
}
limpa() {
  encerra
  if [ "${MANTEM_RAIZ:-0}" = 1 ]; then echo "Product root kept: $ZELTO_ROOT"; else rm -rf "$base"; fi
}
trap limpa EXIT
trap 'exit 130' INT TERM

falha() {
  echo "bench.sh: $1" >&2
  for f in "$ZELTO_ROOT"/log/*.console; do echo "--- $f" >&2; tail -n 20 "$f" >&2; done
  exit 1
}

(
  cd "$ZELTO_ROOT/bin"
  exec "$bin/standins/host/host" --diario "$ZELTO_ROOT/log/host.diario" --intervalo 10 \
    >"$ZELTO_ROOT/log/host.console" 2>&1
) &
pids+=($!)
(cd "$ZELTO_ROOT/bin" && exec "$bin/hipercard_module/mardol" >"$ZELTO_ROOT/log/mardol.console" 2>&1) &
pids+=($!)
pid_mardol=$!
(cd "$ZELTO_ROOT/bin" && exec "$bin/terminal_manager/lanvek" >"$ZELTO_ROOT/log/lanvek.console" 2>&1) &
pids+=($!)
pid_lanvek=$!

echo "Product root: $ZELTO_ROOT; terminal manager on port $porta"
pronto=0
for _ in $(seq 1 60); do
  for p in "${pids[@]}"; do kill -0 "$p" 2>/dev/null || falha "a service ended at start-up"; done
  if (exec 3<>"/dev/tcp/127.0.0.1/$porta") 2>/dev/null; then pronto=1; break; fi
  sleep 1
done
[ "$pronto" = 1 ] || falha "the terminal manager does not answer on port $porta"

carga() {  # carga FIRST-TERMINAL N SECONDS MODULE
  "$terminal" --carga --porta "$porta" --empresa "$empresa" --terminal "$1" --terminais "$2" \
    --segundos "$3" --modulo "$4"
}

# The module's link and its establishment's sign-on: one sale that names module 51,
# repeated until it is approved.
aprovada=0
for i in $(seq 1 30); do
  if carga "$(printf '%08d' $((9000 + i)))" 1 0 51 >"$base/sonda.txt" 2>&1; then aprovada=1; break; fi
  sleep 1
done
[ "$aprovada" = 1 ] || { cat "$base/sonda.txt"; falha "no sale was approved (module 51 through its routing field)"; }

if [ -z "${MODULO:-}" ]; then
  if carga 00009901 1 0 0 >"$base/sonda.txt" 2>&1; then
    modulo=0
    echo "Route: the card's BIN (version-0x205 sales, the road of a sale)."
  else
    modulo=51
    echo "Route: routing field 51 (version-0x300 sales): the suite does not route the card by"
    echo "its BIN yet; the probe sale by BIN got: $(grep '^aquecimento' "$base/sonda.txt" || true)"
  fi
else
  modulo=$MODULO
fi

# ---- The durability floor: t (sync time) and k (synced writes per sale) --------------
sincronia=$("$bin/benchmarks/tempo_sincronia" "$ZELTO_ROOT/log" 500) || falha "tempo_sincronia failed"
echo "$sincronia (filesystem of $ZELTO_ROOT)"
t_us=$(awk '{ for (i = 2; i <= NF; i++) { split($i, kv, "="); if (kv[1] == "p50_us") print kv[2] } }' <<<"$sincronia")

# Synced writes in one service's trace, as "ON-THE-ROAD GROUP": writes to descriptors
# opened with O_DSYNC (seen in the trace, or, for those opened before it began, in
# /proc/PID/fdinfo while the service still runs) and fsync calls, which a sale waits for;
# fdatasync calls, which only the audit trail's group sync makes, beside the sales.
conta_sincronizadas() {  # conta_sincronizadas TRACE PID
  awk -v pid="$2" '
    function resultado(l,   r) { r = l; sub(/.*= /, "", r); sub(/ .*/, "", r); return r + 0 }
    function fd_de(l,   a) { a = l; sub(/^[0-9]+ +[a-z0-9_]+\(/, "", a); sub(/[,)].*/, "", a); return a }
    function sincrono(fd,   f, linha, flags) {
      if (fd in dsync) return dsync[fd]
      f = "/proc/" pid "/fdinfo/" fd; flags = ""
      while ((getline linha < f) > 0) if (linha ~ /^flags:/) { split(linha, p, /[ \t]+/); flags = p[2] }
      close(f)
      dsync[fd] = (flags != "" && int(substr(flags, length(flags) - 4, 1)) % 2 == 1)
      return dsync[fd]
    }
    / (openat|open)\(/ {
      d = ($0 ~ /O_DSYNC|O_SYNC/)
      if ($0 ~ /unfinished/) { pendente[$1] = d; next }
      fd = resultado($0); if (fd >= 0) dsync[fd] = d; next
    }
    /<\.\.\. (openat|open) resumed>/ { fd = resultado($0); if (fd >= 0) dsync[fd] = pendente[$1]; next }
    / fsync\(/ { n++; next }
    / fdatasync\(/ { g++; next }
    / (write|pwrite64|writev|pwritev)\(/ { if (sincrono(fd_de($0))) n++ }
    END { print n + 0, g + 0 }' "$1"
}

k_sinc=""
if [ "$traco_terminais" -gt 0 ] && command -v strace >/dev/null; then
  echo
  echo "=== Counting synced writes: $traco_terminais terminal(s), $traco_segundos s, traced"
  tracos=()
  for alvo in mardol:$pid_mardol lanvek:$pid_lanvek; do
    strace -f -qq -s 0 -e signal=none -e trace=open,openat,write,pwrite64,writev,pwritev,fsync,fdatasync \
      -o "$base/traco.${alvo%%:*}" -p "${alvo#*:}" &
    tracos+=($!)
  done
  sleep 1  # both attached
  saida=$(carga 00008001 "$traco_terminais" "$traco_segundos" "$modulo") || true
  vendas=$( (grep '^resumo:' <<<"$saida" || true) | tr ' ' '\n' | awk -F= '$1 == "vendas" { print $2 }')
  sleep 0.5  # the group syncs of the last records
  for p in "${tracos[@]}"; do kill -INT "$p" 2>/dev/null || true; done
  for p in "${tracos[@]}"; do wait "$p" 2>/dev/null || true; done
  read -r sm gm < <(conta_sincronizadas "$base/traco.mardol" "$pid_mardol")
  read -r sl gl < <(conta_sincronizadas "$base/traco.lanvek" "$pid_lanvek")
  if [ "${vendas:-0}" -gt 0 ]; then
    k_sinc=$(awk -v a="$sm" -v b="$sl" -v v="$vendas" 'BEGIN { printf "%.2f", (a + b) / v }')
    k_grupo=$(awk -v a="$gm" -v b="$gl" -v v="$vendas" 'BEGIN { printf "%.2f", (a + b) / v }')
    echo "synced writes a sale waits for: mardol $sm, lanvek $sl, over $vendas sales +" \
      "confirmations: k = $k_sinc"
    echo "audit group syncs beside them: mardol $gm, lanvek $gl: $k_grupo per sale"
  else
    echo "the traced load made no sale: k not counted"
  fi
else
  echo "k not counted (TRACO_TERMINAIS=0 or no strace)"
fi

# ---- Load runs ------------------------------------------------------------------------
resumos=()
k=0
for n in $terminais; do
  k=$((k + 1))
  echo
  echo "=== $n terminal(s), $segundos s"
  saida=$(carga "$(printf '%08d' $((k * 1000 + 1)))" "$n" "$segundos" "$modulo") || true
  echo "$saida"
  resumos+=("$(grep '^resumo:' <<<"$saida" || echo "resumo: terminais=$n (sem resultado)")")
done
encerra

echo
echo "=== Load figures (sale latency: request sent to whole reply received; confirmations"
echo "    are sent after each approval and get no reply, so they are not timed)"
echo "    floor = 1 / (k x t): k = ${k_sinc:-?} synced writes per sale, t = ${t_us:-?} us (p50 fdatasync)"
printf '%-10s %10s %10s %10s %10s %10s %10s %8s %10s %7s\n' terminais vendas/s p50_ms p99_ms vendas \
  aprovadas recusadas erros piso/s razao
for r in "${resumos[@]}"; do
  awk -v k="$k_sinc" -v t="$t_us" '{
    for (i = 2; i <= NF; i++) { split($i, kv, "="); v[kv[1]] = kv[2] }
    piso = "-"; razao = "-"
    if (k > 0 && t > 0) {
      p = 1e6 / (k * t); piso = sprintf("%.0f", p); razao = sprintf("%.2f", v["vendas_s"] / p)
    }
    printf "%-10s %10s %10s %10s %10s %10s %10s %8s %10s %7s\n", v["terminais"], v["vendas_s"], v["p50_ms"],
           v["p99_ms"], v["vendas"], v["aprovadas"], v["recusadas"] + v["negadas"], v["erros"], piso, razao
  }' <<<"$r"
done

# ---- Microbenchmarks -------------------------------------------------------------------
for b in "$bin"/benchmarks/*_bench; do
  echo
  echo "=== $(basename "$b")"
  # shellcheck disable=SC2086
  "$b" ${BENCH_ARGS:-}
done
