#include "report/log/manutencao_pendencias.h"

#include <cerrno>
#include <cstdlib>
#include <span>

#include "basico/os2/arquivo.h"
#include "basico/os2/caminho.h"
#include "basico/os2/tempo.h"
#include "report/log/datas_log.h"
#include "report/log/passos_listagem.h"
#include "report/log/textos.h"
#include "txlog/leitor_log.h"
#include "wire/codigo_rede.h"

namespace {

std::string TextoAteZero(std::span<const uint8_t> campo) {
  std::string s;
  for (uint8_t b : campo) {
    if (b == 0) break;
    s += static_cast<char>(b);
  }
  return s;
}

// Days since 1970-01-01 of a civil date (no time zone involved).
int64_t DiaCivil(int ano, int mes, int dia) {
  std::tm t{};
  t.tm_year = ano - 1900;
  t.tm_mon = mes - 1;
  t.tm_mday = dia;
  t.tm_hour = 12;
  return static_cast<int64_t>(timegm(&t)) / 86400;
}

bool Numero(const std::string& s, int& v) {
  if (s.empty() || s.size() > 9 || !SoDigitos(s, s.size())) return false;
  v = std::atoi(s.c_str());
  return true;
}

// The record number of an Indice cell: digits only, not the header.
bool IndiceDaCelula(const std::string& celula, uint32_t& indice) {
  const std::string t = Apara(celula);
  int v = 0;
  if (!Numero(t, v) || v < 1) return false;
  indice = static_cast<uint32_t>(v);
  return true;
}

}  // namespace

bool LinhaPendenteQualifica(std::string_view estado, std::string_view autorizador) {
  if (estado.substr(0, 8) == "PENDENTE") return true;
  return MaiusculasAscii(autorizador) == "ACCORSERVICES" && estado.substr(0, 8) == "PENDCONF";
}

std::string ConverteRedeParaAscii(int rede) {
  std::array<char, 3> texto{};
  if (FormataCodigoRede(rede, texto) != 1) return "";
  return std::string(texto.data(), 2);
}

std::string CaminhoLogPorNome(const std::string& diretorio, std::string& arquivoLogAtual, bool todasRedes,
                              std::string_view autorizador, const std::string& rede,
                              const std::function<bool(const std::string&)>& existe) {
  const std::string nomeAutorizador = MaiusculasAscii(Apara(autorizador));
  std::string nome;
  if (todasRedes) {
    // The name of the listing's file is cut to "log_MMDD" for good: a second maintenance
    // on the same listing meets it without its extension.
    arquivoLogAtual = arquivoLogAtual.substr(0, 8);
    nome = arquivoLogAtual;
    int numero = 0;
    if (Numero(rede, numero)) {
      char ext[8];
      std::snprintf(ext, sizeof ext, "%03d", numero % 1000);
      nome += std::string(".") + ext;
    }
    if (nomeAutorizador == "CIELO" && !existe(ResolveAbaixo(diretorio, nome))) nome = arquivoLogAtual + ".125";
  } else {
    nome = arquivoLogAtual;
  }
  const size_t ponto = nome.rfind('.');
  const bool policard = nomeAutorizador == "POLICARD";
  if (ponto != std::string::npos) {
    if (MaiusculasAscii(nome.substr(ponto)) == ".POL" && !policard) nome = nome.substr(0, ponto) + ".dat";
  } else {
    nome += policard ? ".pol" : ".dat";
  }
  return ResolveAbaixo(diretorio, nome);
}

bool PrazoRede4Vencido(const RegistroLog& registro, const std::string& dataLog, time_t agora) {
  if (registro.Rede() != 4 || registro.Byte(kCampoPrazoLiberado) == '1') return false;
  int dia = 0, mes = 0, ano = 0;
  if (dataLog.size() != 10 || !Numero(dataLog.substr(0, 2), dia) || !Numero(dataLog.substr(3, 2), mes) ||
      !Numero(dataLog.substr(6, 4), ano))
    return true;
  std::tm hoje{};
  if (!HoraLocal(agora, hoje)) return true;
  const int64_t tresDiasAtras = DiaCivil(hoje.tm_year + 1900, hoje.tm_mon + 1, hoje.tm_mday) - 3;
  return tresDiasAtras >= DiaCivil(ano, mes, dia);
}

