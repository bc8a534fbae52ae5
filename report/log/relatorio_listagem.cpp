// The listing drivers of Relatorio and the filter combos: which log files of which
// companies and networks one "&Listar" reads, and the combos that choose them.
#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "basico/os2/arquivo.h"
#include "basico/os2/caminho.h"
#include "basico/os2/tempo.h"
#include "report/log/relatorio.h"
#include "report/log/textos.h"

namespace {

std::string Maiusculas(const std::string& s) { return MaiusculasAscii(s); }

// "log_" + MM + DD of a "DD/MM/YYYY" date.
std::string PrefixoDia(const std::string& data) {
  // "15/03/2024" gives "log_0315". A text too short for day and month gives the bare "log_", which
  // also keeps substr(3, 2) from throwing.
  if (data.size() < 5) return "log_";
  return "log_" + data.substr(3, 2) + data.substr(0, 2);
}

// Ignores case, and the stable sort keeps the order of names that differ in case alone.
void OrdenaCombo(std::vector<std::string>& itens) {
  std::stable_sort(itens.begin(), itens.end(), [](const std::string& a, const std::string& b) {
    return strcasecmp(a.c_str(), b.c_str()) < 0;
  });
}

// The comparison is exact, unlike the sort above: "Visa" and "VISA" count as two items.
bool Contem(const std::vector<std::string>& itens, const std::string& t) {
  return std::find(itens.begin(), itens.end(), t) != itens.end();
}

}  // namespace

std::string Relatorio::ver_se_classifica() const {
  std::string chaves;
  // Both sizes bound the loop, because the check marks and the key names are separate lists.
  for (size_t i = 0; i < ListBox2_marcados.size() && i < ListBox2_itens.size(); ++i)
    if (ListBox2_marcados[i]) chaves += "-" + ListBox2_itens[i];
  return chaves;
}

// This and the two tests below read the title rows of the grid, so monta_titulos_grade must have
// run for the current layout.
bool Relatorio::VerificaSeTemColAutorizador() const {
  for (int c = 0; c < Grade.ColCount; ++c)
    if (Apara(Grade.Celula(0, c)) == "Autorizador") return true;
  return false;
}

// A title is split over rows 0 and 1, and both halves must match; "Estado" alone could belong to
// another column.
bool Relatorio::VerificaSeTemColEstadoTrn() const {
  for (int c = 0; c < Grade.ColCount; ++c)
    if (Apara(Grade.Celula(0, c)) == "Estado" && Apara(Grade.Celula(1, c)) == "transacao") return true;
  return false;
}

bool Relatorio::VerificaSeTemColEmpresa() const {
  for (int c = 0; c < Grade.ColCount; ++c)
    if (Apara(Grade.Celula(0, c)) == "Codigo" && Apara(Grade.Celula(1, c)) == "empresa") return true;
  return false;
}

bool Relatorio::ExisteEmpresaCombo(const std::string& codigo) const {
  return Contem(cb_cod_empresa.itens, codigo);
}

void Relatorio::habilita_cartao() {
  cb_produto.texto = "TODOS";
  cb_produto_habilitado = false;
  msk_cartao_habilitado = true;
  msk_cartao.clear();
  rb_produto = false;
}

// The counterpart of habilita_cartao: the card prefix is emptied, while the product shown is kept.
void Relatorio::habilita_produto() {
  cb_produto_habilitado = true;
  msk_cartao_habilitado = false;
  msk_cartao.clear();
  rb_produto = true;
}

void Relatorio::limpa_grade() {
  // Two rows are kept for the titles, and ProximaLinha points at the first data row to match; the
  // two have to change together.
  Grade.Redimensiona(2);
  ProximaLinha = 2;
  limpa_totalizacoes();
  Gauge = 0;
  Imprimir1_habilitado = false;
  // The summaries show their list in the grid's place; the pending maintenance is never
  // sorted.
  StringGrid_visivel = NomeRelatorio.find("Resumo") == std::string::npos;
  if (NomeRelatorio.find("Manutencao de Pendencias") != std::string::npos) ListBox2_marcados.fill(false);
}

