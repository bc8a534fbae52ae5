/*
 * Answers queries about a card machine's establishment from its ini file, and turns requests that
 * carry only a machine number or establishment code into transactions under a company code. Both
 * entry points split the request into fields, check them in order and stop at the first refusal,
 * which is itself the reply. The rewrite happens in place in the request buffer and leaves a flag
 * in the session. That flag ties it to the last step, which masks the company in the reply again
 * and adds a fixed-width item drawn from the reply's own 'H' item.
 */
#include "terminal_manager/companies/estabelecimento.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <ctime>

#include "basico/ini.h"
#include "basico/os2/caminho.h"
#include "basico/os2/tempo.h"
#include "terminal_manager/intake/campos_pdv.h"
#include "terminal_manager/intake/respostas_locais.h"
#include "wire/classes_funcao.h"
#include "wire/servico_resposta.h"

namespace {

constexpr size_t kTamMinimoH = 85;  // 'A' reads 'H' up to byte 84
constexpr uint8_t kFuncoesEstabelecimento[] = {0x30, 0x32, 0x36, 0x37, 0x38, 0x3A};
constexpr std::string_view kPrefixoMaquineta = "CMAQ:";
constexpr size_t kMaxTextoEstab = 64;

std::string LeTexto(const std::string& arquivo, const std::string& secao, const char* chave) {
  char valor[kMaxTextoEstab + 1] = {};
  LeIniString(secao.c_str(), chave, "", valor, sizeof valor, arquivo.c_str());
  return valor;
}

// Different numbers can share a file: "0123456789" and "1032547698" both give "159dh". The section
// named by the full number tells them apart.
std::string ArquivoMaquineta(std::string_view numero) {
  return "/zelto/config/visanet/" + ChaveArquivoMaquineta(numero) + ".ini";
}

void Recusa(ContextoRecepcao& ctx, const TravaPedidos& t, std::vector<uint8_t>& msg,
            SessaoPdv& sessao, IdMensagem id) {
  RespostaErroS1(ctx, t, msg, sessao, kClasseTransacao, ctx.Texto(id));
}

// `EmpresaDaMaquineta`: the machine's "EmpresaZelto" when it is a plain company code.
std::string EmpresaDaMaquineta(std::string_view numero) {
  const std::string empresa = LeTexto(ArquivoMaquineta(numero), std::string(numero), "EmpresaZelto");
  // An empty result stands for a missing code as well as a malformed one; the caller refuses both
  // as a wrong machine number.
  return CodigoEmpresaValido(empresa) ? empresa : std::string();
}

}  // namespace

std::string ChaveArquivoMaquineta(std::string_view numero) {
  std::string chave;
  // Each sum lies between 0 and 30, so the key holds just '0'-'9' and 'a'-'u' whatever the input
  // bytes are, and no path separator can reach the file name. An unpaired last character is
  // ignored.
  for (size_t i = 0; i + 1 < numero.size() && chave.size() < kTamNumeroMaquineta / 2; i += 2) {
    const int soma = (numero[i] & 0x0F) + (numero[i + 1] & 0x0F);
    chave.push_back(static_cast<char>(soma < 10 ? '0' + soma : 'a' + soma - 10));
  }
  return chave;
}

DadosEstabelecimento LeDadosEstabelecimento(std::string_view numero) {
  DadosEstabelecimento d;
  const std::string arquivo = ArquivoMaquineta(numero);
  const std::string secao(numero);
  // INT_MIN as the default tells a missing key from a stored 0: missing leaves the status "01",
  // while 0 means inactive ("02").
  const int situacao = LeIniInt(secao.c_str(), "SituacaoEstabelecimento", INT_MIN, arquivo.c_str());
  if (situacao == INT_MIN) return d;
  const std::string empresa = LeTexto(arquivo, secao, "EmpresaZelto");
  std::string visanet = LeTexto(arquivo, secao, "DadosVisanet");
  // Returns before the company is assigned, so incomplete data still carries "********".
  if (!CodigoEmpresaValido(empresa) || visanet.size() != kTamDadosVisanet) {
    d.situacao = kEstabIncompleto;
    return d;
  }
  d.situacao = situacao != 0 ? kEstabAtivo : kEstabInativo;
  d.empresa = empresa;
  d.visanet = visanet;
  d.usuario = LeTexto(arquivo, secao, "DadosUsuario").substr(0, 8);
  return d;
}

