// comunic.cnf: the record format and what the terminal manager takes from it, the
// network files and the version switches.
#include <string>
#include <vector>

#include "tests/terminal_manager/config/config_ambiente_test.h"

namespace {

// An image of zeros with only the header filled in, low byte first: 312 is 0x0138 and becomes
// 0x38, 0x01. The size checks let the callers ask for images of 0 or 1 byte, too short for a whole
// header.
std::vector<uint8_t> Imagem(size_t tamanho, uint16_t cabecalho) {
  std::vector<uint8_t> b(tamanho, 0);
  if (tamanho >= 1) b[0] = static_cast<uint8_t>(cabecalho & 0xFF);
  if (tamanho >= 2) b[1] = static_cast<uint8_t>(cabecalho >> 8);
  return b;
}

}  // namespace

// A valid size is 2 + 130 * n: 132 holds one record and 262 holds two. The limit row gives 518
// records, so the block read is 2 + 518 * 130 = 67342 bytes. Seven bytes past the limit do no
// harm, because the cut to the block comes before the test for whole records.
TEST(ComunicFormato, TamanhoECabecalho) {
  struct Caso {
    size_t tamanho;
    uint16_t cabecalho;
    ResultadoComunic esperado;
    size_t registros;
  } casos[] = {
      {0, 312, ResultadoComunic::Malformado, 0},
      {1, 312, ResultadoComunic::Malformado, 0},
      {2, 312, ResultadoComunic::Ok, 0},  // header only: no record
      {2, 313, ResultadoComunic::Malformado, 0},
      {132, 312, ResultadoComunic::Ok, 1},
      {133, 312, ResultadoComunic::Malformado, 0},     // 131 is not a multiple of 130
      {131, 312, ResultadoComunic::Malformado, 0},     // a record cut short
      {262, 0x3801, ResultadoComunic::Malformado, 0},  // header bytes swapped
      {262, 312, ResultadoComunic::Ok, 2},
      {kMaxBytesComunic, 312, ResultadoComunic::Ok, 518},
      // Only the read block is looked at: what lies past it is never parsed.
      {kMaxBytesComunic + 130, 312, ResultadoComunic::Ok, 518},
      {kMaxBytesComunic + 7, 312, ResultadoComunic::Ok, 518},
  };
  for (const Caso& c : casos) {
    // The vector starts with three records, so the decoder has to replace its content on success
    // and empty it when the image is malformed.
    std::vector<RegistroComunic> regs(3);
    std::vector<uint8_t> img = Imagem(c.tamanho, c.cabecalho);
    EXPECT_EQ(DecodificaComunic(img, regs), c.esperado) << c.tamanho;
    EXPECT_EQ(regs.size(), c.registros) << c.tamanho;
  }
}

