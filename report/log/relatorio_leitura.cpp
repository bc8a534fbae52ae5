// The record loop of Relatorio: one log file from its header to its end.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "basico/os2/caminho.h"
#include "basico/os2/perfil.h"
#include "basico/os2/tempo.h"
#include "report/log/painel_totais.h"
#include "report/log/relatorio.h"
#include "report/log/tabelas_transacao.h"
#include "report/log/textos.h"

namespace {

// ZeltoLiberacao.ini's default when the key is missing.
constexpr int kBlocoFinalPadrao = 4;

// The length limit of nine characters, sign included, keeps std::stoi within int, so it cannot
// throw on overflow. A lone sign, an empty text or a non-digit is refused and leaves `v`
// unchanged. " -12 " gives -12, while "1234567890" is refused.
bool Inteiro(const std::string& s, int& v) {
  const std::string t = Apara(s);
  if (t.empty() || t.size() > 9) return false;
  size_t i = (t[0] == '-' || t[0] == '+') ? 1 : 0;
  if (i == t.size() || !SoDigitos(t.substr(i))) return false;
  v = std::stoi(t);
  return true;
}

}  // namespace

// A missing key reads as "", so card numbers count as shown here just when the key holds exactly
// "1".
bool Relatorio::VerifMascaraNumCartaoCentralCard() const {
  return PerfilLeString(CaminhoResolvido(ResolveAbaixo(DiretorioConfig, "RELZELTO.INI")),
                        "ConsultaCartao", "38", "") == "1";
}

// The test is the reverse of the CentralCard one above: a missing key or any value but "1" turns
// masking on. Keep the two polarities apart when touching either.
bool Relatorio::VerifMascaraNumCartaoSysdata() const {
  return PerfilLeString(CaminhoResolvido(ResolveAbaixo(DiretorioConfig, "RELZELTO.INI")),
                        "ConsultaCartao", "70", "") != "1";
}

int Relatorio::VerifMascaraNumCartaoHipercard() const {
  const std::string v = PerfilLeString(
      CaminhoResolvido(ResolveAbaixo(DiretorioConfig, "Hipercard.ini")), "Ticket", "MascaraCartao", "1");
  int n;
  // A missing key already reads as "1"; a value that is no number falls back to the same 1. Other
  // numbers pass through without a range check.
  return Inteiro(v, n) ? n : 1;
}

// Three cases differ: no file gives 0, a file without the key gives kBlocoFinalPadrao (4), and a
// key that holds no number gives 0 again.
int Relatorio::LeBlocoFinal() const {
  const CaminhoResolvido arquivo(ResolveAbaixo(DiretorioBase, "config\\ZeltoLiberacao.ini"));
  if (ExisteArquivo(arquivo) == 0) return 0;
  const std::string v = PerfilLeString(arquivo, "MascaraCartao", "BlocoFinal",
                                       std::to_string(kBlocoFinalPadrao));
  int n;
  // A value that is no number leaves the default masking (first 6, last 4) in force.
  if (!Inteiro(v, n)) return 0;
  return n;
}

// BlocoFinal is not set here: Le_Arquivo_de_log reads it again for each log file.
void Relatorio::LeChavesCartao() {
  Chaves.MostraCartaoCentralCard = VerifMascaraNumCartaoCentralCard();
  Chaves.MascaraCartaoSysdata = VerifMascaraNumCartaoSysdata();
  Chaves.MascaraCartaoHipercard = VerifMascaraNumCartaoHipercard();
}

// The size test keeps memcmp inside both views, so a text shorter than `n` counts as different
// even when all it has matches.
bool Relatorio::ComparaPrefixo(std::string_view a, std::string_view b, size_t n) {
  if (a.size() < n || b.size() < n) return false;
  return std::memcmp(a.data(), b.data(), n) == 0;
}

void Relatorio::converte_empresa_maiusculas() { cb_cod_empresa.texto = MaiusculasAscii(cb_cod_empresa.texto); }
void Relatorio::converte_pdv_maiusculas() { cb_ident_pdv.texto = MaiusculasAscii(cb_ident_pdv.texto); }

