/*
 * Writes the records that join a terminal's Adm data to its transactions, and builds the kind-512
 * record from a request that brings such data alone. For a reply, ExportaDadosAdmResposta parses
 * the items into TransacaoAdm entries and joins them with the Adm data held in the session. For a
 * confirmation, the fields are first stored in the session and the one transaction is taken from
 * the message itself. Both paths meet in GravaRegistroTransacao, which picks the short kind 513 or
 * the long kind 516 by text length.
 */
#include "terminal_manager/adm/dados_adm.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "basico/espelho.h"
#include "terminal_manager/audit/audit_lanvek.h"
#include "terminal_manager/config/leitura_audit.h"
#include "terminal_manager/intake/respostas_locais.h"
#include "terminal_manager/links/envio_modulo.h"
#include "wire/cabecalho_pdv.h"
#include "wire/classes_funcao.h"
#include "wire/codigo_rede.h"
#include "wire/servico_resposta.h"

namespace {

constexpr USHORT kValorA = 1;
constexpr USHORT kKindTransacao = 513;
constexpr USHORT kKindTransacaoLonga = 516;
// This and the next limit are the end of the last field read from the item: 77 + 6 for H, 34 + 3
// for h. Texto checks nothing, so moving a field means raising them.
constexpr size_t kMinItemH = 83;
constexpr size_t kMinItemh = 37;
constexpr size_t kMinItemA = 171;  // longer than 170: two 85-byte blocks
constexpr size_t kBlocoA = 85;
// Twelve characters and a NUL fill the 13 bytes that kind 513 gives such a text.
constexpr size_t kMaxTextoCurto = 12;
// The confirmation's own data after its routing fields: date (4), NSU (6), network (2).
constexpr size_t kMinDadosConfirmacao = 12;
constexpr std::string_view kCampoAusente = "000000";

// Kind 512: the Adm data a terminal sends on its own.
constexpr USHORT kKindDadosAdm = 512;
constexpr size_t kPos512Empresa = 2;
constexpr size_t kPos512Terminal = 10;
constexpr size_t kPos512Data = 18;
constexpr size_t kPos512Hora = 26;
constexpr size_t kPos512Quarto = 87;
constexpr size_t kPos512Quantidade = 102;
constexpr size_t kPos512Codigos = 104;
static_assert(kPos512Codigos + kMaxCodigosAdm * kLarguraCodigoAdm == kTamRegistroAdm512);

// Copies n bytes as they are, NULs included; the caller must have checked that pos + n fits.
std::string Texto(std::span<const uint8_t> b, size_t pos, size_t n) {
  return std::string(reinterpret_cast<const char*>(b.data()) + pos, n);
}

template <size_t N>
size_t Comprimento(const std::array<char, N>& t) {
  return static_cast<size_t>(std::find(t.begin(), t.end(), '\0') - t.begin());
}

// Adm date, operator and text2 all empty: the terminal sent no Adm data.
bool SemDadosAdm(const DadosAdm& d) {
  return d.data[0] == '\0' && d.textos[1][0] == '\0' && d.textos[3][0] == '\0';
}

// Only textos[0] and textos[3] are tested, because kind 513 cuts just these two to 13 bytes;
// textos[1] and textos[2] go in whole.
bool TextosLongos(const DadosAdm& d) {
  return Comprimento(d.textos[0]) > kMaxTextoCurto || Comprimento(d.textos[3]) > kMaxTextoCurto;
}

void Trace(bool depuracao, std::initializer_list<std::string_view> campos) {
  if (!depuracao) return;
  std::vector<CampoAudit> c;
  for (std::string_view s : campos) c.push_back({s.data(), s.size()});
  GravaRegistroCampos(kAuditDadosAdm, c.data(), c.size());
}

std::string_view Vista(const std::vector<uint8_t>& v) {
  return {reinterpret_cast<const char*>(v.data()), v.size()};
}

std::string Int32(int32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[static_cast<size_t>(i)] = static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF);
  return s;
}

// The NSU as the 6-byte record identifier.
std::array<char, 6> Nsu(const TransacaoAdm::Dados& d) {
  std::array<char, 6> n;
  n.fill('0');
  std::copy_n(d.nsu.begin(), std::min(d.nsu.size(), n.size()), n.begin());
  return n;
}

