#include "terminal_manager/intake/casos_especiais.h"

#include <string.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "basico/monitor.h"
#include "terminal_manager/cards/dados_cartao.h"
#include "terminal_manager/intake/respostas_locais.h"
#include "wire/cabecalho_pdv.h"
#include "wire/classes_funcao.h"
#include "wire/servico_resposta.h"

namespace {

constexpr int kModuloPerifericoA = 55, kModuloPerifericoB = 170;
constexpr int kServicoPeriferico = 25;
constexpr int kSubServicoPeriferico = 20;
constexpr size_t kTamCampoPeriferico = 48;
constexpr size_t kPosCartaoPeriferico = 32, kTamCartaoPeriferico = 14;
constexpr size_t kCartaoVisivelInicio = 6, kCartaoVisivelFim = 4;
constexpr std::string_view kMarcaPeriferico = "PERIFERICO:";
constexpr std::string_view kMarcaApagada = "XxXxXxXxXx";
constexpr std::string_view kCampoPerifericoFinal = "PERIFERICO:01";

constexpr int32_t kPrimeiroCampoAssinatura = 9999;
constexpr std::string_view kCodigoErroAssinatura = "A0";

// A NUL-ended field of the data: [inicio, fim), fim at its NUL or the data's end.
struct Campo {
  size_t inicio = 0, fim = 0;
  size_t tamanho() const { return fim - inicio; }
};

// The field that starts at `pos`; false when the data has run out.
bool LeCampo(std::span<const uint8_t> dados, size_t pos, Campo& c) {
  if (pos >= dados.size()) return false;
  c.inicio = pos;
  c.fim = pos;
  while (c.fim < dados.size() && dados[c.fim] != 0) ++c.fim;
  return true;
}

int32_t Valor(std::span<const uint8_t> dados, const Campo& c) {
  return ValorDecimalTexto(dados.subspan(c.inicio, c.tamanho()));
}

// The data as the header's length gives it, never past the bytes held.
std::span<const uint8_t> Dados(std::span<const uint8_t> msg) {
  const size_t tam = std::min<size_t>(wire::LeU16(msg, kPosTamDados), msg.size() - kPosDados);
  return msg.subspan(kPosDados, tam);
}

enum class LeituraPeriferico { SemDados, NaoConfere, Confere };

// Fields 3 and 9 of a peripheral request, when fields 3, 7 and 9 are what the routing
// library is asked about.
LeituraPeriferico LeCamposPeriferico(std::span<const uint8_t> dados, Campo& campo3, Campo& campo9) {
  Campo c;
  size_t pos = 0;
  for (int n = 1; n <= 9; ++n) {
    if (!LeCampo(dados, pos, c)) return LeituraPeriferico::SemDados;
    if (n == 3) {
      campo3 = c;
      if (Valor(dados, c) != kServicoPeriferico) return LeituraPeriferico::NaoConfere;
    }
    if (n == 7 && Valor(dados, c) != kSubServicoPeriferico) return LeituraPeriferico::NaoConfere;
    pos = c.fim + 1;
  }
  campo9 = c;
  return c.tamanho() == kTamCampoPeriferico ? LeituraPeriferico::Confere
                                            : LeituraPeriferico::NaoConfere;
}

// Record 'r' or 'R': the module as 4 bytes, then the request, masked as a received
// message is; the card text of field 9 (when `posCampo9`, an offset into the message,
// names one) keeps its first 6 and last 4 characters.
void GravaAuditPeriferico(ContextoRecepcao& ctx, uint8_t tipo, int32_t modulo,
                          std::span<const uint8_t> msg, size_t posCampo9) {
  std::vector<uint8_t> registro(4 + msg.size());
  for (size_t i = 0; i < 4; ++i)
    registro[i] = static_cast<uint8_t>(static_cast<uint32_t>(modulo) >> (8 * i));
  std::copy(msg.begin(), msg.end(), registro.begin() + 4);
  auto mascara = [posCampo9](std::span<uint8_t> copia) {
    std::span<uint8_t> mensagem = copia.subspan(4);
    MascaraAuditPdv(mensagem);
    const size_t inicio = posCampo9 + kPosCartaoPeriferico + kCartaoVisivelInicio;
    const size_t fim = posCampo9 + kPosCartaoPeriferico + kTamCartaoPeriferico - kCartaoVisivelFim;
    if (posCampo9 != std::string_view::npos && fim <= mensagem.size())
      std::fill(mensagem.begin() + static_cast<std::ptrdiff_t>(inicio),
                mensagem.begin() + static_cast<std::ptrdiff_t>(fim), '*');
  };
  ctx.audit.GravaMensagem(tipo, registro, kSemConexao, 0, 0, 0, mascara);
  explicit_bzero(registro.data(), registro.size());
}

// The request for module 190 (see the header). False when its data would not fit the
// 16-bit data length: it is then left as it came.
bool ReescrevePeriferico(std::vector<uint8_t>& msg, std::span<const uint8_t> dados,
                         const Campo& campo3, const Campo& campo9, size_t& posCampo9) {
  std::vector<uint8_t> cauda;
  if (campo9.fim < dados.size())
    cauda.assign(dados.begin() + static_cast<std::ptrdiff_t>(campo9.fim + 1), dados.end());
  const auto marca = std::search(cauda.begin(), cauda.end(), kMarcaPeriferico.begin(),
                                 kMarcaPeriferico.end());
  if (marca != cauda.end()) std::copy(kMarcaApagada.begin(), kMarcaApagada.end(), marca);

  std::vector<uint8_t> novo(msg.begin(), msg.begin() + kPosDados);
  novo.insert(novo.end(), dados.begin(), dados.begin() + static_cast<std::ptrdiff_t>(campo3.inicio));
  const uint8_t vazioETres[] = {0, '3', 0};
  novo.insert(novo.end(), std::begin(vazioETres), std::end(vazioETres));
  posCampo9 = novo.size();
  novo.insert(novo.end(), dados.begin() + static_cast<std::ptrdiff_t>(campo9.inicio),
              dados.begin() + static_cast<std::ptrdiff_t>(campo9.fim));
  novo.push_back(0);
  novo.insert(novo.end(), cauda.begin(), cauda.end());
  novo.insert(novo.end(), kCampoPerifericoFinal.begin(), kCampoPerifericoFinal.end());
  novo.push_back(0);
  explicit_bzero(cauda.data(), cauda.size());
  if (novo.size() - kPosDados > kTamMaxDadosPdv) {
    explicit_bzero(novo.data(), novo.size());
    return false;
  }
  novo[kPosCodigoFuncao] = kFuncPerifericoReencaminhado;
  wire::GravaU16(novo, kPosTamDados, static_cast<uint16_t>(novo.size() - kPosDados));
  explicit_bzero(msg.data(), msg.size());
  msg.swap(novo);
  return true;
}

}  // namespace

