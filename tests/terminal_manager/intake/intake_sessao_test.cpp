// The intake's session handling, the confirmation data kept for legacy terminals, the
// messages answered locally, the 0x400 layout and the company load step.
#include "terminal_manager/intake/respostas_locais.h"
#include "tests/terminal_manager/intake/intake_util.h"

namespace intake_teste {
namespace {

TEST_F(RecepcaoTest, MesmoTerminalReusaSessaoOutroGanhaOutra) {
  LigaModulos();
  Recebe(Mensagem(kClasseTransacao, 0x05, "00000001", "00000011"), Origem(7));
  Recebe(Mensagem(kClasseTransacao, 0x05, "00000001", "00000011"), Origem(7));
  EXPECT_EQ(Sessoes(), 1);
  Recebe(Mensagem(kClasseTransacao, 0x05, "00000001", "00000012"), Origem(8));
  Recebe(Mensagem(kClasseTransacao, 0x05, "00000002", "00000011"), Origem(9));
  // A re-entry module's request with the same codes is a session of its own.
  OrigemMensagemPdv reentrada = Origem(kSemConexao);
  reentrada.moduloReentrada = 40;
  Recebe(Mensagem(kClasseTransacao, 0x05, "00000001", "00000011"), reentrada);
  ASSERT_EQ(Sessoes(), 4);
  EXPECT_EQ(Sessao(1).conexao, 8);
  EXPECT_EQ(Sessao(2).conexao, 9);
  EXPECT_EQ(Sessao(3).moduloReentrada, 40);
  EXPECT_EQ(Sessao(3).conexao, kSemConexao);
  ASSERT_EQ(modulosDespacho_.pedidos.size(), 5u);
  EXPECT_EQ(modulosDespacho_.pedidos[0].sessao, modulosDespacho_.pedidos[1].sessao);
  EXPECT_TRUE(transporte_.fechados.empty());

  // Function code 0xFF: the company key is "00000000" whatever the header says.
  Recebe(Mensagem(kClasseTransacao, kFuncServicoFF, "00000001", "00000011"), Origem(7));
  EXPECT_EQ(Sessoes(), 5);
  EXPECT_EQ(Texto(Sessao(4).empresa), "00000000");
}

TEST_F(RecepcaoTest, TerminalQueVoltaEmOutraConexaoFechaAAntiga) {
  LigaModulos();
  Recebe(Mensagem(kClasseTransacao, 0x05, "00000001", "00000011"), Origem(7, 1));
  Recebe(Mensagem(kClasseTransacao, 0x05, "00000001", "00000011"), Origem(9, 2));
  EXPECT_EQ(transporte_.fechados, std::vector<IdConexao>{7});
  ASSERT_EQ(Sessoes(), 1);
  EXPECT_EQ(Sessao(0).conexao, 9);
  EXPECT_EQ(Sessao(0).numeroConexao, 2);

  // With old connections kept open nothing is closed.
  ctx_->parametros.naoLiberaSocketPdv = true;
  Recebe(Mensagem(kClasseTransacao, 0x05, "00000001", "00000011"), Origem(11, 3));
  EXPECT_EQ(transporte_.fechados.size(), 1u);
  EXPECT_EQ(Sessao(0).conexao, 11);

  // The end of a connection frees its sessions; the identity stays for the next one.
  LiberaSessoesSocket(*ctx_, 11);
  EXPECT_TRUE(Sessao(0).Livre());
  ctx_->parametros.naoLiberaSocketPdv = false;
  Recebe(Mensagem(kClasseTransacao, 0x05, "00000001", "00000011"), Origem(12, 4));
  EXPECT_EQ(transporte_.fechados.size(), 1u);
  EXPECT_EQ(Sessoes(), 1);
}

TEST_F(RecepcaoTest, SemEntradaLivreNaTabelaCheiaOTerminalNaoEServido) {
  Contexto(2);
  LigaModulos();
  Recebe(Mensagem(kClasseTransacao, 0x05, "00000001", "00000011"), Origem(7));
  Recebe(Mensagem(kClasseTransacao, 0x05, "00000001", "00000012"), Origem(8));
  Recebe(Mensagem(kClasseTransacao, 0x05, "00000001", "00000013"), Origem(9));
  EXPECT_EQ(modulosDespacho_.pedidos.size(), 2u);
  EXPECT_EQ(Monitor(), std::vector<std::string>{"Excedeu numero de PDV's simultaneos"});
  EXPECT_TRUE(transporte_.respostas.empty());
  // Once a connection ends, its entry serves the new terminal.
  LiberaSessoesSocket(*ctx_, 7);
  Recebe(Mensagem(kClasseTransacao, 0x05, "00000001", "00000013"), Origem(9));
  EXPECT_EQ(modulosDespacho_.pedidos.size(), 3u);
  EXPECT_EQ(Texto(Sessao(0).terminal), "00000013");
}

// A legacy terminal confirms without data; the intake fills in what the session kept of
// the last reply's 'H' item.
TEST_F(RecepcaoTest, ConfirmacaoSemDadosPreenchidaPelaSessao) {
  LigaModulos();
  // The module approves a sale: its reply, with the 'H' item, leaves through the session.
  auto aprova = [&](std::vector<uint8_t> msg, SessaoPdv& sessao) {
    std::string h(kTamServicoH, '\0');
    h.replace(0, 2, "00");
    h.replace(kPosHData, 4, "0315");
    h.replace(kPosHCampo, 6, "123456");
    h.replace(kPosHNsu, 6, "000777");
    h.replace(kPosHRede, 2, "05");
    const ItemResposta itens[] = {{kServicoResultado, wire::ComoBytes(h)}};
    TravaPedidos t(mtxPedidos_);
    MontaResposta(*ctx_, t, 0, msg, sessao, itens);
  };

  auto antiga = [](uint8_t classe) {
    CamposCabecalhoPdv c;
    c.classe = classe;
    c.codigoFuncao = 0x10;
    c.terminal = "00000011";
    c.campoCartao = -1;
    std::vector<uint8_t> m;
    EXPECT_EQ(MontaMensagemAntiga(c, {}, m), kMsgOk);
    return m;
  };

  // Before any reply there is nothing to confirm: dropped without a reply.
  Recebe(antiga(kClasseConfirmacao));
  EXPECT_TRUE(transporte_.respostas.empty());
  ASSERT_EQ(modulosDespacho_.pedidos.size(), 0u);

  // A sale (here without card data: the legacy terminal's query) gets the reply.
  auto venda = antiga(kClasseTransacao);
  venda[kPosCodigoFuncao] = 0x05;
  Recebe(venda);
  ASSERT_EQ(modulosDespacho_.pedidos.size(), 1u);
  aprova(modulosDespacho_.pedidos[0].msg, *modulosDespacho_.pedidos[0].sessao);
  ASSERT_EQ(transporte_.respostas.size(), 1u);
  EXPECT_EQ(transporte_.respostas[0].msg.size(), kTamCabecalhoAntigo + 2 + kTamServicoH);

  for (uint8_t classe : {kClasseConfirmacao, kClasseNaoConfirmacao}) {
    modulosDespacho_.pedidos.clear();
    auto conf = antiga(classe);
    wire::GravaI16(conf, kPosCampoCartao, 33);
    Recebe(conf);
    // The kept data names network 5: the confirmation goes to its module.
    ASSERT_EQ(modulosDespacho_.pedidos.size(), 1u);
    EXPECT_EQ(modulosDespacho_.pedidos[0].modulo, 5);
    const auto& m = modulosDespacho_.pedidos[0].msg;
    ASSERT_EQ(m.size(), 42u);
    EXPECT_EQ(wire::LeU16(m, kPosTamDados), 12);
    EXPECT_EQ(wire::LeI16(m, kPosCampoCartao), 0);
    EXPECT_EQ(Texto(std::span(m).subspan(kPosDados)), "031500077705");
  }
  EXPECT_EQ(Sessoes(), 1);
}

// Which messages the terminal manager answers itself. The answers of the pieces still to
// come are the reply of an unserved sub-function; the PIN-pad copy lets the message go on
// to the dispatch.
TEST_F(RecepcaoTest, RespostasLocaisPorClasseFuncaoEVersao) {
  LigaModulos();

  using std::string;
  const string z(1, '\0');
  struct Caso {
    uint8_t classe, funcao;
    uint16_t versao;
    string dados;
    bool respondida;  // here, with "Sub-funcao invalida" unless the row says otherwise
    bool despachado;
    const char* texto = "Sub-funcao invalida";
    uint8_t classeResposta = kClasseRespostaErro;
  } casos[] = {
      {1, 0x0A, kVersao0205, "", true, false, "Data Invalida"},  // transaction list without a date
      {1, 0x00, kVersao0205, "", true, false, "Ind. Tab EMV Inv"},   // EMV tables, no numbers
      {1, 0xFD, kVersao0300, "", true, false, "* Msg Invalida *"},  // module signatures
      {1, 0x55, kVersao0205, "", true, false, "", kClasseRespostaLocal},  // Adm data: no items
      {1, 0x15, kVersao0205, "", true, false, "Cartao nao configurado", kClasseTransacao},  // card query
      {1, 0x15, kVersao0300, "", true, false, "Cartao nao configurado", kClasseTransacao},  // EMV card query
      {1, 0x0E, kVersao0205, "", true, false},
      {1, 0xF0, kVersao0205, "10" + z, true, false, "Rede Invalida", kClasseTransacao},  // establishment data
      {1, 0xF0, kVersao0205, "20" + z + "y", true, false, "Rede Invalida", kClasseTransacao},  // establishment transaction
      // proprietary password: without its library the service answers code 6
      {1, 0xF0, kVersao0300, "0" + z + z + "37" + z, true, false, "", 6},
      {1, 0xF0, kVersao0300, "125" + z + z + "39" + z, false, true},  // PIN-pad copy
      {1, 0xF0, kVersao0300, "124" + z + z + "39" + z, false, true},
      {1, 0xF0, kVersao0300, "10" + z, false, true},  // only below 0x300
      {1, 0xF1, kVersao0205, "17" + z, true, false, "Erro carga concessionarias"},  // operators
      {1, 0xF1, kVersao0300, "0" + z + z + "17" + z, true, false, "Erro carga concessionarias"},
      {1, 0xF1, kVersao0300, "5" + z + z + "17" + z, false, true},
      {2, 0x0A, kVersao0205, "", false, true},  // class 2 is never answered here (broadcast)
      {2, 0x0E, kVersao0205, "", false, true},
  };
  for (const Caso& c : casos) {
    transporte_.respostas.clear();
    modulosDespacho_.pedidos.clear();
    Recebe(Mensagem(c.classe, c.funcao, "00000001", "00000011", c.dados, -1, c.versao));
    ASSERT_EQ(transporte_.respostas.size(), c.respondida ? 1u : 0u)
        << int(c.classe) << "/" << int(c.funcao);
    if (c.respondida) {
      EXPECT_EQ(transporte_.respostas[0].classe(), c.classeResposta);
      EXPECT_EQ(transporte_.respostas[0].TextoD(), c.texto);
    }
    EXPECT_EQ(!modulosDespacho_.pedidos.empty(), c.despachado)
        << int(c.classe) << "/" << int(c.funcao);
  }
  // The list and the EMV table are answered before any session is made.
  EXPECT_EQ(Sessoes(), 1);
}

TEST_F(RecepcaoTest, RespostaLocalPadraoESubFuncaoInvalida) {
  Recebe(Mensagem(kClasseTransacao, kFuncSubFuncaoInvalida, "00000001", "00000011"));
  Recebe(Mensagem(kClasseTransacao, kFuncListaTransacoes, "00000001", "00000011",
                  std::string("1\0", 2)));  // a transaction list's sub-function 1
  ASSERT_EQ(transporte_.respostas.size(), 2u);
  for (const Resposta& r : transporte_.respostas) {
    EXPECT_EQ(r.classe(), kClasseRespostaErro);
    EXPECT_EQ(r.TextoD(), "Sub-funcao invalida");
    EXPECT_EQ(r.Item(kServicoResultado), "");  // one 'D' item, nothing else
    EXPECT_EQ(wire::LeU16(r.msg, kPosTamDados), 2 + 19);
  }
}

TEST_F(RecepcaoTest, Versao0400VaiAoModuloDoCabecalho) {
  LigaModulos();
  auto m0400 = [](std::string_view empresa, std::string_view terminal, uint16_t modulo) {
    std::vector<uint8_t> m(40, 0);
    wire::GravaU16(m, kPosVersao, 0x401);
    m[kPosClasse] = kClasseTransacao;
    wire::GravaU16(m, kPos0400Modulo, modulo);
    CabecalhoPdv0400 cab;
    CabecalhoPdv0400::Abre(m, cab);
    cab.defineEmpresa(empresa);
    cab.defineTerminal(terminal);
    return m;
  };
  Recebe(m0400("00000001", "00000011", 51));
  ASSERT_EQ(modulosDespacho_.pedidos.size(), 1u);
  EXPECT_EQ(modulosDespacho_.pedidos[0].modulo, 51);
  const SessaoPdv s = Sessao(0);
  EXPECT_EQ(s.versaoPedido, 0x401);
  EXPECT_EQ(s.legado, 0);
  EXPECT_EQ(Texto(s.empresa), "00000001");
  EXPECT_EQ(Texto(s.terminal), "00000011");

  // '?' from the address, reserved numbers and refused codes as in the other layout,
  // but this layout has no error reply.
  OrigemMensagemPdv o = Origem();
  o.empresaEndereco = Codigo("00000042");
  Recebe(m0400("?", "00000012", 52), o);
  ASSERT_EQ(modulosDespacho_.pedidos.size(), 2u);
  EXPECT_EQ(Texto(modulosDespacho_.pedidos[1].sessao->empresa), "00000042");
  Recebe(m0400("00000001", "00000950", 51));
  Recebe(m0400("../../x", "00000011", 51));
  Recebe(m0400("00000001", "a/b", 51));
  EXPECT_EQ(modulosDespacho_.pedidos.size(), 2u);
  EXPECT_TRUE(transporte_.respostas.empty());
  EXPECT_EQ(Monitor(), (std::vector<std::string>{"Numero do PDV reservado (900 a 999)",
                                                 "* Msg Invalida *", "* Msg Invalida *"}));

  // A module that is not connected gets nothing, and the terminal no reply.
  modulosDespacho_.todos = false;
  modulosDespacho_.ligados = {52};
  Recebe(m0400("00000001", "00000011", 51));
  EXPECT_EQ(modulosDespacho_.pedidos.size(), 2u);
  EXPECT_TRUE(transporte_.respostas.empty());
}

// The company load on the open-company table: the first message of a company asks the
// started modules for its tables, the entry's state reaches the session, a terminal shift
// into the reserved numbers drops the message, and a reload request asks the modules again
// with no load of its own and no reply.
TEST_F(RecepcaoTest, CargaDaEmpresa) {
  LigaModulos();
  linksCarga_.ativos = {5};
  cfg_.PermiteAlterarNumeroTerminal = 1;
  Recebe(Mensagem(kClasseTransacao, 0x05, "00000001", "UN000123"));
  ASSERT_EQ(modulosDespacho_.pedidos.size(), 1u);
  EXPECT_EQ(linksCarga_.pedidos, std::vector<std::string>{"5:00000001/"});
  lanvek::EmpresaAberta* e = empresasAbertas_.ProcuraChave("00000001", {});
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->estadoCarga, lanvek::kCargaConcluida);

