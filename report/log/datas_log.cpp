/*
 * Lists the days for which a company has log files, checks the day the operator chose and opens
 * its file. File names carry month and day but no year, so the year is taken from the last write
 * and corrected when it lands too far ahead. The steps share ExecucaoListagem and run in order:
 * Carrega_Datas_Log fills the date combo, valida_data_trata_arquivo checks the choice against it
 * and sets CaminhoArquivoLog, and AbreArquivoDeLog opens that path and leaves the header in
 * BufferRegistro.
 */
#include "report/log/datas_log.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <strings.h>

#include "basico/os2/arquivo.h"
#include "basico/os2/busca.h"
#include "basico/os2/caminho.h"
#include "basico/os2/perfil.h"
#include "basico/os2/tempo.h"
#include "report/log/textos.h"

namespace {

// Names in `diretorio` matching any pattern of a ';'-separated mask (without case), in
// name order, each once.
std::vector<RegistroBusca> Procura(const std::string& diretorio, std::string_view mascara) {
  std::vector<RegistroBusca> achados;
  size_t i = 0;
  // With "A;B" the start goes 0, 2, 4 and the loop ends past the length 3. Because of the "<=", an
  // empty mask or a trailing ';' still yields one empty pattern.
  while (i <= mascara.size()) {
    size_t j = mascara.find(';', i);
    if (j == std::string_view::npos) j = mascara.size();
    const std::string padrao(mascara.substr(i, j - i));
    BuscaAberta busca;
    RegistroBusca reg;
    if (DosFindFirst(CaminhoResolvido(diretorio + "/" + padrao), busca.Endereco(), 0, &reg) == 0) {
      do {
        // A file that matches two patterns is found twice, so the name is looked up before it is
        // added.
        const bool repetido = std::any_of(achados.begin(), achados.end(),
                                          [&](const RegistroBusca& a) { return a.nome == reg.nome; });
        if (!repetido && (reg.atributos & ATRIBUTO_DIRETORIO) == 0) achados.push_back(reg);
      } while (DosFindNext(busca.get(), &reg) == 0);
    }
    i = j + 1;
  }
  std::sort(achados.begin(), achados.end(), [](const RegistroBusca& a, const RegistroBusca& b) {
    // Names that differ in letter case alone fall back to an exact comparison, which keeps their
    // order fixed.
    const int c = strcasecmp(a.nome.c_str(), b.nome.c_str());
    return c != 0 ? c < 0 : a.nome < b.nome;
  });
  return achados;
}

// When the time cannot be converted, the current year is used. tm_year counts from 1900.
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

// Keeps, in the order given, the names whose text from the fifth character to the first dot is a
// real month and day: "log_0430.004" stays, "log_0431.004" goes. The first four characters are not
// checked here; the search mask has to take care of them.
std::vector<std::string> Trata_arquivos_da_log(const std::vector<std::string>& nomes,
                                               const std::function<int(const std::string&)>& anoDoArquivo) {
  std::vector<std::string> ficam;
  for (const std::string& nome : nomes) {
    std::string mmdd = nome.size() > 4 ? nome.substr(4) : "";
    mmdd = mmdd.substr(0, mmdd.find('.'));
    // The length test must come first, since the others index into the text, and the digit test
    // must precede std::stoi, which throws on text without a number.
    if (mmdd.size() != 4 || (mmdd[0] != '0' && mmdd[0] != '1') || !SoDigitos(mmdd) ||
        mmdd[2] > '3')
      continue;
    const int mm = std::stoi(mmdd.substr(0, 2)), dd = std::stoi(mmdd.substr(2, 2));
    if (dd == 0 || dd > 31 || mm == 0 || mm > 12) continue;
    if (dd == 31 && !(mm == 1 || mm == 3 || mm == 5 || mm == 7 || mm == 8 || mm == 10 || mm == 12))
      continue;
    // The year is asked for 29 February alone, the one day whose validity depends on it.
    if (mm == 2 && (dd >= 30 || (dd == 29 && !AnoBissexto(anoDoArquivo(nome))))) continue;
    ficam.push_back(nome);
  }
  return ficam;
}

// A date over 90 days ahead of today is taken to belong to the year before `ano`. On 10/01/2025
// the limit is 10/04/2025, so "31/12/2025" with `ano` 2025 becomes "31/12/2024". Text that LeData
// cannot read comes back unchanged.
std::string AjustaAnoLog(const std::string& data, int ano) {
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

// With `todas` the company's dates are added to those already in the combo; without it they
// replace them.
void Carrega_Datas_Log(ExecucaoListagem& ex, bool todas) {
  // One log directory has one list of dates: nothing to merge.
  if (ex.Edicao.diretorioUnico) todas = false;
  ex.DiretorioLogEmpresa = ex.DiretorioEmpresa(ex.cb_cod_empresa.texto);
  // Lower than any real log date, so the first file found takes its place.
  std::string ultima = "01/01/0001";
  if (ex.DiretorioLogEmpresa.empty() || !EhDiretorio(ex.DiretorioLogEmpresa)) {
    if (ex.Edicao.diretorioUnico) {
      // No log directory yet (nothing was ever logged): no dates, and no box, so that the
      // program still starts.
      ex.ListBox3.clear();
      ex.QtdeArquivosLog = 0;
      ex.cb_data_log.Limpa();
    } else if (!todas) {
      ex.Mensagem("N\xE3o h\xE1 logs para essa empresa ");
    }
    // Apart from the single-directory case, the dates already listed stay, so a merge does not
    // lose what other companies gave.
    return;
  }
  const std::vector<RegistroBusca> achados = Procura(ex.DiretorioLogEmpresa, kMascaraArquivosLog);
  std::vector<std::string> nomes;
  for (const RegistroBusca& r : achados) nomes.push_back(r.nome);
  // The year comes from the search results already in hand, without going back to the disk for
  // each file.
  auto anoDe = [&](const std::string& nome) {
    for (const RegistroBusca& r : achados)
      if (r.nome == nome) return AnoDe(r.ultimaEscrita);
    return AnoDe(AgoraZelto());
  };
  ex.ListBox3.clear();
  // This counts files, not dates: two networks' files for one day count twice. A merge leaves the
  // count alone.
  if (!todas) ex.QtdeArquivosLog = Trata_arquivos_da_log(nomes, anoDe).size();
  std::vector<std::string> datas = todas ? ex.cb_data_log.itens : std::vector<std::string>{};
  for (const std::string& nome : Trata_arquivos_da_log(nomes, anoDe)) {
    char ano[8];
    std::snprintf(ano, sizeof ano, "%04d", anoDe(nome) % 10000);
    // The name has the month first: "log_0105.004" gives "05/01/" and the year.
    const std::string data = AjustaAnoLog(nome.substr(6, 2) + "/" + nome.substr(4, 2) + "/" + ano,
                                          anoDe(nome));
    int d, m, a;
    if (!LeData(data, d, m, a)) {
      ex.Mensagem("Arquivo [" + nome + "] inv\xE1lido.");
      continue;
    }
    int du, mu, au;
    LeData(ultima, du, mu, au);
    if (DiasDaData(d, m, a) > DiasDaData(du, mu, au)) ultima = data;
    // Files of the same day with different extensions give one date. In a merge `datas` starts
    // with the combo's items, so ListBox3 receives just the dates that are new to it.
    if (std::find(datas.begin(), datas.end(), data) == datas.end()) {
      datas.push_back(data);
      ex.ListBox3.push_back(DataParaChave(data));
    }
  }
  if (!todas) {
    // Oldest first, as the keys sort.
    std::vector<std::string> chaves = ex.ListBox3;
    std::sort(chaves.begin(), chaves.end());
    ex.cb_data_log.itens.clear();
    // Turns a year-first key back into display form: "20250105" becomes "05/01/2025".
    for (const std::string& k : chaves)
      ex.cb_data_log.itens.push_back(k.substr(6, 2) + "/" + k.substr(4, 2) + "/" + k.substr(0, 4));
  } else {
    PreencheComboDatas(ex.cb_data_log.itens, ex.ListBox3);
    // After a merge the default is the combo's first item, not the newest date found in the loop
    // above.
    ultima = ex.cb_data_log.itens.empty() ? "01/01/2000" : ex.cb_data_log.itens.front();
  }
  const std::string hoje = ex.Hoje();
  // Today is preselected when this company has a file for it under any extension; on 05/01 the
  // pattern is "log_0105.*".
  const std::string padrao = "log_" + hoje.substr(3, 2) + hoje.substr(0, 2) + ".*";
  ex.cb_data_log.texto =
      ExisteArquivo(CaminhoResolvido(ex.DiretorioLogEmpresa + "/" + padrao)) ? hoje : ultima;
}

// On failure DataInvalida is set and CaminhoArquivoLog keeps its earlier value, so the result has
// to be tested before the file is opened.
bool valida_data_trata_arquivo(ExecucaoListagem& ex, bool mostra) {
  ex.DataInvalida = false;
  ex.DataEscolhida = ex.cb_data_log.texto.substr(0, 10);
  int d, m, a;
  if (!LeData(ex.DataEscolhida, d, m, a)) {
    if (ex.Mostra(mostra)) ex.Mensagem("Data inv\xE1lida.");
    ex.DataInvalida = true;
    return false;
  }
  const Combo& datas = ex.cb_data_log;
  // An item matches when it begins with the whole text of the combo, not just with the ten
  // characters taken above.
  const bool existe = std::any_of(datas.itens.begin(), datas.itens.end(),
                                  [&](const std::string& i) { return i.rfind(datas.texto, 0) == 0; });
  if (!existe) {
    limpa_totalizacoes(ex);
    if (ex.Mostra(mostra)) ex.Mensagem("Data [" + datas.texto + "] inexistente.");
    ex.DataInvalida = true;
    return false;
  }
  // The name stays without an extension until the network is settled, because det_rede appends its
  // own candidates to it. "05/01/2025" gives "log_0105".
  ex.ArquivoLogAtual = "log_" + ex.DataEscolhida.substr(3, 2) + ex.DataEscolhida.substr(0, 2);
  if (ex.pnl_redes_visivel) {
    // The network the network-4 and network-125 logs carry, by the edition's name for it.
    const std::string cielo = ex.Edicao.redeCielo;
    const std::string r = Apara(ex.cb_redes.texto);
    std::string ext;
    // With network 4 present and 6 absent, both names lead to "004". Otherwise the edition's name
    // gives "125" when 125 is present without 4, and any other case is looked up by det_rede. No
    // chosen network keeps the current extension.
    if (ex.TemRede4 && !ex.TemRede6 && (r == cielo || r == "AMEX"))
      ext = "004";
    else if (r == cielo)
      ext = (ex.TemRede125 && !ex.TemRede4) ? "125" : det_rede(ex, cielo);
    else if (!r.empty())
      ext = det_rede(ex, r);
    else
      ext = ex.ExtensaoLogAtual;
    ex.ArquivoLogAtual += "." + ext;
  } else if (ex.Edicao.extensaoSemPainelRedes) {
    ex.ArquivoLogAtual += "." + ex.ExtensaoLogAtual;
  }
  ex.DiretorioLogEmpresa = ex.DiretorioEmpresa(ex.cb_cod_empresa.texto);
  // An empty directory gives an empty path, which AbreELeCabecalho reports as a file it could not
  // open.
  ex.CaminhoArquivoLog =
      ex.DiretorioLogEmpresa.empty() ? "" : ResolveAbaixo(ex.DiretorioLogEmpresa, ex.ArquivoLogAtual);
  return true;
}

// Several network numbers may bear one name. The first whose file exists for the day wins; if none
// exists, the last number with that name is returned, and an unknown name gives "". If 5 and 41
// share a name and only "log_0105.041" exists, the result is "041".
std::string det_rede(const ExecucaoListagem& ex, const std::string& nome) {
  std::string candidato;
  for (int i = 1; i <= 999; ++i) {
    if (!ComparaDuasString(nome, ex.NomesRedes[static_cast<size_t>(i)])) continue;
    char ext[8];
    std::snprintf(ext, sizeof ext, "%03d", i);
    candidato = ext;
    if (!ex.DiretorioLogEmpresa.empty() &&
        ExisteArquivo(CaminhoResolvido(ex.DiretorioLogEmpresa + "/" + ex.ArquivoLogAtual + "." + ext)))
      break;
  }
  return candidato;
}

// Unlike det_rede, this takes the first match without asking the disk and does not pad: "5", not
// "005". The table's names are trimmed but not upper-cased, so they match only if already in
// capitals.
std::string det_redeMP(const ExecucaoListagem& ex, const std::string& nome) {
  const std::string alvo = MaiusculasAscii(Apara(nome));
  for (int i = 1; i <= 999; ++i)
    if (Apara(ex.NomesRedes[static_cast<size_t>(i)]) == alvo) return std::to_string(i);
  return "";
}

// The product is checked only when that option is on. An item that begins with the typed text is
// enough, letter case included.
bool consistencias(ExecucaoListagem& ex, bool mostra) {
  if (!ex.rb_produto) return true;
  const std::string& t = ex.cb_produto.texto;
  for (const std::string& i : ex.cb_produto.itens)
    if (i.compare(0, t.size(), t) == 0) return true;
  limpa_totalizacoes(ex);
  if (ex.Mostra(mostra)) ex.Mensagem("Produto [" + t + "] inexistente.");
  return false;
}

namespace {

// The day file's size (the gauge's step) and the file opened; its header read into the
// record buffer. False when it could not be opened.
bool AbreELeCabecalho(ExecucaoListagem& ex, bool somenteLeitura) {
  ex.LidosRegistro = 0;
  RegistroBusca reg;
  BuscaAberta busca;
  ex.TamanhoArquivoLog = 0;
  if (!ex.CaminhoArquivoLog.empty() &&
      DosFindFirst(CaminhoResolvido(ex.CaminhoArquivoLog), busca.Endereco(), 0, &reg) == 0)
    ex.TamanhoArquivoLog = static_cast<int64_t>(reg.tamanho);
  if (ex.CaminhoArquivoLog.empty() ||
      ex.ArquivoLog.Abre(CaminhoResolvido(ex.CaminhoArquivoLog), somenteLeitura) != 0)
    return false;
  // Clearing first keeps a short header from being completed by bytes of an earlier record. A
  // failed header read still returns true, with LidosRegistro at 0, so callers judge the header
  // separately.
  ex.BufferRegistro.Limpa();
  size_t lidos = 0;
  if (ex.ArquivoLog.InicioArquivo(ex.BufferRegistro.Bytes(), lidos) == 0) ex.LidosRegistro = lidos;
  return true;
}

// The version characters of the header read (fewer than 12 bytes never hold them).
std::string VersaoLida(const ExecucaoListagem& ex) {
  const std::span<const uint8_t> lido(ex.BufferRegistro.Bytes().data(), ex.LidosRegistro);
  // Both ends are cut to the bytes read: a 10-byte header gives one character, a 5-byte one gives
  // an empty text.
  const size_t de = std::min<size_t>(9, lido.size()), ate = std::min<size_t>(12, lido.size());
  return std::string(reinterpret_cast<const char*>(lido.data()) + de, ate - de);
}

bool CabecalhoLido(const ExecucaoListagem& ex) {
  return CabecalhoLogValido(std::span<const uint8_t>(ex.BufferRegistro.Bytes().data(), ex.LidosRegistro));
}

// The single-company edition's open: a file the module holds for a moment is tried again;
// a header of another version is told once and the file read all the same, but only read.
bool AbreRepetindoFalhas(ExecucaoListagem& ex, bool mostra) {
  ex.VersaoLogIncompativel = false;
  const bool somenteLeitura = ex.TipoRelatorio != 8;
  bool aberto = false;
  for (int tentativa = 1; tentativa <= 3 && !aberto; ++tentativa) {
    // The pause falls between attempts, so a file that opens at once costs no wait.
    if (tentativa > 1) ex.Dorme(2000);
    if (ex.Mostra(mostra)) limpa_totalizacoes(ex);
    aberto = AbreELeCabecalho(ex, somenteLeitura);
  }
  if (!aberto) {
    if (ex.Mostra(mostra))
      ex.Mensagem(" Problemas ao acessar o arquivo [" + ex.CaminhoArquivoLog + "].", IconeDialogo::Erro);
    return false;
  }
  if (CabecalhoLido(ex)) return true;
  // Taken before the possible reopening below, which overwrites the buffer it is read from.
  const std::string achado = VersaoLida(ex);
  // Records of a layout this program does not know are listed as read, never written:
  // the pending listing's rewrite would change a byte of an unknown record.
  ex.VersaoLogIncompativel = true;
  if (!somenteLeitura) {
    ex.ArquivoLog.Fecha();
    if (!AbreELeCabecalho(ex, true)) {
      if (ex.Mostra(mostra))
        ex.Mensagem(" Problemas ao acessar o arquivo [" + ex.CaminhoArquivoLog + "].", IconeDialogo::Erro);
      return false;
    }
  }
  if (ex.Mostra(mostra))
    ex.Mensagem(" Vers\xE3o incompat\xEDvel do arquivo [" + ex.CaminhoArquivoLog + "].  - " + achado,
                IconeDialogo::Erro);
  return true;
}

}  // namespace

// The edition chooses between two policies. AbreRepetindoFalhas retries a failed open and accepts
// a foreign header; the path below gives up at once on a failed open, retries a foreign header up
// to three times and finally refuses it. Here true therefore means an open file with a valid
// header.
bool AbreArquivoDeLog(ExecucaoListagem& ex, bool mostra) {
  if (ex.Edicao.reabreQuandoFalha) return AbreRepetindoFalhas(ex, mostra);
  ex.VersaoLogIncompativel = false;
  enum class Resultado { SemAcesso, Versao, Sucesso } resultado = Resultado::SemAcesso;
  std::string achado;
  // Listings only read; the pending listing of a past day rewrites states, and only it
  // opens the file for writing.
  const bool somenteLeitura = ex.TipoRelatorio != 8;
  for (int tentativa = 1; tentativa <= 3; ++tentativa) {
    if (mostra) limpa_totalizacoes(ex);
    if (!AbreELeCabecalho(ex, somenteLeitura)) {
      resultado = Resultado::SemAcesso;
      break;
    }
    if (CabecalhoLido(ex)) {
      resultado = Resultado::Sucesso;
      break;
    }
    achado = VersaoLida(ex);
    // Closed before each new attempt, so the refusal further down leaves no file open.
    ex.ArquivoLog.Fecha();
    resultado = Resultado::Versao;
    ex.Dorme(2000);
  }
  if (resultado == Resultado::SemAcesso) {
    if (mostra)
      ex.Mensagem(" Problemas ao acessar o arquivo [" + ex.CaminhoArquivoLog + "].", IconeDialogo::Erro);
    return false;
  }
  if (resultado == Resultado::Versao) {
    if (mostra)
      ex.Mensagem(" Vers\xE3o incompat\xEDvel do arquivo [" + ex.CaminhoArquivoLog + "].  - " + achado,
                  IconeDialogo::Erro);
    return false;
  }
  return true;
}

// Only the exact text "Sim" turns the choice on; an absent key reads as empty and leaves it off.
bool Verifica_Seleciona_horario(const ExecucaoListagem& ex) {
  return PerfilLeString(CaminhoResolvido(ResolveAbaixo(ex.DiretorioConfig, "RELZELTO.INI")), "Geral",
                        "SelecionarHorario", "") == "Sim";
}

void limpa_totalizacoes(ExecucaoListagem& ex) {
  // The panel on screen is erased with its lines (the form redraws from them).
  ex.ListBox_totais.clear();
}
