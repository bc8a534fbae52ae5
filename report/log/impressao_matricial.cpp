/*
 * Carries a finished report to a print queue as raw bytes. imprime_matricial writes the pages to a
 * file and hands back its path, LeTextoMatricial reads that file and passes it through
 * TextoMatricial, and EnviaTextoMatricial gives the text to the queue program. The steps depend on
 * each other in that order.
 */
#include "report/log/impressao_matricial.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "basico/os2/tempo.h"
#include "report/log/linhas_relatorio.h"
#include "report/log/saida_arquivo.h"

namespace {

constexpr char kFormFeed = '\f';

}  // namespace

std::string TextoMatricial(std::string_view conteudo) {
  std::string texto;
  // One spare byte in 64 leaves room for the CRs and form feeds added; shorter lines only cost a
  // reallocation.
  texto.reserve(conteudo.size() + conteudo.size() / 64);
  bool primeira = true;
  while (!conteudo.empty()) {
    const size_t fim = conteudo.find('\n');
    std::string_view linha = conteudo.substr(0, fim);
    // A last line without an end gives npos: substr has then taken the rest, and emptying the view
    // here ends the loop.
    conteudo.remove_prefix(fim == std::string_view::npos ? conteudo.size() : fim + 1);
    if (!linha.empty() && linha.back() == '\r') linha.remove_suffix(1);
    linha = CortaLinhaMatricial(linha);
    if (!primeira && linha.substr(0, 5) == "Relat") texto += kFormFeed;
    primeira = false;
    texto += SemControles(linha);
    texto += "\r\n";
  }
  return texto;
}

bool imprime_matricial(ExecucaoListagem& ex, const std::string& extensao, const std::string& versao,
                       std::string& caminho) {
  caminho = ArquivoSaidaRelatorio(ex.DiretorioBase, ex.TipoRelatorio, ex.cb_data_log.texto, extensao);
  ArquivoSaida arquivo;
  if (!CriaSaidaEmArquivo(ex, arquivo, caminho) || !AbreArqLST(ex, arquivo, caminho)) return false;
  const DadosCabecalho d = MontaDadosCabecalho(ex, versao, AgoraZelto());
  if (ex.TipoRelatorio == 9)
    imprime_resumo_matricial(ex, d, arquivo);
  else
    imprime_listagem_matricial(ex, d, arquivo);
  if (!arquivo.Conclui()) {
    ex.Mensagem("Erro ao criar arquivo [" + caminho + "].");
    return false;
  }
  return true;
}

bool LeTextoMatricial(ExecucaoListagem& ex, const std::string& caminho, std::string& texto) {
  // O_NOFOLLOW refuses a path whose last part is a symbolic link, and O_CLOEXEC keeps the
  // descriptor out of programs started meanwhile.
  const int fd = ::open(caminho.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  std::string conteudo;
  bool ok = fd >= 0;
  while (ok) {
    char b[65536];
    const ssize_t n = ::read(fd, b, sizeof b);
    if (n == 0) break;
    if (n < 0) {
      // An interrupted read keeps ok true and is tried again; another error makes ok false, which
      // ends the loop with the message below.
      ok = errno == EINTR;
      continue;
    }
    conteudo.append(b, static_cast<size_t>(n));
  }
  if (fd >= 0) ::close(fd);
  if (!ok) {
    ex.Mensagem("Erro ao abrir arquivo [" + caminho + "].");
    return false;
  }
  texto = TextoMatricial(conteudo);
  return true;
}

std::vector<std::string> ArgumentosFilaMatricial(const std::string& fila) {
  std::vector<std::string> a{"-o", "raw"};
  if (!fila.empty()) {
    a.push_back("-d");
    a.push_back(fila);
  }
  return a;
}

bool EnviaTextoMatricial(ExecucaoListagem& ex, ExecutorProgramas& executor, const std::string& fila,
                         std::string_view texto) {
  if (executor.ExecutaComEntrada(kProgramaFilaImpressao, ArgumentosFilaMatricial(fila), texto)) return true;
  ex.Mensagem(fila.empty() ? std::string("Erro ao imprimir na impressora matricial.")
                           : "Erro ao imprimir na impressora matricial [" + fila + "].",
              IconeDialogo::Erro);
  return false;
}