void ConsultaDadosEstabelecimento(ContextoRecepcao& ctx, const TravaPedidos& t,
                                  std::vector<uint8_t>& msg, SessaoPdv& sessao) {
  const auto campos = CamposDadosPdv(msg);
  if (CampoPdv(campos, 2) != "0") return Recusa(ctx, t, msg, sessao, MsgRedeInvalida);
  const std::string numero = CampoPdv(campos, 3);
  if (numero.size() != kTamNumeroMaquineta)
    return Recusa(ctx, t, msg, sessao, MsgNroMaquinetaInvalido);
  const DadosEstabelecimento d = LeDadosEstabelecimento(numero);
  // A machine without data is answered, not refused: the item is then "01" followed by "********".
  // The user text goes last because its length varies.
  std::string item1 = std::string(d.situacao) + d.empresa;
  if (d.Completos()) item1 += d.usuario;
  std::vector<ItemResposta> itens{{'1', wire::ComoBytes(item1)}};
  if (d.Completos()) itens.push_back({'2', wire::ComoBytes(d.visanet)});
  MontaResposta(ctx, t, kClasseRespostaLocal, msg, sessao, itens);
}

int16_t DeslocamentoCartaoTransformado(uint8_t funcao, std::span<const uint8_t> dados) {
  if (funcao == 0x38) return 4;
  if (funcao != 0x30) return 0;
  // Without a NUL the whole data counts as the first field. Data starting "100", NUL gives 4, the
  // position just after the NUL.
  size_t n = 0;
  while (n < dados.size() && dados[n] != 0) ++n;
  return static_cast<int16_t>(n + 1);
}

ContinuacaoRecepcao TransformaConsultaEstabelecimento(ContextoRecepcao& ctx, const TravaPedidos& t,
                                                      std::vector<uint8_t>& msg, SessaoPdv& sessao) {
  auto recusa = [&](IdMensagem id) {
    Recusa(ctx, t, msg, sessao, id);
    return ContinuacaoRecepcao::Encerra;
  };
  const auto campos = CamposDadosPdv(msg);
  const std::string rede = CampoPdv(campos, 2);
  if (rede != "4" && rede != "5") return recusa(MsgRedeInvalida);
  const int32_t sub = ValorDecimalTexto(CampoPdv(campos, 3));
  // The count check refuses a request without a third field, whatever number its absent text would
  // convert to.
  if (campos.size() < 3 || (sub != 0 && sub != 1)) return recusa(MsgSubFuncaoInvalida);
  const std::string codigo = CampoPdv(campos, 4);
  std::string empresa;
  if (rede == "4") {
    if (codigo.size() != kTamNumeroMaquineta) return recusa(MsgNroMaquinetaInvalido);
    // The company is read straight from the header, so the message must already hold a full one.
    if (std::string_view(reinterpret_cast<const char*>(msg.data()) + kPosEmpresa, kTamCodigoEmpresa) !=
        kEmpresaTodas)
      return recusa(MsgEmpresaInvalida);
    empresa = EmpresaDaMaquineta(codigo);
    if (empresa.empty()) return recusa(MsgNroMaquinetaInvalido);
  } else {
    if (codigo.size() != kTamCodigoEstabelecimento) return recusa(MsgCodigoEstabelInvalido);
    empresa = std::string(kEmpresaZeros);
  }
  const uint8_t funcao = static_cast<uint8_t>(ValorDecimalTexto(CampoPdv(campos, 5)));
  if (std::find(std::begin(kFuncoesEstabelecimento), std::end(kFuncoesEstabelecimento), funcao) ==
      std::end(kFuncoesEstabelecimento))
    return recusa(MsgFuncaoZeltoInvalida);

  // The fields from the sixth on become the whole data.
  std::vector<uint8_t> dados;
  // The bytes are copied out now because the fields point into msg, which is cut back to its
  // header below. The end is the smaller of the declared data length and the real end of the
  // buffer, so an overstated length does not read past it.
  if (campos.size() >= 6) {
    const uint8_t* inicio = campos[5].data();
    const uint8_t* fim = msg.data() + kPosDados + wire::LeU16(msg, kPosTamDados);
    dados.assign(inicio, std::min<const uint8_t*>(fim, msg.data() + msg.size()));
  }
  // The establishment code travels on as an extra NUL-delimited field, 22 bytes in all: NUL,
  // "CMAQ:", 15 characters, NUL.
  if (rede == "5") {
    dados.push_back(0);
    dados.insert(dados.end(), kPrefixoMaquineta.begin(), kPrefixoMaquineta.end());
    dados.insert(dados.end(), codigo.begin(), codigo.end());
    dados.push_back(0);
  }
  msg.resize(kPosDados);
  msg.insert(msg.end(), dados.begin(), dados.end());
  // Opened only once the new data is in place, since resizing and inserting may move the buffer.
  CabecalhoPdv cab;
  CabecalhoPdv::Abre(msg, cab);
  cab.defineCodigoFuncao(funcao);
  cab.defineEmpresa(empresa);
  cab.defineCampoCartao(DeslocamentoCartaoTransformado(funcao, dados));
  cab.defineTamDados(static_cast<uint16_t>(dados.size()));

  // Cleared first so that no tail of a longer earlier code remains.
  std::fill(sessao.empresa.begin(), sessao.empresa.end(), 0);
  std::copy(empresa.begin(), empresa.end(), sessao.empresa.begin());
  sessao.flagsResposta |= 0x01;
  return ContinuacaoRecepcao::Segue;
}

