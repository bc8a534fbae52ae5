#!/usr/bin/env bash
# Installs what building, testing and running the suite needs on Debian 12.
set -euo pipefail
pacotes=(build-essential cmake g++ libgtest-dev libgmock-dev libbenchmark-dev
         libmbedtls-dev tzdata clang lld
         qt6-base-dev qt6-translations-l10n fonts-liberation xvfb strace
         libcurl4-openssl-dev python3-pyftpdlib poppler-utils)
faltam=()
for p in "${pacotes[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || faltam+=("$p")
done
if ((${#faltam[@]})); then
  sudo_=""
  [ "$(id -u)" -eq 0 ] || sudo_="sudo"
  $sudo_ apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo_ apt-get install -y "${faltam[@]}"
fi