bool Relatorio::DentroDoHorario() const {
  // A record without a readable time lies outside every interval.
  const int t = SegundosHorario(BufferRegistro.Texto(kCampoHoraTransacao));
  // Both ends belong to the interval. One whose start is later than its end matches no record,
  // since no time can satisfy both comparisons.
  return t >= 0 && SegundosHorario(HoraInicial) <= t && t <= SegundosHorario(HoraFinal);
}

void Relatorio::AtualizaEstadoCancPdv() {
  // The call names both the state expected in the file and the new one, so a record that another
  // program has changed since it was read is not overwritten.
  const int rc = ArquivoLog.TrocaEstado(IndiceRegistro, kEstadoEnviadoHost, kEstadoDesfeito);
  if (rc == 0) {
    // The copy in memory has to follow the file, because the filters and extractions that run next
    // work on BufferRegistro.
    BufferRegistro.DefineByte(kCampoEstado, kEstadoDesfeito);
  } else if (rc == kEstadoMudou) {
    // A writer changed the record meanwhile: list it as it is now.
    BlocoLeitura.Descarta();
    LeRegistro(IndiceRegistro, BufferRegistro.Bytes());
  } else {
    Mensagem(" Erro na atualiza\xE7\xE3o do arquivo.", IconeDialogo::Erro);
  }
}

// Decides whether the record in BufferRegistro belongs to the listing, and fills part of Campos on
// the way. The cheap refusals come first, then the report type's filter, then the user's
// selection, which is not consulted once the type has refused. Fields stay filled after a refusal,
// so Campos alone does not tell that a record was accepted.
bool Relatorio::AvaliaRegistroLog() {
  if (LidosRegistro != kTamRegistroLog) return false;
  // What the classifiers, the extraction and the totals ask of this record, once.
  Avaliado.Reavalia();
  ExtraiTerminal(BufferRegistro, Campos);
  ExtraiNsuHost(BufferRegistro, Campos);
  ExtraiValor(BufferRegistro, Campos);
  ExtraiHora(BufferRegistro, Campos);
  if (BufferRegistro.Bytes()[0] == 0) return false;
  ExtraiNumParcelas(BufferRegistro, Campos);
  // The instalment text is an input of the mnemonic, so ExtraiNumParcelas has to run before this.
  const std::string_view mnemonico = CodigoTransacao(Avaliado, {Campos.TextoParcelas, 0});
  if (mnemonico == "TRN NOVA") return false;
  // Just the "CONTRAT1" records answered "000" are dropped; those with another answer go on to the
  // filters.
  if (mnemonico == "CONTRAT1" && Avaliado.Resposta() == "000") return false;
  // The search of the search form comes with that form.
  return FiltraTipoRelatorio(TipoRelatorio, Avaliado, Extensoes) &&
         FiltraSelecao(Selecionado, BufferRegistro, Campos, Ganchos);
}

// Adds one accepted record as a grid row and counts it. A record refused by the network-4 rules
// returns before anything is touched, so it enters neither the grid, the totals nor the
// cancellation search.
void Relatorio::PreparaInsercao(bool valido) {
  // "log_0315.004" gives ".004"; a name of four characters or fewer gives "".
  const std::string ext = ArquivoLogAtual.size() > 4 ? ArquivoLogAtual.substr(ArquivoLogAtual.size() - 4) : "";
  if (TemRede4 && ext == ".004") {
    const std::string autorizador = MaiusculasAscii(Apara(Campos.NomeAutorizador));
    if (autorizador == "SOLLO") return;
    const bool amex = Apara(cb_redes.texto.substr(0, 4)) == "AMEX";
    // A network-4 log mixes AMEX with other authorizers. With "AMEX" chosen, a record of another
    // authorizer is left out; with another network chosen, the AMEX records are.
    if (amex != (autorizador == "AMEX")) return;
  }
  CarregaTabAutorizador();
  insere_registro_na_grade();
  // Taken after the insertion, so that it refers to the new row; a reference from before could
  // dangle once the colours grow. The colour set here replaces the one the insertion gave.
  CorLinha& cor = Grade.cores.back();
  if (!valido)
    cor = CorLinha::Amarela;
  else if (NomeRelatorio.find("Manutencao de Pendencias") != std::string::npos)
    cor = CorLinha::Prateada;
  else
    cor = CorLinha::Branca;
  // Has to follow the insertion, which fills the withdrawal amount (Campos.ValorSaqueExtensao)
  // that the totals read.
  AcumulaTotais();
  ProcuraCancelamento();
}

