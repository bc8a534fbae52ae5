/*
 * Writes a listing or a summary line by line to an output, as plain text or RTF with page
 * headings, and provides an output that is a file. EscreveRelatorio picks one of three writers:
 * summary lines, the sorted display file or the grid. They share the output's Linha counter, which
 * they compare with the member's limits to decide when a new heading is due. GravaSaidaEmArquivo
 * runs a whole export: path, file, member, heading data, writing and Conclui, which alone puts the
 * file under its final name.
 */
#include "report/log/saida_arquivo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "basico/os2/caminho.h"
#include "basico/os2/tempo.h"
#include "report/log/dados_captura.h"
#include "report/log/passos_listagem.h"

namespace {

constexpr char kCrLf[] = "\r\n";
constexpr size_t kCorteResumo = 132;

// Takes the month and day from a text that starts with the day: "25/12" gives "1225". Under 5
// characters it gives "", which also keeps substr within range.
std::string Mmdd(const std::string& data) { return data.size() >= 5 ? data.substr(3, 2) + data.substr(0, 2) : ""; }

std::string Ajusta(std::string texto, size_t largura) {
  // resize cuts as well as pads, so a longer text loses its end.
  texto.resize(largura, ' ');
  return texto;
}

std::string_view SemCrLf(std::string_view l) {
  while (!l.empty() && (l.back() == '\n' || l.back() == '\r')) l.remove_suffix(1);
  return l;
}

bool Rtf(const MembroSaida& m) { return m.formato == FormatoSaida::Rtf; }

bool Cabecalho(SaidaLinhas& s, const MembroSaida& m, const DadosCabecalho& d, const TitulosColunas& t) {
  s.Linha = 1;
  const bool ok = Rtf(m) ? GravaCabecalhoRelat_rtf(s, d, t) : GravaCabecalhoRelat(s, d, t);
  if (!s.ModoImpressora()) s.Linha = 8;
  return ok;
}

// A listing line as the member writes it: "\par" in front in RTF, control bytes blank.
bool LinhaListagem(SaidaLinhas& s, const MembroSaida& m, std::string_view texto) {
  return Rtf(m) ? s.imprime_linha(LinhaRtf(texto), true) : s.imprime_linha(SemControles(texto), true);
}

bool EscreveResumo(const ExecucaoListagem& ex, const MembroSaida& m, const DadosCabecalho& d, SaidaLinhas& s) {
  if (Rtf(m) && !GravaPrologoRtf(s)) return false;
  const TitulosColunas semTitulos;
  s.Linha = m.inicio;
  for (const std::string& linha : ex.ListBox_RESUMO) {
    const std::string_view l = std::string_view(linha).substr(0, kCorteResumo);
    if ((m.quebraPorContagem && s.Linha == m.inicio) || l.find("Empresa  Instituicao") != std::string_view::npos)
      Cabecalho(s, m, d, semTitulos);
    // "\par " and the line make 132 characters at most; escapes come after the cut.
    const bool ok = Rtf(m) ? s.imprime_linha("\\par " + TextoRtf(l.substr(0, kCorteResumo - 5)), true)
                           : s.imprime_linha(SemControles(l), true);
    // The summary stops at the first line that fails, whereas the listing writers go on and gather
    // the result in ok.
    if (!ok) return false;
    ++s.Linha;
  }
  return !Rtf(m) || s.imprime_linha(kFimRtf, true);
}

// The sorted listing's display file, in lines of its TamanhoLinhaTmp bytes.
bool EscreveOrdenada(const ExecucaoListagem& ex, const MembroSaida& m, const DadosCabecalho& d, SaidaLinhas& s) {
  const ListagemOrdenada& o = ex.Ordenada;
  const size_t tamanho = o.TamanhoLinhaTmp > 0 ? static_cast<size_t>(o.TamanhoLinhaTmp) : 0;
  FILE* f = nullptr;
  if (tamanho > 0 && !o.ArquivoListagemOrdenada().empty()) {
    // O_NOFOLLOW makes the open fail when the last part of the path is a symbolic link.
    const int fd = ::open(o.ArquivoListagemOrdenada().c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    // Once fdopen succeeds, fclose also closes the descriptor; only when it fails must it be
    // closed here.
    if (fd >= 0 && (f = ::fdopen(fd, "rb")) == nullptr) ::close(fd);
  }
  if (f == nullptr) return true;  // no display file: the output stays empty
  const TitulosColunas t = TitulosDaOrdenada(o);

  bool ok = !Rtf(m) || GravaPrologoRtf(s);
  // Starting at the limit makes the first line bring out a heading, so an empty file gets none.
  s.Linha = m.inicio;
  std::string linha(tamanho, '\0');
  size_t lidos;
  while ((lidos = std::fread(linha.data(), 1, tamanho, f)) > 0) {
    // The last read may be shorter than a full line, so only the bytes read are used.
    const std::string_view l(linha.data(), lidos);
    // The call stands before "&& ok" so that it runs even after an earlier failure.
    if (s.Linha >= m.inicio) ok = Cabecalho(s, m, d, t) && ok;
    if (l.find("Quantidade") != std::string_view::npos) {
      // Totals use their own limit, so a new page can start before the underline and the total
      // that belongs to it.
      if (s.Linha >= m.limiteTotais) ok = Cabecalho(s, m, d, t) && ok;
      ok = LinhaListagem(s, m, SemCrLf(t.sublinhado)) && ok;
      ++s.Linha;
    }
    ok = LinhaListagem(s, m, SemCrLf(l)) && ok;
    ++s.Linha;
  }
  std::fclose(f);
  if (Rtf(m)) ok = s.imprime_linha(kFimRtf, true) && ok;
  return ok;
}

// A grid row: each column's formatted cell after a blank (and a blank after it when the
// member asks).
std::string LinhaDaGrade(const ExecucaoListagem& ex, const MembroSaida& m, int linha) {
  std::string l;
  for (int c = 0; c < ex.Grade.ColCount; ++c) {
    std::string celula = formata_coluna(ex.Layout, c, ex.Grade.Vista(linha, c));
    // pop_back needs a character to remove, so formata_coluna must not return an empty text here.
    if (!m.brancoAposCelula) celula.pop_back();
    l += ' ';
    l += celula;
  }
  return l;
}

bool EscreveGrade(const ExecucaoListagem& ex, const MembroSaida& m, const DadosCabecalho& d, SaidaLinhas& s) {
  size_t tamanho = 0;
  const TitulosColunas t = TitulosDaGrade(ex, m, tamanho);
  // The text width without the CR LF, which imprime_linha adds itself. TitulosDaGrade returns at
  // least 3, so this cannot wrap round.
  const size_t largura = tamanho - 2;
  bool ok = !Rtf(m) || GravaPrologoRtf(s);
  s.Linha = m.inicio;
  // Rows 0 and 1 are the column titles, which are already in t.
  for (int linha = 2; linha < ex.Grade.RowCount(); ++linha) {
    if (s.Linha >= m.inicio) ok = Cabecalho(s, m, d, t) && ok;
    ok = LinhaListagem(s, m, Ajusta(LinhaDaGrade(ex, m, linha), largura)) && ok;
    ++s.Linha;
  }
  for (size_t i = 0; i < ex.ListBox_totais.size(); ++i) {
    if (s.Linha >= m.limiteTotais) ok = Cabecalho(s, m, d, t) && ok;
    // The underline is written once, above the first total, and after any heading the limit called
    // for.
    if (i == 0) {
      ok = LinhaListagem(s, m, SemCrLf(t.sublinhado)) && ok;
      ++s.Linha;
    }
    ok = LinhaListagem(s, m, Ajusta(ex.ListBox_totais[i], largura)) && ok;
    ++s.Linha;
  }
  if (Rtf(m)) ok = s.imprime_linha(kFimRtf, true) && ok;
  return ok;
}

}  // namespace

std::string ArquivoSaidaRelatorio(const std::string& diretorioBase, int tipoRelatorio, const std::string& dataLog,
                                  const std::string& extensao) {
  return ResolveAbaixo(diretorioBase, "lst") + (tipoRelatorio == 9 ? "/RSM_" : "/LOG_") + Mmdd(dataLog) +
         (ExtensaoRtf(extensao) ? ".RTF" : ".PRN");
}

// ---- ArquivoSaida ----------------------------------------------------------------------------

ArquivoSaida::~ArquivoSaida() { Descarta(); }

bool ArquivoSaida::Cria(const std::string& caminho) {
  Descarta();
  caminho_ = caminho;
  const size_t barra = caminho.rfind('/');
  const std::string dir = barra == std::string::npos ? "." : caminho.substr(0, barra);
  const std::string nome = barra == std::string::npos ? caminho : caminho.substr(barra + 1);
  // The temporary file lies in the target's own directory, because rename cannot move a file
  // between file systems.
  std::string modelo = dir + "/." + nome + ".XXXXXX";
  const int fd = ::mkostemp(modelo.data(), O_CLOEXEC);  // 0600, a new name
  if (fd < 0) return false;
  fd_ = fd;
  // mkostemp has replaced the X characters in modelo, so the real name is known only now.
  temporario_ = modelo;
  falhou_ = false;
  Pagina = 0;
  Linha = 0;
  return true;
}

bool ArquivoSaida::Esvazia() {
  size_t feito = 0;
  while (feito < pendente_.size()) {
    // write may take only part of the data, so the loop goes on from what was accepted; a call
    // interrupted by a signal is repeated.
    const ssize_t n = ::write(fd_, pendente_.data() + feito, pendente_.size() - feito);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Stays set until the next Cria, so later lines are refused and Conclui fails.
      falhou_ = true;
      break;
    }
    feito += static_cast<size_t>(n);
  }
  pendente_.clear();
  return !falhou_;
}