// One record of each of five types goes through the builder, the image and the decoder. The raw
// bytes are checked in between, because a builder and a reader that shared the same wrong offset
// would still agree with each other.
TEST(ComunicFormato, RegistrosEmOrdemECamposPorDeslocamento) {
  std::vector<RegistroComunic> regs = {
      MontaRegistroComunic(kComunicLink).Palavra(kOffLinkId, 7).Palavra(kOffLinkTipo, 0).Registro(),
      MontaRegistroComunic(kComunicHostRede)
          .Palavra(kOffHostRede, 51)
          .Palavra(kOffHostLink, 7)
          .Texto(kOffHostEndereco, kLargHostEndereco, "10.1.2.3:5000")
          .Registro(),
      RegRede(46, 0x1234),
      RegInterface(1, "C:\\pdv\\req", "C:\\resp\\x", 5),
      RegTecban(1),
  };
  std::vector<uint8_t> img = ImagemComunic(regs);
  // A fatal check, because the fixed indexes below are only valid in an image of 652 bytes.
  ASSERT_EQ(img.size(), 2u + 5 * 130);
  // Field by field, little-endian, at the documented file offsets.
  EXPECT_EQ(img[0], 0x38);
  EXPECT_EQ(img[1], 0x01);
  // The third record starts at 262, after the header and two records. Its type is at +0, the
  // network number at +2 and the value at +4, where 0x1234 is stored as 0x34, 0x12.
  const size_t rede = 2 + 2 * 130;
  EXPECT_EQ(img[rede], 2);
  EXPECT_EQ(img[rede + 2], 46);
  EXPECT_EQ(img[rede + 4], 0x34);
  EXPECT_EQ(img[rede + 5], 0x12);
  // The fourth record starts at 392. The request path begins at +4 and is 51 bytes wide, so the
  // reply path begins at +55 and the word after it is at +106.
  const size_t itf = 2 + 3 * 130;
  EXPECT_EQ(std::string(reinterpret_cast<char*>(&img[itf + 4]), 10), "C:\\pdv\\req");
  EXPECT_EQ(img[itf + 55], 'C');
  EXPECT_EQ(img[itf + 106], 5);

  std::vector<RegistroComunic> lidos;
  ASSERT_EQ(DecodificaComunic(img, lidos), ResultadoComunic::Ok);
  // A fatal check, since the lines below index the records up to 4.
  ASSERT_EQ(lidos.size(), 5u);
  EXPECT_EQ(LeLinkComunic(lidos[0]).id, 7);
  HostRedeComunic h = LeHostRedeComunic(lidos[1]);
  EXPECT_EQ(h.rede, 51);
  EXPECT_EQ(h.link, 7);
  EXPECT_EQ(h.endereco, "10.1.2.3:5000");
  EXPECT_EQ(LeRedeComunic(lidos[2]).rede, 46);
  EXPECT_EQ(LeRedeComunic(lidos[2]).valor, 0x1234);
  InterfaceComunic i = LeInterfaceComunic(lidos[3]);
  EXPECT_EQ(i.modo, 1);
  EXPECT_EQ(i.requisicao, "C:\\pdv\\req");
  EXPECT_EQ(i.resposta, "C:\\resp\\x");
  // The flag is the reverse of the stored word: 5, or another value that is not zero, turns it
  // off, and 0 turns it on.
  EXPECT_FALSE(i.embaralhaAdm901);
  EXPECT_TRUE(LeVersaoTecbanComunic(lidos[4]));
}

TEST(ComunicFormato, TextoSemTerminadorFicaNaLargura) {
  // A path filling all 51 bytes has no NUL: it is taken whole and the reply path that
  // follows is not read into it.
  std::string req(51, 'r');
  // Sixty characters are more than the field holds, and the builder keeps 51 of them. If the rest
  // were written as well, the 's' bytes would reach the word at 106 and the flag checked below
  // would turn false.
  std::string resp(60, 's');
  RegistroComunic r = RegInterface(1, req, resp, 0);
  InterfaceComunic i = LeInterfaceComunic(r);
  EXPECT_EQ(i.requisicao, req);
  EXPECT_EQ(i.resposta, std::string(51, 's'));
  EXPECT_TRUE(i.embaralhaAdm901);  // the word at 106 is 0
}

// The cut is made at the last separator of either kind, and the separator stays with the name:
// "a/b\c" gives "a/b" and "\c". Without a separator the whole text is the name.
TEST(ComunicFormato, SeparaCaminho) {
  struct Caso {
    const char* caminho;
    const char* dir;
    const char* nome;
  } casos[] = {
      {"C:\\pdv\\req", "C:\\pdv", "\\req"},
      {"C:\\resp\\x", "C:\\resp", "\\x"},
      {"/pdv/req", "/pdv", "/req"},
      {"\\req", "", "\\req"},  // the only separator is the first character
      {"req", "", "req"},
      {"a/b\\c", "a/b", "\\c"},
      {"", "", ""},
  };
  for (const Caso& c : casos) {
    // Both outputs start with other text, so the function has to overwrite them even when the
    // result is empty.
    std::string dir = "x", nome = "y";
    SeparaCaminhoComunic(c.caminho, dir, nome);
    EXPECT_EQ(dir, c.dir) << c.caminho;
    EXPECT_EQ(nome, c.nome) << c.caminho;
  }
}

using Comunic = AmbienteConfig;

