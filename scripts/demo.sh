#!/usr/bin/env bash
# The road of one card sale, end to end. Builds everything, creates the demo product root
# demo/zelto with one company (LOJA0001), starts the network host stand-in, the
# Hipercard module (mardol) and the terminal manager (lanvek) on it, and plays a
# terminal with the terminal stand-in: terminal open, a credit sale with a Hipercard
# card, and its confirmation. Prints the terminal's replies, the receipt, what the host
# saw and where the transaction log is, then leaves the services running until Ctrl-C.
#
# Without a terminal on stdin, or with DEMO_NAO_ESPERA=1, it stops the services and ends
# right after the sale. Exit status 0 when the sale was approved and its confirmation
# reached the host. PORTA_LANVEK changes the terminal port (4096); DEMO_JOBS the number
# of build jobs.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/demo-raiz.sh
bash scripts/instala-dependencias.sh
export TZ=America/Sao_Paulo
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "${DEMO_JOBS:-$(nproc)}"
bin="$PWD/build"

demo="$PWD/demo"
export ZELTO_ROOT="$demo/zelto"
rm -rf "$demo"
porta=${PORTA_LANVEK:-4096}
empresa=LOJA0001
terminal=00000001
cartao=6062820000000003
escreve_raiz_demo "$ZELTO_ROOT" "$porta" "$empresa" 123456789012345 606282

pids=()
pausa=""
resultado=1
encerra() {
  trap - EXIT INT TERM
  echo
  echo "Stopping the services..."
  [ -n "$pausa" ] && kill "$pausa" 2>/dev/null
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  exit "$resultado"
}
trap encerra EXIT INT TERM

"$bin/standins/host/host" --diario "$demo/host.diario" >"$demo/host.console" 2>&1 &
pids+=($!)
"$bin/terminal_manager/lanvek" >"$demo/lanvek.console" 2>&1 &
pids+=($!)
"$bin/hipercard_module/mardol" >"$demo/mardol.console" 2>&1 &
pids+=($!)

# Waits up to N seconds for a condition while every service is still running.
espera() {  # SEGUNDOS COMANDO...
  local fim=$((SECONDS + $1))
  shift
  until "$@"; do
    for p in "${pids[@]}"; do
      kill -0 "$p" 2>/dev/null || { echo "A service ended early; see $demo/*.console" >&2; return 1; }
    done
    ((SECONDS < fim)) || return 1
    sleep 0.2
  done
}
porta_aberta() { (exec 3<>"/dev/tcp/127.0.0.1/$porta") 2>/dev/null; }
# mardol has started up (its monitor message) and lanvek, linked to it, has taken its
# table load (lanvek dumps its table of ranges for every company then).
modulo_ligado() {
  cat "$ZELTO_ROOT"/tmp/arq_*.msg 2>/dev/null | tr '\0' '\n' | grep -q "3.01E17 ativado" &&
    cat "$ZELTO_ROOT/audit/ranges-********-"*.txt 2>/dev/null | grep -q -- "^--- "
}

echo "Product root: $ZELTO_ROOT"
echo "Waiting for the terminal manager on port $porta and its link to the module..."
espera 60 porta_aberta || { echo "lanvek does not answer on port $porta" >&2; exit; }
espera 60 modulo_ligado || { echo "mardol did not come up" >&2; exit; }

term() {
  "$bin/standins/terminal/terminal" --porta "$porta" --versao 0x205 --terminal "$terminal" \
    --empresa "$empresa" "$@"
}
# The text of item TAG of a reply printed by the terminal tool.
item() {  # ARQUIVO TAG
  sed -n "s/^  item '$2' ([0-9]*): //p" "$1" | head -n 1
}

echo
echo "== Terminal open (class 1, function 1)"
term --classe 1 --funcao 1 | tee "$demo/abertura.txt" || true

echo
echo "== Credit sale of R\$ 105,00, card $cartao read from the stripe (function 48)"
term --classe 1 --funcao 48 --campo-cartao 6 --campo 10500 --campo ";$cartao=2912101000000?" \
  --campo 1 --campo 0 >"$demo/venda.txt" || true