// The field at the front of `cursor`: up to its NUL or the end of the data.
std::span<const uint8_t> CampoAtual(std::span<const uint8_t> cursor) {
  return cursor.first(static_cast<size_t>(std::find(cursor.begin(), cursor.end(), 0) - cursor.begin()));
}

// Passes the field at the front of `cursor` and its NUL; false when no field is left.
bool PulaCampo(std::span<const uint8_t>& cursor) {
  if (cursor.empty()) return false;
  // When the last field has no NUL, its size plus one would pass the end; min stops there, so "12"
  // with no NUL leaves an empty cursor.
  cursor = cursor.subspan(std::min(cursor.size(), CampoAtual(cursor).size() + 1));
  return true;
}

std::string Entrada(const TransacaoAdm::Dados& d) {
  return Int32(d.rede) + d.data + d.campo + d.nsu;
}

// Appends to a vector it does not own: the order of calls is the layout of the record, and the
// vector must outlive the writer.
class Escritor {
 public:
  explicit Escritor(std::vector<uint8_t>& v) : v_(v) {}
  template <typename T>
  void Bytes(const T& t) {
    v_.insert(v_.end(), reinterpret_cast<const uint8_t*>(t.data()),
              reinterpret_cast<const uint8_t*>(t.data()) + t.size());
  }
  void U32(uint32_t x) {
    for (int i = 0; i < 4; ++i) v_.push_back(static_cast<uint8_t>(x >> (8 * i)));
  }
  void U16(uint16_t x) {
    v_.push_back(static_cast<uint8_t>(x & 0xFF));
    v_.push_back(static_cast<uint8_t>(x >> 8));
  }
  // The address as the session keeps it (network byte order), byte for byte.
  void Endereco(uint32_t e) {
    uint8_t b[4];
    std::memcpy(b, &e, 4);
    v_.insert(v_.end(), b, b + 4);
  }
  // `n` bytes of a text, NUL-padded.
  void Campo(std::string_view t, size_t n) {
    const size_t k = std::min(t.size(), n);
    v_.insert(v_.end(), t.begin(), t.begin() + static_cast<std::ptrdiff_t>(k));
    v_.insert(v_.end(), n - k, 0);
  }
  void Adm(const DadosAdm& d) {
    Bytes(d.data);
    Bytes(d.hora);
    for (const auto& t : d.textos) Bytes(t);
  }

 private:
  std::vector<uint8_t>& v_;
};

}  // namespace

std::vector<uint8_t> DadosRegistroAdm513(const SessaoPdv& s, const TransacaoAdm::Dados& d) {
  std::vector<uint8_t> v;
  Escritor e(v);
  const DadosAdm& a = s.dadosAdm;
  e.Bytes(s.empresa);
  e.Bytes(s.terminal);
  e.U32(static_cast<uint32_t>(d.rede));
  e.Campo(d.data, 4);
  e.Campo(d.campo, 6);
  e.Endereco(s.enderecoIp);
  e.Bytes(a.data);
  e.Bytes(a.hora);
  // Cutting to 13 bytes loses nothing, as GravaRegistroTransacao picks this kind only when the
  // text has at most 12 characters.
  e.Bytes(std::span(a.textos[0]).first(13));
  e.Bytes(a.textos[1]);
  e.Bytes(a.textos[2]);
  // The last text is optional, so a record without it is 13 bytes shorter.
  if (a.textos[3][0] != '\0') e.Bytes(std::span(a.textos[3]).first(13));
  return v;
}

// Company and network are not in this data: GravaRegistroTransacao hands them to
// GravaEspelhoLongoRede separately. The texts go in at full width.
std::vector<uint8_t> DadosRegistroAdm516(const SessaoPdv& s, const TransacaoAdm::Dados& d) {
  std::vector<uint8_t> v;
  Escritor e(v);
  e.Bytes(s.terminal);
  e.Campo(d.data, 4);
  e.Campo(d.campo, 6);
  e.Endereco(s.enderecoIp);
  e.Adm(s.dadosAdm);
  return v;
}

