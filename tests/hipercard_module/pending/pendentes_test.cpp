// The pending table: entries, searches and limits; expiry of sales (the class-131 reply,
// state 5, the 0420 for function codes 48 to 63 only) and of sign-ons (the held requests
// answered); superseded entries. Driven in this process on a module context with an
// injected clock, its real link to a stand-in terminal manager, the real log engine and
// host message builder, and a stand-in of the host's side of the link.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "basico/os2/tempo.h"
#include "hipercard_module/companies/estabelecimentos.h"
#include "hipercard_module/contexto_modulo.h"
#include "hipercard_module/host/expiracao_pendentes.h"
#include "hipercard_module/pending/pendentes.h"
#include "hipercard_module/terminal/despacho.h"
#include "hipercard_module/terminal/fluxo.h"
#include "hipercard_module/terminal/resposta_pdv.h"
#include "txlog/escritor_log.h"
#include "txlog/leitor_log.h"
#include "tests/comum/raiz_util.h"
#include "tests/comum/relogio_util.h"
#include "tests/txlog/grava_log_util.h"
#include "tests/hipercard_module/modulo_util.h"
#include "wire/classes_funcao.h"

namespace {

class Pendentes : public ModuloTeste {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ModuloTeste::SetUp());
    ASSERT_NO_FATAL_FAILURE(PreparaTabelaEHost());
    ASSERT_NO_FATAL_FAILURE(DefineLog());
  }

  TabPendentes& Tabela() { return ModuloTeste::Pendentes(); }

  // EMPRESA1 loaded and signed on (its 0800 answered), BIN list consumed.
  void EmpresaAssinada(uint16_t timeout = 30) {
    raiz_.Escreve("config/EMPRESA1.cnf", ConfEmpresaArquivo(timeout));
    raiz_.Escreve("config/hipercard.ini", "[Geral]\r\nCodigoEstabelecimento=123456789012345\r\n");
    Despacha(PedidoPdv(1, 3, "EMPRESA1", "", "PDV00099", "099", 1, kVersao0205));
    ASSERT_TRUE(gerente_.Proxima());  // the BIN list
    ASSERT_EQ(Tabela().Quantidade(), 1u);
    Tabela().RemovePendente(0);
    ReprocessaPedidosRetidos(ctx_, "EMPRESA1", TrataTransacao);
  }

  RegistroLog Lido(const std::string& nsu) {
    RegistroLog r;
    EXPECT_EQ(LeRegistroLog(ctx_.log, "EMPRESA1", r, nsu, "0305"), 0) << nsu;
    return r;
  }

  void Tick(time_t agora) {
    relogio_ = agora;
    VerificaTimeoutPendentes(ctx_);
  }
};

// ---- The table ---------------------------------------------------------------------------------

TEST_F(Pendentes, EntradasBuscasELimite) {
  const time_t agora = relogio_;
  DadosPendente d{"PDV00012", "050001", 45, "EMPRESA1", 48, "0305", "123456789"};
  std::array<uint8_t, kTamBlocoCancelamento> bloco{};
  bloco.fill(7);
  ASSERT_EQ(Tabela().IncluiPendente(d, std::string(50, 'N'), bloco), 1);
  const RegistroPendente& e = Tabela().Entrada(0);
  EXPECT_EQ(e.expira, agora + 45);
  EXPECT_EQ(e.nomePortador, std::string(38, 'N'));
  EXPECT_EQ(e.blocoCancelamento[55], 7);
  EXPECT_EQ(e.estabelecimento, std::string("123456789") + std::string(6, '\0'));

  // Searches: first match in table order, keys compared on their widths.
  ASSERT_EQ(Tabela().IncluiPendente({"PDV00013", "050002", 45, "EMPRESA1", 1, "0305",
                                           "123456789"}), 1);
  ASSERT_EQ(Tabela().IncluiPendente({"PDV00012", "050003", 45, "EMPRESA1", 49, "0305",
                                           "123456789"}), 1);
  size_t i = 9;
  EXPECT_EQ(Tabela().ProcuraPendente(kProcuraTerminalEmpresa, "PDV00012", "EMPRESA1", i), 1);
  EXPECT_EQ(i, 0u);
  EXPECT_EQ(Tabela().ProcuraPendente(kProcuraNsuEstabelecimento, "050003", "123456789", i), 1);
  EXPECT_EQ(i, 2u);
  EXPECT_EQ(Tabela().ProcuraPendente(kProcuraNsuEstabelecimento, "050003", "12345678", i), 0);
  EXPECT_EQ(Tabela().ProcuraPendente(kProcuraTerminalEmpresa, "PDV00012", "EMPRESA2", i), 0);
  EXPECT_EQ(Tabela().ProcuraPendente(kProcuraTerminalEmpresa, "", "EMPRESA1", i), 0);
  EXPECT_EQ(Tabela().ProcuraPendente(3, "PDV00012", "EMPRESA1", i), 0);
  EXPECT_EQ(Tabela().FuncaoPendenteTerminal("PDV00013", "EMPRESA1"), 1);
  EXPECT_EQ(Tabela().FuncaoPendenteTerminal("PDV00014", "EMPRESA1"), std::nullopt);
  EXPECT_TRUE(Tabela().TemPendenteEmpresa("EMPRESA1", kFuncaoSignOn));
  EXPECT_FALSE(Tabela().TemPendenteEmpresa("EMPRESA1", 50));

  Tabela().RemovePendente(0);
  Tabela().RemovePendente(7);  // out of range: nothing
  EXPECT_EQ(Tabela().FuncaoPendenteTerminal("PDV00012", "EMPRESA1"), 49);
  EXPECT_EQ(Tabela().Quantidade(), 2u);

  // 199 can wait; the 200th is refused.
  while (Tabela().Quantidade() < TabPendentes::kMaxPendentes)
    ASSERT_EQ(Tabela().IncluiPendente(d), 1);
  EXPECT_EQ(Tabela().IncluiPendente(d), 0);
  EXPECT_EQ(Tabela().Quantidade(), 199u);
}

