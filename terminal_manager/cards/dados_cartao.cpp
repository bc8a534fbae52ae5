#include "terminal_manager/cards/dados_cartao.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "basico/chave_cartao.h"
#include "basico/cripto.h"
#include "basico/mascara_cartao.h"
#include "basico/mascara_trilhas.h"
#include "terminal_manager/companies/chave_cartao_empresa.h"
#include "wire/bytes_le.h"
#include "wire/cabecalho_pdv.h"

namespace {

constexpr char kPrefixoCifrado[] = "CripZelto:";
constexpr size_t kTamPrefixoCifrado = 10;
constexpr size_t kMinCampoCifrado = 25;  // the prefix and at least 15 hex characters
constexpr size_t kTamCartaoClaro = 20;   // 19 digits and the NUL

bool PrefixoSemCaixa(std::span<const uint8_t> campo, const char* prefixo, size_t n) {
  if (campo.size() < n) return false;
  for (size_t i = 0; i < n; ++i) {
    const auto a = static_cast<unsigned char>(campo[i]);
    const auto b = static_cast<unsigned char>(prefixo[i]);
    if (std::tolower(a) != std::tolower(b)) return false;
  }
  return true;
}

// The end of the field that starts at `inicio`: its NUL, or the data's end.
size_t FimCampo(std::span<const uint8_t> dados, size_t inicio) {
  const auto nul = std::find(dados.begin() + static_cast<std::ptrdiff_t>(inicio), dados.end(), 0);
  return static_cast<size_t>(nul - dados.begin());
}

// The data actually held: the header's length, but never past the bytes received.
std::span<uint8_t> DadosHeld(std::span<uint8_t> msg) {
  const size_t tam = std::min<size_t>(wire::LeU16(msg, kPosTamDados), msg.size() - kTamCabecalhoPdv);
  return msg.subspan(kTamCabecalhoPdv, tam);
}

}  // namespace

bool AbreCampoCartaoCifrado(std::vector<uint8_t>& msg, EstadoChaveCartaoCopia& chave,
                            lanvek::TabEmpresasAbertas& empresas, HMTX mtxEmpresas) {
  if (msg.size() <= kTamCabecalhoPdv) return false;
  const int16_t offset = wire::LeI16(msg, kPosCampoCartao);
  const std::span<uint8_t> dados = DadosHeld(msg);
  if (offset < 0 || static_cast<size_t>(offset) >= dados.size()) return false;
  const size_t inicio = static_cast<size_t>(offset);
  const size_t fim = FimCampo(dados, inicio);
  const std::span<const uint8_t> campo = dados.subspan(inicio, fim - inicio);
  if (campo.size() < kMinCampoCifrado || !PrefixoSemCaixa(campo, kPrefixoCifrado, kTamPrefixoCifrado))
    return false;

  if (!lanvek::ChaveCartaoCarregada(chave)) {
    lanvek::TextosChaveCartao textos;
    const std::string_view empresa(reinterpret_cast<const char*>(msg.data() + kPosEmpresa),
                                   kTamCodigoEmpresa);
    if (lanvek::LeArquivoChaveCartao(empresas, mtxEmpresas, empresa, textos, &chave) == 0) return false;
    if (!lanvek::ChaveCartaoCarregada(chave)) return false;
  }

  char claro[kTamCartaoClaro];
  const std::string_view hexa(reinterpret_cast<const char*>(campo.data()) + kTamPrefixoCifrado,
                              campo.size() - kTamPrefixoCifrado);
  if (DecifraCartao(claro, sizeof claro, hexa, chave.data() + lanvek::kPosMascaradaChaveCartao) !=
      kCartaoOk) {
    ApagaMemoria(claro, sizeof claro);
    return false;
  }
  // The field with its NUL (when it has one) becomes the digits and a NUL.
  const size_t tamClaro = std::strlen(claro) + 1;
  const size_t tamCampo = std::min(campo.size() + 1, dados.size() - inicio);
  const size_t pos = kTamCabecalhoPdv + inicio;
  std::memcpy(msg.data() + pos, claro, tamClaro);
  ApagaMemoria(claro, sizeof claro);
  const size_t menos = tamCampo - tamClaro;  // the field is at least 25 bytes, the digits at most 20
  msg.erase(msg.begin() + static_cast<std::ptrdiff_t>(pos + tamClaro),
            msg.begin() + static_cast<std::ptrdiff_t>(pos + tamCampo));
  wire::GravaU16(msg, kPosTamDados, static_cast<uint16_t>(wire::LeU16(msg, kPosTamDados) - menos));
  return true;
}

// ---- Audit masking --------------------------------------------------------------------