std::array<uint8_t, kTamSessaoAdm> SessaoParaTrace(const SessaoPdv& s) {
  std::vector<uint8_t> v;
  Escritor e(v);
  e.U32(static_cast<uint32_t>(s.numeroTerminal));
  e.Bytes(s.empresa);
  e.Bytes(s.terminal);
  e.U32(static_cast<uint32_t>(s.cartaoPendente));
  // The repeated-card control's card text stays out of the audit file.
  v.insert(v.end(), s.textoCartao.size(), ' ');
  e.U32(static_cast<uint32_t>(s.conexao));
  e.U32(static_cast<uint32_t>(s.legado));
  e.U16(s.versaoPedido);
  e.Bytes(s.salvos.data);
  e.Bytes(s.salvos.campo);
  e.Bytes(s.salvos.nsu);
  e.Bytes(s.salvos.rede);
  e.U32(s.flagsResposta);
  e.U32(static_cast<uint32_t>(s.modoResposta));
  e.U32(static_cast<uint32_t>(s.diretorioPrimario));
  e.U32(s.flagsEmpresa);
  e.Endereco(s.enderecoIp);
  e.Adm(s.dadosAdm);
  e.U16(static_cast<uint16_t>(s.moduloReentrada));
  e.U32(static_cast<uint32_t>(s.numeroConexao));
  e.U32(static_cast<uint32_t>(s.estadoPorta.tipoPorta));
  e.Bytes(s.estadoPorta.cabecalhoNac);
  v.resize(kTamSessaoAdm, 0);
  std::array<uint8_t, kTamSessaoAdm> r{};
  std::copy(v.begin(), v.end(), r.begin());
  return r;
}

// Item order decides the result: an H ends the search even if too short, h items pile up until
// kMaxTransacoesAdm, and a usable A ends it after adding one entry that may carry a pair. An A
// that is short or comes from another module is passed over. A reply that does not open gives an
// empty list.
std::vector<TransacaoAdm> ExtraiTransacoesResposta(int modulo, std::span<const uint8_t> resposta,
                                                   bool depuracao) {
  std::vector<TransacaoAdm> r;
  std::span<const uint8_t> dados;
  if (DadosMensagemPdv(resposta, dados) != kMsgOk) return r;
  LeitorServicos leitor(dados);
  ServicoResposta item;
  while (static_cast<int>(r.size()) < kMaxTransacoesAdm && leitor.Proximo(item) == 1) {
    const std::span<const uint8_t> b = item.dados;
    if (item.tag == 'H') {
      if (b.size() >= kMinItemH) {
        TransacaoAdm t;
        t.principal = {modulo, Texto(b, 2, 4), Texto(b, 6, 6), Texto(b, 77, 6)};
        r.push_back(t);
        Trace(depuracao, {"P4.1", Entrada(t.principal)});
      }
      break;
    }
    if (item.tag == 'h') {
      if (b.size() < kMinItemh) continue;
      const int32_t tipo = ValorDecimalTexto(b.first(2));
      if (tipo < 1 || tipo > 4) continue;
      TransacaoAdm t;
      // The network comes from the item's three digits at 34, not from modulo, so several h items
      // can name different networks.
      t.principal = {ValorDecimalTexto(b.subspan(34, 3)), Texto(b, 6, 4), Texto(b, 10, 6), Texto(b, 28, 6)};
      r.push_back(t);
      Trace(depuracao, {"P4.2", Entrada(t.principal)});
      continue;
    }
    if (item.tag == 'A' && b.size() >= kMinItemA && (modulo == 46 || modulo == 106 || modulo == 107)) {
      TransacaoAdm t;
      // The second block is the principal: its NSU starts at 85 + 77 = 162 and ends at 168, inside
      // the 171 bytes checked.
      t.principal = {modulo, Texto(b, kBlocoA + 2, 4), Texto(b, kBlocoA + 6, 6), Texto(b, kBlocoA + 77, 6)};
      int redePar = 0;
      // The first block becomes the pair only with a positive NSU and a readable, positive
      // network; otherwise the principal stands alone.
      if (ValorDecimalTexto(b.subspan(77, 6)) > 0 && LeCodigoRede(b.subspan(83, 2), redePar) == 1 &&
          redePar > 0) {
        t.temPar = true;
        t.par = {redePar, Texto(b, 2, 4), Texto(b, 6, 6), Texto(b, 77, 6)};
      }
      r.push_back(t);
      Trace(depuracao, {"P4.3", Entrada(t.principal), t.temPar ? Entrada(t.par) : std::string()});
      break;
    }
  }
  return r;
}