void Relatorio::MontaComboPdv() {
  cb_ident_pdv.Limpa();
  for (const std::string& pdv : TabPdv) {
    if (pdv.empty()) break;
    cb_ident_pdv.itens.push_back(pdv);
  }
  OrdenaCombo(cb_ident_pdv.itens);
  if (!cb_ident_pdv.itens.empty()) cb_ident_pdv.texto = cb_ident_pdv.itens.front();
  cb_ident_pdv.itens.push_back("TODOS");
  cb_ident_pdv.texto = "TODOS";
}

void Relatorio::IncluiProdutoCombo(const std::string& nome) {
  if (nome.empty() || Contem(cb_produto.itens, nome)) return;
  cb_produto.itens.push_back(nome);
  OrdenaCombo(cb_produto.itens);
}

void Relatorio::Configurar1Click(ExecutorProgramas& executor, const std::string& diretorioPrograma) {
  CarregaComboDirEmpresas(ResolveAbaixo(DiretorioLog, "EMPRESAS"));
  std::string programa = diretorioPrograma;
  // "/opt/rel" and "/opt/rel/" both give "/opt/rel/Pelmor.exe"; an empty directory leaves the bare
  // program name.
  if (!programa.empty() && programa.back() != '/') programa += '/';
  programa += "Pelmor.exe";
  const char kSem[] = "N\xE3o ser\xE1 poss\xEDvel configurar campos do relat\xF3rio.";
  if (ExisteArquivo(CaminhoResolvido(programa)) == 0)
    Mensagem("Programa [" + programa + "] inexistente! " + kSem);
  else if (!ExecutaPrograma(executor, programa, {}))
    Mensagem("Problemas ao acessar [" + programa + "]! " + kSem);
}

// Names are compared without their padding but stored as the record brought them, so whoever reads
// ListBox4 has to trim them.
void Relatorio::CarregaTabAutorizador() {
  const std::string nome = Apara(Campos.NomeAutorizador);
  for (const std::string& i : ListBox4)
    if (Apara(i) == nome) return;
  ListBox4.push_back(Campos.NomeAutorizador);
}

// Runs one listing from the screen's settings. The checks that can refuse it come before the grid
// is cleared, so a missing column or a pending interval leaves the previous rows in place. After
// that the run is reset, one driver reads the files, and the combos, boxes and hints are brought
// up to date.
ResultadoListar Relatorio::BitBtn_ListarClick() {
  // Comes first because the column checks below look at the titles in the grid.
  monta_titulos_grade();
  const bool todas = cb_cod_empresa.texto == "TODAS";
  // While all companies are listed the drivers write each code into this combo, so it is closed to
  // the user until the end.
  if (todas) cb_cod_empresa_habilitado = false;
  if (!ver_se_classifica().empty()) {
    const char* falta = nullptr;
    if (!VerificaSeTemColAutorizador())
      falta = "A coluna do Autorizador \xE9 obrigat\xF3ria ";
    else if (!VerificaSeTemColEmpresa())
      falta = "A coluna Empresa \xE9 obrigat\xF3ria ";
    if (falta != nullptr) {
      Mensagem(falta);
      cb_cod_empresa_habilitado = true;
      return ResultadoListar::SemColuna;
    }
  }
  QtdeRegistrosInvalidos = 0;
  ZeraTabCancelamentos();
  // The first press returns here to have the form shown. The form reports through InformaHorario,
  // which sets HorarioInformado, so the second call passes this test and lists.
  if (!HorarioInformado && Verifica_Seleciona_horario()) {
    // The interval holds for the listing the form starts, and for no other.
    FiltroHorarioAtivo = true;
    return ResultadoListar::PedeHorario;
  }

  limpa_totalizacoes();
  limpa_grade();
  {
    std::tm t{};
    HoraLocalAgora(t);
    char b[16];
    std::snprintf(b, sizeof b, "%02d:%02d:%02d", t.tm_hour, t.tm_min, t.tm_sec);
    InicioListagem = b;
  }
  // Both tables are refilled from the records of this listing; entries of an earlier one would
  // otherwise stay on offer.
  TabPdv.clear();
  ListBox4.clear();
  // The listing goes network by network when the network panel is showing and no single network is
  // chosen.
  const bool porRede = pnl_redes_visivel && cb_redes.texto == "TODOS";
  switch (TipoRelatorio) {
    case 8:
      cb_produto.texto = "TODOS";
      if (porRede) ExibeTransacoesPorRede();
      else ExibeTransacoesPendResumo();
      break;
    case 9:
      // Emptied before the run so that earlier documents do not count, and again after it so that
      // none are left over.
      TabDocs.ZeraTabDocumentos();
      if (porRede) ExibeTransacoesPorRede();
      else ExibeTransacoesPendResumo();
      TabDocs.ZeraTabDocumentos();
      break;
    default:
      if (porRede) ExibeTransacoesPorRede();
      else ExibeTransacoes();
      break;
  }
  // The interval covers a single listing; the next one starts unfiltered unless it is given again.
  FiltroHorarioAtivo = false;
  // The terminal combo is rebuilt just after a listing of every PDV. One filtered to a single PDV
  // would shrink the choice to that terminal.
  if (cb_ident_pdv.texto == "TODOS") MontaComboPdv();
  cb_cod_empresa_habilitado = true;
  if (QtdeRegistrosInvalidos > 0)
    Mensagem("Existe(m) " + std::to_string(QtdeRegistrosInvalidos) + " registro(s) inv\xE1lido(s).");
  // Has the last word over what the drivers set: after an invalid date nothing can be printed.
  Imprimir1_habilitado = !DataInvalida;
  ResumodeProdutosRendavio1_habilitado = false;  // the loyalty summary comes with its report
  if (NomeRelatorio.find("Manutencao de Pendencias") != std::string::npos)
    DicaGrade = ver_se_grade_vazia() ? ""
                                     : "Duplo clique na transa\xE7\xE3o desejada para efetuar a "
                                       "Manuten\xE7\xE3o de Pend\xEAncias";
  else
    DicaGrade = ver_se_grade_vazia() ? "" : "Clique em cima do t\xEDtulo da coluna desejada, para ordenar o campo";
  return ResultadoListar::Listado;
}

