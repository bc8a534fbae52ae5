# Sourced by demo.sh: writes the settings of a demo product root for one company.
#
#   escreve_raiz_demo RAIZ PORTA EMPRESA ESTABELECIMENTO BINS
#
# RAIZ/config gets: comunic.cnf (TCP/IP terminals, network 51 served by module 51, the
# Hipercard host address on its link, store number 12345), lanvek.ini (main port), HIPERCARD.INI (the
# establishment and the card range of the module), <EMPRESA>.cnf (the company file),
# 00000000.cnf (the installation's, for tesken; both with the password SENHA001 stored
# scrambled) and ConfLog.ini (one transaction log a day per company).
#
# The settings hold company passwords: the root's directories are made 0700 and the
# settings files 0600 (also when they were there before: the services keep the modes
# they find).

# Writes printf-escaped bytes into a file at a byte offset, leaving the rest as it is.
grava_em() {  # ARQUIVO DESLOCAMENTO BYTES
  printf "$3" | dd of="$1" bs=1 seek="$2" conv=notrunc status=none
}

# A file of N zero bytes; a new one is made 0600.
zeros() {  # ARQUIVO N
  (umask 077 && head -c "$2" /dev/zero >"$1")
}

# comunic.cnf: a 16-bit header (312) and 130-byte records, little-endian words.
escreve_comunic_demo() {  # ARQUIVO ENDERECO_HOST LOJA
  local arq=$1 registro
  registro=$(mktemp)
  printf '\x38\x01' >"$arq"
  # Terminal interface: mode 0 (TCP/IP); administrative replies plain (word at 106).
  zeros "$registro" 130
  grava_em "$registro" 0 '\x03\x00\x00\x00'
  grava_em "$registro" 106 '\x01\x00'
  cat "$registro" >>"$arq"
  # Network 51 (Hipercard) served by module 51.
  zeros "$registro" 130
  grava_em "$registro" 0 '\x02\x00\x33\x00\x33\x00'
  cat "$registro" >>"$arq"
  # The Hipercard network (46 in this file) on link 7, with its host address at 32...
  zeros "$registro" 130
  grava_em "$registro" 0 '\x01\x00\x2e\x00\x07\x00'
  grava_em "$registro" 32 "$2"
  cat "$registro" >>"$arq"
  # ...and link 7, whose kind 0 makes the module take that address.
  zeros "$registro" 130
  grava_em "$registro" 0 '\x00\x00\x07\x00\x00\x00'
  cat "$registro" >>"$arq"
  # The store number that the report program shows (type 5; the services skip it).
  zeros "$registro" 130
  grava_em "$registro" 0 '\x05\x00'
  grava_em "$registro" 2 "$3"
  cat "$registro" >>"$arq"
  rm -f "$registro"
}

# The company password as the company file stores it: 8 bytes, NUL-padded, each byte
# scrambled with the stored byte before it and the two constants of the file format,
# read from the header that the configuration program and its tests share.
senha_empresa_cifrada() {  # SENHA -> printf escapes of the 8 stored bytes
  local cabecalho soma xor senha=$1 i c anterior=0 saida=""
  cabecalho="$(dirname "${BASH_SOURCE[0]}")/../module_config/senha_empresa.h"
  soma=$(sed -n 's/.*kSenhaEmpresaSoma = \(0x[0-9A-Fa-f]*\);.*/\1/p' "$cabecalho")
  xor=$(sed -n 's/.*kSenhaEmpresaXor = \(0x[0-9A-Fa-f]*\);.*/\1/p' "$cabecalho")
  for ((i = 0; i < 8; i++)); do
    c=0
    ((i < ${#senha})) && c=$(printf '%d' "'${senha:i:1}")
    c=$(((((c ^ xor) + soma) & 255) ^ anterior))
    saida+=$(printf '\\x%02x' "$c")
    anterior=$c
  done
  printf '%s' "$saida"
}

# The company file as the suite's configurator writes it, 688 bytes: format word 0x200,
# the time-out for host answers (seconds), the option word, the company password
# (scrambled) and a validity of 30 days for the terminal-open block.
escreve_conf_empresa_demo() {  # ARQUIVO TIMEOUT_SEGUNDOS SENHA
  local arq=$1
  zeros "$arq" 688
  grava_em "$arq" 0 '\x00\x02'
  grava_em "$arq" 16 "$(printf '\\x%02x\\x%02x' $(($2 & 255)) $(($2 >> 8)))"
  grava_em "$arq" 18 '0000A000'
  grava_em "$arq" 28 "$(senha_empresa_cifrada "$3")"
  grava_em "$arq" 88 '30'
  chmod 600 "$arq"
}

escreve_raiz_demo() {  # RAIZ PORTA EMPRESA ESTABELECIMENTO BINS
  local raiz=$1 porta=$2 empresa=$3 estab=$4 bins=$5 umask_antes
  umask_antes=$(umask)
  umask 077
  mkdir -p "$raiz"/{bin,config/empresas,tmp,log,audit}
  chmod 700 "$raiz" "$raiz"/{bin,config,config/empresas,tmp,log,audit}
  escreve_comunic_demo "$raiz/config/comunic.cnf" "00000042" "12345"
  printf '[Geral]\r\nPortaLanvek=%s\r\nTempoEsperaInicializacao=1\r\n' "$porta" \
    >"$raiz/config/lanvek.ini"
  printf '[Geral]\r\nCodigoEstabelecimento=%s\r\nBins=%s\r\n[Ticket]\r\nMascaraCartao=1\r\n' \
    "$estab" "$bins" >"$raiz/config/HIPERCARD.INI"
  escreve_conf_empresa_demo "$raiz/config/$empresa.cnf" 10 SENHA001
  # The installation's own company file: tesken (mono-company) asks for its password.
  escreve_conf_empresa_demo "$raiz/config/00000000.cnf" 10 SENHA001
  printf '[Log]\r\nTipoLog=3\r\nDataInicio=01012020\r\n' >"$raiz/config/ConfLog.ini"
  find "$raiz/config" -type f -exec chmod 600 {} +
  umask "$umask_antes"
}