// ---- Expiry --------------------------------------------------------------------------------------

// Sales of several function codes expire in one tick, in table order: each is answered
// with the 134-byte class-131 reply built from its record, its record becomes state 5, and
// only codes 48 to 63 are undone with an 0420.
TEST_F(Pendentes, VendaExpiradaRespondeS0EDesfazSo48a63) {
  EmpresaAssinada(30);
  const time_t inicio = relogio_;
  // Each transaction logged in state 1 and entered as pending, as the flow leaves it.
  const std::vector<uint8_t> funcoes = {47, 48, 63, 64};
  for (size_t k = 0; k < funcoes.size(); ++k) {
    const std::string terminal = "PDV0001" + std::to_string(k);
    RegistroLog r;
    r.DefineTexto(kCampoTerminal, terminal);
    r.CopiaTexto(kCampoSufixoTerminal, "01" + std::to_string(k));
    r.DefineByte(kCampoSequenciaPdv, static_cast<uint8_t>(20 + k));
    r.DefineByte(kCampoCodigoFuncao, funcoes[k]);
    r.DefineByte(kCampoRede, kRedeHipercard);
    r.DefineByte(kCampoEstado, kEstadoEnviadoHost);
    r.DefineTexto(kCampoEmpresa, "EMPRESA1");
    r.DefineTexto(kCampoEstabelecimento, "123456789012345");
    r.DefineTexto(kCampoCartao, "4012001234567890");
    ASSERT_EQ(GravaTxlog(ctx_.log, "EMPRESA1", r), 0);
    ASSERT_EQ(Tabela().IncluiPendente({terminal, r.Texto(kCampoNsu), 30, "EMPRESA1", funcoes[k],
                                       "0305", "123456789012345"}),
              1);
  }
  ASSERT_EQ(Tabela().Quantidade(), 4u);
  const size_t enviados = Host().Envios().size();
  EXPECT_TRUE(gerente_.NadaRecebido());
  // The state on disk as each 0420 leaves: the record expires only after it.
  std::vector<int> estadosNoEnvio;
  Host().aoEnviar = [&](std::string_view id) { estadosNoEnvio.push_back(Lido(std::string(id.substr(2))).Estado()); };

  Tick(inicio + 30);  // the expiry second: nothing yet
  EXPECT_EQ(Tabela().Quantidade(), 4u);
  EXPECT_TRUE(gerente_.NadaRecebido());

  Tick(inicio + 31);
  EXPECT_EQ(Tabela().Quantidade(), 0u);
  for (size_t k = 0; k < funcoes.size(); ++k) {
    SCOPED_TRACE(int(funcoes[k]));
    RespostaLida r = Resposta();
    ASSERT_EQ(r.msg.size(), 134u);
    EXPECT_EQ(wire::LeU16(r.msg, kPosVersao), kVersao0205);
    EXPECT_EQ(r.classe, kClasseIndisponivel);
    EXPECT_EQ(r.msg[kPosCodigoFuncao], funcoes[k]);
    EXPECT_EQ(std::string(r.msg.begin() + 4, r.msg.begin() + 12), "PDV0001" + std::to_string(k));
    EXPECT_EQ(std::string(r.msg.begin() + 12, r.msg.begin() + 15), "01" + std::to_string(k));
    EXPECT_EQ(r.numeroTerminal, 10 + k);
    EXPECT_EQ(r.msg[15], 20 + k);
    EXPECT_EQ(r.msg[16], 0);
    EXPECT_EQ(r.msg[17], 0);
    EXPECT_EQ(std::string(r.msg.begin() + 20, r.msg.begin() + 28), "EMPRESA1");
    EXPECT_EQ(wire::LeU16(r.msg, kPosTamDados), 104);
    EXPECT_EQ(r.texto, "Servico indisp.");
    EXPECT_EQ(r.codigo, "S0");
    const std::string nsu = "05000" + std::to_string(2 + k);
    EXPECT_EQ(Lido(nsu).Estado(), kEstadoTimeoutHost);
  }
  EXPECT_TRUE(gerente_.NadaRecebido());

  ASSERT_EQ(Host().Envios().size(), enviados + 2);
  for (size_t k = 0; k < 2; ++k) {
    const auto& envio = Host().Envios()[enviados + k];
    EXPECT_EQ(envio.tipo, 0);
    EXPECT_EQ(std::string(envio.payload.begin(), envio.payload.begin() + 4), "0420");
  }
  EXPECT_EQ(Host().Envios()[enviados].identificador, "00050003");      // code 48
  EXPECT_EQ(Host().Envios()[enviados + 1].identificador, "00050004");  // code 63
  EXPECT_EQ(estadosNoEnvio, (std::vector<int>{kEstadoEnviadoHost, kEstadoEnviadoHost}));
}

