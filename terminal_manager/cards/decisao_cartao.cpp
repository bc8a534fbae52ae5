/*
 * Picks the module that serves a card request, or the reason for refusing it, and trims the card
 * field for the module that receives it. The decision extracts the card text, asks the credit or
 * debit BIN chain for a network, then runs the checks in a fixed order and stops at the first
 * refusal. Some checks look at the network the chain chose and the track test at the one left
 * after the 4/125 exchange, so their order matters. Trimming is a separate step that edits the
 * message in place and keeps its header length in agreement.
 */
#include "terminal_manager/cards/decisao_cartao.h"

#include <algorithm>

#include "basico/ini.h"
#include "wire/cabecalho_pdv.h"

namespace {

constexpr bool Digito(char c) { return c >= '0' && c <= '9'; }

// Networks whose module gets only the trailing blanks of the track-1 tail trimmed.
bool RedeMantemTrilha1(int modulo) {
  static constexpr int kRedes[] = {4,  5,  27,  41,  48,  57,  64,  72,  73,  96,
                                   98, 113, 119, 123, 125, 129, 136, 141, 160};
  return std::find(std::begin(kRedes), std::end(kRedes), modulo) != std::end(kRedes);
}

}  // namespace

bool ValidaNumeroCartao(const ContextoBins& ctx, std::string_view cartao, int rede) {
  if (rede == kSemRede) return false;
  if (ctx.flags.Testa(rede, kFlagModuloNaoValidaCartao) || RedeIsentaValidacao(rede)) return true;
  const std::string_view t = AteTrilha1(cartao);
  const size_t igual = t.find('=');
  const std::string_view pan = t.substr(0, igual);
  if (pan.size() < 12 || pan.size() > 19) return false;
  if (!std::all_of(pan.begin(), pan.end(), Digito)) return false;
  if (igual == std::string_view::npos) return true;
  // The length counts the '=': 16 digits, '=' and 2 more characters make 19, the shortest text
  // accepted. At 38 the last character, index 37, must be '?'.
  return (t.size() >= 19 && t.size() <= 37) || (t.size() == 38 && t[37] == '?');
}

bool BinBloqueado(const ContextoBins& ctx, std::string_view cartao, int rede) {
  if (rede != 5 || ctx.bloqueados.faixas.empty() || cartao.size() <= 7) return false;
  uint32_t chave = 0;
  // Stops at the first non-digit, so "41112222..." gives 41112222 but "4111=..." gives only 4111.
  for (size_t i = 0; i < 8 && Digito(cartao[i]); ++i)
    chave = chave * 10 + static_cast<uint32_t>(cartao[i] - '0');
  for (const FaixaBloqueio& f : ctx.bloqueados.faixas) {
    // This exit relies on the ranges being in ascending order of their lower bound; unsorted, a
    // later match would be missed.
    if (f.inferior > chave) break;
    if (chave <= f.superior) return true;
  }
  return false;
}

bool EmpresaUsaVisa4(const ContextoBins& ctx, std::string_view empresa, std::string_view cartao) {
  if (cartao.find('=') != std::string_view::npos) return false;
  if (!ModuloAtivoBins(ctx, 4)) return true;
  const std::shared_ptr<BinsEmpresa> e = ProcuraBinsEmpresa(ctx, empresa, {});
  if (!e) return false;
  int valor = e->usaVisa4.load();
  // -1 means not read yet; the file is read once and the entry's stored value answers from then
  // on.
  if (valor == -1) {
    valor = LeIniInt("Empresas", e->empresa.c_str(), 0, kArqEmpresasVisa4);
    e->usaVisa4.store(valor);
  }
  return valor != 0;
}

bool RedeAceitaTrilha1(const ContextoBins& ctx, int rede) {
  return rede == 5 || rede == 57 || rede == 64 || rede == 125 ||
         (rede == 4 && ctx.cfg.VersaoVisanet);
}

void AjustaCampoCartao(const ContextoBins& ctx, std::vector<uint8_t>& msg, int modulo) {
  if (ctx.flags.Testa(modulo, kFlagModuloMantemTrilha)) return;
  std::span<const uint8_t> campo;
  if (!CampoCartaoMensagem(msg, campo)) return;
  const size_t inicio = static_cast<size_t>(campo.data() - msg.data());
  const size_t fim = inicio + campo.size();  // the field's NUL, or the data's end
  const auto it = std::find(msg.begin() + static_cast<ptrdiff_t>(inicio),
                            msg.begin() + static_cast<ptrdiff_t>(fim), uint8_t{0x04});
  if (it == msg.begin() + static_cast<ptrdiff_t>(fim)) return;
  const size_t p04 = static_cast<size_t>(it - msg.begin());
  const size_t cauda = fim - p04;
  if (modulo == 4 && cauda > 1 && msg[p04 + 1] == '$') return;

  size_t de = p04;
  if (cauda <= 105 &&
      (RedeMantemTrilha1(modulo) || (modulo == 6 && ModuloDaRedeBins(ctx, 6) != 1))) {
    // The 0x04 is not a blank, so the scan stops after it even when the rest of the tail is blank.
    de = fim;
    while (de > p04 && msg[de - 1] == ' ') --de;
  }
  const size_t removidos = fim - de;
  if (removidos == 0) return;
  // The erase stops before the field's NUL, so later fields move up still separated.
  msg.erase(msg.begin() + static_cast<ptrdiff_t>(de), msg.begin() + static_cast<ptrdiff_t>(fim));
  CabecalhoPdv cab;
  CabecalhoPdv::Abre(msg, cab);
  cab.defineTamDados(static_cast<uint16_t>(cab.tamDados() - removidos));
}

// ---- The decision of a card request ----------------------------------------------------------

DecisaoCartao DecideRedeCartao(const ContextoBins& ctx, std::span<const uint8_t> campo,
                               std::string_view empresa, std::string_view terminal, bool debito) {
  DecisaoCartao d;
  d.trilha = ExtraiNumeroCartao(d.cartao, campo);
  int n = debito ? DeterminaRedeDebito(ctx, d.cartao, empresa, terminal)
                 : DeterminaRedeCredito(ctx, d.cartao, empresa, terminal);
  if (n == kSemRede) return d;
  // Uses the chain's own number, before 125 turns into 4, so an exemption of 125 counts here.
  if (!ValidaNumeroCartao(ctx, d.cartao, n)) {
    d.recusa = RecusaCartao::CartaoInvalido;
    return d;
  }
  if (!debito && BinBloqueado(ctx, d.cartao, n)) {
    d.recusa = RecusaCartao::BinBloqueado;
    return d;
  }
  if (n == 125) n = 4;
  if (!debito && n == 4 && EmpresaUsaVisa4(ctx, empresa, d.cartao)) n = 125;
  if (d.trilha && !RedeAceitaTrilha1(ctx, n)) {
    d.recusa = RecusaCartao::Trilha1;
    return d;
  }
  // Set only once every check has passed; a refusal leaves 251 here, which is all
  // DecideModuloCartao returns.
  d.modulo = n;
  d.recusa = RecusaCartao::Nenhuma;
  return d;
}

int DecideModuloCartao(const ContextoBins& bins, std::span<const uint8_t> msg, bool debito) {
  std::span<const uint8_t> campo;
  if (!CampoCartaoMensagem(msg, campo)) return kSemRede;
  return DecideRedeCartao(bins, campo, EmpresaMensagem(msg), TerminalMensagem(msg), debito).modulo;
}