bool ArquivoSaida::imprime_linha(std::string_view linha, bool fimDeLinha) {
  if (fd_ < 0 || falhou_) return false;
  pendente_.append(linha);
  if (fimDeLinha) pendente_ += kCrLf;
  // Text is collected up to 65536 bytes before it is written. True may therefore mean only that
  // the line is held in memory, and a disk error can show up as late as Conclui.
  return pendente_.size() < (1u << 16) || Esvazia();
}

bool ArquivoSaida::Conclui() {
  if (fd_ < 0) return false;
  // Everything must be written, synced and closed before the rename, so that the final name does
  // not show a half-written report.
  bool ok = Esvazia() && ::fsync(fd_) == 0;
  ok = ::close(fd_) == 0 && ok;
  // Cleared even if close failed, so that Descarta does not close the same descriptor again.
  fd_ = -1;
  if (ok && std::rename(temporario_.c_str(), caminho_.c_str()) == 0) {
    // Without this the destructor would try to remove the temporary name again.
    temporario_.clear();
    return true;
  }
  Descarta();
  return false;
}

// Can be called repeatedly: each resource is released only if held and then marked as gone. A file
// already at the final path is not touched.
void ArquivoSaida::Descarta() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temporario_.empty()) ::unlink(temporario_.c_str());
  temporario_.clear();
  pendente_.clear();
}

