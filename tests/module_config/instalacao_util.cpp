/*
 * Builds the installation tree used by the module_config tests. The constructor writes comunic.cnf
 * and, if a mode is given, ZELTOCFG.INI; Empresa pads a password and passes it to EmpresaCampo,
 * which writes the company file with that field scrambled.
 */
#include "tests/module_config/instalacao_util.h"

#include <sys/stat.h>

#include <span>

#include "module_config/senha_empresa.h"
#include "tests/module_config/leitores_servicos.h"

InstalacaoTesken::InstalacaoTesken(const char* modo) {
  raiz.Escreve("config/comunic.cnf", ComunicDemo("00000042"));
  if (modo != nullptr)
    raiz.Escreve("config/ZELTOCFG.INI", std::string("[Config]\r\nTipoConfZelto=") + modo + "\r\n");
}

void InstalacaoTesken::EmpresaCampo(const std::string& codigo, const std::string& campo8) const {
  std::string arquivo(688, '\0');
  arquivo[0] = 0x00;
  arquivo[1] = 0x02;
  auto* campo = reinterpret_cast<uint8_t*>(arquivo.data() + kPosSenhaEmpresa);
  for (size_t i = 0; i < kTamSenhaEmpresa && i < campo8.size(); ++i)
    campo[i] = static_cast<uint8_t>(campo8[i]);
  // Scrambled over the full field, zero padding included, after the clear bytes are in place.
  CifraSenhaEmpresa(std::span<uint8_t>(campo, kTamSenhaEmpresa));
  raiz.Escreve("config/" + codigo + ".cnf", arquivo);
}

void InstalacaoTesken::Empresa(const std::string& codigo, const std::string& senha) const {
  // The min keeps the unsigned subtraction from wrapping when the password exceeds the field;
  // EmpresaCampo then cuts the excess.
  EmpresaCampo(codigo, senha + std::string(kTamSenhaEmpresa - std::min(senha.size(), kTamSenhaEmpresa), '\0'));
}

bool InstalacaoTesken::Existe(const std::string& relativo) const {
  struct stat st{};
  return stat((raiz.raiz() + "/" + relativo).c_str(), &st) == 0;
}

std::string DirTrevalinReal() { return std::string(ZELTO_BIN_DIR) + "/module_config"; }
std::string DirTrevalinFalsa(const std::string& variante) {
  return std::string(ZELTO_BIN_DIR) + "/tests/trevalin_falsas/" + variante;
}
