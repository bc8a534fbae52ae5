// Log files for the report tests, written by the module's own writer (GravaLog): a
// ContextoLog per organisation and network, the day set on the injected clock, and the
// file's last-write time set to the log's day. Damaged files are made by hand.
//
// Needs ZELTO_ROOT set (a RaizTemporaria): the files land in
// $ZELTO_ROOT/log/Empresas/<company>/LOG_<MMDD>.<ext>, or for no company (an installation
// whose logs hold every company, as the single-company edition reads them) in
// $ZELTO_ROOT/log/LOG_<MMDD>.<ext>.
#pragma once
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "basico/os2/tempo.h"
#include "txlog/contexto_log.h"
#include "txlog/escritor_log.h"
#include "txlog/registro_log.h"
#include "tests/comum/relogio_util.h"

inline time_t g_relogioGerador = 0;
inline time_t RelogioGerador() { return g_relogioGerador; }

// The logs' days default to mid-morning.
inline time_t InstanteLocal(int ano, int mes, int dia, int h = 10, int m = 0, int s = 0) {
  return HoraLocalTeste(ano, mes, dia, h, m, s);
}

// A record as a module writes it before GravaLog stamps the NSU (card plain).
inline RegistroLog RegistroGerado(const std::string& terminal, int funcao, int estado,
                                  int rede = kRedeHipercard,
                                  const std::string& cartao = "6062820000000003",
                                  const std::string& valor = "000000010500",
                                  const std::string& hora = "101500",
                                  const std::string& empresa = "LOJA0001") {
  RegistroLog r;
  r.DefineTexto(kCampoTerminal, terminal);
  r.CopiaTexto(kCampoSufixoTerminal, "001");
  r.DefineByte(kCampoEstado, static_cast<uint8_t>(estado));
  r.DefineByte(kCampoCodigoFuncao, static_cast<uint8_t>(funcao));
  r.DefineTexto(kCampoCodigoProcessamento, "003000");
  r.DefineTexto(kCampoCodigoResposta, "00");
  r.DefineTexto(kCampoHoraTransacao, hora);
  r.DefineTexto(kCampoCartao, cartao);
  r.DefineTexto(kCampoValor, valor);
  r.DefineTexto(kCampoCodigoAutorizacao, "A1B2C3");
  r.DefineByte(kCampoRede, static_cast<uint8_t>(rede));
  r.DefineTexto(kCampoEstabelecimento, "123456789012345");
  r.DefineTexto(kCampoEmpresa, empresa);
  r.CopiaTexto(kCampoModoEntrada, "021");
  return r;
}

// The `i`-th of a day's HiperCard purchases at `pdv`: its own amount, time (from 08:00,
// a minute apart) and host NSU, so that sorts and totals tell the records apart.
inline RegistroLog CompraNumerada(const std::string& pdv, int i) {
  char valor[16], hora[32], nsu[16];
  std::snprintf(valor, sizeof valor, "%012d", 1000 + 137 * i);
  std::snprintf(hora, sizeof hora, "%02d%02d%02d", 8 + i / 60, i % 60, i % 7);
  std::snprintf(nsu, sizeof nsu, "%06d", 300000 + i);
  RegistroLog r = RegistroGerado(pdv, 48, 4, 51, "6062820000000003", valor, hora);
  r.DefineTexto(kCampoNsuHost, nsu);
  return r;
}

// The clock: the test installs RelogioGerador (DefineRelogioZelto) and sets
// g_relogioGerador to its "today" after writing; Grava moves it to the log's day.
class GeradorLogs {
 public:
  // Appends `registros` with GravaLog to the company's file of the day (no company: the
  // log directory's file of every company): "dat" for the
  // day's log of every network, or the network's own file ("004", "125", ...) when
  // `porRede`, or "pol". Returns the file's path, its last-write time the day's noon
  // (or `escrita` when given).
  std::string Grava(const std::string& empresa, int ano, int mes, int dia,
                    const std::vector<RegistroLog>& registros, int rede = kRedeHipercard,
                    const std::string& extensao = "dat", bool porRede = false,
                    time_t escrita = 0) {
    g_relogioGerador = InstanteLocal(ano, mes, dia);
    ContextoLog ctx;
    ConfiguracaoLog conf;
    if (empresa.empty())
      conf.tipoLog = porRede ? kLogPorRede : kLogUnico;
    else
      conf.tipoLog = porRede ? kLogPorEmpresaRede : kLogPorEmpresa;
    conf.dataInicio = "20000101";
    DefinicaoLog def{extensao, 214, static_cast<uint16_t>(rede), 57, 20};
    if (DefineEstrLog(ctx, def, conf) != 0) return "";
    for (RegistroLog r : registros) {
      if (GravaLog(ctx, empresa, r, "", {CarimboLog(2, r.Campo(kCampoNsu))}) != 0) return "";
      g_relogioGerador += 1;
    }
    char mmdd[8];
    std::snprintf(mmdd, sizeof mmdd, "%02d%02d", mes, dia);
    std::string ext = porRede ? NumeroRede(rede) : extensao;
    const std::string caminho = DiretorioEmpresa(empresa) + "/" + NomeArquivoLog(mmdd, ext);
    DefineEscrita(caminho, escrita != 0 ? escrita : InstanteLocal(ano, mes, dia, 12));
    return caminho;
  }

  static std::string DiretorioEmpresa(const std::string& empresa) {
    if (empresa.empty()) return RaizZeltoTeste() + "/log";
    return RaizZeltoTeste() + "/log/Empresas/" + empresa;
  }

  // A file written by hand in a company directory (damaged logs).
  static std::string Escreve(const std::string& empresa, const std::string& nome,
                             const std::string& bytes, time_t escrita) {
    const std::string dir = DiretorioEmpresa(empresa);
    mkdir((RaizZeltoTeste() + "/log").c_str(), 0700);
    mkdir((RaizZeltoTeste() + "/log/Empresas").c_str(), 0700);
    mkdir(dir.c_str(), 0700);
    const std::string caminho = dir + "/" + nome;
    FILE* f = std::fopen(caminho.c_str(), "wb");
    if (f == nullptr) return "";
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    DefineEscrita(caminho, escrita);
    return caminho;
  }

  // The header of a day, optionally with another version text.
  static std::string Cabecalho(int ano, int mes, int dia, const char* versao = "0200") {
    auto c = MontaCabecalhoLog(ano, mes, dia);
    for (int i = 0; i < 4; ++i) c[kOffVersaoLog + static_cast<size_t>(i)] = static_cast<uint8_t>(versao[i]);
    return std::string(reinterpret_cast<const char*>(c.data()), c.size());
  }

  static void DefineEscrita(const std::string& caminho, time_t t) {
    struct timespec tempos[2] = {{t, 0}, {t, 0}};
    utimensat(AT_FDCWD, caminho.c_str(), tempos, 0);
  }

 private:
  static std::string RaizZeltoTeste() {
    const char* r = std::getenv("ZELTO_ROOT");
    return r != nullptr ? r : "/zelto";
  }
  static std::string NumeroRede(int rede) {
    char b[8];
    std::snprintf(b, sizeof b, "%03d", rede);
    return b;
  }
};
