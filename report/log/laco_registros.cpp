// The record loop: one log file from its header to its end.
#include "report/log/laco_registros.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "basico/os2/caminho.h"
#include "basico/os2/perfil.h"
#include "report/log/datas_log.h"
#include "report/log/ganchos_listagem.h"
#include "report/log/passos_listagem.h"
#include "report/log/tabelas_transacao.h"
#include "report/log/textos.h"

namespace {

// ZeltoLiberacao.ini's default when the key is missing.
constexpr int kBlocoFinalPadrao = 4;

// Nine characters at most, sign included, keep std::stoi inside the range of an int. A lone sign
// or an empty text is refused, and v is left untouched on false.
bool Inteiro(const std::string& s, int& v) {
  const std::string t = Apara(s);
  if (t.empty() || t.size() > 9) return false;
  size_t i = (t[0] == '-' || t[0] == '+') ? 1 : 0;
  if (i == t.size() || !SoDigitos(t.substr(i))) return false;
  v = std::stoi(t);
  return true;
}

// A sort key is checked: the listing is the sorted one.
bool Classifica(const ExecucaoListagem& ex) {
  return std::any_of(ex.ListBox2_marcados.begin(), ex.ListBox2_marcados.end(), [](bool m) { return m; });
}

}  // namespace

// ---- Card switches -------------------------------------------------------------------------

bool VerifMascaraNumCartaoCentralCard(const ExecucaoListagem& ex) {
  // True only for exactly "1", so a missing key means the number is not shown. The next function
  // has the opposite sense: there a missing key means masked.
  return PerfilLeString(CaminhoResolvido(ResolveAbaixo(ex.DiretorioConfig, "RELZELTO.INI")),
                        "ConsultaCartao", "38", "") == "1";
}

bool VerifMascaraNumCartaoSysdata(const ExecucaoListagem& ex) {
  return PerfilLeString(CaminhoResolvido(ResolveAbaixo(ex.DiretorioConfig, "RELZELTO.INI")),
                        "ConsultaCartao", "70", "") != "1";
}

int VerifMascaraNumCartaoHipercard(const ExecucaoListagem& ex) {
  const std::string v = PerfilLeString(
      CaminhoResolvido(ResolveAbaixo(ex.DiretorioConfig, "Hipercard.ini")), "Ticket", "MascaraCartao", "1");
  int n;
  return Inteiro(v, n) ? n : 1;
}

int LeBlocoFinal(const ExecucaoListagem& ex) {
  const CaminhoResolvido arquivo(ResolveAbaixo(ex.DiretorioBase, "config\\ZeltoLiberacao.ini"));
  // No file gives 0, a file without the key gives 4, and a key that holds no number gives 0 again.
  if (ExisteArquivo(arquivo) == 0) return 0;
  const std::string v = PerfilLeString(arquivo, "MascaraCartao", "BlocoFinal",
                                       std::to_string(kBlocoFinalPadrao));
  int n;
  // A value that is no number leaves the default masking (first 6, last 4) in force.
  if (!Inteiro(v, n)) return 0;
  return n;
}

// BlocoFinal is not among these switches: Le_Arquivo_de_log reads it again for each file.
void LeChavesCartao(ExecucaoListagem& ex) {
  ex.Chaves.MostraCartaoCentralCard = VerifMascaraNumCartaoCentralCard(ex);
  ex.Chaves.MascaraCartaoSysdata = VerifMascaraNumCartaoSysdata(ex);
  ex.Chaves.MascaraCartaoHipercard = VerifMascaraNumCartaoHipercard(ex);
}

bool ComparaPrefixo(std::string_view a, std::string_view b, size_t n) {
  // A text shorter than n does not match, even against an equal one: "AB" and "AB" with n = 3 give
  // false. This also keeps memcmp inside both texts.
  if (a.size() < n || b.size() < n) return false;
  return std::memcmp(a.data(), b.data(), n) == 0;
}

