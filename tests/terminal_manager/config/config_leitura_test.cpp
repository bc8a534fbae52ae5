// Settings read at start-up: defaults, limits, port lists, the alternative routing, the
// command line and environment, and the reload of the switches.
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "tests/terminal_manager/config/config_ambiente_test.h"

using Parametros = AmbienteConfig;

namespace {

// Every start-up reader in the service's order, with a comunic.cnf of header only.
void LeTudo(ConfigLanvek& cfg) {
  // The caller must have written a valid comunic.cnf first. With a malformed one LeConfiguracao
  // stops early and leaves its later settings at zero, and its result is not checked here.
  LeParametrosIniciais(cfg);
  LeConfiguracao(cfg);
  LeParametrosAposModulos(cfg);
  LeParametrosConexao(cfg);
  LeSalvaIpEmpresaTerminal(cfg);
  // LeParametrosRede handles one network per call, so the settings that belong to a network are
  // only read if its number is in this list.
  for (int rede : {23, 28, 29, 58}) LeParametrosRede(cfg, rede);
}

// A ConfigLanvek whose fields all hold values no reader gives as a default, so that a
// field the readers forget shows up.
ConfigLanvek Sujo() {
  // The object starts with its constructor's values, and the lines below replace them. Numbers get
  // 9, or 1 for the port. A bool cannot hold 9, so it gets the opposite of its default: Q027 and
  // AuditHabilitado are normally true and start false here.
  ConfigLanvek c;
  c.PortaLanvek = 1;
  c.TempoEsperaMensagemNacMegaNac = 9;
  c.HabilitaCorrecaoBugPosRedecard = c.HabilitaAuditComunicacaoNAC = 9;
  c.HabilitaDumpRanges = 9;
  c.AuditHabilitado = false;
  c.DepuracaoDadosAdm = true;
  c.AmexSollo = c.Visa = c.MastercardDiners = 9;
  c.DebitoRedecard = c.DebitoVisanet = c.DebitoTecban = 9;
  c.ControleCartaoCredito = c.ControleCartaoDebito = true;
  c.TempoDeBloqueio = c.NumeroLimiteComprasPorPeriodo = 9;
  c.HabilitaBinsPorEmpresa = c.HabilitaMasterKeyCorvane = c.ConfiguraPorTerminal = 9;
  c.HabilitaRoteamentoAlternativo = 9;
  c.IdMasterKeyCorvane = "99";
  c.RedePrimaria = c.RedeSecundaria = c.TempoEntradaSecundario = 9;
  c.NumerotransacoesTestaPrimario = c.TempoTestaPrimario = 9;
  c.BloqueiaCartaoTrilha.fill(9);
  c.NaoExportaDadosAdm = c.ControleHabilitado = c.TempoDeveAvisarDemora = 9;
  c.Treinamento = c.BloqueiaVoucher = c.HabilitaEnvioDPinMonitPinPad = 9;
  c.ConsultaBinUtilizaEmpresaZeroComoAlternativa = 9;
  c.Q027 = false;
  c.EnviaHashCompletoTabelas = true;
  c.ConverteBandeiraRede2xx = c.NaoLiberaSocketPdv = c.TamanhoMaximoFragmento = 9;
  c.IntervaloEntreFragmentos = c.ConverteRedeConfirmacao = c.TempoEsperaInicializacao = 9;
  c.TempoMaximoEsperaPrimeiraMensagem = c.HabilitaFragmentacao = 9;
  c.PermiteAlterarNumeroTerminal = c.SalvaIpEmpresaTerminal = 9;
  c.PosicaoDigitoControleClubcard = c.PosicaoDigitoControleCsu = 9;
  c.RoteamentoDolmavera = c.RoteamentoSoftway = 9;
  return c;
}

// One row of a table of settings. Bools are stored as int, so true is expected as 1, and the name
// only serves to tell which row failed.
struct Esperado {
  const char* nome;
  int valor;
  int esperado;
};

}  // namespace

