#!/usr/bin/env bash
# Crash consistency under load: are the sales the host approved all reconciled when the
# services are killed at random moments?
#
#   bash scripts/consistencia.sh
#
# Builds the tree in build/ (the usual RelWithDebInfo tree, -j3), creates a temporary
# product root under /tmp with the demo's settings (scripts/demo-raiz.sh: network 51
# served by module 51, company LOJA0001, the host's address, the module's establishment
# and BIN), the company's host time-out set to TIMEOUT seconds, starts the host
# stand-in, mardol and lanvek on it and runs the terminal stand-in's load (terminal
# --carga: every terminal loops card sale + confirmation, routed by the card's BIN). Meanwhile mardol is killed with SIGKILL MORTES_MARDOL times and lanvek
# MORTES_LANVEK times, at random moments, each started again a moment later. When the
# load ends, the script waits for every pending sale to expire, stops the three processes
# it started (by their pids only) and sets the host's journal against mardol's log:
#
#   vendas enviadas        sales the terminals sent (the load's count)
#   aprovadas pelo host    0210 with response "00" the host wrote
#   confirmadas            0202 the host received
#   desfeitas              distinct sales the host received an 0420 for
#   aguardando (estado 2)  host-approved sales with neither, approved and waiting in the
#                          log for the terminal's word (the operator can settle or cancel)
#   sem desfecho           host-approved sales with neither a 0202 nor an 0420 whose log
#                          record is not in state 2 (approved, waiting for the terminal's
#                          word, which the operator can settle or cancel); aim: 0
#
# Each such sale is listed with its log state. Exit status 0 when there is none, 1 when
# there are, 2 when the run itself failed.
#
# Environment (all optional):
#   TERMINAIS      terminals of the load (20)
#   SEGUNDOS       length of the load (60)
#   MORTES_MARDOL  kills of mardol (5)
#   MORTES_LANVEK  kills of lanvek (1)
#   TIMEOUT        the company's host time-out in seconds (5)
#   MANTEM_RAIZ    1 keeps the product root (consoles, logs, host journal) after the run
#   BUILD          the build tree (build)
set -euo pipefail
cd "$(dirname "$0")/.."
export TZ=America/Sao_Paulo
terminais=${TERMINAIS:-20}
segundos=${SEGUNDOS:-60}
mortes_mardol=${MORTES_MARDOL:-5}
mortes_lanvek=${MORTES_LANVEK:-1}
timeout_host=${TIMEOUT:-5}
build=${BUILD:-build}
empresa=LOJA0001

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j3 --target host mardol lanvek terminal aux_estados_log >/dev/null
bin="$PWD/$build"
terminal="$bin/standins/terminal/terminal"
estados="$bin/tests/aux/aux_estados_log"
[ -x "$estados" ] || estados=$(find "$bin" -name aux_estados_log -type f -perm -u+x | head -n 1)

# ---- The product root: the demo's settings (demo-raiz.sh), with the host time-out asked --
# shellcheck source=scripts/demo-raiz.sh
source scripts/demo-raiz.sh
base=$(mktemp -d /tmp/zelto-consistencia.XXXXXX)
export ZELTO_ROOT="$base/zelto"

# shellcheck source=scripts/processos.sh
source scripts/processos.sh
porta=$(porta_livre)
escreve_raiz_demo "$ZELTO_ROOT" "$porta" "$empresa" 123456789012345 606282
escreve_conf_empresa_demo "$ZELTO_ROOT/config/$empresa.cnf" "$timeout_host" SENHA001