// ---- The loop ----------------------------------------------------------------------------

void AtualizaEstadoCancPdv(ExecucaoListagem& ex) {
  // A header of another version: its records' layout is unknown, the file is only read.
  if (ex.VersaoLogIncompativel) return;
  // The call names the state it expects as well as the new one, so a record that has moved on
  // meanwhile comes back as kEstadoMudou.
  const int rc = ex.ArquivoLog.TrocaEstado(ex.IndiceRegistro, kEstadoEnviadoHost, kEstadoDesfeito);
  if (rc == 0) {
    // The copy in memory has to follow the file, because the fields of the listing are taken from
    // it afterwards.
    ex.BufferRegistro.DefineByte(kCampoEstado, kEstadoDesfeito);
  } else if (rc == kEstadoMudou) {
    // A writer changed the record meanwhile: list it as it is now.
    ex.BlocoLeitura.Descarta();
    ex.LeRegistro(ex.IndiceRegistro, ex.BufferRegistro.Bytes());
  } else {
    ex.Mensagem(" Erro na atualiza\xE7\xE3o do arquivo.", IconeDialogo::Erro);
  }
}

// Takes one kept record into the listing. The early returns leave the tables, the grid and the
// totals untouched, so those tests have to stay ahead of the calls that follow them.
void PreparaInsercao(ExecucaoListagem& ex, bool valido) {
  const std::string& atual = ex.ArquivoLogAtual;
  const std::string ext = atual.size() > 4 ? atual.substr(atual.size() - 4) : "";
  if (ex.TemRede4 && ext == ".004") {
    const std::string autorizador = MaiusculasAscii(Apara(ex.Campos.NomeAutorizador));
    if (autorizador == "SOLLO") return;
    const bool amex = Apara(ex.cb_redes.texto.substr(0, 4)) == "AMEX";
    // In a ".004" file the chosen network and the record's authoriser must agree on this one name:
    // both are it, or neither is. When only one of them is, the record is dropped.
    if (amex != (autorizador == "AMEX")) return;
  }
  CarregaTabAutorizador(ex);
  TabelasRegistroInserido(ex);
  if (ex.Edicao.pdvNaInsercao) TabelasRegistroMantido(ex);
  insere_registro_na_grade(ex);
  if (Classifica(ex)) OrdenadaLinhaInserida(ex);
  // insere_registro_na_grade has already given the row a colour without knowing whether the record
  // is valid. Yellow for an invalid record goes before the report's own colour.
  CorLinha& cor = ex.Grade.cores.back();
  if (!valido)
    cor = CorLinha::Amarela;
  else if (ex.NomeRelatorio.find("Manutencao de Pendencias") != std::string::npos)
    cor = CorLinha::Prateada;
  else
    cor = CorLinha::Branca;
  AcumulaTotais(ex);
  ProcuraCancelamento(ex);
}