// An absent comunic.cnf is told apart from a malformed one by DecodificaComunic's caller, but
// LeComunic answers 0 here too. The loop goes through all the networks, so a value set from the
// empty servico.ini would show.
TEST_F(Comunic, ArquivoAusenteNaoConfiguraNada) {
  ConfigLanvek cfg;
  std::vector<RegistroComunic> regs;
  EXPECT_EQ(LeArquivoComunic(kArquivoComunic, regs), ResultadoComunic::NaoAbriu);
  Escreve("config/servico.ini", "");  // network files are not looked at either
  EXPECT_EQ(LeComunic(cfg), 0);
  for (int n = 0; n < kNumRedes; ++n) EXPECT_FALSE(cfg.RedeConfigurada(n)) << n;
}

// Records are applied in file order, so the last one for a network decides. A value of 0 still
// configures a network, as network 5 shows, while 251 means not configured. Numbers from 250 up
// have no place in the table and must not be used as an index.
TEST_F(Comunic, RegistrosDoGerenciadorEOsPosterioresPrevalecem) {
  EscreveComunic({
      RegRede(2, 1),
      RegRede(5, 0),
      RegRede(2, 4),  // overwrites network 2's value
      RegRede(9, 7),
      RegRede(9, 251),  // and 251 takes a network out again
      RegRede(250, 3),  // no such network: ignored
      RegRede(0xFFFF, 3),
      MontaRegistroComunic(9).Palavra(2, 33).Registro(),  // unknown type: skipped
      RegInterface(1, "C:\\pdv\\req", "C:\\resp\\x", 1),
  });
  ConfigLanvek cfg;
  ASSERT_EQ(LeComunic(cfg), 1);
  EXPECT_EQ(cfg.TabRedeComunic[2], 4);
  EXPECT_EQ(cfg.TabRedeComunic[5], 0);
  EXPECT_FALSE(cfg.RedeConfigurada(9));
  EXPECT_FALSE(cfg.RedeConfigurada(33));
  // The total catches a stray write to a network that the checks above do not name. Only 2 and 5
  // remain.
  int configuradas = 0;
  for (int n = 0; n < kNumRedes; ++n) configuradas += cfg.RedeConfigurada(n) ? 1 : 0;
  EXPECT_EQ(configuradas, 2);

  EXPECT_EQ(cfg.ModoInterface, kInterfaceArquivos);
  // The request path is split in two, and the prefix keeps its separator so that directory and
  // prefix can be joined directly. Of the reply path only the directory is kept.
  EXPECT_EQ(cfg.DiretorioRequisicao, "C:\\pdv");
  EXPECT_EQ(cfg.PrefixoArquivo, "\\req");
  EXPECT_EQ(cfg.DiretorioResposta, "C:\\resp");
  EXPECT_FALSE(cfg.EmbaralhaRespostaAdm901);
}

// A later interface record replaces the earlier one as a whole, including paths it does not
// supply. In the second row "\req" has its only separator in front and "resp" has none, so both
// directories come out empty.
TEST_F(Comunic, RegistroDeInterfacePosteriorSubstituiOAnterior) {
  struct Caso {
    std::vector<RegistroComunic> regs;
    int modo;
    const char* dirReq;
    const char* prefixo;
    const char* dirResp;
    bool embaralha;
  } casos[] = {
      // Mode 2 does not take the paths: all three stay empty, also after a mode-1 record.
      {{RegInterface(1, "C:\\pdv\\req", "C:\\resp\\x", 1),
        RegInterface(2, "C:\\a\\b", "C:\\c\\d", 0)},
       2,
       "",
       "",
       "",
       true},
      {{RegInterface(2, "C:\\a\\b", "C:\\c\\d", 0), RegInterface(1, "\\req", "resp", 0)},
       1,
       "",
       "\\req",
       "",
       true},
      {{RegInterface(0, "C:\\a\\b", "C:\\c\\d", 3)}, 0, "", "", "", false},
      {{RegInterface(1, "", "", 0)}, 1, "", "", "", true},  // empty paths stay empty
  };
  for (const Caso& c : casos) {
    EscreveComunic(c.regs);
    // A new object for each row, so no value can be left over from the row before.
    ConfigLanvek cfg;
    ASSERT_EQ(LeComunic(cfg), 1);
    EXPECT_EQ(cfg.ModoInterface, c.modo);
    EXPECT_EQ(cfg.DiretorioRequisicao, c.dirReq);
    EXPECT_EQ(cfg.PrefixoArquivo, c.prefixo);
    EXPECT_EQ(cfg.DiretorioResposta, c.dirResp);
    EXPECT_EQ(cfg.EmbaralhaRespostaAdm901, c.embaralha);
  }
}

