// Fixture of the transaction-log tests: a fresh product root, a clock the test sets, and
// small builders of records and settings.
#pragma once
#include "tests/comum/relogio_util.h"
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "basico/monitor.h"
#include "basico/os2/tempo.h"
#include "txlog/contexto_log.h"
#include "txlog/escritor_log.h"
#include "txlog/leitor_log.h"
#include "txlog/registro_log.h"
#include "tests/comum/monitor_util.h"
#include "tests/comum/raiz_util.h"
#include "tests/txlog/grava_log_util.h"

inline time_t g_relogioTxlog = 0;
inline time_t RelogioTxlog() { return g_relogioTxlog; }

inline time_t HoraLocalTxlog(int ano, int mes, int dia, int h = 10, int m = 11, int s = 12) {
  return HoraLocalTeste(ano, mes, dia, h, m, s);
}

inline DefinicaoLog DefinicaoModulo() { return DefinicaoLog{"dat", 214, 51, 57, 20}; }

// Monitor texts sent so far under a product root, in the order of their file numbers.
inline std::vector<std::string> MensagensTxlog(const RaizTemporaria& raiz) { return TextosMonitor(raiz.raiz()); }

class TxlogTeste : public ::testing::Test {
 protected:
  void SetUp() override {
    DefineNomePrograma("Mardol");
    DefineRelogioZelto(RelogioTxlog);
    Agora(2012, 2, 5);
  }
  void TearDown() override { DefineRelogioZelto(nullptr); }

  void Agora(int ano, int mes, int dia, int h = 10, int m = 11, int s = 12) {
    g_relogioTxlog = HoraLocalTxlog(ano, mes, dia, h, m, s);
  }

  void ConfLog(const std::string& texto) { raiz_.Escreve("config/ConfLog.ini", texto); }

  // Defines the module's log from the settings files; fails the test when rejected.
  void Define(ContextoLog& ctx) { ASSERT_EQ(DefineEstrLog(ctx, DefinicaoModulo()), 0); }

  std::string Le(const std::string& relativo) const { return raiz_.Le(relativo); }
  bool Existe(const std::string& relativo) const {
    return std::filesystem::exists(raiz_.raiz() + "/" + relativo);
  }
  int64_t Tamanho(const std::string& relativo) const {
    struct stat st;
    return stat((raiz_.raiz() + "/" + relativo).c_str(), &st) == 0 ? st.st_size : -1;
  }
  std::vector<std::string> Mensagens() const { return MensagensTxlog(raiz_); }

  RaizTemporaria raiz_;
};

// A sale as the request flow logs it before sending it to the host.
inline RegistroLog VendaTxlog(const std::string& terminal, const std::string& cartao,
                              const std::string& valor, uint8_t estado = kEstadoEnviadoHost,
                              uint8_t rede = kRedeHipercard) {
  RegistroLog r;
  r.DefineTexto(kCampoTerminal, terminal);
  r.CopiaTexto(kCampoSufixoTerminal, "001");
  r.DefineByte(kCampoEstado, estado);
  r.DefineByte(kCampoCodigoFuncao, 48);
  r.DefineTexto(kCampoCartao, cartao);
  r.DefineTexto(kCampoValor, valor);
  r.DefineByte(kCampoRede, rede);
  r.DefineTexto(kCampoEmpresa, "EMPRESA1");
  return r;
}

// The header of the file of 5 February 2012.
inline std::string CabecalhoTxlog0502() {
  return std::string("05/02/12\0" "0200\0", 14) + std::string(200, '\0');
}

// A day file of `registros` whole records (header included), the rest zero, plus
// `sobra` bytes: a file of any length without writing thousands of records.
inline void ArquivoTxlogComRegistros(const std::string& caminho, int64_t registros,
                                     int64_t sobra = 0) {
  std::filesystem::create_directories(std::filesystem::path(caminho).parent_path());
  int fd = open(caminho.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  const std::string c = CabecalhoTxlog0502();
  ASSERT_EQ(write(fd, c.data(), c.size()), static_cast<ssize_t>(c.size()));
  ASSERT_EQ(ftruncate(fd, registros * 214 + sobra), 0);
  close(fd);
}