void insere_registro_na_grade(ExecucaoListagem& ex) {
  TabelaGrade& grade = ex.Grade;
  const RegistroLog& r = ex.BufferRegistro;
  LeitorExtensoes& ext = ex.LeitorExt;
  // The COL_ constants are places in the edition's layout, not grid columns; col turns one into
  // the other.
  const int linha = grade.NovaLinha();
  const auto& col = ex.Layout.coluna;
  const CamposRegistro& c = ex.Campos;
  char cartao[64];
  // Right-aligned in 19 places, so a number of 16 characters gets 3 blanks in front. A longer text
  // is kept, up to the 63 characters the buffer holds.
  std::snprintf(cartao, sizeof cartao, "%19s", c.TextoCartao.c_str());
  const std::pair<int, const std::string*> textos[] = {
      {COL_NOMEPROD, &c.NomeProduto},        {COL_NSUHOST, &c.TextoNsuHost},
      {COL_TRANSACAO, &c.TextoCodigoTransacao}, {COL_ESTADO, &c.TextoEstado},
      {COL_CODRESP, &c.TextoResposta}};
  for (const auto& [k, t] : textos) grade.Define(linha, col[k], *t);
  grade.Define(linha, col[COL_CARTAO], cartao);
  const std::pair<int, const std::string*> resto[] = {
      {COL_VALOR, &c.TextoValor},          {COL_EMPRESA, &c.TextoEmpresa},
      {COL_HORA, &c.TextoHora},            {COL_NSUZELTO, &c.TextoNsuZelto},
      {COL_TERMINAL, &c.TextoTerminal},    {COL_CODAUTORIZ, &c.TextoAutorizacao},
      {COL_TITCOMPLTRN, &c.TextoDescricao}, {COL_CODPROCES, &c.TextoProcessamento},
      {COL_NUMPARCELAS, &c.TextoParcelas}, {COL_DATALANCA, &c.TextoDataLancamento},
      {COL_DOCCANCEL, &c.TextoDocCancelado}, {COL_AUTORIZ, &c.NomeAutorizador},
      {COL_VALOR_MIRBELA, &c.TextoValorParcial}};
  for (const auto& [k, t] : resto) grade.Define(linha, col[k], *t);

  // Withdrawal amounts: network 5 carries its own; networks 4 and 125 have theirs in
  // their extension files, which also name the products the combo learns.
  grade.Define(linha, col[COL_VALORSAQUE], "");
  // Cleared before the network is looked at, so that a record without a withdrawal does not show
  // and add the amount of the record before.
  ex.Campos.ValorSaqueExtensao.clear();
  auto saque = [&] {
    const std::string valor = EditaValor(ex.Campos.ValorSaqueExtensao);
    grade.Define(linha, col[COL_VALORSAQUE], valor);
    if (!valor.empty()) AcumulaSaque(ex.Totais, r, ex.Campos.ValorSaqueExtensao);
  };
  switch (r.Rede()) {
    case 4:
      // The tests run from left to right: the extension is read only when its file exists and the
      // function code is not 1.
      if (ext.ExisteExtensao004 && r.Byte(kCampoCodigoFuncao) != 1 && ext.LeExtensao004(r, ex.Campos))
        saque();
      break;
    case 181: IncluiProdutoCombo(ex, ext.NomeProdutoExt181(r)); break;
    case 125:
      // This call is given ex.Campos, where saque() looks for the amount, so it has to come first.
      IncluiProdutoCombo(ex, ext.NomeProdutoExt125(r, ex.Campos));
      saque();
      break;
    case 5:
      IncluiProdutoCombo(ex, ex.Campos.NomeProduto);
      if (ExtraiTextoCompl(r, ex.Campos)) saque();
      break;
    default: break;
  }

  grade.Define(linha, col[COL_TAXASERVICO], c.TextoTaxaServico);
  grade.Define(linha, col[COL_TAXAEMBARQUE], c.TaxaEmbarque);
  // Emptied once written, so that the next record does not inherit the tax.
  ex.Campos.TaxaEmbarque.clear();
  grade.Define(linha, col[COL_TERMLOGICO], ext.TerminalLogico);
  if (ExtraiProdutoRendavio(r, ex.Campos))
    grade.Define(linha, col[COL_PRODUTO], ex.Campos.TextoProdutoRendavio);
  grade.Define(linha, col[COL_BIT22], c.TextoBit22);
  grade.Define(linha, col[COL_ESTAB], c.TextoEstabelecimento);
  grade.Define(linha, col[COL_CPF_CNPJ], c.TextoCpfCnpj);
  // The index starts again in each log file, so it identifies the row's record only together with
  // the file path stored next.
  grade.Define(linha, col[COL_INDICE], std::to_string(ex.IndiceRegistro));
  grade.DefineArquivo(linha, ex.CaminhoArquivoLog);
  ++ex.ProximaLinha;
  grade.cores.back() =
      ex.NomeRelatorio.find("Manutencao de Pendencias") != std::string::npos ? CorLinha::Prateada
                                                                             : CorLinha::Branca;
}