TEST_F(Comunic, ArquivoCurtoOuCabecalhoErradoParaALeitura) {
  // A file with a good network record and a mode-1 interface record, then broken in
  // two ways: nothing of it may be applied, and LeConfiguracao stops right after it.
  std::vector<uint8_t> bom = ImagemComunic(
      std::vector<RegistroComunic>{RegRede(5, 0), RegInterface(1, "C:\\a\\b", "C:\\c\\d", 0)});
  // One byte less leaves 259 bytes after the header, which is not a multiple of 130.
  std::vector<uint8_t> curto(bom.begin(), bom.end() - 1);
  std::vector<uint8_t> cabecalho = bom;
  // Turns the header from 312 into 313 and leaves the size valid, so this image can only be
  // refused for its header.
  cabecalho[0] = 0x39;
  Escreve("config/lanvek.ini", "[Geral]\r\nPortaLanvek=5000\r\n");
  // With this file present, a reading that went on past the broken comunic.cnf would have a
  // network file to apply.
  Escreve("config/servico.ini", "");
  for (const auto& img : {curto, cabecalho}) {
    EscreveBytes("config/comunic.cnf", img);
    ConfigLanvek cfg;
    // What an earlier reading left is not kept either.
    cfg.ModoInterface = kInterfaceArquivos;
    cfg.DiretorioRequisicao = "C:\\x";
    cfg.TabRedeComunic[7] = 1;
    cfg.TabReentrada = {8};
    cfg.VersaoTecban = true;
    EXPECT_EQ(LeConfiguracao(cfg), 0);
    EXPECT_FALSE(cfg.RedeConfigurada(5));
    EXPECT_FALSE(cfg.RedeConfigurada(40));
    EXPECT_EQ(cfg.ModoInterface, kInterfaceTcpIp);
    EXPECT_EQ(cfg.DiretorioRequisicao, "");
    EXPECT_FALSE(cfg.RedeConfigurada(7));
    EXPECT_TRUE(cfg.TabReentrada.empty());
    EXPECT_FALSE(cfg.VersaoTecban);
    // The settings after comunic.cnf keep the process's zero values.
    EXPECT_EQ(cfg.PortaLanvek, 0);
    EXPECT_FALSE(cfg.AuditHabilitado);
    EXPECT_EQ(cfg.HabilitaDumpRanges, 0);
    EXPECT_EQ(cfg.TempoDeBloqueio, 0);
    EXPECT_EQ(cfg.NumeroLimiteComprasPorPeriodo, 0);
    EXPECT_EQ(cfg.IdMasterKeyCorvane, "");
    EXPECT_EQ(cfg.TempoEntradaSecundario, 0);
  }
  // The same file whole is accepted.
  EscreveBytes("config/comunic.cnf", bom);
  ConfigLanvek cfg;
  EXPECT_EQ(LeConfiguracao(cfg), 1);
  EXPECT_TRUE(cfg.RedeConfigurada(5));
  EXPECT_EQ(cfg.PortaLanvek, 5000);
}

TEST_F(Comunic, CabecalhoSoAceitoSemRede) {
  EscreveBytes("config/comunic.cnf", {0x38, 0x01});
  ConfigLanvek cfg;
  EXPECT_EQ(LeConfiguracao(cfg), 1);
  for (int n = 0; n < kNumRedes; ++n) EXPECT_FALSE(cfg.RedeConfigurada(n)) << n;
  EXPECT_TRUE(cfg.TabReentrada.empty());
  // The reading went past comunic.cnf to the port setting. With no lanvek.ini the port takes its
  // default of 4096, not the 0 that a refused file leaves.
  EXPECT_EQ(cfg.PortaLanvek, 4096);
}

