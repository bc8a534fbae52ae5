// Card and network lists read at start-up: the INI lists, the flat BIN files with their
// size check and damaged records, the blocked BINs, the second-copy and gateway tables.
#include "tests/terminal_manager/bin/bin_util.h"
#include "tests/comum/monitor_util.h"

namespace bin_teste {
namespace {

// Pieces are split at ';' and cleaned one by one: the empty piece and "-6" vanish whole, "41a2"
// loses just its letter, and the 19-digit piece is cut to 15 characters.
TEST(ListasBins, PecasFiltradasELimites) {
  ListaBinsRede l = InterpretaListaBinsRede("3-5;;-6;41a2;1234567890123456789");
  EXPECT_EQ(l.padroes, (std::vector<std::string>{"3-5", "412", "123456789012345"}));

  // The patterns run from 100 to 124, but a list holds 20. The first ones stay, so the last kept
  // is 100 + 19 = 119 and the other five are dropped.
  std::string muitas;
  for (int i = 0; i < 25; ++i) muitas += std::to_string(100 + i) + ";";
  l = InterpretaListaBinsRede(muitas);
  ASSERT_EQ(l.padroes.size(), 20u);
  EXPECT_EQ(l.padroes.back(), "119");

  // Only the first 499 characters of the value count.
  l = InterpretaListaBinsRede(std::string(496, ';') + "1234;5678");
  // The 496 separators leave three characters of the 499, so "1234" is read as "123" and "5678" is
  // never reached.
  EXPECT_EQ(l.padroes, (std::vector<std::string>{"123"}));

  // The voucher parser shares the 15-character cut and the dropping of empty pieces, but it keeps
  // spaces and letters: "60 12" comes out unchanged, where the other parser would strip the
  // letters.
  l = InterpretaListaVoucher("60 12;;abcdefghijklmnopq;");
  EXPECT_EQ(l.padroes, (std::vector<std::string>{"60 12", "abcdefghijklmno"}));
}

// One 353-byte record; `semNul` leaves the pattern of that index without its NUL.
std::string Registro(std::string nome, uint8_t codigo, std::vector<std::string> padroes,
                     int qtd = -1, int semNul = -1) {
  // Cuts or pads the name to its fixed width. With it the record is 31 + 1 + 1 + 20 * 16 = 353
  // bytes; a name of 31 characters has no NUL of its own.
  nome.resize(31, '\0');
  std::string r = nome;
  r.push_back(static_cast<char>(codigo));
  // A `qtd` of zero or more is written as given, so the count byte can contradict the patterns
  // that follow, such as 25 over an empty list.
  r.push_back(static_cast<char>(qtd < 0 ? padroes.size() : qtd));
  // All 20 slots are written whatever the count says, which keeps the record size fixed.
  padroes.resize(20);
  for (size_t i = 0; i < padroes.size(); ++i) {
    std::string p = padroes[i];
    // Sixteen digits fill the slot completely, so no byte is left for the terminator. The pattern
    // passed in for that index is replaced, not extended.
    if (static_cast<int>(i) == semNul) p = std::string(16, '7');
    p.resize(16, '\0');
    r += p;
  }
  return r;
}

// The count byte is independent of how many records follow, so an image can promise more records
// than it holds, or fewer.
std::string Imagem(int contagem, std::initializer_list<std::string> registros) {
  std::string s(1, static_cast<char>(contagem));
  for (const std::string& r : registros) s += r;
  return s;
}

TabTBins Interpreta(const std::string& s) { return InterpretaTabTBins(wire::ComoBytes(s)); }

TEST(TabTBins, ImagensEMalformacoes) {
  // The second record has its "4917" overwritten by an unterminated pattern at index 1, and the
  // third claims 25 patterns.
  const TabTBins t = Interpreta(Imagem(3, {Registro("", 255, {"4341"}),
                                           Registro("Electron", 2, {"4", "4917", "45x1"}, -1, 1),
                                           Registro("", 1, {}, 25)}));
  ASSERT_EQ(t.registros.size(), 3u);
  EXPECT_EQ(t.registros[1].nome, "Electron");
  EXPECT_EQ(t.registros[1].codigo, 2);
  EXPECT_EQ(t.registros[2].padroes.size(), 20u);  // a count above 20 counts 20
  ASSERT_EQ(t.registros[1].padroes.size(), 3u);
  EXPECT_FALSE(t.registros[1].padroes[1].valido);  // 16 bytes without a NUL
  EXPECT_TRUE(t.registros[1].padroes[2].valido);
  // With 1 as the last argument the "4" at index 0 is not tried, and the damaged pattern at index
  // 1 matches nothing. The same card matches below once the argument is 0.
  EXPECT_FALSE(BinNoRegistroTBins(t.registros[1], "4917000000000000", 1));
  EXPECT_TRUE(BinNoRegistroTBins(t.registros[1], "4501000000000000", 1));  // index 2 kept its place
  EXPECT_TRUE(BinNoRegistroTBins(t.registros[1], "4917000000000000", 0));  // "4"

  // The count byte is used only up to the whole records present.
  EXPECT_EQ(Interpreta(Imagem(9, {Registro("a", 1, {"1"}), Registro("b", 1, {"2"}).substr(0, 100)}))
                .registros.size(),
            1u);
  // The opposite mismatch: two whole records are present but the count says one, so the second is
  // ignored.
  EXPECT_EQ(Interpreta(Imagem(1, {Registro("a", 1, {"1"}), Registro("b", 1, {"2"})})).registros.size(),
            1u);
  EXPECT_TRUE(Interpreta("").registros.empty());
  // A name filling all 31 bytes is cut there, never read into the code byte.
  EXPECT_EQ(Interpreta(Imagem(1, {Registro(std::string(31, 'N'), 3, {})})).registros[0].nome,
            std::string(31, 'N'));

  // A valid size is the count byte plus whole 353-byte records. 354 is one record, 355 leaves a
  // byte over, and 0 lacks even the count byte.
  EXPECT_TRUE(TamanhoTBinsValido(1 + 353));
  EXPECT_FALSE(TamanhoTBinsValido(355));
  EXPECT_FALSE(TamanhoTBinsValido(0));
}

TEST(BloqueioBins, LinhasComAsterisco) {
  // Each accepted line gives a range of eight-digit keys, its digits padded with 0 for the low
  // bound and 9 for the high one: "*4576" becomes 45760000 to 45769999. "4577" has no asterisk and
  // "  *12" does not start with one, so neither gives a range. Digits beyond the eighth are
  // ignored, as in "*123456789012abc".
  const BinsBloqueados b = InterpretaBloqueioBins(
      "*4576\r\n4577\n*\n  *12\n*123456789012abc\n*9x1\r\n*" + std::string(90, '1') + "\n*0001");
  // "*" alone blocks every key; "*9x1" gives 9; a long line is cut at 80 characters.
  const std::pair<uint32_t, uint32_t> esperado[] = {
      {0, 99999999},        {10000, 19999},       {11111111, 11111111},
      {12345678, 12345678}, {45760000, 45769999}, {90000000, 99999999}};
  // Overlapping ranges are not merged: the one covering every key stands beside the five inside
  // it. The assertion also stops the test before the loop could index past a shorter result.
  ASSERT_EQ(b.faixas.size(), std::size(esperado));
  for (size_t i = 0; i < std::size(esperado); ++i) {  // sorted by the low bound
    EXPECT_EQ(b.faixas[i].inferior, esperado[i].first) << i;
    EXPECT_EQ(b.faixas[i].superior, esperado[i].second) << i;
  }
}

class ListasArquivos : public BinTest {};

TEST_F(ListasArquivos, CargaDeInicio) {
  raiz_.Escreve("config/hipercard.ini", "[Geral]\r\nBins=606282;3841\r\n");
  // No ravonel.ini exists yet, so the kListaRavonel list is filled from this file.
  raiz_.Escreve("config/brusketo.ini", "[Geral]\nBins=777\n");
  raiz_.Escreve("config/getnet.ini", "[Geral]\nBinsCredito=5067\nBinsDebito=6062-6063\n");
  raiz_.Escreve("config/clubcard.ini", "[Geral]\nBins=111\nBinsLimiteEmpresa=222\n");
  raiz_.Escreve("config/redecard.ini", "[Voucher]\nBins=6033 2;x\n");
  raiz_.Escreve("config/sorvan2.ini", "[Geral]\nBins=9999\n");
  raiz_.Escreve("config/lanvek.ini", "[BloqueioBins]\nHabilitaBloqueioBins=1\n");
  raiz_.Escreve("config/BloqueioBins.005", "*5555\n5556\n");
  cfg_.HabilitaBinsPorEmpresa = 1;
  // Builds a 40-byte table image, 16-bit fields low byte first. The 7 is the value expected back
  // as redePadrao of the credit list.
  std::string tabrot;
  Acrescenta16(tabrot, 1);
  Acrescenta16(tabrot, 1);
  tabrot += std::string(31, '\0');
  Acrescenta16(tabrot, 7);
  tabrot.push_back(-1);
  Acrescenta16(tabrot, 0);
  raiz_.Escreve("config/tabrot.bin", tabrot);

  ContextoBins& ctx = Ctx();
  IncluiFaixaBin(kBinDebito, ctx.tabRotZero, "1", 1);  // emptied before the load
  CarregaListasCartao(ctx);
  EXPECT_EQ(ctx.listas[kListaHipercard].padroes, (std::vector<std::string>{"606282", "3841"}));
  EXPECT_EQ(ctx.listas[kListaRavonel].padroes, (std::vector<std::string>{"777"}));
  EXPECT_EQ(ctx.listas[kListaGetnetCredito].padroes, (std::vector<std::string>{"5067"}));
  EXPECT_EQ(ctx.listas[kListaGetnetDebito].padroes, (std::vector<std::string>{"6062-6063"}));
  EXPECT_EQ(ctx.listas[kListaClubcardLimite].padroes, (std::vector<std::string>{"222"}));
  EXPECT_EQ(ctx.listas[kListaVoucherRedecard].padroes, (std::vector<std::string>{"6033 2", "x"}));
  EXPECT_EQ(ctx.listas[kListaSorvan2].padroes, (std::vector<std::string>{"9999"}));
  // A list whose file was not written stays empty; the load goes on with the others.
  EXPECT_TRUE(ctx.listas[kListaVr].padroes.empty());
  ASSERT_EQ(ctx.bloqueados.faixas.size(), 1u);
  EXPECT_EQ(ctx.bloqueados.faixas[0].inferior, 55550000u);
  EXPECT_EQ(ctx.tabRotZero.listas[kBinCredito].redePadrao, 7);
  EXPECT_TRUE(ctx.tabRotZero.listas[kBinDebito].faixas.empty());

  // With ravonel.ini present, its list is the one.
  raiz_.Escreve("config/ravonel.ini", "[Geral]\nBins=888\n");
  CarregaListasCartao(ctx);
  EXPECT_EQ(ctx.listas[kListaRavonel].padroes, (std::vector<std::string>{"888"}));

  // Counting the records first lets the checks below index just the new ones, whatever was written
  // earlier.
  const size_t antes = RegistrosAudit(0).size();
  RegistraBinsBloqueados(ctx);
  const std::vector<std::string> registros = RegistrosAudit(0);
  // One range gives three records: the count, the maximum, and the bounds as two eight-digit
  // numbers run together, 5555000055559999 before masking.
  ASSERT_EQ(registros.size(), antes + 3);
  EXPECT_EQ(registros[antes], "nBinsBloqueadosRedecard= 1");
  EXPECT_EQ(registros[antes + 1].substr(0, 28), "nMaxBinsBloqueadosRedecard= ");
  // The range pair reads as a card number: the audit writer's last-pass mask covers it.
  EXPECT_EQ(registros[antes + 2], "555500******9999");
  EXPECT_EQ(TextosMonitor(raiz_.raiz()), (std::vector<std::string>{"Tratando 1 bins bloqueados"}));
}

// Without the switch in lanvek.ini the file of blocked BINs has no effect, even though it is
// present and well formed.
TEST_F(ListasArquivos, BloqueioDesligadoEMuitosBinsBloqueados) {
  raiz_.Escreve("config/BloqueioBins.005", "*5555\n");
  CarregaListasCartao(Ctx());
  EXPECT_TRUE(Ctx().bloqueados.faixas.empty());
  size_t antes = RegistrosAudit(0).size();
  RegistraBinsBloqueados(Ctx());
  // With no ranges the count is the sole record; the maximum and the range blocks are left out.
  ASSERT_EQ(RegistrosAudit(0).size(), antes + 1);
  EXPECT_EQ(RegistrosAudit(0).back(), "nBinsBloqueadosRedecard= 0");

  std::string texto;
  // Five-digit prefixes from 10000 to 11499 give 1500 neighbouring ranges, the first being
  // 10000000 to 10000999. They must stay separate for the counts below to hold.
  for (int i = 0; i < 1500; ++i) texto += "*" + std::to_string(10000 + i) + "\n";
  raiz_.Escreve("config/lanvek.ini", "[BloqueioBins]\nHabilitaBloqueioBins=1\n");
  raiz_.Escreve("config/BloqueioBins.005", texto);
  CarregaBloqueioBins(Ctx());
  ASSERT_EQ(Ctx().bloqueados.faixas.size(), 1500u);
  antes = RegistrosAudit(0).size();
  RegistraBinsBloqueados(Ctx());
  const std::vector<std::string> registros = RegistrosAudit(0);
  ASSERT_EQ(registros.size(), antes + 4);
  EXPECT_EQ(registros[antes + 1], "nMaxBinsBloqueadosRedecard= 2048");
  // A record takes at most 1024 ranges of 16 characters, so 1500 ranges are split into 1024 and
  // the remaining 476.
  EXPECT_EQ(registros[antes + 2].size(), 1024u * 16);
  EXPECT_EQ(registros[antes + 3].size(), 476u * 16);
}

TEST_F(ListasArquivos, TBinsETCred) {
  ContextoBins& ctx = Ctx();
  CarregaTabTBins(ctx);  // no files: the built-in default, no tcred records
  ASSERT_EQ(ctx.tbins.registros.size(), 3u);
  EXPECT_EQ(ctx.tbins.registros[1].padroes[1].texto, "5237");
  EXPECT_TRUE(ctx.tcred.registros.empty());

  const std::string bom = Imagem(5, {Registro("", 254, {"4341"}), Registro("", 255, {"4237"}),
                                     Registro("", 2, {}), Registro("Electron", 2, {"4", "4917"}),
                                     Registro("", 3, {"5"})});
  raiz_.Escreve("config/tbins.cnf", bom);
  // The count promises two records, but one whole record and three loose bytes follow. A tbins
  // file of this size would be refused; here the whole record is still used.
  raiz_.Escreve("config/tcred.cnf", Imagem(2, {Registro("", 156, {"6"})}) + "xyz");  // no check
  CarregaTabTBins(ctx);
  ASSERT_EQ(ctx.tbins.registros.size(), 5u);
  EXPECT_EQ(ctx.tbins.registros[3].nome, "Electron");
  ASSERT_EQ(ctx.tcred.registros.size(), 1u);
  EXPECT_EQ(ctx.tcred.registros[0].codigo, 156);

  // 355 bytes is one record and a stray byte, and the other file is empty. In both cases the
  // built-in three records return; the five loaded before do not survive a failed load.
  for (const std::string& ruim : {bom.substr(0, 355), std::string()}) {
    raiz_.Escreve("config/tbins.cnf", ruim);
    CarregaTabTBins(ctx);
    ASSERT_EQ(ctx.tbins.registros.size(), 3u) << ruim.size();
    EXPECT_EQ(ctx.tbins.registros[0].padroes[0].texto, "4341");
  }

  // Per company, only with HabilitaBinsPorEmpresa and a file that passes the check.
  raiz_.Escreve("config/empresas/EMP00001/tbins.cnf", bom);
  raiz_.Escreve("config/empresas/EMP00002/tbins.cnf", bom + "z");
  raiz_.Escreve("config/empresas/EMP00001/getnet.ini", "[Geral]\nBinsCredito=;5090;\n");
  // Cleaning leaves nothing of "-", so this company has a file and a key but no usable pattern.
  raiz_.Escreve("config/empresas/EMP00002/getnet.ini", "[Geral]\nBinsCredito=;-;\n");
  EXPECT_EQ(CarregaTBinsDaEmpresa(ctx, "EMP00001"), nullptr);
  // The context was created before this change and still sees it, so the setting is read at the
  // time of the call.
  cfg_.HabilitaBinsPorEmpresa = 1;
  auto tb = CarregaTBinsDaEmpresa(ctx, "EMP00001");
  ASSERT_NE(tb, nullptr);
  EXPECT_EQ(tb->registros.size(), 5u);
  // A bad company file gives null, unlike the general load, which falls back to the built-in
  // table.
  EXPECT_EQ(CarregaTBinsDaEmpresa(ctx, "EMP00002"), nullptr);
  EXPECT_EQ(CarregaTBinsDaEmpresa(ctx, "../EMP00"), nullptr);
  auto gn = CarregaGetnetDaEmpresa(ctx, "EMP00001");
  ASSERT_NE(gn, nullptr);
  EXPECT_EQ(gn->padroes, (std::vector<std::string>{"5090"}));
  // A list left without patterns is returned as null, not as an empty list.
  EXPECT_EQ(CarregaGetnetDaEmpresa(ctx, "EMP00002"), nullptr);
}

TEST_F(ListasArquivos, SegundaViaETronsa) {
  raiz_.Escreve("config/lanvek.ini",
                "[RedeSegundaVia]\nZZZ00001=5;250;x;-1;7\nmmm00002=51\nAAA00003=\nBBB00004=0\n");
  CarregaRedeSegundaVia(Ctx());
  const TabRedeSegundaVia& s = Ctx().segundaVia;
  // AAA00003 names no network and gets no entry. The others are sorted by code, so BBB00004 comes
  // first although it is last in the file.
  ASSERT_EQ(s.empresas.size(), 3u);
  EXPECT_EQ(s.empresas[0].empresa, "BBB00004");
  // Case is ignored here both ways: a lower-case query finds ZZZ00001, and the key written as
  // mmm00002 is found in capitals.
  EXPECT_TRUE(s.Rede("zzz00001", 5));
  EXPECT_TRUE(s.Rede("ZZZ00001", 7));
  EXPECT_FALSE(s.Rede("ZZZ00001", 1));  // the "-1" piece is not network 1
  EXPECT_TRUE(s.Rede("MMM00002", 51));
  EXPECT_TRUE(s.Rede("BBB00004", 0));
  EXPECT_FALSE(s.Rede("AAA00003", 0));
  EXPECT_FALSE(s.Rede("ZZZ00001", 250));
  EXPECT_FALSE(s.Rede("ZZZ00001", -1));

  // Entry 02 has a seven-character code and is left out of the loaded list. The rest come out in
  // byte order, capitals ahead of lower case.
  raiz_.Escreve("config/Tronsa/00000000/Tronsa_R.ini",
                "[Empresa_00000000]\nEntradas=4\n"
                "[EMPRESA_00000000_ENTRADA_00]\nEmpresaTEF=TRN00002\n"
                "[EMPRESA_00000000_ENTRADA_01]\nEmpresaTEF=trn00002\n"
                "[EMPRESA_00000000_ENTRADA_02]\nEmpresaTEF=TRN0001\n"
                "[EMPRESA_00000000_ENTRADA_03]\nEmpresaTEF=TRN00001\n");
  EXPECT_FALSE(Ctx().tronsa.Contem("TRN00001"));  // nothing loaded yet
  CarregaEmpresasTronsa(Ctx());
  // Codes are bytes: the lower-case spelling is a company of its own.
  EXPECT_EQ(Ctx().tronsa.empresas, (std::vector<std::string>{"TRN00001", "TRN00002", "trn00002"}));
  EXPECT_TRUE(Ctx().tronsa.Contem("TRN00001"));
  EXPECT_TRUE(Ctx().tronsa.Contem("trn00002"));
  // Unlike the second-copy table, this lookup does not fold case, and a shortened code does not
  // match as a prefix.
  EXPECT_FALSE(Ctx().tronsa.Contem("trn00001"));
  EXPECT_FALSE(Ctx().tronsa.Contem("TRN0000"));
}

}  // namespace
}  // namespace bin_teste