void Relatorio::insere_registro_na_grade() {
  const int linha = Grade.NovaLinha();
  const auto& col = Layout.coluna;
  const CamposRegistro& c = Campos;
  char cartao[64];
  // Right-aligns the card number in 19 places; a longer text is kept up to the 63 characters the
  // buffer holds.
  std::snprintf(cartao, sizeof cartao, "%19s", c.TextoCartao.c_str());
  const std::pair<int, const std::string*> textos[] = {
      {COL_NOMEPROD, &c.NomeProduto},        {COL_NSUHOST, &c.TextoNsuHost},
      {COL_TRANSACAO, &c.TextoCodigoTransacao}, {COL_ESTADO, &c.TextoEstado},
      {COL_CODRESP, &c.TextoResposta}};
  // `col` maps a logical column to its place in the current layout, so the order of these tables
  // has no effect on the screen.
  for (const auto& [k, t] : textos) Grade.Define(linha, col[k], *t);
  Grade.Define(linha, col[COL_CARTAO], cartao);
  const std::pair<int, const std::string*> resto[] = {
      {COL_VALOR, &c.TextoValor},          {COL_EMPRESA, &c.TextoEmpresa},
      {COL_HORA, &c.TextoHora},            {COL_NSUZELTO, &c.TextoNsuZelto},
      {COL_TERMINAL, &c.TextoTerminal},    {COL_CODAUTORIZ, &c.TextoAutorizacao},
      {COL_TITCOMPLTRN, &c.TextoDescricao}, {COL_CODPROCES, &c.TextoProcessamento},
      {COL_NUMPARCELAS, &c.TextoParcelas}, {COL_DATALANCA, &c.TextoDataLancamento},
      {COL_DOCCANCEL, &c.TextoDocCancelado}, {COL_AUTORIZ, &c.NomeAutorizador},
      {COL_VALOR_MIRBELA, &c.TextoValorParcial}};
  for (const auto& [k, t] : resto) Grade.Define(linha, col[k], *t);

  // Withdrawal amounts: network 5 carries its own; networks 4 and 125 have theirs in
  // their extension files, which also name the products the combo learns.
  Grade.Define(linha, col[COL_VALORSAQUE], "");
  // Emptied for each record; otherwise an amount left by an earlier one would show in this row and
  // be added to the totals.
  Campos.ValorSaqueExtensao.clear();
  // Writes the amount and adds it to the withdrawal totals; an amount whose edited text is empty
  // is not added.
  auto saque = [&] {
    const std::string valor = EditaValor(Campos.ValorSaqueExtensao);
    Grade.Define(linha, col[COL_VALORSAQUE], valor);
    if (!valor.empty()) AcumulaSaque(Totais, BufferRegistro, Campos.ValorSaqueExtensao);
  };
  switch (BufferRegistro.Rede()) {
    case 4:
      // The tests run left to right: the extension is read just when its file exists and the
      // function code is not 1, and the amount is used when that read succeeds.
      if (LeitorExt.ExisteExtensao004 && BufferRegistro.Byte(kCampoCodigoFuncao) != 1 &&
          LeitorExt.LeExtensao004(BufferRegistro, Campos))
        saque();
      break;
    case 181: IncluiProdutoCombo(LeitorExt.NomeProdutoExt181(BufferRegistro)); break;
    case 125:
      // The name lookup must stay before saque(): the amount was cleared above, and this call,
      // which takes Campos, is the one that can supply it.
      IncluiProdutoCombo(LeitorExt.NomeProdutoExt125(BufferRegistro, Campos));
      saque();
      break;
    case 5:
      IncluiProdutoCombo(Campos.NomeProduto);
      if (ExtraiTextoCompl(BufferRegistro, Campos)) saque();
      break;
    default: break;
  }

  Grade.Define(linha, col[COL_TAXASERVICO], c.TextoTaxaServico);
  Grade.Define(linha, col[COL_TAXAEMBARQUE], c.TaxaEmbarque);
  // Cleared once written, so that the fee does not carry over to the next row.
  Campos.TaxaEmbarque.clear();
  Grade.Define(linha, col[COL_TERMLOGICO], LeitorExt.TerminalLogico);
  if (ExtraiProdutoRendavio(BufferRegistro, Campos))
    Grade.Define(linha, col[COL_PRODUTO], Campos.TextoProdutoRendavio);
  Grade.Define(linha, col[COL_BIT22], c.TextoBit22);
  Grade.Define(linha, col[COL_ESTAB], c.TextoEstabelecimento);
  Grade.Define(linha, col[COL_CPF_CNPJ], c.TextoCpfCnpj);
  // The record's number within its own file, counted from 1; rows from different files can
  // therefore show the same number.
  Grade.Define(linha, col[COL_INDICE], std::to_string(IndiceRegistro));
  ++ProximaLinha;
  Grade.cores.back() =
      NomeRelatorio.find("Manutencao de Pendencias") != std::string::npos ? CorLinha::Prateada
                                                                          : CorLinha::Branca;
}