TEST_F(Comunic, ArquivosDeRedeConfiguramRedes) {
  EscreveComunic({RegRede(28, 1), RegRede(40, 1)});
  Escreve("dolmav/dolmav.ini", "");
  Escreve("config/servico.ini", "");
  Escreve("config/kelbor.ini", "");
  Escreve("config/tarvela.ini", "");
  Escreve("config/pondeva.ini", "");
  Escreve("config/grumexpcf.ini", "[Geral]\r\nAtivo=S\r\n");
  Escreve("config/sorvan.ini", "");
  Escreve("config/ravonel.ini", "");
  Escreve("config/brusketo.ini", "");
  Escreve("config/chequepre.ini", "");
  Escreve("config/ximbora.ini", "");
  Escreve("config/ZltVoucher.ini", "[Geral]\r\nHabilitado=S\r\n");
  Escreve("config/consultacheque.ini", "");
  ConfigLanvek cfg;
  ASSERT_EQ(LeComunic(cfg), 1);
  struct Linha {
    int rede;
    int valor;
  } linhas[] = {{28, 24}, {40, 36}, {49, 44}, {50, 45}, {48, 51},  {76, 74},
                {56, 29}, {27, 23}, {60, 58}, {66, 66}, {110, 108}};
  for (const Linha& l : linhas) EXPECT_EQ(cfg.TabRedeComunic[l.rede], l.valor) << l.rede;
  EXPECT_TRUE(cfg.ConsultaChequeHabilitada);
  // Networks 46 and 67 depend on servcel.ini and cb_zelto.ini, which this test does not write.
  EXPECT_FALSE(cfg.RedeConfigurada(46));
  EXPECT_FALSE(cfg.RedeConfigurada(67));
  EXPECT_TRUE(cfg.TabReentrada.empty());
}

TEST_F(Comunic, ValoresDosArquivosDeRedeSaoExatos) {
  // servcel.ini accepts "s"; the others want "S" exactly; the files that only have to
  // exist are found whatever the case of their names.
  EscreveComunic({});
  // The small "s" is enough here, and network 46 gets 42. The same "s" in cb_zelto.ini and
  // ZltVoucher.ini leaves 67 and 110 unconfigured, and "Sim" in grumexpcf.ini is refused because
  // the whole text is compared.
  Escreve("config/servcel.ini", "[Geral]\r\nHabilitado=s\r\n");
  Escreve("config/cb_zelto.ini", "[Geral]\r\nAtivo=s\r\n");
  Escreve("config/grumexpcf.ini", "[Geral]\r\nAtivo=Sim\r\n");
  Escreve("config/ZltVoucher.ini", "[Geral]\r\nHabilitado=s\r\n");
  Escreve("config/BRUSKETO.INI", "");
  ConfigLanvek cfg;
  ASSERT_EQ(LeComunic(cfg), 1);
  EXPECT_EQ(cfg.TabRedeComunic[46], 42);
  EXPECT_FALSE(cfg.RedeConfigurada(67));
  EXPECT_FALSE(cfg.RedeConfigurada(76));
  EXPECT_FALSE(cfg.RedeConfigurada(110));
  EXPECT_EQ(cfg.TabRedeComunic[27], 23);
  EXPECT_TRUE(cfg.TabReentrada.empty());  // servcel.ini without an interface version
  EXPECT_FALSE(cfg.ModuloInterface2[46]);
}

// Networks 8, 82, 106 and 107 enter the re-entry table through their comunic.cnf records alone.
// Networks 46 and 67 come from their files and need an interface version of 2.00 or later as well.
TEST_F(Comunic, ModulosDeReentradaNaOrdemFixa) {
  // comunic.cnf lists the networks in another order; the re-entry table still gets
  // 46, 8, 82, 106, 107, 67.
  EscreveComunic({RegRede(107, 1), RegRede(106, 1), RegRede(82, 1), RegRede(8, 1)});
  Escreve("config/servcel.ini", "[Geral]\r\nHabilitado=S\r\nVersaoInterfaceLanvek=2.10\r\n");
  Escreve("config/cb_zelto.ini", "[Geral]\r\nAtivo=S\r\nVersaoInterfaceLanvek=2.00\r\n");
  ConfigLanvek cfg;
  ASSERT_EQ(LeComunic(cfg), 1);
  EXPECT_EQ(cfg.TabReentrada, (std::vector<uint16_t>{46, 8, 82, 106, 107, 67}));
  EXPECT_EQ(cfg.TabRedeComunic[67], 62);
  EXPECT_TRUE(cfg.ReentradaRede8);
  // Being in the re-entry table is not the same as using interface 2: networks 82 and 107 are in
  // the table but do not have the flag.
  for (int m : {46, 8, 106, 67}) EXPECT_TRUE(cfg.ModuloInterface2[m]) << m;
  for (int m : {82, 107}) EXPECT_FALSE(cfg.ModuloInterface2[m]) << m;
}

