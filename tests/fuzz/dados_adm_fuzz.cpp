// libFuzzer target: the Adm data a terminal sends, as the data of a class-1 0x55 request
// (the "Adm:" field, the flag field, the fourth field, the count and codes) or of a
// version-0x300 confirmation whose "Adm:" field the dispatch exports, the first byte
// choosing which and whether the 'A' traces are on. A 0x55 request makes at most one
// kind-512 mirror record of 584 bytes whose code count stays within 32, and always one
// reply; a confirmation makes at most one kind-513 or kind-516 record. The mirror records
// and the replies pass the last-pass mask, and every audit record is read back without a
// card number in clear.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "basico/espelho.h"
#include "terminal_manager/adm/dados_adm.h"
#include "tests/comum/cabecalho_pdv_util.h"
#include "tests/fuzz/ambiente_lanvek.h"
#include "tests/fuzz/audit_conferido.h"
#include "wire/bytes_le.h"
#include "wire/classes_funcao.h"

using fuzz::Confere;

namespace {

// The terminals' transport that also counts the frames sent.
struct TransporteContado : fuzz::TransporteConferido {
  void EnviaRespostaPdv(const TravaPedidos& t, SessaoPdv& s, std::span<const uint8_t> quadro) override {
    fuzz::TransporteConferido::EnviaRespostaPdv(t, s, quadro);
    ++quadros;
  }
  int quadros = 0;
};

struct Ambiente {
  Ambiente() {
    Confere(std::filesystem::create_directory(lanvek.rascunho.dir() + "/zelto/config"));
    lanvek.rascunho.Escreve("zelto/config/zelto.ini",
                            wire::ComoBytes("[EspelhoLog]\r\nGeraEspelhoLog=1\r\n"));
    ReiniciaEspelho();
  }
  fuzz::AmbienteLanvek lanvek;
  fuzz::AuditConferido audit{lanvek.rascunho.dir() + "/zelto"};
  std::string espelho = lanvek.rascunho.dir() + "/zelto/espelho.log";
};

// Every mirror record written since the last call (the day files are then removed).
std::vector<std::string> RegistrosEspelho(const std::string& dir) {
  std::vector<std::string> r;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
    std::ifstream f(e.path(), std::ios::binary);
    const std::string s((std::istreambuf_iterator<char>(f)), {});
    size_t p = 0;
    while (p + 2 <= s.size()) {
      const size_t tam = wire::LeU16(wire::ComoBytes(s), p) + 2u;
      Confere(p + tam <= s.size());  // records are whole
      r.push_back(s.substr(p, tam));
      p += tam;
    }
    Confere(p == s.size());
    std::filesystem::remove(e.path(), ec);
  }
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t n) {
  static Ambiente* amb = new Ambiente();  // lives for the whole run
  if (n < 2) return 0;
  const bool confirmacao = bytes[0] & 1;
  amb->lanvek.cfg.DepuracaoDadosAdm = (bytes[0] & 2) != 0;
  // A confirmation's function code is the second byte's (0xF0 reads the service field).
  const uint8_t funcao = confirmacao ? bytes[1] : kFuncDadosAdm;
  std::vector<uint8_t> msg;
  if (MontaMensagemPdv(CamposPdv(confirmacao ? kClasseConfirmacao : kClasseTransacao, funcao,
                                 "LOJA0001", "00000012", kVersao0300),
                       std::span<const uint8_t>(bytes + 2, n - 2), msg) != kMsgOk)
    return 0;

  ContextoRecepcao ctx(amb->lanvek.mtxPedidos, amb->lanvek.mtxEmpresas, amb->lanvek.audit, 8);
  TransporteContado transporte;
  ctx.transporte.store(&transporte);
  SessaoPdv sessao;
  sessao.empresa = {'L', 'O', 'J', 'A', '0', '0', '0', '1'};
  sessao.terminal = {'0', '0', '0', '0', '0', '0', '1', '2'};
  sessao.numeroTerminal = 12;
  sessao.conexao = 7;
  sessao.versaoPedido = kVersao0300;
  {
    TravaPedidos t(amb->lanvek.mtxPedidos);
    if (confirmacao)
      ExportaDadosAdmConfirmacao(ctx, t, sessao, msg);
    else
      TrataDadosAdm(ctx, t, msg, sessao);
  }

  const std::vector<std::string> registros = RegistrosEspelho(amb->espelho);
  Confere(registros.size() <= 1);
  for (const std::string& r : registros) {
    const std::span<const uint8_t> b = wire::ComoBytes(r);
    fuzz::ConfereMascara(b);
    if (!confirmacao) {
      Confere(wire::LeU16(b, 2) == 512);
      Confere(r.size() == kTamCabecalhoEspelhoCurto + kTamRegistroAdm512);
      const std::span<const uint8_t> dados = b.subspan(kTamCabecalhoEspelhoCurto);
      Confere(dados[102] <= kMaxCodigosAdm && dados[103] == 0);
    } else if (wire::LeU16(b, 2) == kMarcaEspelhoLongo) {
      Confere(wire::LeU16(b, 6) == 516);
    } else {
      Confere(wire::LeU16(b, 2) == 513);
    }
  }
  Confere(transporte.quadros == (confirmacao ? 0 : 1));
  // The traces only when asked for (the reply leaves its own record).
  for (const RegistroAuditLido& r : amb->audit.Registros())
    Confere(r.tipo != kAuditDadosAdm || amb->lanvek.cfg.DepuracaoDadosAdm);
  return 0;
}