  e->multiMarca = 0x44;
  Recebe(Mensagem(kClasseTransacao, 0x05, "00000001", "UN000123"));
  ASSERT_EQ(modulosDespacho_.pedidos.size(), 2u);
  EXPECT_EQ(modulosDespacho_.pedidos[1].sessao->flagsEmpresa, 0x44u);
  EXPECT_EQ(modulosDespacho_.pedidos[1].sessao->numeroTerminal, 123);
  EXPECT_EQ(linksCarga_.pedidos.size(), 1u);  // loaded: asked once

  // A shift into the reserved numbers drops the message.
  e->offsetTerminal = OffsetTerminal{kPrimeiraDataOffset, 827};
  Recebe(Mensagem(kClasseTransacao, 0x05, "00000001", "UN000123"));
  EXPECT_EQ(modulosDespacho_.pedidos.size(), 2u);
  EXPECT_EQ(Monitor(), std::vector<std::string>{"Numero do PDV reservado (900 a 999)"});
  e->offsetTerminal = {};

  // A reload request for a loaded company asks again; no dispatch, no reply.
  Recebe(Mensagem(kClasseTransacao, kFuncCargaTabelas, "00000002", "00000011",
                  std::string("00000001\0", 9)));
  EXPECT_EQ(linksCarga_.pedidos, (std::vector<std::string>{"5:00000001/", "5:00000001/"}));
  EXPECT_EQ(empresasAbertas_.ProcuraChave("00000002", {}), nullptr);
  EXPECT_EQ(modulosDespacho_.pedidos.size(), 2u);
  EXPECT_TRUE(transporte_.respostas.empty());