// The files of one company that match `mascara`, in name order.
void Relatorio::LeArquivosEmpresa(const std::string& empresa, const std::string& mascara, bool regraVisa) {
  // A combo text names a directory only as a valid company code.
  DiretorioLogEmpresa = DiretorioEmpresa(empresa);
  // An empty company or one without a directory is skipped, and the run goes on with the next.
  if (empresa.empty() || DiretorioLogEmpresa.empty()) return;
  const std::vector<std::string> arquivos = ListaArquivos(DiretorioLogEmpresa, mascara);
  // Counts down as the files are read, reaching 0 after the last.
  ArquivosRestantes = static_cast<int>(arquivos.size());
  PrimeiroArquivo = true;
  for (const std::string& arquivo : arquivos) {
    bomba_.Processa();
    IndiceRegistro = 0;
    CaminhoArquivoLog = ResolveAbaixo(DiretorioLogEmpresa, arquivo);
    // "log_0315.004" has its extension at position 9, giving "004"; a name of nine characters or
    // fewer gives "".
    ExtensaoLogAtual = arquivo.size() > 9 ? arquivo.substr(9, 3) : "";
    Le_Arquivo_de_log(true);
    if (regraVisa && TemRede4 && TemRede125 && ArquivoLogAtual.size() >= 12 &&
        ArquivoLogAtual.substr(9, 3) == "004" && Apara(cb_redes.texto).substr(0, 4) == "VISA") {
      // The network-125 log of the day goes with the network-4 log once, right after it.
      ArquivoLogAtual = ArquivoLogAtual.substr(0, 8) + ".125";
      CaminhoArquivoLog = ResolveAbaixo(DiretorioLogEmpresa, ArquivoLogAtual);
      Le_Arquivo_de_log(true);
    }
    --ArquivosRestantes;
  }
}