namespace {

// The record of one transaction: kind 516 when the session's text1 or text2 is long,
// else kind 513; traced under the label of its kind.
void GravaRegistroTransacao(const SessaoPdv& sessao, const TransacaoAdm::Dados& d,
                            std::string_view rotulo513, std::string_view rotulo516, bool depuracao) {
  // One long text is enough: a 13-character textos[0] goes to kind 516, while with 12 characters
  // or fewer in both texts the record stays 513.
  if (TextosLongos(sessao.dadosAdm)) {
    const std::vector<uint8_t> v = DadosRegistroAdm516(sessao, d);
    const char* empresa = reinterpret_cast<const char*>(sessao.empresa.data());
    GravaEspelhoLongoRede(kValorA, kKindTransacaoLonga, static_cast<USHORT>(d.rede), "********", empresa,
                          Nsu(d).data(), v.data(), v.size());
    Trace(depuracao, {rotulo516, Vista(v)});
  } else {
    const std::vector<uint8_t> v = DadosRegistroAdm513(sessao, d);
    GravaEspelhoRede(kValorA, kKindTransacao, Nsu(d).data(), v.data(), v.size(), d.rede);
    Trace(depuracao, {rotulo513, Vista(v)});
  }
}

}  // namespace

void GravaRegistrosAdm(int, const SessaoPdv& sessao, const std::vector<TransacaoAdm>& entradas,
                       bool depuracao) {
  for (const TransacaoAdm& t : entradas) {
    GravaRegistroTransacao(sessao, t.principal, "P3.2", "P3.5", depuracao);
    if (t.temPar) GravaRegistroTransacao(sessao, t.par, "P3.3", "P3.6", depuracao);
  }
}

void ExportaDadosAdmResposta(int modulo, std::span<const uint8_t> resposta, const SessaoPdv& sessao,
                             bool depuracao) {
  if (depuracao) {
    // The session is traced before the test for Adm data, so one without any still leaves a trace.
    // s has to outlive the view passed to Trace.
    const auto s = SessaoParaTrace(sessao);
    Trace(true, {"P3.1", Int32(modulo), std::string_view(reinterpret_cast<const char*>(s.data()), s.size())});
  }
  if (SemDadosAdm(sessao.dadosAdm)) return;
  const std::vector<TransacaoAdm> entradas = ExtraiTransacoesResposta(modulo, resposta, depuracao);
  if (!entradas.empty()) GravaRegistrosAdm(modulo, sessao, entradas, depuracao);
}

// Right-aligns the field at the front of cursor, with '0' on the left: "42" in six places becomes
// "000042". When the field is too wide, neither destino nor cursor changes, so the caller must
// pass over it. An empty cursor counts as an empty field and fills destino with '0', which is why
// RegistroDadosAdm tests for it first.
bool CopiaCampoZeros(std::span<uint8_t> destino, std::span<const uint8_t>& cursor) {
  const std::span<const uint8_t> campo = CampoAtual(cursor);
  if (campo.size() > destino.size()) return false;
  const size_t zeros = destino.size() - campo.size();
  std::fill_n(destino.begin(), zeros, '0');
  std::copy(campo.begin(), campo.end(), destino.begin() + static_cast<std::ptrdiff_t>(zeros));
  PulaCampo(cursor);
  return true;
}