// A record that cannot be read at its expiry: the entry is dropped, nobody is answered;
// a sign-on's held requests are answered all the same.
TEST_F(Pendentes, RegistroIlegivelNaExpiracao) {
  EmpresaAssinada(30);
  const time_t inicio = relogio_;
  ASSERT_EQ(Tabela().IncluiPendente({"PDV00012", "059999", 10, "EMPRESA1", 48, "0305",
                                           "123456789012345"}), 1);
  Tick(inicio + 11);
  EXPECT_EQ(Tabela().Quantidade(), 0u);
  EXPECT_TRUE(gerente_.NadaRecebido());

  // A sign-on entry whose record is gone, with a request held for it.
  int indice = -1;
  TabEmpresasAbertas& empresas = ctx_.empresas;
  empresas.ProcuraEstabelecimento("EMPRESA1", indice);
  empresas.DefineEstado(indice, kEstabSignOnEnviado);
  const auto venda = PedidoPdv(1, 48, "EMPRESA1", "x", "PDV00013", "013", 4);
  Despacha(venda);
  ASSERT_EQ(ctx_.retidos.Quantidade(), 1u);
  ASSERT_EQ(Tabela().IncluiPendente({"PDV00099", "059998", 10, "EMPRESA1", kFuncaoSignOn,
                                           "0305", "123456789012345"}), 1);
  Tick(inicio + 22);
  RespostaLida r = Resposta();
  EXPECT_EQ(r.classe, kClasseIndisponivel);
  EXPECT_EQ(r.codigo, "S0");
  EXPECT_EQ(r.msg[15], 4);
  EXPECT_EQ(ctx_.retidos.Quantidade(), 0u);
  EXPECT_EQ(empresas.ProcuraEstabelecimento("EMPRESA1", indice), kEstabCarregado);
  EXPECT_EQ(Tabela().Quantidade(), 0u);
}

// A sign-on that times out answers every request held for its company (and only those),
// sends no 0420 and leaves its company ready to sign on again.
TEST_F(Pendentes, SignOnExpiradoRespondeSoOsRetidosDaEmpresa) {
  EmpresaAssinada(30);
  int indice = -1;
  TabEmpresasAbertas& empresas = ctx_.empresas;
  empresas.ProcuraEstabelecimento("EMPRESA1", indice);
  empresas.DefineEstado(indice, kEstabCarregado);  // as after a reload
  const time_t inicio = relogio_;
  Despacha(PedidoPdv(1, 48, "EMPRESA1", "x", "PDV00012", "012", 1));  // signs on, held
  ASSERT_EQ(ctx_.retidos.Retem(PedidoPdv(1, 48, "EMPRESA2", "y", "PDV00012"), "EMPRESA2",
                               "PDV00012"), TabPedidosRetidos::kRetido);
  Despacha(PedidoPdv(1, 49, "EMPRESA1", "z", "PDV00013", "013", 2));
  const size_t enviados = Host().Envios().size();
  Tick(inicio + 31);
  for (uint8_t sequencia : {1, 2}) {
    RespostaLida r = Resposta();
    EXPECT_EQ(r.codigo, "S0");
    EXPECT_EQ(r.msg[15], sequencia);
  }
  EXPECT_TRUE(gerente_.NadaRecebido());
  ASSERT_EQ(ctx_.retidos.Quantidade(), 1u);
  EXPECT_EQ(ctx_.retidos.Slot(0).empresa, "EMPRESA2");
  EXPECT_EQ(Host().Envios().size(), enviados);
  EXPECT_EQ(empresas.ProcuraEstabelecimento("EMPRESA1", indice), kEstabCarregado);
}