TEST_F(Parametros, PadroesSemArquivos) {
  EscreveBytes("config/comunic.cnf", {0x38, 0x01});
  // With a new object, a setting that no reader touches would still show its default and pass.
  // Starting from other values, it keeps its 9 and fails.
  ConfigLanvek cfg = Sujo();
  LeTudo(cfg);
  // The table copies the values when it is built, so it has to come after LeTudo. The last row is
  // different: LeConfiguracaoPadraoPorTerminal returns its setting directly and does not keep it
  // in cfg.
  const Esperado tabela[] = {
      {"PortaLanvek", cfg.PortaLanvek, 4096},
      {"QtdPortasNac", cfg.QtdPortasNac, 0},
      {"QtdPortasMegaNac", cfg.QtdPortasMegaNac, 0},
      {"TempoEsperaMensagemNacMegaNac", cfg.TempoEsperaMensagemNacMegaNac, 0},
      {"HabilitaCorrecaoBugPosRedecard", cfg.HabilitaCorrecaoBugPosRedecard, 0},
      {"HabilitaAuditComunicacaoNAC", cfg.HabilitaAuditComunicacaoNAC, 0},
      {"HabilitaDumpRanges", cfg.HabilitaDumpRanges, 1},
      {"AuditHabilitado", cfg.AuditHabilitado, 1},
      {"DepuracaoDadosAdm", cfg.DepuracaoDadosAdm, 0},
      {"AmexSollo", cfg.AmexSollo, 0},
      {"Visa", cfg.Visa, 0},
      {"MastercardDiners", cfg.MastercardDiners, 0},
      {"DebitoRedecard", cfg.DebitoRedecard, 0},
      {"DebitoVisanet", cfg.DebitoVisanet, 0},
      {"DebitoTecban", cfg.DebitoTecban, 0},
      {"ControleCartaoCredito", cfg.ControleCartaoCredito, 0},
      {"ControleCartaoDebito", cfg.ControleCartaoDebito, 0},
      {"TempoDeBloqueio", cfg.TempoDeBloqueio, 180},
      {"NumeroLimiteComprasPorPeriodo", cfg.NumeroLimiteComprasPorPeriodo, 1},
      {"HabilitaBinsPorEmpresa", cfg.HabilitaBinsPorEmpresa, 0},
      {"HabilitaMasterKeyCorvane", cfg.HabilitaMasterKeyCorvane, 0},
      {"ConfiguraPorTerminal", cfg.ConfiguraPorTerminal, 0},
      {"HabilitaRoteamentoAlternativo", cfg.HabilitaRoteamentoAlternativo, 0},
      {"RedePrimaria", cfg.RedePrimaria, -1},
      {"RedeSecundaria", cfg.RedeSecundaria, -1},
      {"TempoEntradaSecundario", cfg.TempoEntradaSecundario, 120},
      {"NumerotransacoesTestaPrimario", cfg.NumerotransacoesTestaPrimario, 50},
      {"TempoTestaPrimario", cfg.TempoTestaPrimario, 180},
      {"Treinamento", cfg.Treinamento, 0},
      {"NaoExportaDadosAdm", cfg.NaoExportaDadosAdm, 0},
      {"ControleHabilitado", cfg.ControleHabilitado, 0},
      {"TempoDeveAvisarDemora", cfg.TempoDeveAvisarDemora, 50},
      {"BloqueiaVoucher", cfg.BloqueiaVoucher, 0},
      {"HabilitaEnvioDPinMonitPinPad", cfg.HabilitaEnvioDPinMonitPinPad, 0},
      {"ConsultaBinUtilizaEmpresaZeroComoAlternativa",
       cfg.ConsultaBinUtilizaEmpresaZeroComoAlternativa, -1},
      {"Q027", cfg.Q027, 1},
      {"EnviaHashCompletoTabelas", cfg.EnviaHashCompletoTabelas, 0},
      {"ConverteBandeiraRede_2.xx", cfg.ConverteBandeiraRede2xx, 0},
      {"NaoLiberaSocketPdv", cfg.NaoLiberaSocketPdv, 0},
      {"TamanhoMaximoFragmento", cfg.TamanhoMaximoFragmento, 0},
      {"IntervaloEntreFragmentos", cfg.IntervaloEntreFragmentos, 0},
      {"ConverteRedeConfirmacao", cfg.ConverteRedeConfirmacao, 0},
      {"TempoEsperaInicializacao", cfg.TempoEsperaInicializacao, 30},
      {"TempoMaximoEsperaPrimeiraMensagem", cfg.TempoMaximoEsperaPrimeiraMensagem, 0},
      {"HabilitaFragmentacao", cfg.HabilitaFragmentacao, 0},
      {"PermiteAlterarNumeroTerminal", cfg.PermiteAlterarNumeroTerminal, 0},
      {"SalvaIpEmpresaTerminal", cfg.SalvaIpEmpresaTerminal, 0},
      {"PosicaoDigitoControle clubcard", cfg.PosicaoDigitoControleClubcard, 0},
      {"PosicaoDigitoControle csu", cfg.PosicaoDigitoControleCsu, 0},
      {"RoteamentoDolmavera", cfg.RoteamentoDolmavera, 0},
      {"RoteamentoSoftway", cfg.RoteamentoSoftway, 0},
      {"ConfiguracaoPadraoPorTerminal", LeConfiguracaoPadraoPorTerminal(), 2},
  };
  for (const Esperado& e : tabela) EXPECT_EQ(e.valor, e.esperado) << e.nome;
  // The whole array is checked because Sujo filled all of it with 9, and a reader that stopped
  // short would leave some of those behind.
  for (int n = 0; n < kNumRedes; ++n) EXPECT_EQ(cfg.BloqueiaCartaoTrilha[n], 0) << n;
  EXPECT_EQ(cfg.IdMasterKeyCorvane, "50");
  // Defaults are never recorded as changed settings.
  EXPECT_TRUE(RegistrosCapturados().empty());
  // The alternative routing is off by default, so its invalid default networks (-1) are not
  // reported either.
  EXPECT_TRUE(MensagensMonitor().empty());

  // A fresh object already holds what the readers give without files.
  ConfigLanvek novo;
  // The table above has already checked cfg against fixed numbers, so comparing with it is enough
  // here.
  EXPECT_EQ(novo.PortaLanvek, cfg.PortaLanvek);
  EXPECT_EQ(novo.TempoDeBloqueio, cfg.TempoDeBloqueio);
  EXPECT_EQ(novo.TempoDeveAvisarDemora, cfg.TempoDeveAvisarDemora);
  EXPECT_EQ(novo.IdMasterKeyCorvane, "50");
  EXPECT_EQ(novo.RedePrimaria, -1);
  EXPECT_EQ(novo.TempoEntradaSecundario, 120);
}