  // A confirmation of function 0xF1 from a top-up gateway company (spelled as the list
  // spells it) goes on as company zeros when the correction is on; another company, or
  // the same letters in another case, keeps its code.
  ctx_->parametros.habilitaCorrecaoBugPosRedecard = true;
  tronsa_.empresas = {"TRN00001"};
  // (Confirmation data: date, NSU, network 5.)
  Recebe(Mensagem(kClasseConfirmacao, kFuncServicoF1, "TRN00001", "00000011", "031512345605"));
  Recebe(Mensagem(kClasseConfirmacao, kFuncServicoF1, "TRN00002", "00000012", "031512345605"));
  Recebe(Mensagem(kClasseConfirmacao, kFuncServicoF1, "trn00001", "00000013", "031512345605"));
  ASSERT_EQ(modulosDespacho_.pedidos.size(), 5u);
  EXPECT_EQ(Texto(std::span(modulosDespacho_.pedidos[2].msg).subspan(kPosEmpresa, 8)), "00000000");
  EXPECT_EQ(Texto(std::span(modulosDespacho_.pedidos[3].msg).subspan(kPosEmpresa, 8)), "TRN00002");
  EXPECT_EQ(Texto(std::span(modulosDespacho_.pedidos[4].msg).subspan(kPosEmpresa, 8)), "trn00001");
}

TEST_F(RecepcaoTest, TraceDoSimulador) {
  LigaModulos();
  ctx_->parametros.modoSimulador = true;
  Recebe(Mensagem(kClasseTransacao, 0x05, "00000001", "00000011"), Origem(7));
  Recebe(Mensagem(kClasseTransacao, 0x05, "00000001", "00000011"), Origem(9));
  EXPECT_EQ(raiz_.Le("log/_trace_.pdv"),
            "Chegou Msg Pdv 00000011, Socket 7\n"
            "Chegou Msg Pdv 00000011, Socket 9\n"
            "Fechou conexao Pdv 7, Pdv 00000011, novo Socket 9\n");
}

}  // namespace
}  // namespace intake_teste