// A new sign-on of a terminal that still has an entry closes that entry: a sale waiting
// for the host is undone there (0420, sent while its record still waits) and becomes
// state 6 with response "00"; an older sign-on's record is left as it is, its entry goes
// and no 0420 follows it.
TEST_F(Pendentes, NovoSignOnEncerraAEntradaDoTerminal) {
  EmpresaAssinada(30);
  Despacha(PedidoPdv(1, 48, "EMPRESA1", DadosVendaCartao(), "PDV00012"));  // NSU 050002, state 1
  ASSERT_EQ(Tabela().Quantidade(), 1u);
  std::vector<int> estadosNoEnvio;
  Host().aoEnviar = [&](std::string_view id) {
    if (id == "00050002") estadosNoEnvio.push_back(Lido("050002").Estado());
  };

  // The company signs on again for a request of the terminal while the sale waits (a
  // terminal's own requests are refused meanwhile: an outcome's company load does it).
  int indice = -1;
  TabEmpresasAbertas& empresas = ctx_.empresas;
  empresas.ProcuraEstabelecimento("EMPRESA1", indice);
  const size_t enviados = Host().Envios().size();
  DefinePedido(ctx_, PedidoPdv(0x80, 48, "EMPRESA1", "", "PDV00012"));
  EnviaSignOn(ctx_, indice);  // 0800 with NSU 050003
  ASSERT_EQ(Host().Envios().size(), enviados + 2);
  const auto Mti = [&](size_t i) {
    const auto& p = Host().Envios()[i].payload;
    return std::string(p.begin(), p.begin() + 4);
  };
  EXPECT_EQ(Mti(enviados), "0420");
  EXPECT_EQ(Host().Envios()[enviados].identificador, "00050002");
  EXPECT_EQ(Mti(enviados + 1), "0800");
  EXPECT_EQ(estadosNoEnvio, std::vector<int>{kEstadoEnviadoHost});
  RegistroLog r = Lido("050002");
  EXPECT_EQ(r.Estado(), kEstadoDesfeito);
  EXPECT_EQ(r.Texto(kCampoCodigoResposta), "00");
  ASSERT_EQ(Tabela().Quantidade(), 1u);
  EXPECT_EQ(Tabela().Entrada(0).nsu, "050003");

  // Again, while the terminal's previous sign-on is still pending.
  empresas.DefineEstado(indice, kEstabCarregado);
  Despacha(PedidoPdv(1, 48, "EMPRESA1", "z", "PDV00012"));  // 0800 with NSU 050004
  ASSERT_EQ(Tabela().Quantidade(), 1u);
  EXPECT_EQ(Tabela().Entrada(0).nsu, "050004");
  EXPECT_EQ(Lido("050003").Estado(), kEstadoEnviadoHost);  // a sign-on record is left
  EXPECT_EQ(Lido("050003").Byte(kCampoCodigoFuncao), 1);
  EXPECT_EQ(Mti(Host().Envios().size() - 1), "0800");
  EXPECT_EQ(Host().Envios().size(), enviados + 3);
}

// The reply of a timed-out transaction of a company that is not loaded takes version 0x200.
TEST_F(Pendentes, RespostaServicoIndispSemEmpresaCarregada) {
  RegistroLog r;
  r.DefineTexto(kCampoTerminal, "PDV00077");
  r.CopiaTexto(kCampoSufixoTerminal, "077");
  r.DefineByte(kCampoCodigoFuncao, 50);
  r.DefineByte(kCampoSequenciaPdv, 3);
  r.DefineTexto(kCampoEmpresa, "EMPRESA7");
  ASSERT_EQ(MontaRespostaServicoIndisp(ctx_, r), 134u);
  EXPECT_EQ(wire::LeU16(ctx_.resposta, kPosVersao), kVersao0200);
  EXPECT_EQ(ctx_.resposta[kPosCodigoFuncao], 50);
  EXPECT_EQ(std::string(ctx_.resposta.begin() + 4, ctx_.resposta.begin() + 15), "PDV00077077");
  EXPECT_EQ(wire::LeI16(ctx_.resposta, kPosCampoCartao), -1);
}

}  // namespace