PreparoPendencia ManutencaoPendencias::PreparaLinha(int linha, time_t agora, PendenciaLida& lida) {
  ExecucaoListagem& ex = ex_;
  if (ex.TipoRelatorio != 8 || ver_se_grade_vazia(ex)) return PreparoPendencia::Ignorada;
  if (!VerificaSeTemColEstadoTrn(ex)) {
    ex.Mensagem(kMsgColunaEstadoObrigatoria);
    return PreparoPendencia::Recusada;
  }
  if (linha < 2 || linha >= ex.Grade.RowCount()) return PreparoPendencia::Ignorada;
  const auto& col = ex.Layout.coluna;
  const std::string estado = ex.Grade.Celula(linha, col[COL_ESTADO]);
  // The edition of one company asks for the Autorizador column before looking at the
  // row; the company is the row's hidden cell there, so no Empresa column is asked for.
  const bool pedeEmpresa = ex.Edicao.manutencaoPedeColunaEmpresa;
  if (!pedeEmpresa && !VerificaSeTemColAutorizador(ex)) {
    ex.Mensagem(kMsgColunaAutorizadorObrigatoria);
    return PreparoPendencia::Recusada;
  }
  // A column the layout leaves out is not read.
  const std::string autorizador =
      VerificaSeTemColAutorizador(ex) ? ex.Grade.Celula(linha, col[COL_AUTORIZ]) : std::string();
  if (!LinhaPendenteQualifica(estado, autorizador)) return PreparoPendencia::Ignorada;
  if (!VerificaSeTemColAutorizador(ex)) {
    ex.Mensagem(kMsgColunaAutorizadorObrigatoria);
    return PreparoPendencia::Recusada;
  }
  if (pedeEmpresa && !VerificaSeTemColEmpresa(ex)) {
    ex.Mensagem(kMsgColunaEmpresaObrigatoria);
    return PreparoPendencia::Recusada;
  }
  lida = PendenciaLida{};
  lida.linha = linha;
  const std::string empresaLinha = Apara(ex.Grade.Celula(linha, col[COL_EMPRESA]));
  const std::string nsuLinha = Apara(ex.Grade.Celula(linha, col[COL_NSUZELTO]));
  if (!IndiceDaCelula(ex.Grade.Celula(linha, col[COL_INDICE]), lida.indice)) {
    ex.Mensagem(kMsgErroLeituraArquivo);
    return PreparoPendencia::Recusada;
  }
  lida.caminho = ex.Grade.ArquivoDaLinha(linha);
  if (lida.caminho.empty()) {
    // A row read from no known file: the file the name rules give, in the row's company
    // (the log directory itself where one company's logs lie there).
    const std::string diretorio = ex.Edicao.diretorioUnico ? ex.DiretorioLog : ex.DiretorioEmpresa(empresaLinha);
    if (empresaLinha.empty() || diretorio.empty()) {
      ex.Mensagem(kMsgErroLeituraArquivo);
      return PreparoPendencia::Recusada;
    }
    const bool todasRedes = ex.pnl_redes_visivel && ex.cb_redes.texto == "TODOS";
    lida.caminho = CaminhoLogPorNome(diretorio, ex.ArquivoLogAtual, todasRedes, autorizador,
                                     todasRedes ? det_redeMP(ex, autorizador) : std::string(),
                                     [](const std::string& c) { return ExisteArquivo(CaminhoResolvido(c)) != 0; });
  }

  // Read only: the module settles the record, this program never writes it.
  ArquivoLogLeitura arquivo;
  if (arquivo.Abre(CaminhoResolvido(lida.caminho), true) != 0) {
    ex.Mensagem(kMsgErroLeituraArquivo);
    return PreparoPendencia::Recusada;
  }
  // A log of another layout (its header not of version "020") is listed but never
  // settled: its record's fields may not be where this program reads them.
  RegistroLog cabecalho;
  if (arquivo.Cabecalho(cabecalho.Bytes()) != 0 || !CabecalhoLogValido(cabecalho.Bytes())) {
    arquivo.Fecha();
    ex.Mensagem(kMsgErroLeituraArquivo);
    return PreparoPendencia::Recusada;
  }
  const int rc = arquivo.LeRegistro(lida.indice, lida.registro.Bytes());
  arquivo.Fecha();
  if (rc != 0) {
    ex.Mensagem(rc == 1 ? kMsgErroLeituraArquivo : kMsgErroNaLeitura);
    return PreparoPendencia::Recusada;
  }
  // The record must be the row's own: another file's record of the same number would be
  // settled in its place.
  const std::string empresa = TextoAteZero(lida.registro.Campo(kCampoEmpresa));
  if (!CodigoEmpresaValido(empresa) || MaiusculasAscii(empresa) != empresaLinha ||
      TextoAteZero(lida.registro.Campo(kCampoNsu)) != nsuLinha) {
    ex.Mensagem(kMsgErroLeituraArquivo);
    return PreparoPendencia::Recusada;
  }
  if (PrazoRede4Vencido(lida.registro, ex.cb_data_log.texto, agora)) {
    ex.Mensagem(kMsgConsulteAutorizador, IconeDialogo::Erro);
    return PreparoPendencia::Recusada;
  }
  return PreparoPendencia::Pronta;
}

bool ManutencaoPendencias::MontaRequisicao(const PendenciaLida& lida, bool cancela) {
  Area.Inicializa_Variaveis();
  Area.LimpaDadosPendencia();
  const RegistroLog& r = lida.registro;
  Area.codigo = cancela ? kCodigoCancelaPendente : kCodigoEfetuaPendente;
  Area.funcao = r.Byte(kCampoCodigoFuncao);
  Area.rede = r.Rede();
  Area.terminal = Area.rede == 125 ? std::string(kTerminalRede125) : TextoAteZero(r.Campo(kCampoTerminal));
  Area.empresa = TextoAteZero(r.Campo(kCampoEmpresa));
  // The company names a directory on the server's side and goes in the request.
  if (!CodigoEmpresaValido(Area.empresa)) return false;
  Area.data = ex_.cb_data_log.texto;
  if (Area.data.size() >= 5) {
    Area.dia = Area.data.substr(0, 2);
    Area.mes = Area.data.substr(3, 2);
  }
  Area.nsu = TextoAteZero(r.Campo(kCampoNsu)).substr(0, 6);
  auto& chave = Area.ChaveTransacao;
  const std::string mmdd = (Area.mes + Area.dia).substr(0, 4);
  for (size_t i = 0; i < mmdd.size(); ++i) chave[i] = static_cast<uint8_t>(mmdd[i]);
  for (size_t i = 0; i < Area.nsu.size(); ++i) chave[4 + i] = static_cast<uint8_t>(Area.nsu[i]);
  // A network without a code leaves the two zero bytes.
  const std::string codigoRede = ConverteRedeParaAscii(Area.rede);
  for (size_t i = 0; i < codigoRede.size(); ++i) chave[10 + i] = static_cast<uint8_t>(codigoRede[i]);
  return true;
}