void AcrescentaServicoA(std::vector<uint8_t>& resposta, SessaoPdv&) {
  if (resposta.size() < kTamCabecalhoPdv) return;
  // Done before the 'H' checks, so the reply is masked even when no item 'A' can be added.
  std::copy(kEmpresaTodas.begin(), kEmpresaTodas.end(), resposta.begin() + kPosEmpresa);
  std::span<const uint8_t> dados;
  if (DadosMensagemPdv(resposta, dados) != kMsgOk) return;
  ServicoResposta h;
  if (ProcuraServico(dados, kServicoResultado, h) != 1 || h.dados.size() < kTamMinimoH) return;
  // The 2 extra bytes are the item's length and its code.
  if (dados.size() + kTamItemEstabelecimento + 2 > kTamMaxDadosPdv) return;

  // Positions 2 and 29 to 31 are never copied over and stay '0'.
  std::string a(kTamItemEstabelecimento, '0');
  auto copia = [&](size_t destino, size_t origem, size_t n) {
    std::copy_n(h.dados.begin() + static_cast<std::ptrdiff_t>(origem), n,
                a.begin() + static_cast<std::ptrdiff_t>(destino));
  };
  const uint8_t classe = resposta[kPosClasse];
  char texto[8];
  // Hexadecimal from 100 up keeps the class at two characters: 99 gives "99", 100 gives "64", 255
  // gives "ff".
  std::snprintf(texto, sizeof texto, classe >= 100 ? "%02x" : "%02d", classe);
  std::copy_n(texto, 2, a.begin());
  copia(3, 0, 2);
  copia(5, 36, 6);
  std::tm agora{};
  HoraLocalAgora(agora);
  std::snprintf(texto, sizeof texto, "%02d", (agora.tm_year + 1900) % 100);
  std::copy_n(texto, 2, a.begin() + 11);
  copia(13, 2, 4);
  copia(17, 6, 6);
  copia(23, 77, 6);
  copia(32, 12, 9);
  copia(41, 83, 2);

  // The item goes at the end of the declared data, ahead of any bytes that follow it. Everything
  // needed from 'H' is already in the text, as the insertion may move the buffer it was read from.
  const size_t fim = kPosDados + dados.size();
  std::vector<uint8_t> item(2 + a.size());
  // The length byte counts the code and the 43 characters, 44, but not itself; the data length
  // grows by 45.
  item[0] = static_cast<uint8_t>(kTamItemEstabelecimento + 1);
  item[1] = kServicoEstabelecimento;
  std::copy(a.begin(), a.end(), item.begin() + 2);
  resposta.insert(resposta.begin() + static_cast<std::ptrdiff_t>(fim), item.begin(), item.end());
  wire::GravaU16(resposta, kPosTamDados, static_cast<uint16_t>(dados.size() + item.size()));
}