grep -v "^  item 'I'" "$demo/venda.txt" || true
echo "-- receipt --"
sed -n "s/^  item 'I' ([0-9]*): /  | /p" "$demo/venda.txt"
echo "-------------"

z=$(item "$demo/venda.txt" Z)
codigo=$(item "$demo/venda.txt" H | cut -c1-2)
if [ "$codigo" != "00" ] || [ ${#z} -ne 12 ]; then
  echo "The sale was not approved (code '$codigo')." >&2
  exit
fi
mmdd=${z:0:4}
nsu=${z:4:6}

echo
echo "== Confirmation of NSU $nsu (class 0x82: lanvek acknowledges, mardol sends the 0202)"
term --classe 0x82 --funcao 0 --campo-cartao 0 --campo "$z" || true
confirmada() { grep -q "ev=rx.*mti=0202.*nsu=$nsu" "$demo/host.diario"; }
espera 30 confirmada || { echo "The confirmation did not reach the host." >&2; exit; }

echo
echo "== What the host saw (journal $demo/host.diario)"
awk -F'\t' '{
  delete w
  for (i = 1; i <= NF; i++) { k = index($i, "="); w[substr($i, 1, k - 1)] = substr($i, k + 1) }
  if (w["ev"] == "rx" || w["ev"] == "tx")
    printf "  %s %s %s  nsu %s  %s\n", w["instante"], w["ev"] == "rx" ? "took " : "wrote", w["mti"], w["nsu"],
           w["resposta"] != "" ? "response " w["resposta"] : ""
}' "$demo/host.diario"

log="$ZELTO_ROOT/log/Empresas/$empresa/LOG_$mmdd.dat"
echo
echo "Transaction log of $empresa: $log"
if [ -f "$log" ]; then
  registros=$(($(stat -c %s "$log") / 214 - 1))
  echo "  $registros records of 214 bytes after its header"
  # Each record: NSU at byte 12, state at byte 29 (4: finished, confirmed).
  for ((i = 1; i <= registros; i++)); do
    if [ "$(dd if="$log" bs=1 skip=$((i * 214 + 12)) count=6 status=none)" = "$nsu" ]; then
      estado=$(od -An -tu1 -j $((i * 214 + 29)) -N1 "$log" | tr -d ' ')
      case $estado in
        2) texto="approved, waiting for the terminal's outcome" ;;
        4) texto="finished: confirmed" ;;
        6) texto="undone" ;;
        *) texto="" ;;
      esac
      echo "  NSU $nsu is record $i, state $estado ($texto)"
    fi
  done
fi
echo "Consoles: $demo/lanvek.console, $demo/mardol.console; audit files: $ZELTO_ROOT/audit/"
echo "The module's settings in tesken (password SENHA001): ZELTO_ROOT=$ZELTO_ROOT $bin/module_config/tesken"
echo
echo "The report program on this root (its directories come from the working directory):"
echo "  (cd \"$ZELTO_ROOT/bin\" && ZELTO_ROOT=\"$ZELTO_ROOT\" \"$bin/report/views/quorvin\")"
echo "In it, choose the company $empresa and the date, then \"Listar\": the day's transactions"
echo "and their totals (the menu \"Transações\" chooses other report types)."
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -z "${DEMO_SEM_JANELA:-}" ]; then
  echo "Opening it now on this display."
  (cd "$ZELTO_ROOT/bin" && ZELTO_ROOT="$ZELTO_ROOT" "$bin/report/views/quorvin" > "$demo/quorvin.console" 2>&1 &)
fi
resultado=0

if [ -t 0 ] && [ -z "${DEMO_NAO_ESPERA:-}" ]; then
  echo
  echo "The services keep running on port $porta; press Ctrl-C to stop them."
  while true; do
    sleep 3600 &
    pausa=$!
    wait "$pausa" || true
  done
fi