double PassoProgresso(int64_t tamanhoArquivo) {
  // A size of 0 (or one the search could not give) leaves the gauge where it is.
  if (tamanhoArquivo <= 0) return 0.0;
  // Gauge percent that one record is worth: a file of 200 records gives 0.5.
  return static_cast<double>(kTamRegistroLog) * 100.0 / static_cast<double>(tamanhoArquivo);
}

// Reads one log file and appends its accepted records to the grid, so a listing may call it
// several times. The selection is copied from the screen first, and the loop then takes each
// record through state update, extraction, evaluation and insertion. A file that does not open
// skips the loop, yet the totals are still worked out and shown.
void Relatorio::Le_Arquivo_de_log(bool mostra) {
  Chaves.BlocoFinal = LeBlocoFinal();
  Selecionado.PdvSelecionado = cb_ident_pdv.texto.substr(0, 8);
  Selecionado.PrefixoCartao = msk_cartao.substr(0, 45);
  RemoveBrancos(Selecionado.PrefixoCartao);
  Selecionado.ProdutoSelecionado = cb_produto.texto;
  if (PrimeiroArquivo) PrimeiroArquivo = false;

  IndiceRegistro = 0;
  bool erro = false;
  // The block still holds bytes of the previous file, which must not be served as records of this
  // one.
  BlocoLeitura.Descarta();
  if (AbreArquivoDeLog(mostra)) {
    const double passo = PassoProgresso(TamanhoArquivoLog);
    double soma = 0;
    Gauge = 0;
    ReservaLinhas();
    while (LidosRegistro == kTamRegistroLog) {
      ++IndiceRegistro;
      soma += passo;
      RegistroLog lido;
      // Read into a local first, so that a failed or partial read leaves the last good record in
      // BufferRegistro.
      const int rc = LeRegistro(IndiceRegistro, lido.Bytes());
      if (rc == 1) {
        LidosRegistro = 0;  // not whole (yet): the end of the file
        break;
      }
      if (rc != 0) {
        erro = true;
        break;
      }
      BufferRegistro = lido;
      LidosRegistro = kTamRegistroLog;
      // A type 8 listing writes to the log: on a day other than today, a record still in the
      // sent-to-host state is turned into undone in the file itself. Today's records are left as
      // they are.
      if (TipoRelatorio == 8 && BufferRegistro.Estado() == kEstadoEnviadoHost &&
          cb_data_log.texto != Hoje())
        AtualizaEstadoCancPdv();
      ExibeCartao(BufferRegistro, Chaves);
      ExtraiEmpresa(BufferRegistro, Campos);
      Extensoes = LeitorExt.NovoRegistro(BufferRegistro, Campos);
      if (AvaliaRegistroLog()) {
        // Gathers each terminal once for MontaComboPdv. It happens before the validity and
        // interval tests, so a terminal can be offered although none of its records reached the
        // grid.
        if (std::find(TabPdv.begin(), TabPdv.end(), Campos.TextoTerminal) == TabPdv.end())
          TabPdv.push_back(Campos.TextoTerminal);
        const bool valido = ExtraiCamposRegistro(Avaliado, Campos, QtdeRegistrosInvalidos, Ganchos);
        // Type 9 adds no rows here; for the others an invalid record is inserted just when Exibir1
        // is on.
        if (TipoRelatorio != 9 && (valido || Exibir1)) {
          if (FiltroHorarioAtivo) {
            if (DentroDoHorario()) PreparaInsercao(valido);
            // The given interval counts as used, so the next "&Listar" can ask for it again;
            // FiltroHorarioAtivo stays on for the remaining files of this listing.
            HorarioInformado = false;
          } else {
            PreparaInsercao(valido);
          }
        }
      }
      // `soma` keeps the fractions: with a step of 0.05 a whole-number sum would never move. The
      // cap of 99 leaves the maximum for after the loop.
      if (Gauge < 99) Gauge = std::min(99, static_cast<int>(std::lround(soma)));
      if (++RegistrosDesdeBomba >= 100) {
        RegistrosDesdeBomba = 0;
        bomba_.Processa();
      }
    }
    Gauge = GaugeMaximo;
    ArquivoLog.Fecha();
  }
  if (erro) {
    limpa_totalizacoes();
    if (mostra)
      Mensagem("Arquivo [" + CaminhoArquivoLog + "] corrompido! " +
               " N\xE3o foi poss\xEDvel exibir todos os registros. (" +
               std::to_string(IndiceRegistro) + " lidos) ");
  }
  // What was read, of this file and the earlier ones, is totalled either way.
  trata_totais();
  mostra_totais();
}

