// libFuzzer target: a file of the pending-transaction directory, as a program outside the
// service drops it (its name, then its contents), handed to the poller's treatment of one
// file with every module connected and the real dispatch. A name qualifies exactly when
// its text after the first '.' is not "tmp"; a file below 32 bytes stays where it is,
// anything longer is gone afterwards, sent to a module only as a message the intake
// would take, and leaves one audit record ('P' sent, 'p' dropped) with no card number in
// clear.
#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "terminal_manager/bin/listas_cartoes.h"
#include "terminal_manager/companies/carga_empresa.h"
#include "terminal_manager/companies/links_carga.h"
#include "terminal_manager/links/despacho.h"
#include "terminal_manager/pending/pendencias.h"
#include "tests/fuzz/ambiente_lanvek.h"
#include "tests/fuzz/audit_conferido.h"
#include "tests/terminal_manager/links/modulos_parados.h"
#include "wire/cabecalho_pdv.h"

using fuzz::Confere;

namespace {

struct SemCarga : lanvek::GanchosCargaEmpresa {
  bool ModuloAtivo(int) override { return false; }
  void EnviaPedidoCarga(int, std::span<const uint8_t, 8>, std::span<const uint8_t>) override {}
  void Pausa(unsigned) override {}
};

// Every module linked and connected, each network served by the module of its number;
// the sends are kept.
struct ModulosQueRecebem : ModulosParados {
  bool ModuloAtivo(int) override { return true; }
  bool ModuloConectado(int) override { return true; }
  int TabRedeModulo(int rede) override { return rede; }
  int EnviaMsgZelto(ContextoRecepcao&, const TravaPedidos&, int m, std::vector<uint8_t>& msg,
                    SessaoPdv* sessao, bool) override {
    Confere(sessao == nullptr);  // nobody waits for an answer
    Confere(NumeroModuloValido(m));
    enviadas.push_back(msg);
    return 1;
  }
  std::vector<std::vector<uint8_t>> enviadas;
};

struct Ambiente {
  Ambiente() { Confere(std::filesystem::create_directory(lanvek.rascunho.dir() + "/zelto/pendencia")); }
  fuzz::AmbienteLanvek lanvek;
  fuzz::AuditConferido audit{lanvek.rascunho.dir() + "/zelto"};
};

// The name rule as the dropper reads it.
bool Qualifica(const std::string& nome) {
  if (nome.empty() || nome == "." || nome == "..") return false;
  const size_t ponto = nome.find('.');
  if (ponto == std::string::npos) return true;
  std::string ext = nome.substr(ponto + 1);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext != "tmp";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t n) {
  static Ambiente* amb = new Ambiente();  // lives for the whole run
  if (n == 0) return 0;
  // The first byte's low bits give the name's length (0-7); its characters follow, from
  // letters, digits and '.', and the rest is the file.
  const size_t tamNome = std::min<size_t>(bytes[0] % 8, n - 1);
  static constexpr char kLetras[] = "TMPtmp.aZ09x";
  std::string nome;
  for (size_t i = 1; i <= tamNome; ++i) nome += kLetras[bytes[i] % (sizeof kLetras - 1)];
  Confere(NomeArquivoPendencia(nome) == Qualifica(nome));
  const std::span<const uint8_t> conteudo(bytes + 1 + tamNome, n - 1 - tamNome);
  if (!NomeArquivoPendencia(nome)) return 0;

  ContextoBins bins(amb->lanvek.cfg);
  lanvek::TabEmpresasAbertas empresas(bins);
  Confere(empresas.Cria(4));  // a small table: a large one per input would be the pace
  SemCarga semCarga;
  lanvek::CargaEmpresas carga(empresas, amb->lanvek.cfg, semCarga);
  EmpresasTronsa tronsa;
  ContextoRecepcao ctx(amb->lanvek.mtxPedidos, amb->lanvek.mtxEmpresas, amb->lanvek.audit, 8);
  ctx.transporte.store(&amb->lanvek.transporte);
  ctx.carga = &carga;
  ctx.tronsa = &tronsa;
  ModulosQueRecebem modulos;
  DespachoLanvek despacho(amb->lanvek.cfg, amb->lanvek.versao, bins, modulos);
  ctx.despacho = &despacho;
  LeitorPendencias leitor(ctx, modulos);

  const std::string caminho = amb->lanvek.rascunho.Escreve("zelto/pendencia/" + nome, conteudo);
  const ResultadoPendencia r = leitor.TrataPendencia(caminho);
  const bool curta = conteudo.size() < kMinArquivoPendencia;
  Confere((r == ResultadoPendencia::Curta) == curta);
  Confere(r == ResultadoPendencia::Curta || r == ResultadoPendencia::Enviada ||
          r == ResultadoPendencia::Descartada);
  Confere(std::filesystem::exists(caminho) == curta);
  Confere(modulos.enviadas.size() == (r == ResultadoPendencia::Enviada ? 1u : 0u));
  for (const std::vector<uint8_t>& m : modulos.enviadas) {
    // A whole current-header message below the 0x400 layout (a legacy header grows into
    // it), its data within its bytes.
    Confere(m.size() >= kTamCabecalhoPdv);
    Confere(wire::LeU16(m, kPosVersao) < kVersao0400);
    Confere(wire::LeU16(m, kPosTamDados) <= m.size() - kTamCabecalhoPdv);
  }
  const std::vector<RegistroAuditLido> registros = amb->audit.Registros();
  size_t enviadas = 0, descartadas = 0;
  for (const RegistroAuditLido& reg : registros) {
    enviadas += reg.tipo == kAuditPendenciaEnviada;
    descartadas += reg.tipo == kAuditPendenciaDescartada;
  }
  Confere(enviadas == (r == ResultadoPendencia::Enviada ? 1u : 0u));
  Confere(descartadas == (r == ResultadoPendencia::Descartada ? 1u : 0u));
  std::error_code ec;
  std::filesystem::remove(caminho, ec);
  return 0;
}