namespace {

struct MascaraFuncao {
  uint8_t funcao;
  int campoCartao;  // fields counted from 1; -1 none
  int campoInteiro;
};

constexpr MascaraFuncao kTabMascaraAudit[] = {
    {56, 3, 10}, {48, 2, -1}, {50, 1, -1}, {54, 1, -1}, {55, 1, -1}, {63, 3, 6},
    {32, 2, 3},  {34, 3, 4},  {35, 1, -1}, {36, 2, 3},  {38, 2, 3},  {39, 2, 3},
    {40, 2, 3},  {41, 1, 2},  {42, 3, 4},  {22, 1, -1}, {18, 2, 5},  {21, 2, -1},
};

constexpr uint8_t kFuncaoServico = 0xF0;
constexpr uint8_t kSeparadorCartao = 0x04;

void Preenche(std::span<uint8_t> s, size_t de) {
  for (size_t i = de; i < s.size(); ++i) s[i] = '*';
}

// The NUL-separated fields of `dados`, as spans into it; a last field without NUL counts.
template <typename F>
void PercorreCampos(std::span<uint8_t> dados, F&& f) {
  size_t pos = 0;
  for (int numero = 1; pos < dados.size(); ++numero) {
    const size_t fim = FimCampo(dados, pos);
    f(numero, dados.subspan(pos, fim - pos));
    pos = fim + 1;
  }
}

bool CampoCseg(std::span<const uint8_t> campo) {
  return campo.size() >= 6 && PrefixoSemCaixa(campo, "CSEG:", 5);
}

bool PrefixoNumero(std::span<const uint8_t> campo, const char* codigo) {
  const size_t n = std::strlen(codigo);
  return campo.size() >= n && std::memcmp(campo.data(), codigo, n) == 0;
}

// Service 125: fields 4 and 5 are cards; the further fields carry their kind first.
void MascaraAuditServico125(std::span<uint8_t> dados) {
  PercorreCampos(dados, [](int numero, std::span<uint8_t> campo) {
    if (numero <= 3) return;
    if (numero <= 5) {
      MascaraCartaoAudit(campo);
    } else if (PrefixoNumero(campo, "037")) {
      MascaraCartaoAudit(campo.subspan(3));
    } else if (PrefixoNumero(campo, "038")) {
      Preenche(campo, 3);
    } else if (PrefixoNumero(campo, "04") || PrefixoNumero(campo, "07")) {
      Preenche(campo, 2);
    } else if (PrefixoNumero(campo, "09")) {
      MascaraCartaoAudit(campo.subspan(2));
    }
  });
}

const MascaraFuncao* ProcuraFuncao(uint8_t funcao) {
  for (const MascaraFuncao& m : kTabMascaraAudit)
    if (m.funcao == funcao) return &m;
  return nullptr;
}

// The message has a layout the intake reads: a header whose data length is what arrived,
// in the current or the legacy form (the audit copy is taken before any conversion), or a
// header of version 0x400 and above, whose layout the module reads.
bool LeiauteLegivel(std::span<const uint8_t> msg) {
  if (msg.size() < kPosDadosAntigo) return false;
  if (wire::LeU16(msg, kPosVersao) >= kVersao0400) return msg.size() >= kTamCabecalhoPdv0400;
  if (msg.size() >= kTamCabecalhoPdv &&
      wire::LeU16(msg, kPosTamDados) + kTamCabecalhoPdv == msg.size())
    return true;
  return wire::LeU16(msg, kPosTamDadosAntigo) + kPosDadosAntigo == msg.size();
}

}  // namespace

// A card field keeps its first 6 characters; a second part after 0x04 (a second card)
// keeps its first 6 too.
void MascaraCartaoAudit(std::span<uint8_t> campo) {
  const auto sep = std::find(campo.begin(), campo.end(), kSeparadorCartao);
  const size_t fim1 = static_cast<size_t>(sep - campo.begin());
  Preenche(campo.subspan(0, fim1), 6);
  if (sep != campo.end()) Preenche(campo.subspan(fim1 + 1), 6);
}

void MascaraAuditPdv(std::span<uint8_t> copia) {
  if (!LeiauteLegivel(copia)) {
    // No field can be trusted: every long digit run goes, whatever its check digit.
    MascaraNaoInterpretada(copia);
    return;
  }
  if (copia.size() <= kTamCabecalhoPdv) return;
  const std::span<uint8_t> dados = copia.subspan(kTamCabecalhoPdv);
  const uint16_t versao = wire::LeU16(copia, kPosVersao);
  const uint8_t classe = copia[kPosClasse];
  const uint8_t funcao = copia[kPosCodigoFuncao];
  const bool atual = versao < kVersao0400;

  if (atual && (classe == 1 || classe == 2)) {
    bool servico125 = false;
    if (funcao == kFuncaoServico && versao >= kVersao0300) {
      const size_t fim = FimCampo(dados, 0);
      servico125 = fim == 3 && std::memcmp(dados.data(), "125", 3) == 0;
    }
    if (servico125) {
      MascaraAuditServico125(dados);
    } else if (const MascaraFuncao* m = ProcuraFuncao(funcao)) {
      // From version 0x300 the two routing fields come first.
      const int salto = versao >= kVersao0300 ? 2 : 0;
      PercorreCampos(dados, [&](int numero, std::span<uint8_t> campo) {
        if (numero - salto == m->campoCartao) MascaraCartaoAudit(campo);
        if (numero - salto == m->campoInteiro) Preenche(campo, 0);
      });
    }
  }
  // Whatever the code says, the field the header names as the card field is a card, and a
  // security code is never kept.
  if (atual) {
    const int16_t offset = wire::LeI16(copia, kPosCampoCartao);
    if (offset >= 0 && static_cast<size_t>(offset) < dados.size()) {
      const size_t inicio = static_cast<size_t>(offset);
      MascaraCartaoAudit(dados.subspan(inicio, FimCampo(dados, inicio) - inicio));
    }
  }
  PercorreCampos(dados, [](int, std::span<uint8_t> campo) {
    if (CampoCseg(campo)) Preenche(campo, 5);
  });
  MascaraTrilhas(dados);
}
