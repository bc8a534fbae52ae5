// Reply handling: the items added to and removed from every module reply, the session's
// own transformations, the legacy header, the re-entry path and the alternative routing.
#include "tests/terminal_manager/links/links_util.h"

#include "basico/os2/fila.h"
#include "terminal_manager/links/despacho.h"
#include "basico/os2/tempo.h"

namespace links_teste {
namespace {

std::string ItemH(std::string_view codigo) {
  std::string h(kTamServicoH, '\0');
  h.replace(kPosHCodigo, 2, codigo);
  h.replace(kPosHData, 4, "0131");
  h.replace(kPosHNsu, 6, "000042");
  h.replace(kPosHRede, 2, "51");
  return h;
}

// A reply whose data is the given items.
std::vector<uint8_t> RespostaCom(uint8_t classe, uint8_t funcao,
                                 const std::vector<std::pair<char, std::string>>& itens,
                                 std::string_view terminal = "00000012") {
  std::vector<uint8_t> dados;
  for (auto& [tag, texto] : itens)
    AcrescentaServico(dados, static_cast<uint8_t>(tag), wire::ComoBytes(texto));
  return Mensagem(classe, funcao, "EMPRESA1", terminal, Texto(dados));
}

class RespostasModuloTest : public LinksTest {
 protected:
  // The reply handling as the reader hands a reply over, for the session of socket 7.
  std::vector<uint8_t> Trata(std::vector<uint8_t> resposta, int modulo = 51) {
    const size_t antes = transporte_.Quadros().size();
    {
      TravaPedidos t(mtxPedidos_);
      TrataRespostaModulo(Modulos(), t, resposta, *sessao_, modulo, 0);
    }
    const auto quadros = transporte_.Quadros();
    if (quadros.size() != antes + 1) return {};
    return quadros.back().msg;
  }
  void SetUp() override {
    LinksTest::SetUp();
    sessao_ = &Sessao("EMPRESA1", "00000012", 7);
  }
  SessaoPdv* sessao_ = nullptr;
};

TEST_F(RespostasModuloTest, VersaoSempreEResumoSoQuandoCabe) {
  struct Caso {
    const char* nome;
    uint8_t classe;
    std::vector<std::pair<char, std::string>> itens;
    int modulo;
    std::string tags;
  } casos[] = {
      {"aprovada", 2, {{'D', "OK"}, {'H', ItemH("00")}}, 51, "DHvZ"},
      {"recusada de consulta", 2, {{'D', "NEGADA"}, {'H', ItemH("51")}}, 51, "DHv"},
      {"recusada de transacao", 1, {{'D', "NEGADA"}, {'H', ItemH("51")}}, 51, "DHvZ"},
      {"erro sem H", 0xFF, {{'D', "Servico indisp."}}, 51, "Dv"},
      {"H curto", 1, {{'H', "00"}}, 51, "Hv"},
      {"Z ja presente", 1, {{'H', ItemH("00")}, {'Z', "x"}}, 51, "HZv"},
      {"modulo 55", 1, {{'H', ItemH("00")}}, 55, "Hv"},
  };
  for (const Caso& c : casos) {
    const auto r = Trata(RespostaCom(c.classe, 0x31, c.itens), c.modulo);
    EXPECT_EQ(Tags(r), c.tags) << c.nome;
  }
}

TEST_F(RespostasModuloTest, ServicosDesabilitadosSaemDaResposta) {
  raiz_.Escreve("config/geral.002", "[HabilitacaoServicos]\r\nServicosDesabilitados=ZvX\r\n");
  LeServicosDesabilitados(recepcao_->servicosDesabilitados);
  std::vector<uint8_t> longo = RespostaCom(1, 0x31, {{'H', ItemH("00")}, {'I', std::string(300, 'x')}, {'D', "OK"}});
  EXPECT_EQ(Tags(Trata(longo)), "HD");
  // Function code 0xFF keeps everything.
  EXPECT_EQ(Tags(Trata(RespostaCom(1, 0xFF, {{'H', ItemH("00")}}))), "Hv");

  raiz_.Escreve("config/geral.002", "[HabilitacaoServicos]\r\nServicosDesabilitados=\r\n");
  LeServicosDesabilitados(recepcao_->servicosDesabilitados);
  EXPECT_EQ(Tags(Trata(RespostaCom(1, 0x31, {{'H', ItemH("00")}}))), "HvZ");
}

TEST_F(RespostasModuloTest, SegundaViaDoComprovante) {
  EmpresaSegundaVia segundaVia{"EMPRESA1", {}};
  segundaVia.redes.set(51);
  contextoBins_.segundaVia.empresas.push_back(segundaVia);
  const auto r = Trata(RespostaCom(
      1, 0x31, {{'I', "L1"}, {'I', "L2"}, {'D', "OK"}, {'I', "L3"}, {'H', ItemH("00")}}));
  EXPECT_EQ(Tags(r), "II/IIDIHvZ");
  const auto itens = Itens(r);
  EXPECT_EQ(itens[3].second, "L1");
  EXPECT_EQ(itens[4].second, "L2");
  // Another network of the same company: no second copy.
  EXPECT_EQ(Tags(Trata(RespostaCom(1, 0x31, {{'I', "L1"}, {'D', "OK"}}), 52)), "IDv");
}

TEST_F(RespostasModuloTest, ItensDaSessaoSoParaTerminais) {
  cfg_.Q027 = false;  // anything but "D" switches the item on
  auto r = Trata(RespostaCom(1, 0x31, {{'D', "OK"}}));
  ASSERT_EQ(Tags(r), "DvQ");
  const std::string q = Itens(r)[2].second;
  ASSERT_EQ(q.size(), 39u);
  EXPECT_TRUE(q.starts_with("027"));
  EXPECT_EQ(q.find_first_not_of("0123456789"), std::string::npos);
  // A reply of class 0 and function 0x0F gets none of the session's items.
  EXPECT_EQ(Tags(Trata(RespostaCom(0, 0x0F, {{'D', "OK"}}))), "Dv");
}

TEST_F(RespostasModuloTest, SessaoAntigaRecebeOCabecalhoAntigo) {
  sessao_->legado = 1;
  sessao_->versaoPedido = kVersaoAntiga0105;
  const auto pedido = RespostaCom(1, 0x31, {{'D', "OK"}, {'H', ItemH("00")}});
  const auto r = Trata(pedido);
  ASSERT_FALSE(r.empty());
  EXPECT_EQ(wire::LeU16(r, 0), kVersaoAntiga0105);
  EXPECT_EQ(r.size() + 8, pedido.size() + 16 /*v*/ + 1 + 13 /*Z*/ + 1);
  EXPECT_EQ(wire::LeU16(r, kPosTamDadosAntigo), r.size() - kTamCabecalhoAntigo);
  EXPECT_EQ(Texto(sessao_->salvos.nsu), "000042");
}

TEST_F(RespostasModuloTest, RotaAlternativaTrocaEVolta) {
  static time_t agora = 1000000;
  DefineRelogioZelto([] { return agora; });
  cfg_.HabilitaRoteamentoAlternativo = 1;
  cfg_.RedePrimaria = 51;
  cfg_.RedeSecundaria = 52;
  cfg_.TempoEntradaSecundario = 120;
  cfg_.NumerotransacoesTestaPrimario = 50;
  cfg_.TempoTestaPrimario = 180;
  ContextoModulos& ctx = Modulos();
  const auto desfeita = RespostaCom(kClasseNaoConfirmacaoLocal, 0x31, {{'D', "x"}});
  const auto normal = RespostaCom(1, 0x31, {{'D', "x"}});
  const auto venda = Mensagem(1, 0x31, "EMPRESA1", "00000012", "x");
  auto rota = [&] {
    TravaPedidos t(mtxPedidos_);
    return RotaAlternativa(ctx, t, venda);
  };

  Trata(desfeita);
  EXPECT_EQ(ctx.rota.estado, 1);
  agora += 119;
  Trata(desfeita);
  EXPECT_EQ(ctx.rota.estado, 1);
  EXPECT_EQ(rota(), 51);
  agora += 1;
  Trata(desfeita);
  EXPECT_EQ(ctx.rota.estado, 2);
  EXPECT_TRUE(TemCampos('R', "Mudou para o servidor secundario"));

  // 49 sales after the switch go to the secondary, the 50th tests the primary.
  for (int i = 0; i < 49; ++i) EXPECT_EQ(rota(), 52) << i;
  EXPECT_EQ(rota(), 51);
  EXPECT_EQ(rota(), 52);
  // 180 seconds after the last test the next sale goes to the primary.
  agora += 180;
  EXPECT_EQ(rota(), 51);

  Trata(normal);
  EXPECT_EQ(ctx.rota.estado, 0);
  EXPECT_TRUE(TemCampos('R', "Mudou para o servidor primario"));
  EXPECT_EQ(rota(), 51);
  DefineRelogioZelto(nullptr);
}

// The re-entry path end to end over the queues, through the real dispatch: the test
// process plays module 46, which originates requests of its own and receives the
// answers to them (the module's reply, or the dispatch's refusal).
TEST_F(LinksTest, ReentradaVaiEVoltaPelasQueuesProprias) {
  cfg_.TabReentrada = {46};
  ModulosPorLinks modulosDespacho(Modulos());
  DespachoLanvek despacho(cfg_, versao_, contextoBins_, modulosDespacho);
  recepcao_->despacho = &despacho;
  TransporteReentrada transporte(Modulos());
  recepcao_->reentrada = &transporte;

  const unsigned m = 46;
  HQUEUE pedidos = 0, respostas = 0;
  ASSERT_EQ(DosCreateQueue(&pedidos, 0, NomeQueueModulo(kPrefixoQueuePedido, m).c_str()), 0u);
  ASSERT_EQ(DosCreateQueue(&respostas, 0, NomeQueueModulo(kPrefixoQueueReentradaResposta, m).c_str()), 0u);
  Liga(46);
  EXPECT_TRUE(Modulos().HaReentrada());
  PID pid = 0;
  HQUEUE proprio = 0, resposta = 0;
  ASSERT_TRUE(Espera([&] {
    return DosOpenQueue(&pid, &proprio, NomeQueueModulo(kPrefixoQueueReentradaPedido, m).c_str()) == 0;
  }));
  ASSERT_TRUE(Espera([&] { return Modulos().ProcuraReentrada(46)->aberta.load(); }));
  ASSERT_EQ(DosOpenQueue(&pid, &resposta, NomeQueueModulo(kPrefixoQueueResposta, m).c_str()), 0u);
  auto le = [&](HQUEUE fila) {
    REQUESTDATA rd{};
    ULONG tamanho = 0;
    void* bloco = nullptr;
    BYTE prio = 0;
    EXPECT_EQ(DosReadQueue(fila, &rd, &tamanho, &bloco, 0, 0, &prio, 0), 0u);
    std::vector<uint8_t> b(static_cast<uint8_t*>(bloco), static_cast<uint8_t*>(bloco) + tamanho);
    DosFreeMem(bloco);
    return b;
  };
  auto reentradasLivres = [&] {
    TravaPedidos t(mtxPedidos_);
    for (int i = 0; i < recepcao_->sessoes.Usadas(t); ++i)
      if (recepcao_->sessoes.Entrada(t, i).moduloReentrada != 0) return false;
    return true;
  };

  // A terminal with the same codes has a session of its own.
  Sessao("EMPRESA1", "00000012", 7);
  // Group 0x40 names its module in the first field: the module's own queue.
  const auto q = ComPalavra(Mensagem(1, 0x41, "EMPRESA1", "00000012", std::string("46\0", 3)));
  ASSERT_EQ(DosWriteQueue(proprio, 0, static_cast<ULONG>(q.size()), q.data(), 0), 0u);
  const auto pedido = le(pedidos);
  ASSERT_GE(pedido.size(), kTamCabecalhoPdv);
  EXPECT_EQ(Campos(pedido).at(0), "46");

  // The reply goes to the re-entry entry, not to the terminal.
  const auto qr = ComPalavra(RespostaCom(1, 0x41, {{'D', "OK"}}));
  ASSERT_EQ(DosWriteQueue(resposta, 0, static_cast<ULONG>(qr.size()), qr.data(), 0), 0u);
  auto recebido = le(respostas);
  ASSERT_GE(recebido.size(), 2u + kTamCabecalhoPdv);
  EXPECT_EQ(wire::LeU16(recebido, 0), recebido.size() - 2);
  EXPECT_EQ(Tags(std::span<const uint8_t>(recebido).subspan(2)), "Dv");
  EXPECT_TRUE(transporte_.Quadros().empty());
  bool cinco = false;
  // The module's reply, recorded as one to a re-entry module.
  for (const auto& a : audit_.Registros())
    cinco |= a.tipo == '5' && a.texto().find("DOK") != std::string::npos;
  EXPECT_TRUE(cinco);
  EXPECT_TRUE(reentradasLivres());

  // A request the dispatch refuses (module 77 has no link): the refusal travels the same
  // way back, through the transport's re-entry sender.
  const auto q2 = ComPalavra(Mensagem(1, 0x41, "EMPRESA1", "00000012", std::string("77\0", 3)));
  ASSERT_EQ(DosWriteQueue(proprio, 0, static_cast<ULONG>(q2.size()), q2.data(), 0), 0u);
  recebido = le(respostas);
  ASSERT_GE(recebido.size(), 2u + kTamCabecalhoPdv);
  const std::span<const uint8_t> recusa = std::span<const uint8_t>(recebido).subspan(2);
  EXPECT_EQ(recusa[kPosClasse], kClasseRespostaErro);
  EXPECT_EQ(Tags(recusa), "DH");
  EXPECT_TRUE(transporte_.Quadros().empty());
  EXPECT_TRUE(Espera(reentradasLivres));

  DosCloseQueue(proprio);
  DosCloseQueue(resposta);
  modulos_.reset();
  DosCloseQueue(pedidos);
  DosCloseQueue(respostas);
}

}  // namespace
}  // namespace links_teste
