#include "report/log/relatorio.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <strings.h>

#include "basico/os2/arquivo.h"
#include "basico/os2/busca.h"
#include "basico/os2/caminho.h"
#include "basico/os2/perfil.h"
#include "basico/os2/processo.h"
#include "basico/os2/tempo.h"
#include "report/log/comunic.h"
#include "report/log/tabelas_transacao.h"
#include "report/log/textos.h"

#ifndef ZELTO_VERSAO_RELATORIO
#error "the build gives the program's version"
#endif

namespace {


// Names in `diretorio` matching any pattern of a ';'-separated mask (without case), in
// name order, each once.
std::vector<RegistroBusca> Procura(const std::string& diretorio, std::string_view mascara) {
  std::vector<RegistroBusca> achados;
  size_t i = 0;
  while (i <= mascara.size()) {
    size_t j = mascara.find(';', i);
    if (j == std::string_view::npos) j = mascara.size();
    const std::string padrao(mascara.substr(i, j - i));
    BuscaAberta busca;
    RegistroBusca reg;
    if (DosFindFirst(CaminhoResolvido(diretorio + "/" + padrao), busca.Endereco(), 0, &reg) == 0) {
      do {
        const bool repetido = std::any_of(achados.begin(), achados.end(),
                                          [&](const RegistroBusca& a) { return a.nome == reg.nome; });
        if (!repetido && (reg.atributos & ATRIBUTO_DIRETORIO) == 0) achados.push_back(reg);
      } while (DosFindNext(busca.get(), &reg) == 0);
    }
    i = j + 1;
  }
  std::sort(achados.begin(), achados.end(), [](const RegistroBusca& a, const RegistroBusca& b) {
    const int c = strcasecmp(a.nome.c_str(), b.nome.c_str());
    return c != 0 ? c < 0 : a.nome < b.nome;
  });
  return achados;
}

int AnoDe(time_t t) {
  std::tm tm{};
  if (!HoraLocal(t, tm)) HoraLocalAgora(tm);
  return tm.tm_year + 1900;
}

bool EhDiretorio(const std::string& caminho) {
  struct stat st;
  return stat(caminho.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::vector<std::string> ListaArquivos(const std::string& diretorio, std::string_view mascara) {
  std::vector<std::string> nomes;
  for (const RegistroBusca& r : Procura(diretorio, mascara)) nomes.push_back(r.nome);
  return nomes;
}

std::string MontaVersaoPrograma() { return ZELTO_VERSAO_RELATORIO; }

std::string DiretorioPai(const std::string& caminho) {
  const size_t p = caminho.find_last_of("\\/");
  return p == std::string::npos ? std::string() : caminho.substr(0, p + 1);
}

Relatorio::Relatorio(Dialogos& dialogos, BombaEventos& bomba)
    : Dorme([](int ms) { DosSleep(static_cast<ULONG>(ms)); }), dialogos_(dialogos), bomba_(bomba) {
  LeRegistro = [this](uint32_t indice, std::span<uint8_t, kTamRegistroLog> buf) {
    return BlocoLeitura.Le(ArquivoLog, indice, buf);
  };
  // The extension files of the company and date the listing reads now.
  LeitorExt.Local = [this] { return LocalExtensoes{DiretorioLog, cb_cod_empresa.texto, cb_data_log.texto}; };
  Ganchos.DeterminaNomeProduto = [this](const RegistroLog& r, CamposRegistro& c) {
    ::DeterminaNomeProduto(r, c, RedesBins, LeitorExt, DiretorioConfig);
  };
  Ganchos.IndicadorParcelamento125 = [this](const RegistroLog& r) {
    return LeitorExt.Le125(r).indicadorParcelamento;
  };
  Ganchos.NomeBandeira = [this](const RegistroLog& r) {
    const std::string nome = LeNomeBandeira(DiretorioConfig, r);
    if (!nome.empty()) AcrescentaProdutoCombo(nome);
    return nome;
  };
}

void Relatorio::LeCodRedeIni() {
  RedesBins.Limpa();
  RedesBins.LeCodRedeIni(ResolveAbaixo(DiretorioConfig, "RELZELTO.INI"));
}

void Relatorio::MontaComboNomeCartao() {
  for (const std::string& nome : RedesBins.NomesCombo()) AcrescentaProdutoCombo(nome);
}

void Relatorio::Carrega_produtos() { ::Carrega_produtos(cb_produto.itens); }
void Relatorio::InicializaTabProdutos() { ::InicializaTabProdutos(NomesRedes); }
void Relatorio::AcrescentaProdutoCombo(const std::string& nome) {
  ::AcrescentaProdutoCombo(cb_produto.itens, nome);
}

void Relatorio::Mensagem(const std::string& texto, IconeDialogo icone, const std::string& titulo) {
  dialogos_.Mensagem({titulo, texto, icone, BotoesDialogo::Ok});
}

std::string Relatorio::Hoje() const {
  std::tm t{};
  HoraLocalAgora(t);
  return FormataData(t.tm_mday, t.tm_mon + 1, t.tm_year + 1900);
}

std::string Relatorio::DiretorioEmpresa(const std::string& codigo) const {
  // No company shown (no company directory): the companies' directory itself.
  if (codigo.empty()) return ResolveAbaixo(DiretorioLog, "empresas");
  // A combo text or directory name names a directory only as a valid company code.
  if (!CodigoEmpresaValido(codigo)) return "";
  return ResolveAbaixo(DiretorioLog, "empresas\\" + codigo);
}

// ---- Start-up -----------------------------------------------------------------------------

void Relatorio::FormCreate(const std::string& diretorioTrabalho) {
  Grade = TabelaGrade{};
  TituloPrograma = "Relatorios de Transa\xE7\xF5" "es do Zelto Por Empresas - Vers\xE3o " +
                   MontaVersaoPrograma();
  // Paths are never cut: a cut path would name another file.
  DiretorioTrabalho = diretorioTrabalho;
  DiretorioBase = DiretorioPai(DiretorioTrabalho);
  ArquivoLayoutColunas = ResolveAbaixo(DiretorioBase, "config\\DALBRO.ini");
  DiretorioConfig = ResolveAbaixo(DiretorioBase, "config");
  DiretorioLog = ResolveAbaixo(DiretorioBase, "LOG");
  ArquivoComunic = ResolveAbaixo(DiretorioBase, "config\\comunic.cnf");

  NumeroLoja.clear();
  if (!LeArquivoComunic(CaminhoResolvido(ArquivoComunic), NumeroLoja))
    Mensagem("Problemas ao acessar arquivo de configura\xE7\xE3o", IconeDialogo::Nenhum,
             TituloPrograma);
  CabecalhoLoja = "Loja [" + NumeroLoja + "] - Data da impressao " + Hoje();
  NomeRelatorio = "&Todas as Transa\xE7\xF5" "es";
  TipoRelatorio = 1;
  Exibir1 = false;
  Desprezar1 = true;

  cb_ident_pdv.Limpa();
  cb_produto.Limpa();
  msk_cartao.clear();
  cb_ident_pdv.itens.push_back("TODOS");
  cb_ident_pdv.texto = "TODOS";
  Carrega_produtos();  // "TODOS" is one of its items
  cb_produto.texto = "TODOS";

  CarregaComboDirEmpresas(ResolveAbaixo(DiretorioLog, "EMPRESAS"));
  cb_data_log.Limpa();
  Carrega_Datas_Log(false);
  ResumodeProdutosRendavio1_habilitado = false;

  static const char* const kTitulos[27] = {
      "",          "\xC0 vista ", "Parcel. ",   "Pr\xE9-dat.", "\xC0 vista ", "Parc.Est",
      "Parc.Adm",  "Prorat.V",    "Prorat.P",   "Parc.CDC",    "Fin.V.Vi",   "Fin.V.Pr",
      "Fin.V.Pa",  "Fin.S.Vi",    "Fin.S.Pa",   "Cancel. ",    "Resu.Pen",   "Canc.Pag.",
      "Capturav  ", ("Pr\xE9" "Dat.V"), "Rotativo", "Crediario",   "RotParc.",   "Diferida",
      "Comp&Saq",  "Canc.Saq",    "V.Pontos"};
  for (size_t i = 0; i < TitulosResumo.size(); ++i) TitulosResumo[i] = kTitulos[i];
  InicializaTabProdutos();
}

void Relatorio::FormClose() { elimina_arqs_txt(); }

void Relatorio::FormActivate() {
  ListandoTodas = false;
  cb_data_logChange();
  ResumodeProdutosRendavio1_habilitado = false;
  LeParamRel();
  LeChavesCartao();
  LeCodRedeIni();
  MontaComboNomeCartao();
  HorarioInformado = false;
  PesquisaAtiva = false;
  ListBox2_habilitado = !(Apara(cb_cod_empresa.texto) == "TODAS" ||
                          (pnl_redes_visivel && Apara(cb_redes.texto) == "TODOS"));
}

void Relatorio::monta_titulos_grade() {
  Layout = ::monta_titulos_grade(DiretorioConfig);
  Grade.ColCount = Layout.ColCount;
  Grade.LarguraLinha = Layout.LarguraLinha();
  Grade.larguras = Layout.larguras;
  Grade.Limpa();
  for (int c = 0; c < Layout.ColCount; ++c) {
    Grade.Define(0, c, Layout.titulo0[static_cast<size_t>(c)]);
    Grade.Define(1, c, Layout.titulo1[static_cast<size_t>(c)]);
  }
  ProximaLinha = 2;
}

void Relatorio::CarregaComboDirEmpresas(const std::string& diretorio) {
  cb_cod_empresa.Limpa();
  BuscaAberta busca;
  RegistroBusca reg;
  if (DosFindFirst(CaminhoResolvido(diretorio + "/*"), busca.Endereco(), 0, &reg) == 0) {
    do {
      if ((reg.atributos & ATRIBUTO_DIRETORIO) && CodigoEmpresaValido(reg.nome))
        cb_cod_empresa.itens.push_back(reg.nome);
    } while (DosFindNext(busca.get(), &reg) == 0);
  }
  if (!cb_cod_empresa.itens.empty()) cb_cod_empresa.texto = cb_cod_empresa.itens.front();
  cb_cod_empresa.itens.push_back("TODAS");
  std::sort(cb_cod_empresa.itens.begin(), cb_cod_empresa.itens.end(),
            [](const std::string& a, const std::string& b) {
              return strcasecmp(a.c_str(), b.c_str()) < 0;
            });
}

// ---- Log dates ----------------------------------------------------------------------------

std::vector<std::string> Relatorio::Trata_arquivos_da_log(
    const std::vector<std::string>& nomes, const std::function<int(const std::string&)>& anoDoArquivo) {
  std::vector<std::string> ficam;
  for (const std::string& nome : nomes) {
    std::string mmdd = nome.size() > 4 ? nome.substr(4) : "";
    mmdd = mmdd.substr(0, mmdd.find('.'));
    if (mmdd.size() != 4 || (mmdd[0] != '0' && mmdd[0] != '1') || !SoDigitos(mmdd) ||
        mmdd[2] > '3')
      continue;
    const int mm = std::stoi(mmdd.substr(0, 2)), dd = std::stoi(mmdd.substr(2, 2));
    if (dd == 0 || dd > 31 || mm == 0 || mm > 12) continue;
    if (dd == 31 && !(mm == 1 || mm == 3 || mm == 5 || mm == 7 || mm == 8 || mm == 10 || mm == 12))
      continue;
    if (mm == 2 && (dd >= 30 || (dd == 29 && !AnoBissexto(anoDoArquivo(nome))))) continue;
    ficam.push_back(nome);
  }
  return ficam;
}

std::string Relatorio::AjustaAnoLog(const std::string& data, int ano) const {
  int d, m, a;
  std::tm t{};
  HoraLocalAgora(t);
  if (!LeData(data, d, m, a)) return data;
  const int64_t limite = DiasDaData(t.tm_mday, t.tm_mon + 1, t.tm_year + 1900) + 90;
  if (DiasDaData(d, m, a) <= limite) return data;
  char b[8];
  std::snprintf(b, sizeof b, "%04d", (ano - 1) % 10000);
  return data.substr(0, 6) + b;
}

void Relatorio::Carrega_Datas_Log(bool todas) {
  DiretorioLogEmpresa = DiretorioEmpresa(cb_cod_empresa.texto);
  std::string ultima = "01/01/0001";
  if (DiretorioLogEmpresa.empty() || !EhDiretorio(DiretorioLogEmpresa)) {
    if (!todas) Mensagem("N\xE3o h\xE1 logs para essa empresa ");
    return;
  }
  const std::vector<RegistroBusca> achados = Procura(DiretorioLogEmpresa, kMascaraArquivosLog);
  std::vector<std::string> nomes;
  for (const RegistroBusca& r : achados) nomes.push_back(r.nome);
  auto anoDe = [&](const std::string& nome) {
    for (const RegistroBusca& r : achados)
      if (r.nome == nome) return AnoDe(r.ultimaEscrita);
    return AnoDe(AgoraZelto());
  };
  ListBox3.clear();
  if (!todas) QtdeArquivosLog = Trata_arquivos_da_log(nomes, anoDe).size();
  std::vector<std::string> datas = todas ? cb_data_log.itens : std::vector<std::string>{};
  for (const std::string& nome : Trata_arquivos_da_log(nomes, anoDe)) {
    char ano[8];
    std::snprintf(ano, sizeof ano, "%04d", anoDe(nome) % 10000);
    const std::string data = AjustaAnoLog(nome.substr(6, 2) + "/" + nome.substr(4, 2) + "/" + ano,
                                          anoDe(nome));
    int d, m, a;
    if (!LeData(data, d, m, a)) {
      Mensagem("Arquivo [" + nome + "] inv\xE1lido.");
      continue;
    }
    int du, mu, au;
    LeData(ultima, du, mu, au);
    if (DiasDaData(d, m, a) > DiasDaData(du, mu, au)) ultima = data;
    if (std::find(datas.begin(), datas.end(), data) == datas.end()) {
      datas.push_back(data);
      ListBox3.push_back(DataParaChave(data));
    }
  }
  if (!todas) {
    // Oldest first, as the keys sort.
    std::vector<std::string> chaves = ListBox3;
    std::sort(chaves.begin(), chaves.end());
    cb_data_log.itens.clear();
    for (const std::string& k : chaves)
      cb_data_log.itens.push_back(k.substr(6, 2) + "/" + k.substr(4, 2) + "/" + k.substr(0, 4));
  } else {
    PreencheComboDatas(cb_data_log.itens, ListBox3);
    ultima = cb_data_log.itens.empty() ? "01/01/2000" : cb_data_log.itens.front();
  }
  const std::string hoje = Hoje();
  const std::string padrao = "log_" + hoje.substr(3, 2) + hoje.substr(0, 2) + ".*";
  cb_data_log.texto =
      ExisteArquivo(CaminhoResolvido(DiretorioLogEmpresa + "/" + padrao)) ? hoje : ultima;
}

bool Relatorio::valida_data_trata_arquivo(bool mostra) {
  DataInvalida = false;
  DataEscolhida = cb_data_log.texto.substr(0, 10);
  int d, m, a;
  if (!LeData(DataEscolhida, d, m, a)) {
    if (mostra) Mensagem("Data inv\xE1lida.");
    DataInvalida = true;
    return false;
  }
  const bool existe = std::any_of(cb_data_log.itens.begin(), cb_data_log.itens.end(),
                                  [&](const std::string& i) { return i.rfind(cb_data_log.texto, 0) == 0; });
  if (!existe) {
    limpa_totalizacoes();
    if (mostra) Mensagem("Data [" + cb_data_log.texto + "] inexistente.");
    DataInvalida = true;
    return false;
  }
  ArquivoLogAtual = "log_" + DataEscolhida.substr(3, 2) + DataEscolhida.substr(0, 2);
  if (pnl_redes_visivel) {
    const std::string r = Apara(cb_redes.texto);
    std::string ext;
    if (TemRede4 && !TemRede6 && (r == "CIELO" || r == "AMEX"))
      ext = "004";
    else if (r == "CIELO")
      ext = (TemRede125 && !TemRede4) ? "125" : det_rede("CIELO");
    else if (!r.empty())
      ext = det_rede(r);
    else
      ext = ExtensaoLogAtual;
    ArquivoLogAtual += "." + ext;
  }
  DiretorioLogEmpresa = DiretorioEmpresa(cb_cod_empresa.texto);
  CaminhoArquivoLog =
      DiretorioLogEmpresa.empty() ? "" : ResolveAbaixo(DiretorioLogEmpresa, ArquivoLogAtual);
  return true;
}

std::string Relatorio::det_rede(const std::string& nome) const {
  std::string candidato;
  for (int i = 1; i <= 999; ++i) {
    if (!ComparaDuasString(nome, NomesRedes[static_cast<size_t>(i)])) continue;
    char ext[8];
    std::snprintf(ext, sizeof ext, "%03d", i);
    candidato = ext;
    if (!DiretorioLogEmpresa.empty() &&
        ExisteArquivo(CaminhoResolvido(DiretorioLogEmpresa + "/" + ArquivoLogAtual + "." + ext)))
      break;
  }
  return candidato;
}

std::string Relatorio::det_redeMP(const std::string& nome) const {
  const std::string alvo = MaiusculasAscii(Apara(nome));
  for (int i = 1; i <= 999; ++i)
    if (Apara(NomesRedes[static_cast<size_t>(i)]) == alvo) return std::to_string(i);
  return "";
}

bool Relatorio::consistencias(bool mostra) {
  if (!rb_produto) return true;
  const std::string& t = cb_produto.texto;
  for (const std::string& i : cb_produto.itens)
    if (i.compare(0, t.size(), t) == 0) return true;
  limpa_totalizacoes();
  if (mostra) Mensagem("Produto [" + t + "] inexistente.");
  return false;
}

bool Relatorio::AbreArquivoDeLog(bool mostra) {
  enum class Resultado { SemAcesso, Versao, Sucesso } resultado = Resultado::SemAcesso;
  std::string achado;
  // Listings only read; the pending listing of a past day rewrites states, and only it
  // opens the file for writing.
  const bool somenteLeitura = TipoRelatorio != 8;
  for (int tentativa = 1; tentativa <= 3; ++tentativa) {
    if (mostra) limpa_totalizacoes();
    LidosRegistro = 0;
    RegistroBusca reg;
    BuscaAberta busca;
    TamanhoArquivoLog = 0;
    if (!CaminhoArquivoLog.empty() &&
        DosFindFirst(CaminhoResolvido(CaminhoArquivoLog), busca.Endereco(), 0, &reg) == 0)
      TamanhoArquivoLog = static_cast<int64_t>(reg.tamanho);
    if (CaminhoArquivoLog.empty() ||
        ArquivoLog.Abre(CaminhoResolvido(CaminhoArquivoLog), somenteLeitura) != 0) {
      resultado = Resultado::SemAcesso;
      break;
    }
    BufferRegistro.Limpa();
    size_t lidos = 0;
    if (ArquivoLog.InicioArquivo(BufferRegistro.Bytes(), lidos) == 0) LidosRegistro = lidos;
    // Only what was read counts: fewer than 12 bytes never hold the version.
    const std::span<const uint8_t> lido(BufferRegistro.Bytes().data(), LidosRegistro);
    if (CabecalhoLogValido(lido)) {
      resultado = Resultado::Sucesso;
      break;
    }
    achado.assign(reinterpret_cast<const char*>(lido.data()) + std::min<size_t>(9, lido.size()),
                  std::min<size_t>(12, lido.size()) - std::min<size_t>(9, lido.size()));
    ArquivoLog.Fecha();
    resultado = Resultado::Versao;
    Dorme(2000);
  }
  if (resultado == Resultado::SemAcesso) {
    if (mostra)
      Mensagem(" Problemas ao acessar o arquivo [" + CaminhoArquivoLog + "].", IconeDialogo::Erro);
    return false;
  }
  if (resultado == Resultado::Versao) {
    if (mostra)
      Mensagem(" Vers\xE3o incompat\xEDvel do arquivo [" + CaminhoArquivoLog + "].  - " + achado,
               IconeDialogo::Erro);
    return false;
  }
  return true;
}

bool Relatorio::Verifica_Seleciona_horario() const {
  return PerfilLeString(CaminhoResolvido(ResolveAbaixo(DiretorioConfig, "RELZELTO.INI")), "Geral",
                        "SelecionarHorario", "") == "Sim";
}

void Relatorio::limpa_totalizacoes() {
  // The panel on screen is erased with its lines (the form redraws from them).
  ListBox_totais.clear();
}
