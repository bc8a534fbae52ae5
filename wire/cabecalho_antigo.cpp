/*
 * Translates messages between the 22-byte and the 30-byte header, in place in the caller's vector,
 * by inserting or removing eight bytes at offset 20. On the way in, the version, the terminal code
 * and the bytes at 20-27 decide whether to convert; on the way out, fields of the reply are saved
 * before its bytes shift.
 */
#include "wire/cabecalho_antigo.h"

#include <algorithm>

#include "wire/servico_resposta.h"

namespace {

bool TodosLetraOuDigito(std::span<const uint8_t> b) {
  return std::all_of(b.begin(), b.end(), [](uint8_t c) { return LetraOuDigito(c); });
}

bool IgualA(std::span<const uint8_t> b, std::string_view texto) {
  return std::equal(b.begin(), b.end(), texto.begin(), texto.end(),
                    [](uint8_t a, char c) { return a == static_cast<uint8_t>(c); });
}

}  // namespace

int ConverteCabecalhoAntigo(std::vector<uint8_t>& msg, uint16_t& versao) {
  versao = 0;
  if (LeVersaoPdv(msg, versao) != kMsgOk) return kMsgCabecalhoCurto;
  if (versao >= kVersao0400) return 0;
  if (msg.size() < kPosTerminal + kTamCodigoTerminal) return kMsgCabecalhoCurto;
  const std::span<const uint8_t> bytes(msg);
  if (!TodosLetraOuDigito(bytes.subspan(kPosTerminal, kTamCodigoTerminal))) return 0;
  // Tested after the length check, so a 5-byte message of version 0x205 is refused as too short
  // rather than passed as it is.
  if (versao == kVersao0205 || versao == kVersao0300) return 0;
  if (msg.size() >= kTamCabecalhoPdv) {
    const auto empresa = bytes.subspan(kPosEmpresa, kTamCodigoEmpresa);
    // In a legacy message these bytes are the data length and the first six data bytes. A length
    // of 40 puts 0x28 0x00 here, neither a letter nor a digit, so the message goes on to be
    // converted.
    if (TodosLetraOuDigito(empresa) || IgualA(empresa, kEmpresaTodas)) return 0;
  } else if (msg.size() < kTamCabecalhoAntigo) {
    return kMsgCabecalhoCurto;  // legacy by its length, but without a whole legacy header
  }

  // Inserting the company code at offset 20 moves the data length to 28 and the data to
  // 30 in one step.
  msg.insert(msg.begin() + kPosEmpresa, kEmpresaZeros.begin(), kEmpresaZeros.end());
  wire::GravaU16(msg, kPosVersao, versao == kVersaoAntiga0105 ? kVersao0205 : kVersao0200);
  return 1;
}

int RestauraCabecalhoAntigo(std::vector<uint8_t>& resposta, uint16_t versaoPedido,
                            DadosTransacaoSalvos& salvos) {
  if (resposta.size() < kTamCabecalhoPdv) return kMsgCabecalhoCurto;

  std::span<const uint8_t> dados;
  ServicoResposta h;
  // The search reads `dados`, a view over the 30-byte layout, so it must run before the erase. If
  // a test fails, `salvos` keeps what it held and the header is still converted.
  if (DadosMensagemPdv(resposta, dados) == kMsgOk &&
      ProcuraServico(dados, kServicoResultado, h) == 1 && h.dados.size() >= kTamServicoH) {
    auto copia = [&h](size_t pos, auto& destino) {
      std::copy_n(h.dados.begin() + static_cast<std::ptrdiff_t>(pos), destino.size(),
                  destino.begin());
    };
    copia(kPosHData, salvos.data);
    copia(kPosHCampo, salvos.campo);
    copia(kPosHNsu, salvos.nsu);
    copia(kPosHRede, salvos.rede);
  }

  // Removing the company code (bytes 20-27) brings the data length to 20 and the data
  // to 22.
  resposta.erase(resposta.begin() + kPosEmpresa,
                 resposta.begin() + kPosEmpresa + kTamCodigoEmpresa);
  wire::GravaU16(resposta, kPosVersao, versaoPedido);
  return kMsgOk;
}
