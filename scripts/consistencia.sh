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
# The disk-full round (DISCO_CHEIO=SECONDS, run as root): the product root lies on a
# tmpfs of DISCO_TAMANHO the script mounts; a third into the load the disk is filled to
# the last byte and kept full (what the services free is taken again) for SECONDS, then
# freed (the audit files alone grow about 1 MB a second at full rate: a small disk also
# fills by itself later). The terminals then wait TIMEOUT + 3 s for a reply. The count then also gives the day log's shape (whole records, zero records),
# the advices still owed in the module's file, the load's refusals and time-outs, and the
# write-failure lines of both consoles.
#
# Environment (all optional):
#   TERMINAIS      terminals of the load (20)
#   SEGUNDOS       length of the load (60)
#   MORTES_MARDOL  kills of mardol (5)
#   MORTES_LANVEK  kills of lanvek (1)
#   TIMEOUT        the company's host time-out in seconds (5)
#   MANTEM_RAIZ    1 keeps the product root (consoles, logs, host journal) after the run
#   BUILD          the build tree (build)
#   DISCO_CHEIO    seconds the disk stays full in the disk-full round (0: no such round)
#   DISCO_TAMANHO  size of its tmpfs (4m)
set -euo pipefail
cd "$(dirname "$0")/.."
export TZ=America/Sao_Paulo
terminais=${TERMINAIS:-20}
segundos=${SEGUNDOS:-60}
mortes_mardol=${MORTES_MARDOL:-5}
mortes_lanvek=${MORTES_LANVEK:-1}
timeout_host=${TIMEOUT:-5}
build=${BUILD:-build}
disco_cheio=${DISCO_CHEIO:-0}
disco_tamanho=${DISCO_TAMANHO:-4m}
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
montado=0
if [ "$disco_cheio" -gt 0 ]; then
  mkdir -p "$ZELTO_ROOT"
  mount -t tmpfs -o "size=$disco_tamanho,mode=0700" tmpfs "$ZELTO_ROOT" ||
    { echo "consistencia.sh: the disk-full round needs to mount a tmpfs (root)" >&2; exit 2; }
  montado=1
