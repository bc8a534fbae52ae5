// The log reader the report programs use: read-only opens and the guarded state change.
#include "txlog/leitor_log.h"

#include <gtest/gtest.h>

#include "txlog/embaralha.h"
#include "tests/report/relatorio_util.h"

using ArquivoLog = RelatorioTeste;

TEST_F(ArquivoLog, TrocaDeEstadoGuardada) {
  GeradorLogs g;
  const std::string caminho = g.Grava("LOJA0001", 2026, 12, 15,
                                      {RegistroGerado("PDV00001", 48, 1), RegistroGerado("PDV00002", 48, 1)});
  ArquivoLogLeitura leitura;
  // This read-only handle stays open to the end, so the later reads through it show what the
  // second handle wrote.
  ASSERT_EQ(leitura.Abre(CaminhoResolvido(caminho), true), 0);
  EXPECT_NE(leitura.TrocaEstado(1, 1, 6), 0) << "a read-only open never writes";
  // A blank record: had the write been accepted, record 1 would have been wiped.
  EXPECT_NE(leitura.RegravaRegistro(1, RegistroLog().Bytes()), 0);

  ArquivoLogLeitura escrita;
  ASSERT_EQ(escrita.Abre(CaminhoResolvido(caminho), false), 0);
  // The module settled record 2 meanwhile: the listing must not undo that.
  RegistroLog r2;
  ASSERT_EQ(escrita.LeRegistro(2, r2.Bytes()), 0);
  r2.DefineByte(kCampoEstado, kEstadoAprovado);
  ASSERT_EQ(escrita.RegravaRegistro(2, r2.Bytes()), 0);

  // Arguments are the record, the state it must still have, and the new state: record 1 goes from
  // 1 to 6.
  EXPECT_EQ(escrita.TrocaEstado(1, 1, 6), 0);
  // Record 2 was approved above and is no longer in state 1, so the change is refused and the
  // approval stands.
  EXPECT_EQ(escrita.TrocaEstado(2, 1, 6), kEstadoMudou);
  EXPECT_EQ(escrita.TrocaEstado(0, 1, 6), 1) << "never the header";
  // The file holds two records, so 1 and 2 are the only valid numbers.
  EXPECT_EQ(escrita.TrocaEstado(3, 1, 6), 1) << "never past the end";

  RegistroLog lido;
  ASSERT_EQ(leitura.LeRegistro(1, lido.Bytes()), 0);
  EXPECT_EQ(lido.Estado(), kEstadoDesfeito);
  EXPECT_TRUE(MarcaCampoCartao(lido.Bytes()[57])) << "the card field stays scrambled";
  ASSERT_EQ(leitura.LeRegistro(2, lido.Bytes()), 0);
  EXPECT_EQ(lido.Estado(), kEstadoAprovado);

  uint8_t inicio[kTamRegistroLog];
  size_t n = 0;
  ASSERT_EQ(leitura.InicioArquivo(inicio, n), 0);
  // The header takes up exactly one record's length.
  EXPECT_EQ(n, kTamRegistroLog);
  EXPECT_TRUE(CabecalhoLogValido(std::span<const uint8_t>(inicio, n)));
}