// ---- The writers ------------------------------------------------------------------------------

const MembroSaida kMembrosSaida[6] = {
    {"imprime_linhas_resumo", true, FormatoSaida::Texto, 70, 0, false},
    {"imprime_linhas_resumo_rtf", true, FormatoSaida::Rtf, 70, 0, false},
    {"imprime_resumo_matricial", true, FormatoSaida::Texto, 0, 0, false, true},
    {"imprime_linhas_arq", false, FormatoSaida::Texto, 52, 44, true},
    {"imprime_linhas_arq_rtf", false, FormatoSaida::Rtf, 52, 44, false},
    {"imprime_listagem_matricial", false, FormatoSaida::Texto, 0, 0, false, true},
};

MembroSaida MembroDaEdicao(const MembroSaida& m, const PoliticaEdicao& edicao) {
  if (!m.matricial) return m;
  // The entry in the constant table stays unchanged; the limits of the edition go into a copy.
  MembroSaida r = m;
  if (m.resumo) {
    r.inicio = edicao.matricialInicioResumo;
    r.quebraPorContagem = edicao.matricialResumoPorContagem;
  } else {
    r.inicio = edicao.matricialInicioListagem;
    r.limiteTotais = edicao.matricialLimiteTotais;
  }
  return r;
}

std::string det_tipo_da_transacao(const ExecucaoListagem& ex) {
  return det_tipo_da_transacao(FiltroTitulo{ex.TipoRelatorio, ex.cb_cod_empresa.texto, ex.cb_ident_pdv.texto,
                                            ex.cb_produto.texto, ex.msk_cartao, ver_se_classifica(ex)});
}