// Almost every value differs from its default, so a reader that looked in the wrong file, section
// or key would give the default and fail. The two rows that expect 0, ControleCartaoCredito and
// BloqueiaCartaoTrilha 1, check that neighbouring settings are not changed.
TEST_F(Parametros, ValoresLidosDosArquivos) {
  EscreveBytes("config/comunic.cnf", {0x38, 0x01});
  Escreve(
      "config/lanvek.ini",
      "[Geral]\r\nPortaLanvek=5001\r\nHabilitaDumpRanges=0\r\nTempoEsperaInicializacao=7\r\n"
      "TempoMaximoEsperaPrimeiraMensagem=12\r\nSalvaIpEmpresaTerminal=1\r\n"
      "[InterfaceTerminal]\r\nHabilitaCorrecaoBugPosRedecard=1\r\nHabilitaAuditComunicacaoNAC=1\r\n"
      "[ControleCartao]\r\nDebitoTecban=1\r\n"
      "[Dolmavera]\r\nBloqueiaVoucher=1\r\n"
      "[TratamentoConsultaBin]\r\nConsultaBinUtilizaEmpresaZeroComoAlternativa=0\r\n"
      "[ConversaoBandeiraRede]\r\nConverteBandeiraRede_2.xx=1\r\n"
      "[InterfacePdv]\r\nNaoLiberaSocketPdv=1\r\nTamanhoMaximoFragmento=512\r\n"
      "IntervaloEntreFragmentos=20\r\n"
      "[SupermercadosTarvela]\r\nConverteRedeConfirmacao=1\r\n"
      "[MasterKeyCorvane]\r\nConfiguracaoPadraoPorTerminal=1\r\n");
  Escreve("config/zeltocfg.ini",
          "[Geral]\r\nHabilitaBinsPorEmpresa=1\r\n[Cetelem]\r\nRoteamentoDolmavera=2\r\n"
          "[Infocard]\r\nRoteamentoSoftway=3\r\n");
  // The key in this section is called "0", and its value 0 turns the audit off. The second section
  // turns on a switch that is off by default outside the simulator.
  Escreve("config/audit.ini", "[ControleAudit]\r\n0=0\r\n[DepuracaoDadosAdm]\r\nHabilita=1\r\n");
  Escreve("config/ControleQueue.ini",
          "[WriteQueue]\r\nControleHabilitado=1\r\nTempoDeveAvisarDemora=80\r\n");
  Escreve("config/ExportaDadosAdm.ini", "[Geral]\r\nNaoExportaDadosAdm=1\r\n");
  Escreve("config/CtrlPinPad.ini", "[Geral]\r\nHabilitaEnvioDPinMonitPinPad=1\r\n");
  // The keys are network numbers. 0 and 249 are the two ends of the table, and 250 is one past the
  // end and has no place in it.
  Escreve("config/tabbloqcartao.ini",
          "[BloqueiaCartaoTrilha]\r\n0=1\r\n62=1\r\n249=2\r\n250=3\r\n");
  Escreve("config/offsetterminal.ini", "[Geral]\r\nPermiteAlterarNumeroTerminal=1\r\n");
  Escreve("config/clubcard.ini", "[Geral]\r\nPosicaoDigitoControle=4\r\n");
  Escreve("config/csu.ini", "[Geral]\r\nPosicaoDigitoControle=5\r\n");
  ConfigLanvek cfg;
  LeTudo(cfg);
  const Esperado tabela[] = {
      {"PortaLanvek", cfg.PortaLanvek, 5001},
      {"HabilitaDumpRanges", cfg.HabilitaDumpRanges, 0},
      {"TempoEsperaInicializacao", cfg.TempoEsperaInicializacao, 7},
      {"TempoMaximoEsperaPrimeiraMensagem", cfg.TempoMaximoEsperaPrimeiraMensagem, 12},
      {"SalvaIpEmpresaTerminal", cfg.SalvaIpEmpresaTerminal, 1},
      {"HabilitaCorrecaoBugPosRedecard", cfg.HabilitaCorrecaoBugPosRedecard, 1},
      {"HabilitaAuditComunicacaoNAC", cfg.HabilitaAuditComunicacaoNAC, 1},
      {"ControleCartaoDebito", cfg.ControleCartaoDebito, 1},
      {"ControleCartaoCredito", cfg.ControleCartaoCredito, 0},
      {"BloqueiaVoucher", cfg.BloqueiaVoucher, 1},
      {"ConsultaBinUtilizaEmpresaZeroComoAlternativa",
       cfg.ConsultaBinUtilizaEmpresaZeroComoAlternativa, 0},
      {"ConverteBandeiraRede_2.xx", cfg.ConverteBandeiraRede2xx, 1},
      {"NaoLiberaSocketPdv", cfg.NaoLiberaSocketPdv, 1},
      {"TamanhoMaximoFragmento", cfg.TamanhoMaximoFragmento, 512},
      {"IntervaloEntreFragmentos", cfg.IntervaloEntreFragmentos, 20},
      {"ConverteRedeConfirmacao", cfg.ConverteRedeConfirmacao, 1},
      {"ConfiguracaoPadraoPorTerminal", LeConfiguracaoPadraoPorTerminal(), 1},
      {"HabilitaBinsPorEmpresa", cfg.HabilitaBinsPorEmpresa, 1},
      {"RoteamentoDolmavera", cfg.RoteamentoDolmavera, 2},
      {"RoteamentoSoftway", cfg.RoteamentoSoftway, 3},
      {"AuditHabilitado", cfg.AuditHabilitado, 0},
      {"DepuracaoDadosAdm", cfg.DepuracaoDadosAdm, 1},
      {"ControleHabilitado", cfg.ControleHabilitado, 1},
      {"TempoDeveAvisarDemora", cfg.TempoDeveAvisarDemora, 80},
      {"NaoExportaDadosAdm", cfg.NaoExportaDadosAdm, 1},
      {"HabilitaEnvioDPinMonitPinPad", cfg.HabilitaEnvioDPinMonitPinPad, 1},
      {"PermiteAlterarNumeroTerminal", cfg.PermiteAlterarNumeroTerminal, 1},
      {"PosicaoDigitoControle clubcard", cfg.PosicaoDigitoControleClubcard, 4},
      {"PosicaoDigitoControle csu", cfg.PosicaoDigitoControleCsu, 5},
      {"BloqueiaCartaoTrilha 0", cfg.BloqueiaCartaoTrilha[0], 1},
      {"BloqueiaCartaoTrilha 62", cfg.BloqueiaCartaoTrilha[62], 1},
      {"BloqueiaCartaoTrilha 249", cfg.BloqueiaCartaoTrilha[249], 2},
      {"BloqueiaCartaoTrilha 1", cfg.BloqueiaCartaoTrilha[1], 0},
  };
  for (const Esperado& e : tabela) EXPECT_EQ(e.valor, e.esperado) << e.nome;
  // The plain readers leave no record; the audited ones one each.
  EXPECT_TRUE(RegistrosDaChave("HabilitaEnvioDPinMonitPinPad").empty());
  // The value 2 differs from the default 0, so the lack of a record is due to the plain reader and
  // not to an unchanged value.
  EXPECT_TRUE(RegistrosDaChave("249").empty());
  EXPECT_TRUE(RegistrosDaChave("ConfiguracaoPadraoPorTerminal").empty());
  EXPECT_EQ(RegistrosDaChave("PortaLanvek").size(), 1u);
  // One record although LeParametrosRede ran for four networks: the setting is read for one of
  // them only, not again in each call.
  EXPECT_EQ(RegistrosDaChave("RoteamentoSoftway").size(), 1u);
}

