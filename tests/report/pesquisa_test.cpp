// The search of the search form: which records match, the forms' time and amount edits,
// and a listing while a search is active.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "report/log/pesquisa.h"
#include "tests/report/relatorio_util.h"

namespace {

// The values go into a raw record and come back through the three extractors, so the cases below
// test extraction and matching together.
CamposRegistro Campos(const std::string& nsu, const std::string& valor, const std::string& hora) {
  RegistroLog r = RegistroGerado("PDV00001", 48, 4, kRedeHipercard, "6062820000000003", valor, hora);
  r.DefineTexto(kCampoNsuHost, nsu);
  CamposRegistro c;
  ExtraiNsuHost(r, c);
  ExtraiValor(r, c);
  ExtraiHora(r, c);
  return c;
}

// The default times span the whole day. The braces follow the member order of PesquisaRegistros;
// four of the five are strings, so a swapped pair would still compile.
PesquisaRegistros Busca(TipoPesquisa tipo, std::string nsu = "", std::string valor = "",
                        std::string inicial = "00:00:00", std::string final_ = "23:59:59") {
  return {tipo, std::move(nsu), std::move(valor), std::move(inicial), std::move(final_)};
}

}  // namespace

TEST(Pesquisa, RegistroConfere) {
  // The typed NSU is compared as nine digits: a record's 12345 counts as 000012345, so it matches
  // this search but not nsuCurto, whose text is not padded.
  PesquisaRegistros nsu = Busca(TipoPesquisa::NsuHost, "000012345", "", "00:00:00", "23:59:59");
  PesquisaRegistros nsuCurto = Busca(TipoPesquisa::NsuHost, "12345", "", "00:00:00", "23:59:59");
  // The record holds the amount in cents: 000000123456 becomes 1.234,56 before it is compared with
  // this text.
  PesquisaRegistros valor = Busca(TipoPesquisa::Valor, "", "1.234,56", "00:00:00", "23:59:59");
  PesquisaRegistros manha = Busca(TipoPesquisa::Horario, "", "", "08:00:00", "10:15:00");
  const struct {
    const char* caso;
    PesquisaRegistros pesquisa;
    std::string nsu, valor, hora;
    bool confere;
  } casos[] = {
      {"NSU with its leading zeros", nsu, "12345", "000000010500", "101500", true},
      {"NSU written in full in the record", nsu, "000012345", "000000010500", "101500", true},
      {"NSU typed without its zeros", nsuCurto, "12345", "000000010500", "101500", false},
      {"another NSU", nsu, "12346", "000000010500", "101500", false},
      {"amount in money form", valor, "1", "000000123456", "101500", true},
      {"another amount", valor, "1", "000000123457", "101500", false},
      {"the NSU edit plays no part in an amount search", Busca(TipoPesquisa::Valor, "000012345", "1.234,56"),
       "12345", "000000000100", "101500", false},
      {"time at the final end", manha, "1", "000000010500", "101500", true},
      {"time at the initial end", manha, "1", "000000010500", "080000", true},
      {"a second after the final end", manha, "1", "000000010500", "101501", false},
      {"a second before the initial end", manha, "1", "000000010500", "075959", false},
      {"a time that is not a time", manha, "1", "000000010500", "09AB00", false},
      {"no time at all", Busca(TipoPesquisa::Horario), "1", "000000010500", "", false},
      {"an impossible time", Busca(TipoPesquisa::Horario), "1", "000000010500", "990000", false},
  };
  // Each row builds its own record, and the case name is printed on failure to tell which row
  // broke.
  for (const auto& c : casos)
    EXPECT_EQ(Verifica_Pesquisa_Host_Valor(c.pesquisa, Campos(c.nsu, c.valor, c.hora)), c.confere) << c.caso;
}