namespace {

// The kind-512 record of a 0x55 request, or nothing when its third field says no record
// is due.
std::optional<std::array<uint8_t, kTamRegistroAdm512>> RegistroDadosAdm(AuditLanvek& audit,
                                                                        const CabecalhoPdv& cab,
                                                                        std::span<uint8_t> dados) {
  CamposAdm adm;
  LeCamposAdm(audit, audit.RastroDadosAdm(), cab.codigoFuncao(), dados, &adm);
  std::span<const uint8_t> cursor = dados;
  PulaCampo(cursor);
  PulaCampo(cursor);
  if (ValorDecimalTexto(CampoAtual(cursor)) != 0) return std::nullopt;
  PulaCampo(cursor);

  // Starts as zero bytes, so fields missing from the request stay binary zero, unlike the '0'
  // digits CopiaCampoZeros pads with.
  std::array<uint8_t, kTamRegistroAdm512> r{};
  std::copy(cab.empresa().begin(), cab.empresa().end(), r.begin() + kPos512Empresa);
  std::copy(cab.terminal().begin(), cab.terminal().end(), r.begin() + kPos512Terminal);
  std::copy_n(adm.data.begin(), std::min<size_t>(adm.data.size(), 8), r.begin() + kPos512Data);
  std::copy_n(adm.hora.begin(), std::min<size_t>(adm.hora.size(), 6), r.begin() + kPos512Hora);
  // A field too wide for its place is left zero and passed over: reading the next field
  // from it would shift every later value into the wrong place.
  auto copia = [&](size_t pos, size_t largura) {
    if (!CopiaCampoZeros(std::span(r).subspan(pos, largura), cursor)) PulaCampo(cursor);
  };
  if (!cursor.empty()) copia(kPos512Quarto, kLarguraCodigoAdm);
  int32_t pedidos = 0;
  if (!cursor.empty()) {
    // A negative count becomes 0 here; cast to size_t below, it would turn into a huge one.
    pedidos = std::max(ValorDecimalTexto(CampoAtual(cursor)), 0);
    PulaCampo(cursor);
  }
  size_t n = 0;
  // n counts the codes met, not those announced: a request that says 5 but carries 3 ends with 3.
  // A code that is too wide still takes its slot, which stays zero.
  for (; n < std::min<size_t>(static_cast<size_t>(pedidos), kMaxCodigosAdm) && !cursor.empty(); ++n)
    copia(kPos512Codigos + n * kLarguraCodigoAdm, kLarguraCodigoAdm);
  r[kPos512Quantidade] = static_cast<uint8_t>(n);
  r[kPos512Quantidade + 1] = 0;
  return r;
}

}  // namespace

// Builds the local reply in every case, also when the message does not open or no record is due.
// dados points into msg, so the record is written before MontaResposta receives msg by non-const
// reference.
void TrataDadosAdm(ContextoRecepcao& ctx, const TravaPedidos& t, std::vector<uint8_t>& msg,
                   SessaoPdv& sessao) {
  CabecalhoPdv cab;
  std::span<uint8_t> dados;
  if (CabecalhoPdv::Abre(msg, cab) == kMsgOk && cab.Dados(dados) == kMsgOk) {
    if (const auto r = RegistroDadosAdm(ctx.audit, cab, dados))
      GravaEspelho(kValorA, kKindDadosAdm, nullptr, r->data(), r->size());
  }
  MontaResposta(ctx, t, kClasseRespostaLocal, msg, sessao, {});
}

void ExportaDadosAdmConfirmacao(ContextoRecepcao& ctx, const TravaPedidos&, SessaoPdv& sessao,
                                std::span<uint8_t> msg) {
  CabecalhoPdv cab;
  std::span<uint8_t> dados;
  if (CabecalhoPdv::Abre(msg, cab) != kMsgOk || cab.Dados(dados) != kMsgOk) return;
  const bool depuracao = ctx.audit.RastroDadosAdm();
  CamposAdm adm;
  const int rede = LeCamposAdm(ctx.audit, depuracao, cab.codigoFuncao(), dados, &adm);
  // Stored before the tests below, so the session keeps the fields even when this confirmation
  // gives no record.
  GuardaCamposAdm(adm, sessao.dadosAdm);
  if (rede < 0 || SemDadosAdm(sessao.dadosAdm)) return;
  std::span<const uint8_t> cursor = dados;
  if (!PulaCampo(cursor) || !PulaCampo(cursor)) return;
  const std::span<const uint8_t> terceiro = CampoAtual(cursor);
  if (terceiro.size() < kMinDadosConfirmacao) return;
  // With "0315123456" at the front of the third field, the date is "0315" and the NSU "123456".
  // The network is the one LeCamposAdm returned; the two bytes at 10 are required by the size test
  // but not read here.
  const TransacaoAdm::Dados d{rede, Texto(terceiro, 0, 4), std::string(kCampoAusente), Texto(terceiro, 4, 6)};
  GravaRegistroTransacao(sessao, d, "P3.4", "P3.5", depuracao);
}