// The blocking time is given in minutes, limited to 3 to 1440 and stored in seconds: 2 becomes 3 *
// 60 = 180, 4 becomes 240 and 2000 becomes 86400. The purchase limit is at least 1, so "x", which
// reads as 0, gives 1. The start-up wait works differently: outside 1 to 30 it goes back to 30
// instead of the nearest limit, so 0 gives 30 and not 1.
TEST_F(Parametros, Limites) {
  EscreveBytes("config/comunic.cnf", {0x38, 0x01});
  struct Caso {
    const char* bloqueio;
    int segundos;
    const char* limite;
    int compras;
    const char* espera;
    int esperaSeg;
  } casos[] = {
      {"2", 180, "0", 1, "0", 30},       {"3", 180, "-3", 1, "-5", 30},
      {"4", 240, "1", 1, "45", 30},      {"1440", 86400, "5", 5, "1", 1},
      {"2000", 86400, "2", 2, "30", 30}, {"-5", 180, "x", 1, "31", 30},
  };
  for (const Caso& c : casos) {
    // The three keys do not depend on one another, so each row tests one value of each in a single
    // file.
    Escreve("config/lanvek.ini", std::string("[ControleCartao]\r\nTempoDeBloqueio=") + c.bloqueio +
                                     "\r\nNumeroLimiteComprasPorPeriodo=" + c.limite +
                                     "\r\n[Geral]\r\nTempoEsperaInicializacao=" + c.espera +
                                     "\r\n");
    ConfigLanvek cfg;
    ASSERT_EQ(LeConfiguracao(cfg), 1);
    LeParametrosAposModulos(cfg);
    EXPECT_EQ(cfg.TempoDeBloqueio, c.segundos) << c.bloqueio;
    EXPECT_EQ(cfg.NumeroLimiteComprasPorPeriodo, c.compras) << c.limite;
    EXPECT_EQ(cfg.TempoEsperaInicializacao, c.esperaSeg) << c.espera;
  }
}

// Any one of the three credit keys turns on the credit control, and any one of the three debit
// keys turns on the debit control. The file is written again for each row with a single key, so
// the result can only come from that key.
TEST_F(Parametros, ControleDeCartaoRepetido) {
  EscreveBytes("config/comunic.cnf", {0x38, 0x01});
  struct Caso {
    const char* chave;
    bool credito, debito;
  } casos[] = {{"AmexSollo", true, false},        {"Visa", true, false},
               {"MastercardDiners", true, false}, {"DebitoRedecard", false, true},
               {"DebitoVisanet", false, true},    {"DebitoTecban", false, true}};
  for (const Caso& c : casos) {
    Escreve("config/lanvek.ini", std::string("[ControleCartao]\r\n") + c.chave + "=1\r\n");
    ConfigLanvek cfg;
    ASSERT_EQ(LeConfiguracao(cfg), 1);
    EXPECT_EQ(cfg.ControleCartaoCredito, c.credito) << c.chave;
    EXPECT_EQ(cfg.ControleCartaoDebito, c.debito) << c.chave;
  }
  ConfigLanvek padrao;
  // The time is kept in seconds and shown in minutes: the default 180 is printed as 3.
  EXPECT_EQ(TextoControleCartaoRepetido(padrao), "Limpeza= 3 min, Repeticao= 1");
  padrao.TempoDeBloqueio = 1440 * 60;
  padrao.NumeroLimiteComprasPorPeriodo = 4;
  EXPECT_EQ(TextoControleCartaoRepetido(padrao), "Limpeza= 1440 min, Repeticao= 4");
}