TEST(Pesquisa, EdicoesDoFormulario) {
  // The second argument of HoraDaEdicao is what an untouched edit yields; 07:00:00 differs from
  // both ends of the day, so the fallback can't be mistaken for a typed time. A blank before a
  // digit reads as zero (" 9:30:05" gives 09:30:05), but a time only partly filled in, such as "1
  // :  :  ", gives no value.
  const struct {
    const char* texto;
    std::optional<std::string> hora;
  } horas[] = {
      {"  :  :  ", "07:00:00"}, {"::", "07:00:00"},       {"23:59:59", "23:59:59"},
      {" 9:30:05", "09:30:05"}, {"00:00:00", "00:00:00"}, {"25:00:00", std::nullopt},
      {"99:00:00", std::nullopt}, {"12:60:00", std::nullopt}, {"12:00:60", std::nullopt},
      {"1 :  :  ", std::nullopt}, {"12:3 :  ", std::nullopt}, {"12:30", std::nullopt},
      {"ab:00:00", std::nullopt}, {"123:00:00", std::nullopt},
  };
  for (const auto& h : horas) EXPECT_EQ(HoraDaEdicao(h.texto, "07:00:00"), h.hora) << h.texto;

  // Each text is the edit just after a key: separators and leading zeros are dropped and the last
  // two digits become the cents. So "0,123" leaves 123 and gives "1,23", while "1.234,567" leaves
  // 1234567 and gives "12.345,67". A value of zero empties the edit.
  const std::pair<const char*, const char*> valores[] = {
      {"1", "0,01"}, {"0,012", "0,12"}, {"0,123", "1,23"}, {"1,234", "12,34"},
      {"12,34", "12,34"}, {"1.234,567", "12.345,67"}, {"0", ""}, {"", ""},
  };
  for (const auto& [texto, valor] : valores) EXPECT_EQ(ValorDigitado(texto), valor) << texto;

  // Backspace has to pass along with the digits, or the operator could not correct an entry. The
  // comma is refused because ValorDigitado places it. The code is printed as a number since \b and
  // \r would not be readable.
  for (char c : std::string("0123456789\b")) EXPECT_TRUE(TeclaDaPesquisa(c)) << int(c);
  for (char c : std::string("a,.- :\r")) EXPECT_FALSE(TeclaDaPesquisa(c)) << int(c);
}

namespace {

class PesquisaListagem : public RelatorioTeste {
 protected:
  GeradorLogs g_;
};

}  // namespace

// While a search is active every report type lists exactly the matching records; when
// it ends the report type decides again.
TEST_F(PesquisaListagem, AtravesDosTiposDeRelatorio) {
  // The first and third records share the amount 12,34 and only the third is in state 132, so a
  // search by amount and report type 20 give different lists.
  RegistroLog venda = RegistroGerado("PDV00001", 48, 4, kRedeHipercard, "6062820000000003", "000000001234", "101500");
  RegistroLog outra = RegistroGerado("PDV00002", 48, 4, kRedeHipercard, "6062820000000003", "000000005000", "101500");
  RegistroLog efetuada = RegistroGerado("PDV00003", 48, 132, kRedeHipercard, "6062820000000003", "000000001234", "235959");
  g_.Grava("LOJA0001", 2026, 12, 15, {venda, outra, efetuada});
  Hoje(2026, 12, 17);
  Relatorio& r = Novo();
  r.CarregaComboDirEmpresas(ResolveAbaixo(r.DiretorioLog, "EMPRESAS"));
  // The change handlers are called by hand after each text is set, company first and then day, as
  // an operator would choose them.
  r.cb_cod_empresa.texto = "LOJA0001";
  r.cb_cod_empresaChange();
  r.cb_data_log.texto = "15/12/2026";
  r.cb_data_logChange();

  r.EscolheTipoRelatorio(20);  // settled by the operator: state 132 only
  r.Pesquisar1Click();
  EXPECT_EQ(r.cb_ident_pdv.texto, "TODOS");
  // Type 20 alone would list only PDV00003; PDV00001 in the result shows that the search overrides
  // it.
  r.Pesquisa = Busca(TipoPesquisa::Valor, "", "12,34");
  EXPECT_EQ(r.BitBtn_ListarClick(), ResultadoListar::Listado);
  EXPECT_EQ(Terminais(r), (std::vector<std::string>{"PDV00001", "PDV00003"}));

  r.EscolheTipoRelatorio(1);
  // The default range includes both ends, so the record at 23:59:59 is listed too.
  r.Pesquisa = Busca(TipoPesquisa::Horario);
  EXPECT_EQ(r.BitBtn_ListarClick(), ResultadoListar::Listado);
  EXPECT_EQ(Terminais(r), (std::vector<std::string>{"PDV00001", "PDV00002", "PDV00003"}));

  r.Pesquisa = Busca(TipoPesquisa::NsuHost, "000000009");
  // An empty result still counts as a completed listing, so the return value does not tell whether
  // anything matched.
  EXPECT_EQ(r.BitBtn_ListarClick(), ResultadoListar::Listado);
  EXPECT_TRUE(r.ver_se_grade_vazia());
  EXPECT_TRUE(dialogos_.mostradas().empty());  // no match, no message

  // The NSU criterion stays in r.Pesquisa; clearing the flag alone is enough for it to be ignored.
  r.PesquisaAtiva = false;
  r.EscolheTipoRelatorio(20);
  EXPECT_EQ(r.BitBtn_ListarClick(), ResultadoListar::Listado);
  EXPECT_EQ(Terminais(r), (std::vector<std::string>{"PDV00003"}));
}