DadosCabecalho MontaDadosCabecalho(const ExecucaoListagem& ex, const std::string& versao, time_t agora) {
  DadosCabecalho d;
  d.versao = versao;
  d.loja = ex.NumeroLoja;
  std::tm t{};
  // If the local time cannot be had, the print date and time stay empty.
  if (HoraLocal(agora, t)) {
    char b[32];
    std::snprintf(b, sizeof b, "%02d/%02d/%04d", t.tm_mday, t.tm_mon + 1, t.tm_year + 1900);
    d.dataImpressao = b;
    std::snprintf(b, sizeof b, "%02d:%02d:%02d", t.tm_hour, t.tm_min, t.tm_sec);
    d.horaImpressao = b;
  }
  d.dataMovimento = ex.cb_data_log.texto;
  d.intervalo = ex.HorarioDaListagem;
  d.horaInicial = ex.HoraInicial;
  d.horaFinal = ex.HoraFinal;
  d.redes = ex.pnl_redes_visivel;
  d.rede = ex.cb_redes.texto;
  d.titulo = det_tipo_da_transacao(ex);
  d.resumo = ex.TipoRelatorio == 9;
  // Points into ex, so the heading data must not be used after ex is gone.
  d.edicao = &ex.Edicao;
  return d;
}

TitulosColunas TitulosDaGrade(const ExecucaoListagem& ex, const MembroSaida& m, size_t& tamanhoLinha) {
  const std::string l1 = LinhaDaGrade(ex, m, 0), l2 = LinhaDaGrade(ex, m, 1);
  // One blank after the first title row, plus two for CR LF: a title of 77 characters gives 80,
  // and the rows are then fitted to 78.
  tamanhoLinha = l1.size() + 1 + 2;
  const size_t largura = tamanhoLinha - 2;
  return {Ajusta(l1, largura) + kCrLf, Ajusta(l2, largura) + kCrLf, std::string(largura, '_') + kCrLf};
}

bool EscreveRelatorio(const ExecucaoListagem& ex, const MembroSaida& membro, const DadosCabecalho& d,
                      SaidaLinhas& saida) {
  const MembroSaida m = MembroDaEdicao(membro, ex.Edicao);
  if (m.resumo) return EscreveResumo(ex, m, d, saida);
  // A non-empty classification means that the rows come from the sorted display file and not from
  // the grid.
  if (!ver_se_classifica(ex).empty()) return EscreveOrdenada(ex, m, d, saida);
  return EscreveGrade(ex, m, d, saida);
}

bool CriaSaidaEmArquivo(ExecucaoListagem& ex, ArquivoSaida& arquivo, const std::string& caminho) {
  if (arquivo.Cria(caminho)) return true;
  ex.Mensagem("Erro ao criar arquivo [" + caminho + "].");
  return false;
}

bool AbreArqLST(ExecucaoListagem& ex, const ArquivoSaida& arquivo, const std::string& caminho) {
  if (arquivo.Aberto()) return true;
  ex.Mensagem("Erro ao abrir arquivo [" + caminho + "].");
  return false;
}

bool GravaSaidaEmArquivo(ExecucaoListagem& ex, const std::string& extensao, const std::string& versao,
                         std::string& caminho) {
  caminho = ArquivoSaidaRelatorio(ex.DiretorioBase, ex.TipoRelatorio, ex.cb_data_log.texto, extensao);
  // Its destructor removes the temporary file on the early returns below.
  ArquivoSaida arquivo;
  if (!CriaSaidaEmArquivo(ex, arquivo, caminho) || !AbreArqLST(ex, arquivo, caminho)) return false;
  const bool rtf = ExtensaoRtf(extensao);
  // The export members: summary text/RTF, listing text/RTF.
  const MembroSaida& m = kMembrosSaida[ex.TipoRelatorio == 9 ? (rtf ? 1 : 0) : (rtf ? 4 : 3)];
  // The result is not needed here: a failed write is remembered in arquivo and makes Conclui
  // return false.
  EscreveRelatorio(ex, m, MontaDadosCabecalho(ex, versao, AgoraZelto()), arquivo);
  if (!arquivo.Conclui()) {
    ex.Mensagem("Erro ao criar arquivo [" + caminho + "].");
    return false;
  }
  return true;
}

TitulosColunas TitulosDaOrdenada(const ListagemOrdenada& o) {
  const size_t tamanho = o.TamanhoLinhaTmp > 0 ? static_cast<size_t>(o.TamanhoLinhaTmp) : 0;
  const std::string_view titulos(o.LinhasTituloTmp);
  auto titulo = [&](size_t i) {
    // The titles lie one after another in a single text: with 80 bytes a line, title 1 starts at
    // 80. One that starts past the end, or a line size of 0, gives an empty title.
    return tamanho > 0 && i * tamanho < titulos.size() ? std::string(titulos.substr(i * tamanho, tamanho))
                                                       : std::string();
  };
  return {titulo(0), titulo(1), titulo(2)};
}