double PassoProgresso(int64_t tamanhoArquivo) {
  // A size of 0 (or one the search could not give) leaves the gauge where it is.
  if (tamanhoArquivo <= 0) return 0.0;
  // Percent of the file that one record stands for: a file of 200 records gives 0.5.
  return static_cast<double>(kTamRegistroLog) * 100.0 / static_cast<double>(tamanhoArquivo);
}

void Le_Arquivo_de_log(ExecucaoListagem& ex, bool mostra) {
  ex.Chaves.BlocoFinal = LeBlocoFinal(ex);
  auto tomaFiltros = [&ex] {
    ex.EmpresaSelecionada = MaiusculasAscii(ex.cb_cod_empresa.texto).substr(0, ex.Edicao.larguraEmpresaFiltro);
    ex.Selecionado.PdvSelecionado = ex.cb_ident_pdv.texto.substr(0, 8);
    // Cut to 45 characters before the blanks go, so blanks count towards the 45 and the prefix may
    // end up shorter.
    ex.Selecionado.PrefixoCartao = ex.msk_cartao.substr(0, 45);
    RemoveBrancos(ex.Selecionado.PrefixoCartao);
    ex.Selecionado.ProdutoSelecionado = ex.cb_produto.texto;
  };
  // Once a listing, the combos refilled after each file change nothing of what it filters.
  if (!ex.Edicao.filtrosPorListagem) tomaFiltros();
  // Runs once until PrimeiroArquivo is set again. Editions with filtrosPorListagem take their
  // filters only here, the others at each call.
  if (ex.PrimeiroArquivo) {
    ex.PrimeiroArquivo = false;
    if (ex.Edicao.filtrosPorListagem) tomaFiltros();
    if (Classifica(ex)) OrdenadaAntesDoPrimeiroArquivo(ex);
  }

  ex.IndiceRegistro = 0;
  bool erro = false;
  // Drops what the block may still hold of the file read before.
  ex.BlocoLeitura.Descarta();
  if (AbreArquivoDeLog(ex, mostra)) {
    const double passo = PassoProgresso(ex.TamanhoArquivoLog);
    double soma = 0;
    ex.Gauge = 0;
    ReservaLinhas(ex);
    // Nothing in this function sets LidosRegistro before the first test, so it must already hold a
    // whole record's size once the file is open, or no record is read.
    while (ex.LidosRegistro == kTamRegistroLog) {
      ++ex.IndiceRegistro;
      soma += passo;
      // Read into a local first: BufferRegistro keeps the last whole record when this read fails.
      RegistroLog lido;
      const int rc = ex.LeRegistro(ex.IndiceRegistro, lido.Bytes());
      if (rc == 1) {
        ex.LidosRegistro = 0;  // not whole (yet): the end of the file
        break;
      }
      if (rc != 0) {
        erro = true;
        break;
      }
      ex.BufferRegistro = lido;
      ex.LidosRegistro = kTamRegistroLog;
      // Report type 8 marks records still in the sent state as undone, but leaves the log of the
      // current day alone. It has to happen before the fields are extracted, so that they show the
      // new state.
      if (ex.TipoRelatorio == 8 && ex.BufferRegistro.Estado() == kEstadoEnviadoHost &&
          ex.cb_data_log.texto != ex.Hoje())
        AtualizaEstadoCancPdv(ex);
      ExibeCartao(ex.BufferRegistro, ex.Chaves);
      ExtraiEmpresa(ex.BufferRegistro, ex.Campos);
      ex.Extensoes = ex.LeitorExt.NovoRegistro(ex.BufferRegistro, ex.Campos);
      if (AvaliaRegistroLog(ex)) {
        // TabelasRegistroMantido runs here for each record that passes the filter, or, with
        // pdvNaInsercao, in PreparaInsercao for those that reach the grid.
        if (!ex.Edicao.pdvNaInsercao) TabelasRegistroMantido(ex);
        const bool valido = ExtraiCamposRegistro(ex.Avaliado, ex.Campos, ex.QtdeRegistrosInvalidos, ex.Ganchos);
        // Report type 9 adds no grid rows: each kept record, valid or not, goes to the summary. In
        // the other types an invalid record needs Exibir1 to be listed.
        if (ex.TipoRelatorio == 9) {
          ResumoRegistroMantido(ex, valido);
        } else if (valido || ex.Exibir1) {
          if (ex.FiltroHorarioAtivo) {
            if (DentroDoHorario(ex)) PreparaInsercao(ex, valido);
            ex.HorarioInformado = false;
          } else {
            PreparaInsercao(ex, valido);
          }
        }
      }
      // One kind of edition lets the gauge run up to its maximum; the other holds it at 99 while
      // records are read, so a sum of 99.6, which rounds to 100, still shows 99.
      if (ex.Edicao.progressoAte100)
        ex.Gauge = std::min(ex.GaugeMaximo, static_cast<int>(std::lround(soma)));
      else if (ex.Gauge < 99)
        ex.Gauge = std::min(99, static_cast<int>(std::lround(soma)));
      // The counter lives in ex and carries on from one file to the next, so many small files
      // still let events through.
      if (++ex.RegistrosDesdeBomba >= ex.Edicao.registrosPorBomba) {
        ex.RegistrosDesdeBomba = 0;
        ex.ProcessaEventos();
      }
    }
    ex.Gauge = ex.GaugeMaximo;
    ex.ArquivoLog.Fecha();
  }
  auto avisaCorrompido = [&] {
    if (ex.Mostra(mostra))
      ex.Mensagem("Arquivo [" + ex.CaminhoArquivoLog + "] corrompido! " +
                  " N\xE3o foi poss\xEDvel exibir todos os registros. (" +
                  std::to_string(ex.IndiceRegistro) + " lidos) ");
  };
  // The single-company edition shows what was read before it tells of the damage.
  const bool totaisAntes = erro && ex.Edicao.totaisAntesDoCorrompido;
  // In the other editions the totals are cleared and the message comes before trata_totais and
  // mostra_totais run.
  if (erro && !totaisAntes) {
    limpa_totalizacoes(ex);
    avisaCorrompido();
  }
  ParcelasFimArquivo(ex);
  // What was read, of this file and the earlier ones, is totalled either way.
  trata_totais(ex);
  mostra_totais(ex);
  if (totaisAntes) avisaCorrompido();
  // This is the last file when one remains, so the summary is printed once, after the records of
  // all files have gone into it.
  const bool ultimo = ex.ArquivosRestantes == 1;
  if (ultimo && ex.TipoRelatorio == 9 && !ex.ListandoTodas && !ex.ResumodeTransaesParceladas1_marcado)
    ImprimeResumo(ex);
  ParcelasDepoisDoArquivo(ex);
}

void ReservaLinhas(ExecucaoListagem& ex) {
  // Room for the rows of every record the file holds (as many as a day file can number at
  // most), so that the grid is not copied over as it grows.
  constexpr int64_t kMaxRegistrosDia = 100000;
  // The clamp turns a negative size into 0 before the cast to an unsigned type below.
  const int64_t registros = std::clamp<int64_t>(
      ex.TamanhoArquivoLog / static_cast<int64_t>(kTamRegistroLog), 0, kMaxRegistrosDia);
  // The rows of earlier files stay in the grid and are counted too: 40 rows and a file of 250
  // records reserve 290.
  ex.Grade.Reserva(static_cast<size_t>(ex.Grade.RowCount()) + static_cast<size_t>(registros));
}