# ---- The processes, each known by its pid ----------------------------------------------
declare -A pid=()
inicia() {  # inicia NAME: starts host, mardol or lanvek in $ZELTO_ROOT/bin
  local nome=$1
  case $nome in
    host) (cd "$ZELTO_ROOT/bin" && exec "$bin/standins/host/host" --diario "$ZELTO_ROOT/log/host.diario" \
            --intervalo 10 >>"$ZELTO_ROOT/log/host.console" 2>&1) & ;;
    mardol) (cd "$ZELTO_ROOT/bin" && exec "$bin/hipercard_module/mardol" >>"$ZELTO_ROOT/log/mardol.console" 2>&1) & ;;
    lanvek) (cd "$ZELTO_ROOT/bin" && exec "$bin/terminal_manager/lanvek" >>"$ZELTO_ROOT/log/lanvek.console" 2>&1) & ;;
  esac
  pid[$nome]=$!
}
mata() {  # mata NAME: SIGKILL, reaped
  kill -KILL "${pid[$1]}" 2>/dev/null || true
  wait "${pid[$1]}" 2>/dev/null || true
}
encerra() {
  encerra_pids "${pid[@]}"
  pid=()
}
carga_pid=
limpa() {
  [ -n "$carga_pid" ] && { kill "$carga_pid" 2>/dev/null || true; wait "$carga_pid" 2>/dev/null || true; }
  encerra
  if [ "${MANTEM_RAIZ:-0}" = 1 ]; then echo "Product root kept: $ZELTO_ROOT"; else rm -rf "$base"; fi
}
trap limpa EXIT
trap 'exit 130' INT TERM
falha() {
  echo "consistencia.sh: $1" >&2
  for f in "$ZELTO_ROOT"/log/*.console; do echo "--- $f" >&2; tail -n 20 "$f" >&2; done
  exit 2
}

espera_porta() {
  for _ in $(seq 1 60); do
    if (exec 3<>"/dev/tcp/127.0.0.1/$porta") 2>/dev/null; then return 0; fi
    sleep 0.5
  done
  return 1
}

inicia host
inicia mardol
inicia lanvek
espera_porta || falha "the terminal manager does not answer on port $porta"
echo "Product root: $ZELTO_ROOT; terminal manager on port $porta"

# The establishment's sign-on and the ranges: one sale by the card's BIN, until approved.
aprovada=0
for i in $(seq 1 30); do
  if "$terminal" --carga --porta "$porta" --empresa "$empresa" --terminal "$(printf '%08d' $((9000 + i)))" \
      --terminais 1 --segundos 0 >"$base/sonda.txt" 2>&1; then aprovada=1; break; fi
  sleep 1
done
[ "$aprovada" = 1 ] || { cat "$base/sonda.txt"; falha "no sale was approved"; }

# ---- The load, and the kills at random moments -------------------------------------------
"$terminal" --carga --porta "$porta" --empresa "$empresa" --terminal 00001001 \
  --terminais "$terminais" --segundos "$segundos" --espera 5000 >"$base/carga.txt" 2>&1 &
carga_pid=$!

mortes=()
for _ in $(seq 1 "$mortes_mardol"); do mortes+=(mardol); done
for _ in $(seq 1 "$mortes_lanvek"); do mortes+=(lanvek); done
# Shuffled, spread over the load's length.
mapfile -t mortes < <(printf '%s\n' "${mortes[@]}" | shuf)
intervalo=$(( segundos * 1000 / (${#mortes[@]} + 1) ))
for nome in "${mortes[@]}"; do
  sleep "$(awk -v m=$intervalo -v r=$RANDOM 'BEGIN { printf "%.3f", (m * (0.5 + r / 32767)) / 1000 }')"
  kill -0 "$carga_pid" 2>/dev/null || break
  echo "$(date +%T) SIGKILL $nome"
  mata "$nome"
  sleep "$(awk -v r=$RANDOM 'BEGIN { printf "%.3f", 0.5 + 2 * r / 32767 }')"
  inicia "$nome"
done
wait "$carga_pid" || true
carga_pid=
cat "$base/carga.txt"

# Every sale still waiting for the host expires (state 5 and its 0420) before the count.
sleep $((timeout_host + 5))
encerra

# ---- The count ---------------------------------------------------------------------------
(cd "$ZELTO_ROOT/bin" && "$estados") >"$base/estados.txt" || falha "the log cannot be read"
diario="$ZELTO_ROOT/log/host.diario"
vendas=$(awk '/^resumo:/ { for (i = 2; i <= NF; i++) { split($i, kv, "="); if (kv[1] == "vendas") print kv[2] } }' "$base/carga.txt")
awk -v vendas="${vendas:-?}" '
  function campo(nome,   i, kv) {
    for (i = 1; i <= NF; i++) { split($i, kv, "="); if (kv[1] == nome) return substr($i, length(nome) + 2) }
    return ""
  }
  FNR == 1 { arquivo++ }
  arquivo == 1 { estado[campo("nsu")] = campo("estado"); next }
  campo("ev") == "tx" && campo("mti") == "0210" && campo("resposta") == "00" { aprovada[campo("nsu")] = 1 }
  campo("ev") == "rx" && campo("mti") == "0202" { confirmada[substr(campo("id"), 3)] = 1 }
  campo("ev") == "rx" && campo("mti") == "0420" { desfeita[substr(campo("id"), 3)] = 1 }
  END {
    for (n in aprovada) na++
    for (n in confirmada) nc++
    for (n in desfeita) nd++
    for (n in aprovada) {
      if ((n in confirmada) || (n in desfeita)) continue
      if (estado[n] == 2) { aguardando++; continue }
      orfas++
      lista = lista sprintf("  NSU %s, estado no log %s\n", n, (n in estado) ? estado[n] : "(sem registro)")
    }
    printf "\n=== Consistencia\n"
    printf "vendas enviadas      %8s\n", vendas
    printf "aprovadas pelo host  %8d\n", na
    printf "confirmadas (0202)   %8d\n", nc
    printf "desfeitas (0420)     %8d\n", nd
    printf "aguardando (estado 2)%8d\n", aguardando
    printf "sem desfecho         %8d\n", orfas
    printf "%s", lista
    exit (orfas > 0 ? 1 : 0)
  }' FS='\t' "$base/estados.txt" FS='\t' "$diario"