// Lists the day's general logs, together with the chosen network's log if there is one, for one
// company or for each in turn. The file names rest on DataEscolhida and ArquivoLogAtual, so the
// date validation has to come before they are put together.
void Relatorio::ExibeTransacoes() {
  converte_pdv_maiusculas();
  ZeraTabCancelamentos();
  IndiceRegistro = 0;
  QtdeRegistrosInvalidos = 0;
  RegistrosDesdeBomba = 0;
  // A refusal ends the listing here, with the grid already cleared by the caller.
  if (!valida_data_trata_arquivo(true) || !consistencias(true)) return;
  if (TipoRelatorio != 9) monta_titulos_grade();
  const std::string dia = PrefixoDia(DataEscolhida);
  // The chosen network's file, when one was chosen and it is not the day's .dat or .pol.
  auto extra = [&]() {
    const std::string a = Maiusculas(ArquivoLogAtual);
    if (ArquivoLogAtual.find('.') == std::string::npos || a == Maiusculas(dia + ".dat") ||
        a == Maiusculas(dia + ".pol"))
      return std::string();
    return ArquivoLogAtual;
  };
  const std::string gerais = dia + ".dat;" + dia + ".pol";
  // With "log_0315.005" as the network's file the mask is
  // "log_0315.dat;log_0315.pol;log_0315.005"; without one it is just the first two.
  auto mascara = [&]() { return extra().empty() ? gerais : gerais + ";" + extra(); };
  if (cb_cod_empresa.texto != "TODAS") {
    LeArquivosEmpresa(cb_cod_empresa.texto, mascara(), true);
  } else {
    // Works on a copy: events are pumped during the loop, and a handler that refills the combo
    // would invalidate an iteration over its own items.
    const std::vector<std::string> empresas = cb_cod_empresa.itens;
    for (const std::string& empresa : empresas) {
      // Ends the previous company's cancellations before the next begins, while the totals keep
      // adding up.
      ZeraVariaveisCancelamento();
      bomba_.Processa();
      // The code called from here takes the current company from the combo's text; "TODAS" is put
      // back after the loop.
      cb_cod_empresa.texto = empresa;
      if (empresa == "TODAS") continue;
      LeArquivosEmpresa(empresa, mascara(), true);
    }
    cb_cod_empresa.texto = "TODAS";
  }
  if (!ver_se_grade_vazia()) Imprimir1_habilitado = true;
}

// Reads one company's logs, network by network, with the combo's text standing for the current
// network. The general logs are read once, along with the first network that passes the
// validation.
void Relatorio::ListaRedesEmpresa(const std::string& empresa, bool regraVisa) {
  cb_redes_habilitado = false;
  bool gerais = false, algumaRede = false;
  const std::vector<std::string> redes = cb_redes.itens;
  for (const std::string& rede : redes) {
    cb_redes.texto = rede;
    if (rede == "TODOS") continue;
    algumaRede = true;
    // Skips this network alone; `gerais` stays false, so the general logs wait for the next
    // network that passes.
    if (!valida_data_trata_arquivo(true) || !consistencias(true)) continue;
    const std::string dia = PrefixoDia(DataEscolhida);
    const std::string doDia = ArquivoLogAtual;
    if (!gerais) {
      // The general and .pol logs belong to no network: read once, without the
      // network's own filter, not once per network.
      gerais = true;
      // A name without an extension keeps PreparaInsercao's network-4 rules from applying to the
      // general logs; the network's own name is put back below.
      ArquivoLogAtual = dia;
      LeArquivosEmpresa(empresa, dia + ".dat;" + dia + ".pol", false);
      ArquivoLogAtual = doDia;
    }
    const size_t ponto = ArquivoLogAtual.find('.');
    const std::string ext = ponto == std::string::npos ? "" : Maiusculas(ArquivoLogAtual.substr(ponto + 1));
    // The general and .pol logs were read above, so a network whose file is one of them adds
    // nothing more.
    if (!ext.empty() && ext != "DAT" && ext != "POL") LeArquivosEmpresa(empresa, dia + "." + ext, regraVisa);
  }
  cb_redes.texto = "TODOS";
  // A company without network logs that day (another company's brought the network
  // combo) still has its general and .pol logs: among every company's they are listed too.
  if (!algumaRede && valida_data_trata_arquivo(true) && consistencias(true)) {
    const std::string dia = PrefixoDia(DataEscolhida);
    ArquivoLogAtual = dia;
    LeArquivosEmpresa(empresa, dia + ".dat;" + dia + ".pol", false);
  }
}

