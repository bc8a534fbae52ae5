#!/usr/bin/env bash
# Builds everything, creates a demo product directory under ./demo/zelto, starts the
# network host stand-in, the Hipercard module and the terminal manager on it, sends one
# terminal request and leaves the services running until Ctrl-C.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/instala-dependencias.sh
export TZ=America/Sao_Paulo
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)"
bin="$PWD/build"

export ZELTO_ROOT="$PWD/demo/zelto"
rm -rf "$PWD/demo"
mkdir -p "$ZELTO_ROOT"/{bin,config/empresas,tmp,log,audit}
porta=${PORTA_LANVEK:-4096}

# comunic.cnf: a 2-byte header (312) and 130-byte records, little-endian words.
registro() {  # bytes of the record's start (printf escapes), padded with zeros to 130
  local inicio=$1 tam
  printf "$inicio" >>"$ZELTO_ROOT/config/comunic.cnf"
  tam=$(printf "$inicio" | wc -c)
  head -c $((130 - tam)) /dev/zero >>"$ZELTO_ROOT/config/comunic.cnf"
}
printf '\x38\x01' >"$ZELTO_ROOT/config/comunic.cnf"
registro '\x03\x00\x00\x00'          # terminal interface: TCP/IP
registro '\x02\x00\x33\x00\x33\x00'  # network 51 (Hipercard) served by module 51
printf '[Geral]\r\nPortaLanvek=%s\r\n' "$porta" >"$ZELTO_ROOT/config/lanvek.ini"

pids=()
encerra() {
  echo
  echo "Stopping the services..."
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
}
trap encerra EXIT
trap 'exit 0' INT TERM

cd "$ZELTO_ROOT/bin"
"$bin/standins/host/host" --diario "$ZELTO_ROOT/log/host.diario" &
pids+=($!)
"$bin/hipercard_module/mardol" >"$ZELTO_ROOT/log/mardol.console" 2>&1 &
pids+=($!)
"$bin/terminal_manager/lanvek" >"$ZELTO_ROOT/log/lanvek.console" 2>&1 &
pids+=($!)

echo "Product root: $ZELTO_ROOT"
echo "Waiting for the terminal manager on port $porta..."
for _ in $(seq 1 60); do
  if (exec 3<>"/dev/tcp/127.0.0.1/$porta") 2>/dev/null; then break; fi
  sleep 1
done

echo
echo "A terminal request (class 1, function 0x40, routed by its first field to module 51):"
"$bin/standins/terminal/terminal" --porta "$porta" --versao 0x300 --classe 1 --funcao 0x40 \
  --terminal 00000001 --empresa LOJA0001 --campo 51 --campo "" || true

echo
echo "Monitor messages: $ZELTO_ROOT/tmp/arq_*.msg; audit files: $ZELTO_ROOT/audit/"
echo "Consoles: $ZELTO_ROOT/log/lanvek.console, $ZELTO_ROOT/log/mardol.console;"
echo "host journal: $ZELTO_ROOT/log/host.diario"
echo "The services keep running; press Ctrl-C to stop them."
while true; do sleep 3600; done