void Relatorio::ReservaLinhas() {
  // Room for the rows of every record the file holds (as many as a day file can number at
  // most), so that the grid is not copied over as it grows.
  constexpr int64_t kMaxRegistrosDia = 100000;
  const int64_t registros = std::clamp<int64_t>(TamanhoArquivoLog / static_cast<int64_t>(kTamRegistroLog), 0,
                                                kMaxRegistrosDia);
  // Counted on top of the present rows, since several files share one grid.
  Grade.Reserva(static_cast<size_t>(Grade.RowCount()) + static_cast<size_t>(registros));
}

void Relatorio::ZeraTabCancelamentos() {
  Totais = TotaisListagem{};
  Cancelamentos.Zera();
}

// Closes one company's cancellations; unlike ZeraTabCancelamentos it leaves Totais alone, so the
// totals run on across companies.
void Relatorio::ZeraVariaveisCancelamento() { Cancelamentos.FechaEmpresa(); }

void Relatorio::AcumulaTotais() {
  ::AcumulaTotais(Totais, TipoRelatorio, Avaliado, Extensoes, Campos.ValorSaqueExtensao);
}

void Relatorio::ProcuraCancelamento() {
  ::ProcuraCancelamento(Cancelamentos, Avaliado, Campos.TextoDocCancelado, CaminhoArquivoLog);
}

// Rows 0 and 1 hold the titles, so row 2 is the first with data. The grid counts as empty when the
// first 20 cells of that row are blank.
bool Relatorio::ver_se_grade_vazia() const {
  for (int c = 0; c < 20; ++c)
    if (!Grade.Celula(2, c).empty()) return false;
  return true;
}

void Relatorio::trata_totais() {
  // Type 9 puts no rows in the grid, so an empty grid must not stop its cancellation check.
  if (ver_se_grade_vazia() && TipoRelatorio != 9) return;
  VerificaCancelamentos(Cancelamentos);
}

int64_t Relatorio::trata_totais_quebra() {
  // The purchase is searched as the whole listing's step searches it: in its own file.
  VerificaCancelamentos(Cancelamentos);
  return CancelamentosDaQuebra(Cancelamentos);
}

void Relatorio::mostra_totais() {
  PainelTotais(ListBox_totais, Totais, Cancelamentos).mostra_totais(TipoRelatorio, QtdeRegistrosInvalidos);
}