// The network-by-network driver: resets the run as ExibeTransacoes does, then leaves the
// validation of the dates to ListaRedesEmpresa, which repeats it for each network.
void Relatorio::ExibeTransacoesPorRede() {
  converte_pdv_maiusculas();
  ZeraTabCancelamentos();
  IndiceRegistro = 0;
  QtdeRegistrosInvalidos = 0;
  RegistrosDesdeBomba = 0;
  if (TipoRelatorio != 9) monta_titulos_grade();
  if (cb_cod_empresa.texto != "TODAS") {
    ListaRedesEmpresa(cb_cod_empresa.texto, false);
  } else {
    const std::vector<std::string> empresas = cb_cod_empresa.itens;
    for (const std::string& empresa : empresas) {
      bomba_.Processa();
      ZeraVariaveisCancelamento();
      cb_cod_empresa.texto = empresa;
      if (empresa == "TODAS") continue;
      // The networks can differ from one company to the next, so the combo is filled again for the
      // company just put in cb_cod_empresa.
      Detecta_REDES();
      cb_redes_habilitado = false;
      if (!cb_redes.itens.empty()) ListaRedesEmpresa(empresa, true);
    }
    cb_cod_empresa.texto = "TODAS";
    // The loop leaves the last company's networks in the combo; with "TODAS" back in place this
    // gathers those of all companies again.
    Detecta_REDES();
  }
  if (!ver_se_grade_vazia()) Imprimir1_habilitado = true;
  cb_redes_habilitado = true;
}

// Finds the networks from the extensions of the day's files and offers their names. For one
// company the combo is replaced; for "TODAS" the companies are merged without repeats. It can show
// pnl_redes but does not hide it, so callers that need it hidden have to do that first.
void Relatorio::Detecta_REDES() {
  TemRede4 = TemRede6 = TemRede125 = false;
  const std::string mascara = PrefixoDia(cb_data_log.texto) + ".*";
  const bool todas = cb_cod_empresa.texto == "TODAS";
  auto ajustaFim = [&]() {
    cb_redes.texto = cb_redes.itens.empty() ? "" : cb_redes.itens.front();
    cb_produto.texto = "TODOS";
    // AMEX has no file of its own here: its records sit in the network-4 log, and PreparaInsercao
    // separates them by this choice.
    if (TemRede4 && std::find(cb_redes.itens.begin() + (cb_redes.itens.empty() ? 0 : 1), cb_redes.itens.end(),
                              "AMEX") == cb_redes.itens.end()) {
      cb_redes.itens.push_back("AMEX");
      OrdenaCombo(cb_redes.itens);
    }
  };
  // Scans one company's files of the day into cb_redes.
  auto varre = [&](const std::string& empresa, bool semRepetir) {
    const std::string dir = DiretorioEmpresa(empresa);
    if (empresa.empty() || dir.empty()) return false;
    const std::vector<std::string> arquivos = ListaArquivos(dir, mascara);
    if (arquivos.empty()) return false;
    // Cleared once files are known to exist; when merging companies the items found so far must
    // stay.
    if (!semRepetir) cb_redes.itens.clear();
    bool conhecida = false;
    for (const std::string& arquivo : arquivos) {
      const std::string ext = arquivo.size() > 9 ? Maiusculas(arquivo.substr(9, 3)) : "";
      // These sort after the network logs of lower numbers.
      if (ext == "DAT" || ext == "POL" || ext == "801" || ext == "802" || ext == "803") break;
      int n = -1;
      // The extension has at most three characters, so digits alone are in the range of int.
      if (!ext.empty() && SoDigitos(ext)) n = std::stoi(ext);
      if (n < 0)
        conhecida = false;
      else if (n < 200 && !NomesRedes[static_cast<size_t>(n)].empty())
        conhecida = true;
      if (!conhecida || n < 0) continue;
      pnl_redes_visivel = true;
      if (n == 4) TemRede4 = true;
      if (n == 6) TemRede6 = true;
      if (n == 125) TemRede125 = true;
      // The network-125 log goes under the names of network 4.
      const std::string nome = NomesRedes[static_cast<size_t>(n == 125 ? 4 : n)];
      auto inclui = [&](const std::string& item, bool testaPresenca) {
        if (item.empty()) return;
        if (testaPresenca && Contem(cb_redes.itens, item)) return;
        cb_redes.itens.push_back(item);
      };
      if (nome.find(',') != std::string::npos) {
        size_t i = 0, j;
        // Takes the pieces that end in a comma: "A,B," offers A and B.
        while ((j = nome.find(',', i)) != std::string::npos) {
          inclui(nome.substr(i, j - i), semRepetir);
          i = j + 1;
        }
      } else {
        inclui(nome, semRepetir || Apara(nome) == "CIELO");  // the table pads its names
      }
    }
    OrdenaCombo(cb_redes.itens);
    return true;
  };
  if (!todas) {
    // A company without files for the day leaves the combo and its text as they were.
    if (!varre(cb_cod_empresa.texto, false)) return;
    ajustaFim();
    if (!Contem(cb_redes.itens, "TODOS")) cb_redes.itens.push_back("TODOS");
    cb_redes.texto = "TODOS";
    return;
  }
  cb_redes.itens.clear();
  // A copy, because the combo's text is changed for each company and put back to "TODAS" at the
  // end.
  const std::vector<std::string> empresas = cb_cod_empresa.itens;
  for (const std::string& empresa : empresas) {
    if (empresa == "TODAS") continue;
    cb_cod_empresa.texto = empresa;
    varre(empresa, true);
    ajustaFim();
  }
  cb_redes.itens.push_back("TODOS");
  cb_redes.texto = "TODOS";
  cb_cod_empresa.texto = "TODAS";
}