fi
# The consoles and the host's journal (off the small disk in the disk-full round).
saidas="$ZELTO_ROOT/log"
[ "$montado" = 1 ] && saidas="$base/saidas"
mkdir -p "$saidas"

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
    host) (cd "$ZELTO_ROOT/bin" && exec "$bin/standins/host/host" --diario "$saidas/host.diario" \
            --intervalo 10 >>"$saidas/host.console" 2>&1) & ;;
    mardol) (cd "$ZELTO_ROOT/bin" && exec "$bin/hipercard_module/mardol" >>"$saidas/mardol.console" 2>&1) & ;;
    lanvek) (cd "$ZELTO_ROOT/bin" && exec "$bin/terminal_manager/lanvek" >>"$saidas/lanvek.console" 2>&1) & ;;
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
disco_pid=
limpa() {
  [ -n "$carga_pid" ] && { kill "$carga_pid" 2>/dev/null || true; wait "$carga_pid" 2>/dev/null || true; }
  [ -n "$disco_pid" ] && { kill "$disco_pid" 2>/dev/null || true; wait "$disco_pid" 2>/dev/null || true; }
  encerra
  if [ "${MANTEM_RAIZ:-0}" = 1 ]; then echo "Product root kept: $ZELTO_ROOT"; return; fi
  [ "$montado" = 1 ] && umount -l "$ZELTO_ROOT"
  rm -rf "$base"
}
trap limpa EXIT
trap 'exit 130' INT TERM
falha() {
  echo "consistencia.sh: $1" >&2
  for f in "$saidas"/*.console; do echo "--- $f" >&2; tail -n 20 "$f" >&2; done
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
# The terminals wait 5 s for a reply; in the disk-full round, longer than the host
# time-out: a host answer the host's side could not write on the full disk ends by the
# module's time-out, as a terminal's own time-out is longer than the host's.
espera=5000
[ "$montado" = 1 ] && espera=$(( (timeout_host + 3) * 1000 ))
"$terminal" --carga --porta "$porta" --empresa "$empresa" --terminal 00001001 \
  --terminais "$terminais" --segundos "$segundos" --espera "$espera" >"$base/carga.txt" 2>&1 &
carga_pid=$!

# The disk-full round: a third into the load the disk fills to the last byte and stays
# full DISCO_CHEIO seconds (what the services free is taken again), then frees.
enche() {
  local f=$ZELTO_ROOT/enchimento
  dd if=/dev/zero of="$f" bs=64k oflag=append conv=notrunc status=none 2>/dev/null || true
  dd if=/dev/zero of="$f" bs=4k oflag=append conv=notrunc status=none 2>/dev/null || true
}
if [ "$montado" = 1 ]; then
  (
    sleep $(( segundos / 3 ))
    echo "$(date +%T) disco cheio"
    fim=$(( $(date +%s) + disco_cheio ))
    while [ "$(date +%s)" -lt "$fim" ]; do enche; sleep 0.05; done
    rm -f "$ZELTO_ROOT/enchimento"
    echo "$(date +%T) disco livre"
  ) &
  disco_pid=$!
fi

mortes=()
for _ in $(seq 1 "$mortes_mardol"); do mortes+=(mardol); done
for _ in $(seq 1 "$mortes_lanvek"); do mortes+=(lanvek); done
# Shuffled, spread over the load's length.
[ ${#mortes[@]} -gt 0 ] && mapfile -t mortes < <(printf '%s\n' "${mortes[@]}" | shuf)
intervalo=$(( segundos * 1000 / (${#mortes[@]} + 1) ))
for nome in ${mortes[@]+"${mortes[@]}"}; do
  sleep "$(awk -v m=$intervalo -v r=$RANDOM 'BEGIN { printf "%.3f", (m * (0.5 + r / 32767)) / 1000 }')"
  kill -0 "$carga_pid" 2>/dev/null || break
  echo "$(date +%T) SIGKILL $nome"
  mata "$nome"
  sleep "$(awk -v r=$RANDOM 'BEGIN { printf "%.3f", 0.5 + 2 * r / 32767 }')"
  inicia "$nome"
done
wait "$carga_pid" || true
carga_pid=
if [ -n "$disco_pid" ]; then wait "$disco_pid" || true; disco_pid=; fi
cat "$base/carga.txt"

# Every sale still waiting for the host expires (state 5 and its 0420) before the count.
sleep $((timeout_host + 5))
encerra

# ---- The count ---------------------------------------------------------------------------
(cd "$ZELTO_ROOT/bin" && "$estados") >"$base/estados.txt" || falha "the log cannot be read"
diario="$saidas/host.diario"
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
  }' FS='\t' "$base/estados.txt" FS='\t' "$diario" || resultado=$?

if [ "$montado" = 1 ]; then
  printf "\n=== Disco cheio (%s s em %s)\n" "$disco_cheio" "$disco_tamanho"
  for f in "$ZELTO_ROOT"/log/Empresas/*/LOG_*.dat; do
    [ -f "$f" ] || continue
    python3 - "$f" <<'PY'
import sys
d = open(sys.argv[1], 'rb').read()
n = len(d) // 214
zeros = sum(1 for i in range(1, n) if d[i * 214:(i + 1) * 214] == bytes(214))
print(f"log do dia           {n - 1:8d} registros, {len(d) % 214} bytes cortados, {zeros} registros zerados")
PY
  done
  devidos=0
  [ -f "$ZELTO_ROOT/tmp/AvisosHost.1f" ] && devidos=$(grep -c '^A' "$ZELTO_ROOT/tmp/AvisosHost.1f" || true)
  printf "avisos devidos       %8d\n" "$devidos"
  awk '/^resumo:/ { for (i = 2; i <= NF; i++) { split($i, kv, "="); if (kv[1] == "recusadas") printf "recusas da carga     %8s\n", kv[2] } }
       /^erros:/ { if (match($0, /tempo esgotado [0-9]+/)) printf "tempo esgotado       %8s\n", substr($0, RSTART + 15, RLENGTH - 15) }' "$base/carga.txt"
  for p in mardol lanvek; do
    printf "%-8s console: %d linha(s) de falha, %d de normalizacao, %d \"Erro na Gravacao do Arquivo AUDIT\"\n" "$p" \
      "$(grep -c '^Falha na gravacao de' "$saidas/$p.console" || true)" \
      "$(grep -c '^Gravacao de .* normalizada' "$saidas/$p.console" || true)" \
      "$(grep -c 'Erro na Gravacao do Arquivo AUDIT' "$saidas/$p.console" || true)"
  done
  [ "$devidos" = 0 ] || resultado=1
fi
exit "${resultado:-0}"
