// libFuzzer target: the EMV table files of a company, the first byte choosing which the
// rest is: a network's source ("Tab_%04u.emv", the network from the second byte), the
// slot types ("Geral.emv") or the multi-brand source ("multibandeiraII.ini"), each
// followed by the generation of a consolidated file (kind from the first byte) and its
// hash entries read back into an open reply's items; or a consolidated file itself
// ("Consolidado.emv" and its MAID kinds), followed by a terminal's table request (its
// four numbers from the second to ninth bytes). The consolidated file always holds a
// 10-character version and whole hash entries; a table reply counts the records it
// carries, each within the request's record size; every frame to the terminal passes the
// last-pass mask, and every audit record is read back without a card number in clear.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "basico/os2/perfil.h"
#include "terminal_manager/emv/consolidado_emv.h"
#include "terminal_manager/emv/multibandeira.h"
#include "terminal_manager/emv/tabelas_emv.h"
#include "tests/comum/cabecalho_pdv_util.h"
#include "tests/fuzz/ambiente_lanvek.h"
#include "tests/fuzz/audit_conferido.h"
#include "wire/bytes_le.h"
#include "wire/classes_funcao.h"
#include "wire/servico_resposta.h"

using fuzz::Confere;

namespace {

constexpr char kEmpresa[] = "EMP00001";

struct Ambiente {
  Ambiente() {
    std::filesystem::create_directories(lanvek.rascunho.dir() + "/zelto/config/empresas/" + kEmpresa);
    Confere(lanvek::LocalEmvDe(kEmpresa, "", local));
  }
  std::string Arquivo(const std::string& nome) const {
    return lanvek.rascunho.dir() + "/zelto/config/empresas/" + kEmpresa + "/" + nome;
  }
  fuzz::AmbienteLanvek lanvek;
  fuzz::AuditConferido audit{lanvek.rascunho.dir() + "/zelto"};
  lanvek::LocalEmv local;
};

// The items of an open reply whose header is a request of the company's terminal.
void ItensAbertura(const lanvek::EstadoTabelaEmv& estado) {
  std::vector<uint8_t> resposta;
  Confere(MontaMensagemPdv(CamposPdv(kClasseRespostaLocal, 0, kEmpresa, "PDV00001", kVersao0300), {},
                           resposta) == kMsgOk);
  lanvek::IncluiItensHashEmv(resposta, estado);
  std::span<const uint8_t> dados;
  Confere(DadosMensagemPdv(resposta, dados) == kMsgOk);
  LeitorServicos leitor(dados);
  ServicoResposta item;
  while (leitor.Proximo(item) == 1) Confere(item.tag == 'R');
  fuzz::ConfereMascara(resposta);
}

// A source, then the generation of kind `tipo` and its hashes read back.
void Gera(Ambiente& amb, const std::string& nome, std::span<const uint8_t> conteudo, int tipo) {
  const std::string caminho = amb.lanvek.rascunho.Escreve(
      "zelto/config/empresas/" + std::string(kEmpresa) + "/" + nome, conteudo);
  std::string fonte;
  const int indicador = lanvek::ProcuraFonteMultibandeira(kEmpresa, fonte);
  lanvek::AmbienteEmv ambiente{lanvek::RecursosDoSistema(), (conteudo.size() & 1) != 0};
  Confere(lanvek::GeraConsolidadoEmv(ambiente, amb.local, "00000000", indicador, tipo));
  lanvek::EstadoTabelaEmv estado;
  lanvek::CarregaHashesEmv(ambiente, estado, amb.local, tipo);
  Confere(estado.versao.size() == lanvek::kTamVersaoEmv);
  for (const std::string& h : estado.hashes) Confere(h.size() == lanvek::kTamEntradaHashEmv);
  ItensAbertura(estado);
  if (indicador != lanvek::kSemMultibandeira)
    for (const char* aid : {"A0000000031010", "A0000000041010", ""}) {
      std::string a(aid);
      a.resize(32, '0');
      (void)lanvek::QuemProcessaAid(a, fonte, indicador);  // any number the file says
    }
  std::error_code ec;
  std::filesystem::remove(caminho, ec);
}

// A consolidated file and a table request on it.
void Pedido(Ambiente& amb, std::span<const uint8_t> numeros, bool maid,
            std::span<const uint8_t> conteudo) {
  const int tipo = maid ? lanvek::kTipoConsolidadoDup : lanvek::kTipoConsolidado;
  const std::string caminho = amb.lanvek.rascunho.Escreve(
      "zelto/config/empresas/" + std::string(kEmpresa) + "/" + lanvek::NomeConsolidado(tipo), conteudo);
  std::vector<uint8_t> dados(numeros.begin(), numeros.end());
  if (maid) {
    const std::string campo = std::string("\0MAID:1", 7) + '\0';
    dados.insert(dados.end(), campo.begin(), campo.end());
  }
  std::vector<uint8_t> msg;
  Confere(MontaMensagemPdv(CamposPdv(kClasseTransacao, kFuncTabelaEmv, kEmpresa, "PDV00001", kVersao0300),
                           dados, msg) == kMsgOk);
  ContextoRecepcao ctx(amb.lanvek.mtxPedidos, amb.lanvek.mtxEmpresas, amb.lanvek.audit, 8);
  fuzz::TransporteGuardado transporte;
  ctx.transporte.store(&transporte);
  SessaoPdv sessao;
  std::copy_n(kEmpresa, 8, sessao.empresa.begin());
  std::copy_n("PDV00001", 8, sessao.terminal.begin());
  sessao.numeroTerminal = 1;
  sessao.conexao = 7;
  sessao.versaoPedido = kVersao0300;
  {
    TravaPedidos t(amb.lanvek.mtxPedidos);
    RespondeTabelaEmv(ctx, t, msg, sessao, false, false);
  }
  Confere(transporte.quadros.size() == 1);
  const std::vector<uint8_t>& q = transporte.quadros[0];
  const std::vector<uint8_t> resposta(q.begin() + 2, q.end());
  std::span<const uint8_t> corpo;
  Confere(DadosMensagemPdv(resposta, corpo) == kMsgOk);
  if (resposta[kPosClasse] == kClasseRespostaLocal) {
    // One long 'R' item: "05", the version, the count, then that many NUL-ended records.
    LeitorServicos leitor(corpo);
    ServicoResposta item;
    Confere(leitor.Proximo(item) == 1 && item.tag == 'R' && item.dados.size() >= 14);
    Confere(leitor.Proximo(item) == 0);
    LeitorServicos de_novo(corpo);
    de_novo.Proximo(item);
    const size_t registros = wire::LeU16(item.dados, 12);
    size_t nuls = 0, inicio = 14;
    for (size_t i = 14; i < item.dados.size(); ++i)
      if (item.dados[i] == 0) {
        Confere(i - inicio <= kMaxRegistroPedidoEmv);
        ++nuls;
        inicio = i + 1;
      }
    Confere(nuls == std::max<size_t>(registros, 1));
    Confere(item.dados.back() == 0);
  }
  std::error_code ec;
  std::filesystem::remove(caminho, ec);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t n) {
  static Ambiente* amb = new Ambiente();  // lives for the whole run
  if (n < 9) return 0;
  const std::span<const uint8_t> resto(bytes + 9, n - 9);
  const int tipo = (bytes[0] >> 2) % 2;  // the kinds of one company: 0 and 1
  switch (bytes[0] % 4) {
    case 0: {
      char nome[32];
      std::snprintf(nome, sizeof nome, "Tab_%04d.emv", lanvek::kRedesEmv[bytes[1] % lanvek::kNumRedesEmv]);
      Gera(*amb, nome, resto, tipo);
      break;
    }
    case 1:
      Gera(*amb, "Geral.emv", resto, tipo);
      break;
    case 2:
      Gera(*amb, "multibandeiraII.ini", resto, tipo);
      break;
    default:
      Pedido(*amb, std::span<const uint8_t>(bytes + 1, 8), (bytes[0] & 4) != 0, resto);
      break;
  }
  (void)amb->audit.Registros();
  return 0;
}