// The comparison goes character by character: "10.0" is below "2.00" because '1' comes before '2',
// and "3" is above it although it is shorter. A module version 10 would therefore count as old. An
// empty version is below every other.
TEST_F(Comunic, VersaoDaInterfaceComparadaComoTexto) {
  struct Caso {
    const char* versao;
    bool reentrada;
  } casos[] = {{"10.0", false}, {"2.10", true}, {"2.00", true},
               {"1.99", false}, {"", false},    {"3", true}};
  for (const Caso& c : casos) {
    EscreveComunic({RegRede(46, 1)});
    Escreve("config/servcel.ini",
            std::string("[Geral]\r\nHabilitado=S\r\nVersaoInterfaceLanvek=") + c.versao + "\r\n");
    ConfigLanvek cfg;
    ASSERT_EQ(LeComunic(cfg), 1);
    EXPECT_EQ(cfg.TabRedeComunic[46], 42);  // the file overrides comunic.cnf's value
    EXPECT_EQ(!cfg.TabReentrada.empty(), c.reentrada) << c.versao;
    EXPECT_EQ(cfg.ModuloInterface2[46], c.reentrada) << c.versao;
  }
}

// Each row names the switch through a pointer to member, so one loop checks all of them. The whole
// value has to match: "2000010" fails although it begins with the right text, and "20" is too
// short. Letter case does not matter, as "l0201" shows.
TEST_F(Comunic, ChavesDeVersaoDasRedes) {
  struct Caso {
    const char* secao;
    const char* valor;
    bool ConfigLanvek::*chave;
    bool ligado;
  } casos[] = {
      {"Visanet", "200001", &ConfigLanvek::VersaoVisanet, true},
      {"Visanet", "200001 ", &ConfigLanvek::VersaoVisanet, true},  // trimmed by the reader
      {"Visanet", "2000010", &ConfigLanvek::VersaoVisanet, false},
      {"Redecard", "l0201", &ConfigLanvek::VersaoRedecard, true},
      {"Redecard", "L0202", &ConfigLanvek::VersaoRedecard, false},
      {"Hipercard", "300", &ConfigLanvek::VersaoHipercard, true},
      {"Banrisul", "200", &ConfigLanvek::VersaoBanrisul, true},
      {"Banese", "200", &ConfigLanvek::VersaoBanese, true},
      {"Banese", "20", &ConfigLanvek::VersaoBanese, false},
  };
  for (const Caso& c : casos) {
    // An empty list still writes the header, without which LeComunic would return 0 before it gets
    // to the versions.
    EscreveComunic({});
    Escreve("config/zeltocfg.ini", std::string("[") + c.secao + "]\r\nVersao=" + c.valor + "\r\n");
    ConfigLanvek cfg;
    ASSERT_EQ(LeComunic(cfg), 1);
    EXPECT_EQ(cfg.*c.chave, c.ligado) << c.secao << "=" << c.valor;
  }
}

// The version in zeltocfg.ini is the same in all rows, so only the type 7 records make the
// difference. They add up instead of replacing one another, unlike the network and interface
// records, where the last one decides.
TEST_F(Comunic, VersaoTecbanSoComRegistroTipo7) {
  Escreve("config/zeltocfg.ini", "[Tecban]\r\nVersao=200\r\n");
  struct Caso {
    std::vector<RegistroComunic> regs;
    bool ligado;
  } casos[] = {
      {{}, false},
      {{RegTecban(0)}, false},
      {{RegTecban(1)}, true},
      {{RegTecban(1), RegTecban(0)}, true},  // a later 0 does not ask, nor clear
  };
  for (const Caso& c : casos) {
    EscreveComunic(c.regs);
    ConfigLanvek cfg;
    ASSERT_EQ(LeComunic(cfg), 1);
    EXPECT_EQ(cfg.VersaoTecban, c.ligado);
  }
}