// Sort keys are off while every network is listed and on for one network of one company. With one
// network of "TODAS" they stay as they were.
void Relatorio::cb_redesChange() {
  if (cb_redes.texto == "TODOS")
    ListBox2_habilitado = false;
  else if (cb_cod_empresa.texto != "TODAS")
    ListBox2_habilitado = true;
}

void Relatorio::cb_cod_empresaChange() {
  // Text typed into the combo that matches none of its items changes nothing.
  if (!ExisteEmpresaCombo(cb_cod_empresa.texto)) return;
  ListandoTodas = false;
  // Hidden beforehand, as Detecta_REDES below just turns it on.
  pnl_redes_visivel = false;
  const bool todas = cb_cod_empresa.texto == "TODAS";
  const bool resumo = TipoRelatorio == 8 || TipoRelatorio == 9;
  if (!todas) {
    cb_data_log.Limpa();
    Carrega_Datas_Log(resumo);
  } else {
    if (resumo) {
      ListBox2_habilitado = false;
      ListandoTodas = true;
    }
    // Cleared once before the loop, so that the dates of the companies add up in one list.
    cb_data_log.Limpa();
    const std::vector<std::string> empresas = cb_cod_empresa.itens;
    for (const std::string& empresa : empresas) {
      if (empresa == "TODAS") continue;
      cb_cod_empresa.texto = empresa;
      Carrega_Datas_Log(true);
    }
    cb_cod_empresa.texto = "TODAS";
  }
  ResumodeProdutosRendavio1_habilitado = false;
  prepara_tela();
  // Comes after the dates are loaded, since the file mask is built from the date shown; the
  // sort-key rule below then uses the panel state this call sets.
  Detecta_REDES();
  if (todas)
    ListBox2_habilitado = false;
  else
    ListBox2_habilitado = !(pnl_redes_visivel && cb_redes.texto == "TODOS");
}

// Prepares the screen for another day. Terminals and networks belong to a day's files, so both
// choices are reset before the networks are detected again.
void Relatorio::cb_data_logChange() {
  cb_ident_pdv.Limpa();
  cb_ident_pdv.itens.push_back("TODOS");
  cb_ident_pdv.texto = "TODOS";
  pnl_redes_visivel = false;
  limpa_totalizacoes();
  prepara_tela();
  if (cb_cod_empresa.texto != "TODAS") {
    DiretorioLogEmpresa = DiretorioEmpresa(cb_cod_empresa.texto);
    size_t n = 0;
    if (!DiretorioLogEmpresa.empty()) {
      const std::vector<std::string> nomes = ListaArquivos(DiretorioLogEmpresa, kMascaraArquivosLog);
      // Only the count matters here: a leap year keeps every 29/02 name in it.
      n = Trata_arquivos_da_log(nomes, [](const std::string&) { return 2000; }).size();
    }
    // A count that differs from the one kept means day files came or went since the dates were
    // loaded, so the list is built again.
    if (n != QtdeArquivosLog) {
      cb_data_log.Limpa();
      Carrega_Datas_Log(false);
    }
  } else if (TipoRelatorio == 8 || TipoRelatorio == 9) {
    ListandoTodas = true;
  }
  // Runs after the possible reload, so that it looks for the files of the date now shown.
  Detecta_REDES();
  if (!pnl_redes_visivel) ListBox2_habilitado = true;
}
