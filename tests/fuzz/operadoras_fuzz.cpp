// libFuzzer target: a module's operator-table load ('r' items on lanvek's reply queue),
// the first byte naming the module (1-249) and the rest the message, into the default
// list (company "*...") or the open company "LOJA0001"'s; then a terminal of that company
// asks for the operators. The load keeps one node per network, of whole 23-byte records;
// the reply is one frame within 4,096 bytes whose node count matches the nodes it
// carries. The dump file (written on every load) and the frame pass the last-pass mask,
// and every audit record is read back without a card number in clear.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "basico/os2/semaforo.h"
#include "terminal_manager/bin/decisao_bin.h"
#include "terminal_manager/companies/empresas_abertas.h"
#include "terminal_manager/operators/operadoras.h"
#include "tests/comum/cabecalho_pdv_util.h"
#include "tests/fuzz/ambiente_lanvek.h"
#include "tests/fuzz/audit_conferido.h"
#include "wire/bytes_le.h"
#include "wire/classes_funcao.h"
#include "wire/servico_resposta.h"

using fuzz::Confere;

namespace {

// The open-company table lives for the run (one per input would be the pace): its one
// entry, "LOJA0001", loses its list before each input.
struct Ambiente {
  Ambiente() {
    lanvek.cfg.HabilitaDumpRanges = 1;
    Confere(empresas.Cria(4));
    loja = empresas.IncluiEmpresaAberta("LOJA0001", {});
    Confere(loja != nullptr);
  }
  fuzz::AmbienteLanvek lanvek;
  fuzz::AuditConferido audit{lanvek.rascunho.dir() + "/zelto"};
  ContextoBins bins{lanvek.cfg};
  lanvek::TabEmpresasAbertas empresas{bins};
  lanvek::EmpresaAberta* loja = nullptr;
};

void ConfereLista(const ListaOperadoras& lista) {
  std::set<uint16_t> redes;
  for (const NoOperadoras& no : lista.nos) {
    Confere(redes.insert(no.redeAutorizadora).second);
    Confere(!no.registros.empty());
  }
}

// The dump files' lines, then the files go.
void ConfereDump(const std::string& dir) {
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
    if (e.path().extension() != ".txt") continue;
    std::ifstream f(e.path(), std::ios::binary);
    for (std::string linha; std::getline(f, linha);) fuzz::ConfereMascara(linha);
    std::filesystem::remove(e.path(), ec);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t n) {
  static Ambiente* amb = new Ambiente();  // lives for the whole run
  if (n < 1) return 0;
  const int modulo = 1 + bytes[0] % 249;
  lanvek::EmpresaAberta* loja = amb->loja;
  loja->operadoras.reset();
  ContextoOperadoras operadoras(amb->lanvek.cfg, amb->lanvek.versao, amb->empresas);
  {
    GuardaMutex trava(amb->lanvek.mtxEmpresas);
    CarregaOperadoras(operadoras, modulo, std::span<const uint8_t>(bytes + 1, n - 1));
  }
  ConfereLista(operadoras.padrao);
  if (loja->operadoras) ConfereLista(*loja->operadoras);
  ConfereDump(amb->audit.dir());

  ContextoRecepcao ctx(amb->lanvek.mtxPedidos, amb->lanvek.mtxEmpresas, amb->lanvek.audit, 8);
  fuzz::TransporteGuardado transporte;
  ctx.transporte.store(&transporte);
  ctx.operadoras = &operadoras;
  std::vector<uint8_t> msg;
  Confere(MontaMensagemPdv(CamposPdv(kClasseTransacao, kFuncServicoF1, "LOJA0001", "00000011", kVersao0300),
                           wire::ComoBytes(std::string_view("17\0", 3)), msg) == kMsgOk);
  SessaoPdv sessao;
  sessao.empresa = {'L', 'O', 'J', 'A', '0', '0', '0', '1'};
  sessao.terminal = {'0', '0', '0', '0', '0', '0', '1', '1'};
  sessao.numeroTerminal = 11;
  sessao.conexao = 7;
  sessao.versaoPedido = kVersao0300;
  {
    TravaPedidos t(amb->lanvek.mtxPedidos);
    RespondeOperadoras(ctx, t, msg, sessao);
  }
  Confere(transporte.quadros.size() == 1);
  const std::vector<uint8_t>& q = transporte.quadros[0];
  Confere(q.size() <= kMaxRespostaOperadoras);
  const std::vector<uint8_t> resposta(q.begin() + 2, q.end());
  std::span<const uint8_t> dados;
  Confere(DadosMensagemPdv(resposta, dados) == kMsgOk);
  if (resposta[kPosClasse] == kClasseRespostaLocal) {
    // The long item 'C': the count, then each node: network (3), count (2), its records.
    LeitorServicos leitor(dados);
    ServicoResposta item;
    Confere(leitor.Proximo(item) == 1 && item.longo && item.tag == 'C' && item.dados.size() >= 2);
    const std::span<const uint8_t> x = item.dados;
    const int nos = NumeroDeTexto(x, 2);
    size_t pos = 2;
    int lidos = 0;
    while (pos < x.size()) {
      Confere(pos + 5 <= x.size());
      pos += 5 + static_cast<size_t>(NumeroDeTexto(x.subspan(pos + 3), 2)) * kTamRegistroOperadora;
      ++lidos;
    }
    Confere(pos == x.size() && lidos == nos && nos > 0);
    Confere(leitor.Proximo(item) == 1 && item.tag == kServicoVersao);
  }
  (void)amb->audit.Registros();
  return 0;
}