// Reading stops at the first item that is not a port from 1 to 65535, and the ports before it are
// kept: "4100;x;4102" gives only 4100. Spaces and a plus sign before the number are accepted. The
// last row lists 18 ports and only the first 16 are taken, which is all the array holds.
TEST(ListaPortas, Formas) {
  struct Caso {
    const char* texto;
    std::vector<uint16_t> portas;
  } casos[] = {
      {"", {}},
      {"4100;4101", {4100, 4101}},
      {"4100;x;4102", {4100}},
      {" 4100; +4101 ;4102", {4100, 4101, 4102}},
      {"4100abc;4101", {4100, 4101}},  // the rest up to ';' is not looked at
      {"4100;0;4102", {4100}},
      {"4100;-1", {4100}},
      {"65535;65536;1", {65535}},
      {"99999999999999999999;1", {}},  // no wrap-around into a valid port
      {"4100;", {4100}},
      {"4100 4101", {4100}},
      {"1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17;18",
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
  };
  for (const Caso& c : casos) {
    std::array<uint16_t, kMaxPortasExtras> portas{};
    int n = LeListaPortas(portas, c.texto);
    // Only the first n elements are compared. The rest of the array is not part of the result.
    EXPECT_EQ(std::vector<uint16_t>(portas.begin(), portas.begin() + n), c.portas) << c.texto;
  }
}

// The wait is given in minutes and stored in seconds, 30 * 60 when the key is missing. It only
// applies when at least one extra port was accepted: the first row has no port key and the last
// has one that cannot be read, so both end with 0 although the wait is set.
TEST_F(Parametros, PortasExtrasETempoDeEspera) {
  EscreveBytes("config/comunic.cnf", {0x38, 0x01});
  struct Caso {
    const char* ini;
    int nac, mega, espera;
  } casos[] = {
      {"[InterfaceTerminal]\r\nTempoEsperaMensagemNacMegaNac=5\r\n", 0, 0, 0},
      {"[InterfaceTerminal]\r\nNAC=4100;4101\r\n", 2, 0, 30 * 60},
      {"[InterfaceTerminal]\r\nMegaNAC=4200\r\nTempoEsperaMensagemNacMegaNac=1\r\n", 0, 1, 60},
      {"[InterfaceTerminal]\r\nNAC=x\r\nTempoEsperaMensagemNacMegaNac=1\r\n", 0, 0, 0},
  };
  for (const Caso& c : casos) {
    Escreve("config/lanvek.ini", c.ini);
    ConfigLanvek cfg;
    ASSERT_EQ(LeConfiguracao(cfg), 1);
    EXPECT_EQ(cfg.QtdPortasNac, c.nac) << c.ini;
    EXPECT_EQ(cfg.QtdPortasMegaNac, c.mega) << c.ini;
    EXPECT_EQ(cfg.TempoEsperaMensagemNacMegaNac, c.espera) << c.ini;
  }
  // Both lists together, to check that each key fills its own array and that the ports keep the
  // order of the text.
  Escreve("config/lanvek.ini", "[InterfaceTerminal]\r\nNAC=4100;4101\r\nMegaNAC=4200\r\n");
  ConfigLanvek cfg;
  ASSERT_EQ(LeConfiguracao(cfg), 1);
  EXPECT_EQ(cfg.PortasNac[0], 4100);
  EXPECT_EQ(cfg.PortasNac[1], 4101);
  EXPECT_EQ(cfg.PortasMegaNac[0], 4200);
  EXPECT_TRUE(cfg.TemPortaExtra());
}

// The identifier is cut to two characters, so "7ABC" becomes "7A". Without the key it is "50".
TEST_F(Parametros, ChaveMestra) {
  EscreveBytes("config/comunic.cnf", {0x38, 0x01});
  struct Caso {
    const char* ini;
    int habilita;
    const char* id;
    int porTerminal;
  } casos[] = {
      // Without Habilita the other two keys are not read.
      {"[MasterKeyCorvane]\r\nIdMasterKeyCorvane=77\r\nConfiguraPorTerminal=1\r\n", 0, "50", 0},
      {"[MasterKeyCorvane]\r\nHabilita=1\r\n", 1, "50", 0},
      {"[MasterKeyCorvane]\r\nHabilita=1\r\nIdMasterKeyCorvane=7ABC\r\nConfiguraPorTerminal=1\r\n",
       1, "7A", 1},
  };
  for (const Caso& c : casos) {
    Escreve("config/lanvek.ini", c.ini);
    ConfigLanvek cfg;
    ASSERT_EQ(LeConfiguracao(cfg), 1);
    EXPECT_EQ(cfg.HabilitaMasterKeyCorvane, c.habilita);
    EXPECT_EQ(cfg.IdMasterKeyCorvane, c.id);
    EXPECT_EQ(cfg.ConfiguraPorTerminal, c.porTerminal);
  }
}

// The settings are checked in a fixed order, and only the first failure is reported: the third row
// has two invalid times and gives one message. The rows accept networks 1 and 204 and refuse 0 and
// 205. A failure turns the routing off again, but LeConfiguracao still returns 1, so the service
// starts without it.
TEST_F(Parametros, RoteamentoAlternativo) {
  EscreveBytes("config/comunic.cnf", {0x38, 0x01});
  struct Caso {
    const char* valores;
    std::vector<std::string> monitor;
    int habilitado;
  } casos[] = {
      {"RedePrimaria=205\r\nRedeSecundaria=0\r\n", {"Rede Primaria invalida"}, 0},
      {"RedePrimaria=3\r\nRedeSecundaria=0\r\n", {"Rede Secundaria invalida"}, 0},
      {"RedePrimaria=3\r\nRedeSecundaria=204\r\nTempoEntradaSecundario=0\r\nTempoTestaPrimario="
       "0\r\n",
       {"Tempo Entrada Secundario invalido (< 1)"},
       0},
      {"RedePrimaria=3\r\nRedeSecundaria=5\r\nNumerotransacoesTestaPrimario=0\r\n",
       {"NumeroTransacoesTestaPrimario invalido (< 1)"},
       0},
      {"RedePrimaria=3\r\nRedeSecundaria=5\r\nTempoTestaPrimario=-1\r\n",
       {"TempoTestaPrimario invalido (< 1)"},
       0},
      {"", {"Rede Primaria invalida"}, 0},  // -1 by default
      {"RedePrimaria=1\r\nRedeSecundaria=204\r\n", {"Habilitado Prim(1)/Sec(204)"}, 1},
  };
  for (const Caso& c : casos) {
    Escreve(
        "config/configurarotaalternativa.ini",
        std::string("[RoteamentoAlternativo]\r\nHabilitaRoteamentoAlternativo=1\r\n") + c.valores);
    RegistrosCapturados().clear();
    ConfigLanvek cfg;
    ASSERT_EQ(LeConfiguracao(cfg), 1);
    // The whole list is compared, so a second message would fail the row as well. The call also
    // removes the files, which keeps this row's message out of the next row.
    EXPECT_EQ(MensagensMonitor(), c.monitor) << c.valores;
    EXPECT_EQ(cfg.HabilitaRoteamentoAlternativo, c.habilitado) << c.valores;
    // An 'R' record is written only when the routing ends up enabled. A refused configuration
    // leaves its monitor message and no 'R' record.
    int registrosR = 0;
    for (const auto& r : RegistrosCapturados()) registrosR += r.tipo == 'R' ? 1 : 0;
    EXPECT_EQ(registrosR, c.habilitado) << c.valores;
  }

  // The record of an enabled routing: the five values as 4-byte little-endian fields.
  Escreve("config/configurarotaalternativa.ini",
          "[RoteamentoAlternativo]\r\nHabilitaRoteamentoAlternativo=1\r\nRedePrimaria=3\r\n"
          "RedeSecundaria=300\r\n");
  ConfigLanvek invalida;
  LeConfiguracao(invalida);
  EXPECT_EQ(invalida.HabilitaRoteamentoAlternativo, 0);
  // Called only to throw away the message of the refused network 300, which would otherwise appear
  // in the exact check further down.
  MensagensMonitor();
  // The numbers are chosen to show width and byte order. 200 is 0xC8 and would turn negative in a
  // signed byte, 300 is 0x012C and needs two bytes, and 65536 is 0x00010000, which two bytes
  // cannot hold.
  Escreve("config/configurarotaalternativa.ini",
          "[RoteamentoAlternativo]\r\nHabilitaRoteamentoAlternativo=1\r\nRedePrimaria=3\r\n"
          "RedeSecundaria=200\r\nTempoEntradaSecundario=300\r\nNumerotransacoesTestaPrimario=10\r\n"
          "TempoTestaPrimario=65536\r\n");
  RegistrosCapturados().clear();
  ConfigLanvek cfg;
  ASSERT_EQ(LeConfiguracao(cfg), 1);
  // Points into the captured list, so it is only valid until the list is cleared or grows. The
  // checks that use it come before the next reading.
  const RegistroCapturado* r = nullptr;
  for (const auto& reg : RegistrosCapturados())
    if (reg.tipo == 'R') r = &reg;
  ASSERT_NE(r, nullptr);
  ASSERT_EQ(r->campos.size(), 5u);
  // The length is given because the fields contain zero bytes. Without it the string would end at
  // the first one.
  EXPECT_EQ(r->campos[0], std::string("\x03\0\0\0", 4));
  EXPECT_EQ(r->campos[1], std::string("\xC8\0\0\0", 4));
  // Low byte first: 0x2C + 0x01 * 256 is 44 + 256 = 300.
  EXPECT_EQ(r->campos[2], std::string("\x2C\x01\0\0", 4));
  EXPECT_EQ(r->campos[3], std::string("\x0A\0\0\0", 4));
  EXPECT_EQ(r->campos[4], std::string("\0\0\x01\0", 4));
  EXPECT_EQ(MensagensMonitor(), std::vector<std::string>{"Habilitado Prim(3)/Sec(200)"});

  // Not enabled: nothing is read, reported or recorded.
  Escreve("config/configurarotaalternativa.ini", "[RoteamentoAlternativo]\r\nRedePrimaria=205\r\n");
  RegistrosCapturados().clear();
  ConfigLanvek desligado;
  ASSERT_EQ(LeConfiguracao(desligado), 1);
  EXPECT_EQ(desligado.RedePrimaria, -1);
  EXPECT_TRUE(MensagensMonitor().empty());
  EXPECT_TRUE(RegistrosCapturados().empty());
}

// Each value is written to both keys. Q027 is on only for a single D and the hash only for a
// single S, in either case, and "DD" or "SS" match neither. The reader removes the quotes of the
// last row. An empty value is not the same as a missing key: Q027 is on without the key but off
// when the key is empty.
TEST_F(Parametros, TextosDeUmCaractere) {
  struct Caso {
    const char* valor;
    bool q027, hash;
  } casos[] = {{"D", true, false}, {"d", true, false},    {"S", false, true},
               {"s", false, true}, {"DD", false, false},  {"SS", false, false},
               {"", false, false}, {"\"d\"", true, false}};
  for (const Caso& c : casos) {
    Escreve("config/lanvek.ini", std::string("[ControleServicos]\r\nQ027=") + c.valor +
                                     "\r\n[PinPad]\r\nEnviaHashCompletoTabelas=" + c.valor +
                                     "\r\n");
    ConfigLanvek cfg;
    LeParametrosIniciais(cfg);
    EXPECT_EQ(cfg.Q027, c.q027) << c.valor;
    EXPECT_EQ(cfg.EnviaHashCompletoTabelas, c.hash) << c.valor;
  }
}

// The same keys are read twice, first outside the simulator and then in it. In the first part both
// are set to 1 in the file and still end as 0.
TEST_F(Parametros, SoNoModoSimulador) {
  Escreve("config/lanvek.ini",
          "[Simulador]\r\nTreinamento=1\r\n[Geral]\r\nHabilitaFragmentacao=1\r\n");
  ConfigLanvek normal;
  LeParametrosIniciais(normal);
  LeParametrosConexao(normal);
  EXPECT_EQ(normal.Treinamento, 0);
  EXPECT_EQ(normal.HabilitaFragmentacao, 0);

  // HabilitaFragmentacao is left out this time, so the 1 expected below comes from the default and
  // not from the file.
  Escreve("config/lanvek.ini", "[Simulador]\r\nTreinamento=1\r\n");
  ConfigLanvek sim;
  // This has to be set before the readers run, because they use it to decide whether the keys
  // count and which defaults apply.
  sim.ModoSimulador = true;
  LeParametrosIniciais(sim);
  LeParametrosConexao(sim);
  EXPECT_EQ(sim.Treinamento, 1);
  EXPECT_EQ(sim.HabilitaFragmentacao, 1);  // its default there

  // audit.ini [DepuracaoDadosAdm] Habilita defaults to the simulator switch.
  EscreveBytes("config/comunic.cnf", {0x38, 0x01});
  // There is no audit.ini in this test, so the switch can only come from its default.
  ASSERT_EQ(LeConfiguracao(sim), 1);
  EXPECT_TRUE(sim.DepuracaoDadosAdm);
}

// The word counts only as argument 3 or 4, the program name being 0. At position 1, 2 or 5 it is
// ignored, and it must match exactly, capital S included.
TEST(LinhaComando, Simulador) {
  struct Caso {
    std::vector<std::string> args;
    bool simulador;
  } casos[] = {
      {{"lanvek", "a", "b", "<Simulador>"}, true},
      {{"lanvek", "a", "b", "c", "<Simulador>"}, true},
      {{"lanvek", "a", "b", "c", "d", "<Simulador>"}, false},
      {{"lanvek", "a", "b"}, false},
      {{"lanvek", "<Simulador>"}, false},
      {{"lanvek", "<Simulador>", "<Simulador>"}, false},
      {{"lanvek", "a", "b", "<simulador>"}, false},
  };
  for (const Caso& c : casos) {
    // The pointers refer to the strings in c.args, which stay in place while argv is used. The
    // final null follows the form of main's argv and is not counted in the size passed below.
    std::vector<char*> argv;
    for (const std::string& a : c.args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ConfigLanvek cfg;
    LeLinhaComando(cfg, static_cast<int>(c.args.size()), argv.data());
    EXPECT_EQ(cfg.ModoSimulador, c.simulador) << c.args.size();
    // The simulator also turns on the full audit records, so both switches have the same value in
    // every row.
    EXPECT_EQ(cfg.AuditCompleto, c.simulador) << c.args.size();
  }
}

// The trace is off only when the variable is missing or is exactly "OFF": "off" and the empty text
// turn it on. For SERVIDOR_DUAL the value does not matter, only that the variable exists, so ""
// and "0" turn it on too.
TEST(Ambiente, TraceEServidorDual) {
  struct Caso {
    const char* trace;  // null: unset
    const char* dual;
    bool ligado, duplo;
  } casos[] = {
      {nullptr, nullptr, false, false}, {"OFF", "", false, true},
      {"off", nullptr, true, false},    {"", "0", true, true},
      {"ON", nullptr, true, false},
  };
  for (const Caso& c : casos) {
    // The environment is shared by the whole process, so a missing variable has to be removed
    // explicitly. Otherwise the value of the row before would remain.
    if (c.trace)
      setenv("ZLTRACE", c.trace, 1);
    else
      unsetenv("ZLTRACE");
    if (c.dual)
      setenv("SERVIDOR_DUAL", c.dual, 1);
    else
      unsetenv("SERVIDOR_DUAL");
    ConfigLanvek cfg;
    // Set to true so that the reset in LeAmbiente can be seen. Because of that reset, calling
    // LeAmbiente after LeComunic would lose the value taken from comunic.cnf.
    cfg.EmbaralhaRespostaAdm901 = true;
    LeAmbiente(cfg);
    EXPECT_EQ(cfg.Trace, c.ligado) << (c.trace ? c.trace : "(unset)");
    EXPECT_EQ(cfg.ServidorDual, c.duplo);
    EXPECT_FALSE(cfg.EmbaralhaRespostaAdm901);
  }
  // Removed again so that later tests in the same process do not find the last row's state.
  unsetenv("ZLTRACE");
  unsetenv("SERVIDOR_DUAL");
}

// ---- Reload ----------------------------------------------------------------------------

namespace {

// std::tm counts months from 0 and years from 1900, so 14/6/2024 is stored as month 5 and year
// 124. The other fields stay zero, and the date is not normalised.
std::tm Data(int dia, int mes, int ano) {
  std::tm t{};
  t.tm_mday = dia;
  t.tm_mon = mes - 1;
  t.tm_year = ano - 1900;
  return t;
}

}  // namespace

// The codes are compared with the switch values read from audit.ini, so they must stay clear of
// the ordinary ones. The loops take 31 days in every month, which includes dates such as 31
// February, for a total of 3 * 12 * 31 = 1116.
TEST(CodigoDoDia, PositivoEVariaComAData) {
  int anterior = 0;
  int repetidos = 0;
  for (int ano : {2000, 2024, 2099})
    for (int mes = 1; mes <= 12; ++mes)
      for (int dia = 1; dia <= 31; ++dia) {
        int c = CodigoDoDia(Data(dia, mes, ano));
        EXPECT_GT(c, 1);  // never 0 (the reload's default) nor -1
        // Each code is compared with the one of the date before it, so that a code does not stay
        // valid on the following day. The first comparison is with 0, which no code can be.
        repetidos += c == anterior ? 1 : 0;
        anterior = c;
      }
  EXPECT_EQ(repetidos, 0);
  // The same date has to give the same code each time, or a code written to the file would stop
  // working at the next reload.
  EXPECT_EQ(CodigoDoDia(Data(5, 3, 2024)), CodigoDoDia(Data(5, 3, 2024)));
}

// The same cfg goes through all the steps, because the action returned depends on the change from
// the state before: a record is asked for when AuditCompleto changes, not for its value. Moving a
// step would change what the following ones expect.
TEST_F(Parametros, RecargaDasChavesDeAudit) {
  const std::tm hoje = Data(14, 6, 2024);
  const int codigo = CodigoDoDia(hoje);
  // Writes the whole file again each time. An empty argument leaves a file without the key, which
  // makes the reader use its default.
  auto Audit = [&](const std::string& v) {
    Escreve("config/audit.ini", v.empty() ? "" : "[ControleAudit]\r\n0=" + v + "\r\n");
  };

  ConfigLanvek cfg;  // not in the simulator
  Audit("0");
  AcoesRecarga a = RecarregaControles(cfg, hoje);
  EXPECT_FALSE(cfg.AuditHabilitado);
  EXPECT_FALSE(cfg.AuditCompleto);
  EXPECT_EQ(a.registroAudit, nullptr);

  // The value 1 turns the audit on but is not an access value, so full records stay off. As
  // AuditCompleto was already false, no record is asked for.
  Audit("1");
  a = RecarregaControles(cfg, hoje);
  EXPECT_TRUE(cfg.AuditHabilitado);
  EXPECT_FALSE(cfg.AuditCompleto);
  EXPECT_EQ(a.registroAudit, nullptr);

  Audit(std::to_string(kValorAcessoAudit));
  a = RecarregaControles(cfg, hoje);
  EXPECT_TRUE(cfg.AuditCompleto);
  // A fatal check, because the text comparison after it is meant for a pointer that is not null.
  ASSERT_NE(a.registroAudit, nullptr);
  EXPECT_STREQ(a.registroAudit, "Audit habilitado");
  a = RecarregaControles(cfg, hoje);  // already on: no second record
  EXPECT_EQ(a.registroAudit, nullptr);

  // A value that is neither 0 nor an access value keeps the audit on and ends the full records.
  // The text "Audit desabilitado" therefore refers to AuditCompleto, while AuditHabilitado is
  // still true.
  Audit("2");
  a = RecarregaControles(cfg, hoje);
  EXPECT_TRUE(cfg.AuditHabilitado);
  EXPECT_FALSE(cfg.AuditCompleto);
  ASSERT_NE(a.registroAudit, nullptr);
  EXPECT_STREQ(a.registroAudit, "Audit desabilitado");

  Audit(std::to_string(codigo));  // the day's code works too
  a = RecarregaControles(cfg, hoje);
  EXPECT_TRUE(cfg.AuditCompleto);
  EXPECT_STREQ(a.registroAudit, "Audit habilitado");
  // The file is the same as before and only the date passed in has changed, so the code expires at
  // the first reload of the next day without any edit.
  a = RecarregaControles(cfg, Data(15, 6, 2024));  // next day: that code is no longer valid
  EXPECT_FALSE(cfg.AuditCompleto);
  EXPECT_STREQ(a.registroAudit, "Audit desabilitado");

  Audit("0");  // 0 keeps AuditCompleto as it is
  cfg.AuditCompleto = true;
  a = RecarregaControles(cfg, hoje);
  EXPECT_FALSE(cfg.AuditHabilitado);
  EXPECT_TRUE(cfg.AuditCompleto);
  // The audit itself went off here, but AuditCompleto did not change, so there is no record to
  // write.
  EXPECT_EQ(a.registroAudit, nullptr);

  Audit("");  // -1 by default: on, without full records outside the simulator
  cfg.AuditCompleto = false;
  a = RecarregaControles(cfg, hoje);
  EXPECT_TRUE(cfg.AuditHabilitado);
  EXPECT_FALSE(cfg.AuditCompleto);
  // In the simulator the default gives full records. AuditCompleto goes from false to true without
  // a record being asked for, unlike the same change made by an access value.
  ConfigLanvek sim;
  sim.ModoSimulador = true;
  // Set to false because true is the initial value, and the reload could otherwise leave it alone
  // and still pass.
  sim.AuditHabilitado = false;
  a = RecarregaControles(sim, hoje);
  EXPECT_TRUE(sim.AuditHabilitado);
  EXPECT_TRUE(sim.AuditCompleto);
  EXPECT_EQ(a.registroAudit, nullptr);
  EXPECT_TRUE(sim.DepuracaoDadosAdm);  // its default in the simulator

  // The reload reads plainly: no '0' records.
  EXPECT_TRUE(RegistrosCapturados().empty());
}

// The dump is an action and not a state: RecarregaControles compares the new value with the one in
// cfg, asks for the dump on the change from 0 to 1 and then stores the value. The caller therefore
// has to keep the same object between reloads, or the dump would be asked for again.
TEST_F(Parametros, RecargaDasOutrasChaves) {
  const std::tm hoje = Data(14, 6, 2024);
  ConfigLanvek cfg;
  // A new object already holds 1 here, which would hide the change from off to on.
  cfg.HabilitaDumpRanges = 0;
  Escreve("config/lanvek.ini", "[Geral]\r\nHabilitaDumpRanges=0\r\n");
  EXPECT_FALSE(RecarregaControles(cfg, hoje).despejaRanges);
  Escreve("config/lanvek.ini", "[Geral]\r\nHabilitaDumpRanges=1\r\n");
  EXPECT_TRUE(RecarregaControles(cfg, hoje).despejaRanges);   // just went on
  EXPECT_FALSE(RecarregaControles(cfg, hoje).despejaRanges);  // stays on: once
  EXPECT_EQ(cfg.HabilitaDumpRanges, 1);

  Escreve("config/ControleQueue.ini",
          "[WriteQueue]\r\nControleHabilitado=1\r\nTempoDeveAvisarDemora=70\r\n");
  // The search switch takes the day's code as its value, while the other debug switch is a plain 1
  // with no date limit.
  Escreve("config/audit.ini",
          "[DepuracaoConsultaBin]\r\nControleProcuraBin=" + std::to_string(CodigoDoDia(hoje)) +
              "\r\n[DepuracaoDadosAdm]\r\nHabilita=1\r\n");
  RecarregaControles(cfg, hoje);
  EXPECT_EQ(cfg.ControleHabilitado, 1);
  EXPECT_EQ(cfg.TempoDeveAvisarDemora, 70);
  EXPECT_TRUE(cfg.DepuracaoConsultaBin);
  EXPECT_TRUE(cfg.DepuracaoDadosAdm);
  // Two days later with the files unchanged: the code in audit.ini no longer matches the date, and
  // the switch goes off by itself.
  RecarregaControles(cfg, Data(16, 6, 2024));
  EXPECT_FALSE(cfg.DepuracaoConsultaBin);  // only while the value is the day's code

  Escreve("config/CtrlPinPad.ini", "[Geral]\r\nHabilitaEnvioDPinMonitPinPad=1\r\n");
  // The pin pad setting has a reload function of its own, which needs no date because none of its
  // values depends on the day.
  RecarregaPinPad(cfg);
  EXPECT_EQ(cfg.HabilitaEnvioDPinMonitPinPad, 1);
  // Several of the values read in this test differ from their defaults, so audited readers would
  // have left '0' records. The reloads can run repeatedly without filling the audit.
  EXPECT_TRUE(RegistrosCapturados().empty());
}