int ReencaminhaPeriferico(ContextoRecepcao& ctx, const TravaPedidos&, GanchoModulos& modulos,
                          int modulo, std::vector<uint8_t>& msg,
                          plugins::BibliotecasLanvek& bibliotecas) {
  if (msg.size() < kTamCabecalhoPdv) return modulo;
  const std::span<const uint8_t> dados = Dados(msg);
  Campo campo3, campo9;
  const LeituraPeriferico leitura = LeCamposPeriferico(dados, campo3, campo9);
  const bool confere = leitura == LeituraPeriferico::Confere;
  GravaAuditPeriferico(ctx, kAuditPeriferico, modulo, msg,
                       confere ? kPosDados + campo9.inicio : std::string_view::npos);
  if (leitura == LeituraPeriferico::SemDados) return modulo;

  // Only the routing library's answer is taken for a request to re-route: a request whose
  // fields are not those of one has no card text to put in the rewritten request.
  int r = modulo;
  if (confere) {
    char cartao[kTamCartaoPeriferico + 1] = {};
    std::memcpy(cartao, dados.data() + campo9.inicio + kPosCartaoPeriferico, kTamCartaoPeriferico);
    r = bibliotecas.ConsultaRoteamentoExterno(1, modulo, cartao, nullptr, 0);
    explicit_bzero(cartao, sizeof cartao);
    if (r == kModuloPerifericoA && !modulos.ModuloAtivo(kModuloPerifericoA)) r = kModuloPeriferico;
  }
  if (modulo == kModuloPerifericoB && !modulos.ModuloAtivo(kModuloPerifericoB))
    modulo = kModuloPeriferico;
  if (r != kModuloPeriferico || !confere) return modulo;

  size_t posCampo9 = 0;
  if (!ReescrevePeriferico(msg, dados, campo3, campo9, posCampo9)) return modulo;
  GravaAuditPeriferico(ctx, kAuditPerifericoReencaminhado, kModuloPeriferico, msg, posCampo9);
  return kModuloPeriferico;
}

void ConsultaAssinaturaModulos(ContextoRecepcao& ctx, const TravaPedidos& t,
                               std::vector<uint8_t>& msg, SessaoPdv& sessao) {
  if (msg.size() < kTamCabecalhoPdv || wire::LeU16(msg, kPosVersao) < kVersao0300) return;
  const size_t tamDados = wire::LeU16(msg, kPosTamDados);
  const std::span<const uint8_t> dados = Dados(msg);

  // 9999, any field, 0, then the list.
  bool valida = tamDados > 0 && tamDados == msg.size() - kTamCabecalhoPdv;
  Campo primeiro, segundo, terceiro;
  valida = valida && LeCampo(dados, 0, primeiro) && Valor(dados, primeiro) == kPrimeiroCampoAssinatura &&
           LeCampo(dados, primeiro.fim + 1, segundo) && LeCampo(dados, segundo.fim + 1, terceiro) &&
           terceiro.tamanho() > 0 && Valor(dados, terceiro) == 0;
  if (!valida) {
    RespostaErroS1(ctx, t, msg, sessao, kClasseRespostaErro, ctx.Texto(MsgMensagemInvalida));
    return;
  }

  const size_t inicioLista = std::min(terceiro.fim + 1, dados.size());
  const std::string lista(reinterpret_cast<const char*>(dados.data()) + inicioLista,
                          dados.size() - inicioLista);
  char info[kTamInfoAssinaturaModulos] = {};
  const int r = plugins::Bibliotecas().VerificaAssinaturaModulos(lista.data(), lista.size(), info,
                                                                 sizeof info, &ctx.audit);
  if (r == 0) {
    MontaResposta(ctx, t, kClasseRespostaLocal, msg, sessao, {});
    return;
  }
  // The detail is the check's own text: never read past its room.
  const std::string detalhe(info, strnlen(info, sizeof info));
  char texto[256];
  std::snprintf(texto, sizeof texto, "%s (%d), %s/%s: %s", ctx.Texto(MsgErroAssinaturaModuloTerminal),
                r, TextoAteNul(sessao.empresa).c_str(), TextoAteNul(sessao.terminal).c_str(),
                detalhe.c_str());
  EnviaMsgMonitor(texto);
  RespostaErro(ctx, t, msg, sessao, kClasseRespostaErro, kCodigoErroAssinatura, texto);
}
