#!/usr/bin/env bash
# Builds everything, creates a demo product directory under ./demo and starts the suite
# on it. Stop it with Ctrl-C.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/instala-dependencias.sh
export TZ=America/Sao_Paulo
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)"

export ZELTO_ROOT="$PWD/demo/zelto"
mkdir -p "$ZELTO_ROOT"/{bin,config/empresas,tmp,log,audit}
echo "Product root: $ZELTO_ROOT"
cd "$ZELTO_ROOT/bin"
"$OLDPWD/build/hipercard_module/mardol"; echo "mardol ended with code $?"
"$OLDPWD/build/terminal_manager/lanvek"; echo "lanvek ended with code $?"
