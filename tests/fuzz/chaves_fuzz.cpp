// libFuzzer target: the key and signature files, the first byte choosing which the rest
// is: a card-data key block (its hex text up to the first NUL, then an enciphered card
// number's hex); a signed file (a plug-in library as the terminal manager loads it); a
// module signature's text form as a terminal sends it; a stored public-key record; the
// signing tool's key store (Chaves/ChaveRSA.ini) with a session key block; or
// AssinaturaModulos.ini (up to the first NUL) with a list of module signatures.
// A refused key block writes nothing; a deciphered card number is all digits; the
// signature's place and verdict are the same from the file and from its bytes; an
// unsigned library never loads; a record opened and closed again is the same record.
// Every text meant for a person passes the last-pass mask, and every audit record is
// read back without a card number in clear.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "basico/assinatura.h"
#include "basico/chave_cartao.h"
#include "basico/chaves_rsa.h"
#include "basico/rsa.h"
#include "terminal_manager/plugins/bibliotecas.h"
#include "tests/fuzz/ambiente_lanvek.h"
#include "tests/fuzz/audit_conferido.h"

using fuzz::Confere;

namespace {

struct Ambiente {
  Ambiente() {
    Confere(mkdir((lanvek.rascunho.dir() + "/zelto/config").c_str(), 0700) == 0);
    Confere(mkdir((lanvek.rascunho.dir() + "/zelto/plugins").c_str(), 0700) == 0);
    Confere(DefineDiretorioChaves((lanvek.rascunho.dir() + "/rsa").c_str()) == 0);
  }
  fuzz::AmbienteLanvek lanvek;
  fuzz::AuditConferido audit{lanvek.rascunho.dir() + "/zelto"};
};

// The text up to the first NUL, and what follows it.
std::pair<std::string, std::span<const uint8_t>> Divide(std::span<const uint8_t> dados) {
  const auto nul = std::find(dados.begin(), dados.end(), 0);
  std::string texto(dados.begin(), nul);
  return {texto, dados.subspan(std::min(dados.size(), texto.size() + 1))};
}

void ChaveCartao(std::span<const uint8_t> dados) {
  const auto [bloco, resto] = Divide(dados);
  uint8_t chave[kTamChaveCartao] = {};
  uint8_t area[kTamBlocoChaveCartao] = {};
  const int r = CarregaChaveCartao(chave, area, sizeof area, bloco.c_str());
  Confere(r == kChaveCartaoOk || r == kChaveCartaoInvalida);
  if (r != kChaveCartaoOk) {
    Confere(std::all_of(area, area + sizeof area, [](uint8_t b) { return b == 0; }));
    Confere(std::all_of(chave, chave + sizeof chave, [](uint8_t b) { return b == 0; }));
  } else {
    Confere(std::all_of(area + kTamIdBlocoChaveCartao, area + sizeof area, [](uint8_t b) { return b == 0; }));
  }
  char cartao[20];
  const std::string_view hexa(reinterpret_cast<const char*>(resto.data()), resto.size());
  const int d = DecifraCartao(cartao, sizeof cartao, hexa, chave);
  Confere(d == kCartaoOk || d == kCartaoLongo || d == kCartaoNaoNumerico || d == kCartaoNaoHexa);
  const size_t n = strnlen(cartao, sizeof cartao);
  Confere(n < sizeof cartao);
  if (d != kCartaoOk) Confere(n == 0);
  for (size_t i = 0; i < n; ++i) Confere(cartao[i] >= '0' && cartao[i] <= '9');
  fuzz::ConfereMascara(std::string_view(cartao, n));
}

void ArquivoAssinado(Ambiente& amb, std::span<const uint8_t> dados) {
  InfoAssinatura deBytes, deArquivo;
  deBytes.pedido = deArquivo.pedido = kVersaoAssinatura;
  const int r = VerificaAssinaturaImagem(dados, &deBytes);
  const std::string caminho = amb.lanvek.rascunho.Escreve("zelto/plugins/rota.so", dados);
  Confere(VerificaAssinaturaArquivo(caminho.c_str(), &deArquivo) == r);
  const long pos = LocalizaBlocoAssinatura(dados);
  if (pos >= 0) {
    Confere(static_cast<size_t>(pos) >= kInicioBuscaAssinatura);
    Confere(static_cast<size_t>(pos) + kTamBlocoAssinatura < dados.size());
  }
  if (r == kAssinaturaOk) {
    Confere(pos >= 0 && deBytes.versao == kVersaoAssinatura);
    Confere(std::memcmp(deBytes.info, deArquivo.info, sizeof deBytes.info) == 0);
    fuzz::ConfereMascara(std::span<const uint8_t>(deBytes.info, sizeof deBytes.info));
  }
  // Only the project's own key makes a library loadable when unsigned ones are refused.
  DefineRegistroChavePublica(kRegistroChavePublicaEmbutido);
  bool assinada = true;
  void* h = plugins::CarregaBiblioteca("\\zelto\\plugins\\rota.so", false, assinada);
  Confere(h == nullptr || assinada);
  Confere(assinada == (VerificaAssinaturaImagem(dados, nullptr) == kAssinaturaOk));
}

void TextoAssinatura(std::span<const uint8_t> dados) {
  const std::string texto = Divide(dados).first;
  char saida[160];
  InfoAssinatura info;
  info.pedido = kVersaoAssinatura;
  const int r = VerificaAssinaturaTexto(texto.c_str(), &info, saida, sizeof saida);
  const size_t n = strnlen(saida, sizeof saida);
  Confere(n < sizeof saida);
  fuzz::ConfereMascara(std::string_view(saida, n));
  Confere(VerificaAssinaturaTextoSimples(texto.c_str(), nullptr) == r);
}

void RegistroChave(std::span<const uint8_t> dados) {
  uint8_t armazenado[kTamRegistroChavePublica] = {};
  std::copy_n(dados.begin(), std::min(dados.size(), sizeof armazenado), armazenado);
  uint8_t aberto[kTamRegistroChavePublica];
  if (!AbreRegistroChavePublica(armazenado, aberto)) return;
  uint8_t fechado[kTamRegistroChavePublica];
  FechaRegistroChavePublica(aberto, fechado);
  Confere(std::memcmp(fechado, armazenado, sizeof fechado) == 0);
}

void ChavesRsa(Ambiente& amb, std::span<const uint8_t> dados) {
  const auto [ini, bloco] = Divide(dados);
  amb.lanvek.rascunho.Escreve("rsa/Chaves/ChaveRSA.ini", wire::ComoBytes(ini));
  Confere(RsaInicia() == 0);
  if (CarregaChavePublica() == 0) {
    uint8_t modulo[kTamChaveRsa], expoente[8];
    (void)ExportaChavePublica(modulo, sizeof modulo, expoente, sizeof expoente);
    if (CarregaChavePrivada() == 0) {
      uint8_t sessao[128] = {};
      std::copy_n(bloco.begin(), std::min(bloco.size(), sizeof sessao), sessao);
      const int r = DecifraChaveSessao(sessao);
      Confere(r == kTamChaveSessao || r == kChaveSessaoInvalida);
    }
  }
  RsaTermina();
}

void AssinaturaModulos(Ambiente& amb, std::span<const uint8_t> dados) {
  const auto [ini, lista] = Divide(dados);
  amb.lanvek.rascunho.Escreve("zelto/config/AssinaturaModulos.ini", wire::ComoBytes(ini));
  plugins::LeRegistroChavePublica();
  plugins::BibliotecasLanvek bibliotecas;
  bibliotecas.LeLiberaErroAssinatura();
  char info[160];
  (void)bibliotecas.VerificaAssinaturaModulos(reinterpret_cast<const char*>(lista.data()), lista.size(),
                                              info, sizeof info, &amb.lanvek.audit);
  const size_t n = strnlen(info, sizeof info);
  Confere(n < sizeof info);
  fuzz::ConfereMascara(std::string_view(info, n));
  DefineRegistroChavePublica(kRegistroChavePublicaEmbutido);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t n) {
  static Ambiente* amb = new Ambiente();  // lives for the whole run
  if (n < 1) return 0;
  const std::span<const uint8_t> dados(bytes + 1, n - 1);
  switch (bytes[0] % 6) {
    case 0: ChaveCartao(dados); break;
    case 1: ArquivoAssinado(*amb, dados); break;
    case 2: TextoAssinatura(dados); break;
    case 3: RegistroChave(dados); break;
    case 4: ChavesRsa(*amb, dados); break;
    default: AssinaturaModulos(*amb, dados); break;
  }
  (void)amb->audit.Registros();
  return 0;
}
