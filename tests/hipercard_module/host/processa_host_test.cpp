// The host message processor in this process: host answers built with the codec, the
// real log engine, tables and message builder on a temporary root, the real link to a
// stand-in terminal manager, and a stand-in of the host's side of the link.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "basico/os2/tempo.h"
#include "hipercard_module/contexto_modulo.h"
#include "hipercard_module/host/processa_host.h"
#include "hipercard_module/terminal/resposta_pdv.h"
#include "txlog/escritor_log.h"
#include "txlog/leitor_log.h"
#include "tests/comum/raiz_util.h"
#include "tests/comum/relogio_util.h"
#include "tests/txlog/grava_log_util.h"
#include "tests/hipercard_module/iso_util.h"
#include "tests/hipercard_module/modulo_util.h"

namespace {

using Chamadas = std::vector<std::string>;
using iso_teste::Elemento;

// Fifteen characters, nine digits and six blanks. The padding matters because the tests compare it
// whole, both as field 42 and as the fifteen characters at offset 21 of the reply's 'H' item.
const std::string kEstab = "123456789      ";
const std::string kNome = "FULANO DE TAL";
const std::string kEmpresa = "EMPRESA1";

// What a test's log record is made of.
struct DadosRegistro {
  // 48 is the character '0', the same function code the last tests write as '0'. The cancellation
  // test replaces it with '6' and the sign-on test with 1.
  uint8_t funcao = 48;
  // The state in which a record still accepts the host's answer. A test that starts from another
  // state checks what happens when the answer finds the record already moved on.
  uint8_t estado = kEstadoEnviadoHost;
  uint8_t rede = kRedeHipercard;
  std::string estab = kEstab;
  // Empty here or in resposta means that Registra does not write the field at all, so the record
  // keeps whatever a fresh RegistroLog holds there.
  std::string documentoCancelado;
  std::string empresa = kEmpresa;
  std::string resposta;
};

// A test logs a record with Registra, puts its NSU in the pending table with Inclui, feeds the
// host's message to Processa, then looks at three places: the terminal's queue (Proxima, Itens),
// the frames the host took (UltimoEnvio) and the record as rewritten (Le). Registra comes first
// because the log engine chooses the NSU that the other two steps need.
class ProcessaHost : public ModuloTeste {
 protected:
  void SetUp() override {
    // A fatal failure in the base SetUp only returns from that function; this wrapper stops the
    // derived set-up from going on with a half-built context.
    ASSERT_NO_FATAL_FAILURE(ModuloTeste::SetUp());
    ASSERT_EQ(DefineEstrLog(ctx_.log, DefinicaoLog{"dat", kTamRegistroLog, 51, 57, 20},
                            ConfiguracaoLog{}),
              0);
    ASSERT_NO_FATAL_FAILURE(PreparaTabelaEHost());
    raiz_.Escreve("config/" + kEmpresa + ".cnf", ConfEmpresaArquivo(45));
    raiz_.Escreve("config/hipercard.ini", "[Geral]\r\nCodigoEstabelecimento=123456789\r\n");
    // The index is kept because the sign-on test changes this company's state, blocking text and
    // parameters between its cases. The version given here, 0x0205, is the one the approval test
    // expects in the reply header.
    indice_ = AbreEmpresa(kEmpresa, kEstabAssinado, 0x0205);
    ASSERT_GE(indice_, 0);
  }

  // A pending entry as the flow leaves it; its BlocoCancelamento names the sale `venda`
  // of `mmddVenda` (none when empty).
  void Inclui(const std::string& nsu, const std::string& mmdd, const std::string& empresa,
              const std::string& estab = kEstab, const std::string& venda = "",
              const std::string& mmddVenda = "") {
    // The block starts as zeros, so with the default empty arguments the sale's date and NSU stay
    // zero. The copies below do not check lengths: the strings must fit their places in the block.
    std::array<uint8_t, kTamBlocoCancelamento> bloco{};
    bloco[0] = 'B';
    std::copy(mmddVenda.begin(), mmddVenda.end(), bloco.begin() + kBlocoCancMmdd.offset);
    std::copy(venda.begin(), venda.end(), bloco.begin() + kBlocoCancNsu.offset);
    const DadosPendente d{"PDV00012", nsu, 3600, empresa, 48, mmdd, estab};
    // A failed assertion here leaves only this helper, not the test that called it, so the test
    // carries on without its pending entry.
    ASSERT_EQ(ctx_.pendentes.IncluiPendente(d, kNome, bloco), 1);
  }

  // Logs a record as the flow does (NSU and date assigned by the engine), returns its NSU.
  std::string Registra(const DadosRegistro& d = {}) {
    RegistroLog r;
    r.DefineTexto(kCampoTerminal, "PDV00012");
    // Copied raw, with no padding or terminator, so exactly three characters are needed. They are
    // the last three of PDV00012, and the reply must return them at bytes 12 to 14.
    std::copy_n("012", 3, r.Campo(kCampoSufixoTerminal).begin());
    r.DefineByte(kCampoSequenciaPdv, 7);
    r.DefineByte(kCampoCodigoFuncao, d.funcao);
    r.DefineByte(kCampoRede, d.rede);
    r.DefineByte(kCampoEstado, d.estado);
    r.DefineTexto(kCampoEmpresa, d.empresa);
    r.DefineTexto(kCampoEstabelecimento, d.estab);
    r.DefineTexto(kCampoValor, "10500");
    if (!d.documentoCancelado.empty()) r.DefineTexto(kCampoDocumentoCancelado, d.documentoCancelado);
    if (!d.resposta.empty()) r.DefineTexto(kCampoCodigoResposta, d.resposta);
    // EXPECT and not ASSERT, since a gtest ASSERT cannot be used in a function that returns a
    // value. The NSU returned below is the one the engine left in r during this call.
    EXPECT_EQ(GravaTxlog(ctx_.log, d.empresa, r), 0);
    return r.Texto(kCampoNsu);
  }
  RegistroLog Le(const std::string& nsu, const std::string& empresa = kEmpresa) {
    RegistroLog r;
    // The day is fixed at 0305, the file the engine writes to in these tests. Records stay there
    // even after an answer changes their transaction date to 0306.
    EXPECT_EQ(LeRegistroLog(ctx_.log, empresa, r, nsu, "0305"), 0);
    return r;
  }

  void Processa(const std::string& texto) {
    // Held in a named local so that the bytes v points to live until TrataMsgHost returns.
    const iso_teste::TextoExato exato(texto);
    const auto v = exato.Vista();
    TrataMsgHost(ctx_, std::span(reinterpret_cast<const uint8_t*>(v.data()), v.size()));
  }
  // The elements go out in field order, whatever order the test lists them in.
  void Processa(const std::string& mti, std::vector<Elemento> campos) {
    // The list is taken by value, so sorting leaves the caller's copy as it was. A stable sort
    // keeps two elements with the same field number in the order the test gave them.
    std::stable_sort(campos.begin(), campos.end(),
                     [](const Elemento& a, const Elemento& b) { return a.campo < b.campo; });
    Processa(iso_teste::Monta({mti, mti, true, campos}));
  }

  // A 0210 (or 0410) answering `nsu` with response `resposta`.
  std::vector<Elemento> Resposta(const std::string& nsu, const std::string& resposta) {
    // The dates differ so that a mix-up shows: 0305 in field 7, 0306 in field 13 and, for
    // approvals, 0307 in field 15. The log must end with 0306 as transaction date and 0307 as
    // posting date.
    std::vector<Elemento> c = {{3, "003000"}, {4, "000000010500"}, {7, "0305134600"},
                               {11, nsu},     {12, "134601"},      {13, "0306"},
                               {32, "6062"}};
    // Only an approval carries fields 15 and 38. Without field 38 the reply's 'H' item shows
    // 000000 in place of the authorisation code.
    if (resposta == "00") {
      c.push_back({15, "0307"});
      c.push_back({38, "A1B2C3"});
    }
    c.push_back({39, resposta});
    c.push_back({41, "PDV00012"});
    c.push_back({42, kEstab});
    c.push_back({127, "45678"});
    // Field 15 is appended after 32, so the list has to be put in order again. Field 127 ends up
    // last, and tests rely on that when they change back() or insert just before the end.
    std::stable_sort(c.begin(), c.end(),
                     [](const Elemento& a, const Elemento& b) { return a.campo < b.campo; });
    return c;
  }

  // The next reply on the reply queue, number word dropped.
  std::vector<uint8_t> Proxima() {
    auto m = gerente_.Proxima();
    EXPECT_TRUE(m.has_value()) << "no reply";
    // Guards the begin() + 2 below. The empty vector makes the header size check in the calling
    // test fail instead of reading past the end.
    if (!m || m->size() < 2) return {};
    return std::vector<uint8_t>(m->begin() + 2, m->end());
  }

  // Reading stops at the first result other than 1, whether the items have ended or one is
  // malformed, so tests also check how many items came back.
  std::vector<ServicoResposta> Itens(const std::vector<uint8_t>& msg) {
    std::vector<ServicoResposta> itens;
    std::span<const uint8_t> dados;
    EXPECT_EQ(DadosMensagemPdv(msg, dados), kMsgOk);
    LeitorServicos leitor(dados);
    ServicoResposta s;
    while (leitor.Proximo(s) == 1) itens.push_back(s);
    return itens;
  }
  static std::string Texto(const ServicoResposta& s) {
    return std::string(s.dados.begin(), s.dados.end());
  }
  // The value of the first item `tag`, or "" when there is none.
  static std::string TextoItem(const std::vector<ServicoResposta>& itens, char tag) {
    // Stops at the first match, which matters for 'I', a tag that can repeat. An item with no data
    // gives the same "" as a missing one.
    for (const ServicoResposta& s : itens)
      if (s.tag == tag) return Texto(s);
    return {};
  }

  // The last frame the host took, read with the module's codec.
  std::map<int, std::string> UltimoEnvio(std::string& mti) {
    // With no frame, or one that does not split, the map comes back empty and mti is left alone.
    // The caller's lookups then give empty strings and its comparisons fail.
    std::map<int, std::string> campos;
    if (Host().Envios().empty()) return campos;
    const auto& p = Host().Envios().back().payload;
    ultimo_.assign(p.begin(), p.end());
    MensagemRecebidaIso m;
    if (SeparaMensagemIso(ultimo_, m) != FalhaIso::kNenhuma) return campos;
    mti = std::string(m.Mti());
    // Starts at 2 because in ISO 8583 position 1 of the bitmap announces the secondary bitmap and
    // is not a data element.
    for (int c = 2; c <= 128; ++c)
      if (m.Presente(c)) campos[c] = std::string(m.Campo(c));
    return campos;
  }

  int indice_ = -1;
  std::string ultimo_;
};

// ---- 0210 ------------------------------------------------------------------------------

TEST_F(ProcessaHost, AprovacaoAtualizaRegistroERespondeComDEH) {
  const std::string nsu = Registra();
  Inclui(nsu, "0305", kEmpresa);
  Processa("0210", Resposta(nsu, "00"));

  const std::vector<uint8_t> m = Proxima();
  ASSERT_GE(m.size(), kTamCabecalhoPdv);
  EXPECT_EQ(wire::LeU16(m, kPosVersao), 0x0205);
  EXPECT_EQ(m[kPosClasse], 0);
  EXPECT_EQ(m[kPosCodigoFuncao], 48);
  EXPECT_EQ(std::string(m.begin() + 4, m.begin() + 12), "PDV00012");
  EXPECT_EQ(std::string(m.begin() + 12, m.begin() + 15), "012");
  EXPECT_EQ(m[15], 7);
  EXPECT_EQ(wire::LeI16(m, kPosCampoCartao), -1);
  EXPECT_EQ(std::string(m.begin() + 20, m.begin() + 28), kEmpresa);

  // 'D', the module's receipt lines, 'H', then 'Z' (the pending entry's day, the NSU, the
  // module).
  const auto itens = Itens(m);
  ASSERT_GE(itens.size(), 4u);
  EXPECT_EQ(itens[0].tag, 'D');
  EXPECT_EQ(Texto(itens[0]), "Aprovado        ");
  // Written as i + 2 < size so that the unsigned value cannot wrap. It covers what lies between
  // 'D' and the last two items; the minimum of four checked above guarantees at least one receipt
  // line.
  for (size_t i = 1; i + 2 < itens.size(); ++i) EXPECT_EQ(itens[i].tag, 'I') << i;
  const ServicoResposta& h = itens[itens.size() - 2];
  EXPECT_EQ(h.tag, 'H');
  // The offsets other tests cut from come from this layout: response at 0, date at 2, time at 6,
  // host reference at 12, establishment at 21, authorisation at 36. The nineteen zeros from 42 are
  // the cancelled document (9), the cancelled sale's date (4) and its time (6), all zero for a
  // sale.
  EXPECT_EQ(Texto(h), "00" "0306" "134601" "000045678" + kEstab + "A1B2C3" +
                          std::string(19, '0') + "HIPERCARD       " + nsu + "51");
  EXPECT_EQ(itens.back().tag, 'Z');
  EXPECT_EQ(Texto(itens.back()), "0305" + nsu + "51");
  EXPECT_EQ(TextoItem(itens, 'U'), "");  // the company does not send it

  const RegistroLog r = Le(nsu);
  EXPECT_EQ(r.Estado(), kEstadoAprovado);
  EXPECT_EQ(r.Texto(kCampoCodigoResposta), "00");
  EXPECT_EQ(r.Texto(kCampoCodigoAutorizacao), "A1B2C3");
  // The log keeps the reference as the host sent it, while 'H' pads the same value to nine digits,
  // 000045678.
  EXPECT_EQ(r.Texto(kCampoNsuHost), "45678");
  EXPECT_EQ(r.Texto(kCampoDataLancamento), "0307");
  EXPECT_EQ(r.Texto(kCampoHoraTransacao), "134601");
  EXPECT_EQ(r.Texto(kCampoDataTransacao), "0306");  // the host's date; the file stays 0305
  // The answered entry leaves the table. Its cardholder name and cancellation block are found in
  // the context instead, as checked below.
  EXPECT_EQ(ctx_.pendentes.Quantidade(), 0u);
  EXPECT_TRUE(Host().Envios().empty());  // an approval is confirmed by the terminal
  EXPECT_EQ(ctx_.nomePortador, kNome);
  EXPECT_EQ(ctx_.blocoCancelamento[0], 'B');
}

TEST_F(ProcessaHost, RecusasClasseTextoECodigo) {
  struct Caso {
    std::string resposta;
    uint8_t classe;
    std::string texto;
    std::string codigoH;
  };
  // A two-digit response becomes the class byte itself, so "51" gives 51; anything else gives 255.
  // The text comes from the response table, or is the bare code when the table has none. N4 is
  // shown to the terminal as AA, and its text is not listed under "N4" itself.
  const std::vector<Caso> casos = {
      {"51", 51, "Excede Limite 51", "51"},
      {"N4", 255, "Autoriz. indisp.", "AA"},
      {"Z9", 255, "Z9", "Z9"},              // neither two digits nor in the table
      {"42", 42, "42", "42"},               // two digits, not in the table
      {"77", 77, "Ligue Central   ", "77"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.resposta);
    const std::string nsu = Registra();
    Inclui(nsu, "0305", kEmpresa);
    // The host's list of frames grows through the whole loop, so each case is measured against the
    // count just before its own message.
    const size_t enviosAntes = Host().Envios().size();
    Processa("0210", Resposta(nsu, c.resposta));

    const std::vector<uint8_t> m = Proxima();
    ASSERT_GE(m.size(), kTamCabecalhoPdv);
    EXPECT_EQ(m[kPosClasse], c.classe);
    const auto itens = Itens(m);
    ASSERT_EQ(itens.size(), 2u);  // no 'Z': not approved
    EXPECT_EQ(Texto(itens[0]), c.texto);
    EXPECT_EQ(Texto(itens[1]).substr(0, 2), c.codigoH);
    EXPECT_EQ(Texto(itens[1]).substr(36, 6), "000000");  // no authorisation code

    EXPECT_EQ(Le(nsu).Estado(), kEstadoFinalizado);
    // The decline is confirmed with a 0202 of the record, named by the terminal code.
    ASSERT_EQ(Host().Envios().size(), enviosAntes + 1);
    EXPECT_EQ(Host().Envios().back().tipo, 1);
    EXPECT_EQ(Host().Envios().back().identificador, "PDV00012");
    // Built with the record's company current: the record's NSU and the host's answer.
    std::string mti;
    auto campos = UltimoEnvio(mti);
    EXPECT_EQ(mti, "0202");
    EXPECT_EQ(campos[11], nsu);
    // The host gets back the code it sent: for N4 field 39 holds N4, although the terminal was
    // told AA.
    EXPECT_EQ(campos[39], c.resposta);
    EXPECT_EQ(ctx_.empresaCorrente.empresa, kEmpresa);
  }
}

// An answer for a record no longer waiting (its time-out came first): no reply, the record
// stays as it is; a declined one is still confirmed to the host.
TEST_F(ProcessaHost, RespostaDeRegistroQueNaoEsperaMais) {
  for (const std::string resposta : {"00", "05"}) {
    SCOPED_TRACE(resposta);
    DadosRegistro d;
    // The pending entry is still added below, so the answer gets as far as the record; it is the
    // record's state that stops the reply.
    d.estado = kEstadoTimeoutHost;
    const std::string nsu = Registra(d);
    Inclui(nsu, "0305", kEmpresa);
    const size_t enviosAntes = Host().Envios().size();
    Processa("0210", Resposta(nsu, resposta));
    EXPECT_TRUE(gerente_.NadaRecebido());
    EXPECT_EQ(Le(nsu).Estado(), kEstadoTimeoutHost);
    EXPECT_EQ(Host().Envios().size(), enviosAntes + (resposta == "00" ? 0 : 1));
  }
}

// Messages that are dropped: nothing answered, nothing sent, the record untouched.
TEST_F(ProcessaHost, MensagensDescartadas) {
  const std::string nsu = Registra();
  DadosRegistro outraRede;
  outraRede.rede = 52;
  const std::string nsuRede = Registra(outraRede);
  DadosRegistro outroEstab;
  // The pending entry and the message both carry kEstab; only the logged record differs, so the
  // mismatch shows when the message is compared with the record.
  outroEstab.estab = "999999999999999";
  const std::string nsuEstab = Registra(outroEstab);
  Inclui(nsuRede, "0305", kEmpresa);
  Inclui(nsuEstab, "0305", kEmpresa);
  Inclui(nsu, "0305", kEmpresa);
  // Together with 059999, which is never added, this separates two failures: an NSU missing from
  // the pending table, and one that is pending but has no record in the log.
  Inclui("059998", "0305", kEmpresa);  // no such record in the day file

  auto semCampo = [&](int campo) {
    auto c = Resposta(nsu, "00");
    std::erase_if(c, [&](const Elemento& e) { return e.campo == campo; });
    return iso_teste::Monta({"", "0210", true, c});
  };
  std::string bitmapMente = iso_teste::Monta({"", "0210", true, Resposta(nsu, "00")});
  // The bitmap was built before the cut, so it still announces an element whose bytes are no
  // longer there.
  bitmapMente.resize(bitmapMente.size() - 10);  // the last element runs past the end
  const std::vector<std::pair<std::string, std::string>> casos = {
      {"no pending entry", iso_teste::Monta({"", "0210", true, Resposta("059999", "00")})},
      {"unreadable record", iso_teste::Monta({"", "0210", true, Resposta("059998", "00")})},
      {"foreign network", iso_teste::Monta({"", "0210", true, Resposta(nsuRede, "00")})},
      {"foreign establishment", iso_teste::Monta({"", "0210", true, Resposta(nsuEstab, "00")})},
      {"no field 11", semCampo(11)},
      {"no field 42", semCampo(42)},
      {"unknown type", iso_teste::Monta({"", "0230", true, Resposta(nsu, "00")})},
      {"element past the end", bitmapMente},
      {"shorter than a bitmap", "0210ABC"},
      {"empty", ""},
  };
  for (const auto& [nome, texto] : casos) {
    SCOPED_TRACE(nome);
    Processa(texto);
    EXPECT_TRUE(gerente_.NadaRecebido());
  }
  EXPECT_TRUE(Host().Envios().empty());
  // Dropping a message must not use up its entry. The four are the three logged records and
  // 059998.
  EXPECT_EQ(ctx_.pendentes.Quantidade(), 4u);  // every entry stays
  for (const std::string& n : {nsu, nsuRede, nsuEstab}) EXPECT_EQ(Le(n).Estado(), kEstadoEnviadoHost);
}

TEST_F(ProcessaHost, TipoDesconhecidoVaiAoMonitor) {
  const std::string msg =
      iso_teste::Monta({"", "0230", true, {{11, "050001"}, {39, "00"}, {42, kEstab}}});
  // The two control characters are removed and X is the last byte that gets dropped, which leaves
  // exactly msg. Without the X, the final character of msg would be lost. The explicit length 3
  // fixes how many bytes are added.
  Processa(msg + std::string("\x01\x02X", 3));
  // The text without its control characters and without its last byte.
  bool achou = false;
  for (const auto& arq : std::filesystem::directory_iterator(raiz_.raiz() + "/tmp")) {
    const std::string nome = arq.path().filename().string();
    if (nome.rfind("arq_", 0) != 0) continue;
    const std::string r = raiz_.Le("tmp/" + nome);
    // The first eight bytes of the file are skipped, and reading through c_str() ends the text at
    // the first zero byte, so anything after it does not affect the comparison. The size check
    // keeps the offset inside the string.
    if (r.size() > 8 && std::string(r.c_str() + 8) == msg) achou = true;
  }
  EXPECT_TRUE(achou);
  EXPECT_TRUE(gerente_.NadaRecebido());
}

// ---- 0430, 0410 ------------------------------------------------------------------------

TEST_F(ProcessaHost, Resposta0430NaoMudaNada) {
  const std::string nsu = Registra();
  Inclui(nsu, "0305", kEmpresa);
  // The message is a complete approval, so if a 0430 were handled like a 0210 the state and
  // response code checked below would change.
  Processa("0430", Resposta(nsu, "00"));
  EXPECT_TRUE(gerente_.NadaRecebido());
  // Its fields have no handler: the record, read and matched, is not rewritten.
  EXPECT_EQ(Le(nsu).Estado(), kEstadoEnviadoHost);
  EXPECT_EQ(Le(nsu).Texto(kCampoCodigoResposta), "");
}

TEST_F(ProcessaHost, CancelamentoAprovadoMarcaAVenda) {
  // The sale is logged once and shared by both passes. The declined pass runs first because it
  // expects the sale untouched; after the approval the sale is marked as cancelled and that check
  // could not hold.
  DadosRegistro venda;
  venda.estado = kEstadoFinalizado;
  const std::string nsuVenda = Registra(venda);
  for (const std::string resposta : {"05", "00"}) {
    SCOPED_TRACE(resposta);
    DadosRegistro d;
    d.funcao = '6';
    d.documentoCancelado = "45000";
    const std::string nsu = Registra(d);
    // The block names the sale under 0305, the day file it is in, while field 90 below says 0304.
    // 'H' must show the 0304 from field 90, yet the sale must be found and marked in the 0305
    // file.
    Inclui(nsu, "0305", kEmpresa, kEstab, nsuVenda, "0305");
    auto campos = Resposta(nsu, resposta);
    // The value is message type, sale NSU, date, time and 22 zeros: 4 + 6 + 4 + 6 + 22 = 42
    // characters, the length of field 90 in ISO 8583.
    campos.insert(campos.end() - 1, Elemento{90, "0200" + nsuVenda + "0304" "101112" +
                                                     std::string(22, '0')});
    Processa("0410", campos);

    const std::vector<uint8_t> m = Proxima();
    ASSERT_GE(m.size(), kTamCabecalhoPdv);
    // A declined cancellation has class 255 even for a two-digit code such as 05, unlike a
    // declined 0210, where the code itself becomes the class.
    EXPECT_EQ(m[kPosClasse], resposta == "00" ? 0 : 255);
    const auto itens = Itens(m);
    // Receipt lines and 'Z' only for an approval.
    if (resposta == "00") {
      EXPECT_GT(itens.size(), 3u);
      EXPECT_EQ(TextoItem(itens, 'Z'), "0305" + nsu + "51");
    } else {
      EXPECT_EQ(itens.size(), 2u);
    }
    const std::string h = TextoItem(itens, 'H');
    ASSERT_EQ(h.size(), kTamBlocoResultadoHost);
    EXPECT_EQ(h.substr(42, 9), "000045000");  // the cancelled document
    EXPECT_EQ(h.substr(51, 4), "0304");       // the cancelled sale's MMDD and time
    EXPECT_EQ(h.substr(55, 6), "101112");
    // Both outcomes close the cancellation at once. An approved 0210 stops at kEstadoAprovado
    // instead.
    EXPECT_EQ(Le(nsu).Estado(), kEstadoFinalizado);
    EXPECT_EQ(Le(nsuVenda).Estado(), resposta == "00" ? kEstadoVendaCancelada : kEstadoFinalizado);
  }
  EXPECT_TRUE(Host().Envios().empty());  // a declined cancellation gets no 0202
}

// ---- 0810 ------------------------------------------------------------------------------

TEST_F(ProcessaHost, RespostaDoSignOn) {
  struct Caso {
    std::string nome;
    std::string resposta;
    int estadoEstab;
    std::string tipo;     // field 70; "" absent
    bool multi, libera;
    int estadoFinal;
    std::string codigoRetido;  // the reply the retained request gets; "" none
    std::string bloqueio;      // the blocking text kept
    uint8_t estadoRegistro;
  };
  const std::string indisp = "Servico indisp.";
  // A released request runs through the flow again: its empty data is refused there.
  const std::vector<Caso> casos = {
      {"approved", "00", kEstabSignOnEnviado, "001", false, false, kEstabAssinado, "S4", indisp,
       kEstadoFinalizado},
      {"approved, no field 70", "00", kEstabSignOnEnviado, "", false, false, kEstabAssinado, "S4",
       indisp, kEstadoFinalizado},
      {"refused 03", "03", kEstabSignOnEnviado, "001", false, false, kEstabBloqueado, "S0",
       "Estab. Inval. 03", kEstadoFinalizado},
      {"refused 99", "99", kEstabSignOnEnviado, "001", false, false, kEstabBloqueado, "S0",
       "Ligue Atend -599", kEstadoFinalizado},
      {"03, multi-company", "03", kEstabSignOnEnviado, "001", true, false, kEstabCarregado, "S0",
       "Estab. Inval. 03", kEstadoFinalizado},
      {"03, block released", "03", kEstabSignOnEnviado, "001", false, true, kEstabCarregado, "S0",
       "Estab. Inval. 03", kEstadoFinalizado},
      {"refused 05", "05", kEstabSignOnEnviado, "001", false, false, kEstabCarregado, "S0", indisp,
       kEstadoFinalizado},
      {"establishment signed on", "00", kEstabAssinado, "001", false, false, kEstabAssinado, "",
       indisp, kEstadoEnviadoHost},
      {"other kind", "00", kEstabSignOnEnviado, "301", false, false, kEstabSignOnEnviado, "",
       indisp, kEstadoEnviadoHost},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    DadosRegistro d;
    d.funcao = 1;
    const std::string nsu = Registra(d);
    Inclui(nsu, "0305", kEmpresa);
    ctx_.empresas.DefineEstado(indice_, c.estadoEstab);
    // An empty text reads back as "Servico indisp.", which is why the cases that set no blocking
    // text expect that value and not "".
    ctx_.empresas.DefineTextoBloqueio(indice_, "");
    ctx_.empresas.Entrada(indice_)->parametros->liberaBloqueioCodigo03 = c.libera ? 1 : 0;
    // All cases share one context, so state, text, parameter and mode are set again for each. The
    // loop below empties the retained table, since a case whose answer is ignored leaves its
    // request there.
    ctx_.multiEmpresa = c.multi;
    while (ctx_.retidos.Quantidade() > 0) ctx_.retidos.Remove(0);
    ASSERT_EQ(ctx_.retidos.Retem(PedidoPdv(1, 48, kEmpresa), kEmpresa, "PDV00012"),
              TabPedidosRetidos::kRetido);
    std::vector<Elemento> campos = {{7, "0305134600"}, {11, nsu}, {12, "134601"},
                                    {13, "0305"}, {39, c.resposta}, {42, kEstab}};
    if (!c.tipo.empty()) campos.push_back({70, c.tipo});
    campos.push_back({127, "1"});
    Processa("0810", campos);
    int indice = -1;
    EXPECT_EQ(ctx_.empresas.ProcuraEstabelecimento(kEmpresa, indice), c.estadoFinal);
    EXPECT_EQ(ctx_.empresas.TextoBloqueio(indice_), c.bloqueio);
    if (c.codigoRetido.empty()) {
      EXPECT_TRUE(gerente_.NadaRecebido());
      EXPECT_EQ(ctx_.retidos.Quantidade(), 1u);
    } else {
      // This is the link's own Proxima, not the fixture's: LeResposta is given the whole message,
      // with the number word still in front.
      const auto m = gerente_.Proxima();
      ASSERT_TRUE(m.has_value());
      RespostaLida r = LeResposta(*m);
      EXPECT_EQ(r.codigo, c.codigoRetido);
      EXPECT_EQ(ctx_.retidos.Quantidade(), 0u);
    }
    EXPECT_EQ(Le(nsu).Estado(), c.estadoRegistro);
  }
  // Each case that expects a reply has taken exactly one, so an empty queue here shows that no
  // request was answered twice.
  EXPECT_TRUE(gerente_.NadaRecebido());
  EXPECT_TRUE(Host().Envios().empty());
}

// ---- 0600 ------------------------------------------------------------------------------

TEST_F(ProcessaHost, ConsultaDoHost) {
  struct Caso {
    uint8_t estado;
    std::string resposta;  // of the record
    std::string esperado;
    bool monitor;
  };
  // The record's state decides first. Its own response is returned only when it is finished: 05
  // gives 05. An approval not yet confirmed gives 77 although the record holds 00, one still
  // waiting for the host gives 09, and a timed-out, undone or cancelled one gives 78.
  const std::vector<Caso> casos = {
      {kEstadoEfetuadoAdm, "00", "90", false}, {kEstadoAprovado, "00", "77", true},
      {kEstadoEnviadoHost, "", "09", true},    {kEstadoTimeoutHost, "", "78", false},
      {kEstadoDesfeito, "00", "78", false},    {kEstadoCanceladoAdm, "00", "78", false},
      {kEstadoFinalizado, "05", "05", false},  {kEstadoFinalizado, "77", "77", false},
  };
  ctx_.tabEstabPronta = 1;
  // The query carries an establishment but no company, and no pending entry is added in this test.
  // The index links kEstab to kEmpresa, whose log holds the record.
  IncluiEstabelecimentoEmpresa(ctx_.log, kEmpresa, kEstab);
  for (const Caso& c : casos) {
    SCOPED_TRACE(testing::Message() << int(c.estado) << " " << c.resposta);
    DadosRegistro d;
    d.estado = c.estado;
    d.resposta = c.resposta;
    const std::string nsu = Registra(d);
    const size_t antes = Host().Envios().size();
    // The NSU given with leading zeros, as the host writes it.
    Processa("0600", {{7, "0305140000"}, {11, "000777"}, {13, "0305"}, {41, "PDV00012"},
                      {42, kEstab}, {125, "000" + nsu}});
    ASSERT_EQ(Host().Envios().size(), antes + 1);
    std::string mti;
    auto resposta = UltimoEnvio(mti);
    EXPECT_EQ(mti, "0610");
    // The answer repeats the query's own number from field 11, not the NSU of the transaction
    // asked about in field 125.
    EXPECT_EQ(resposta[11], "000777");
    EXPECT_EQ(resposta[39], c.esperado);
    EXPECT_EQ(Host().Envios().back().tipo, 1);
    EXPECT_EQ(Host().Envios().back().identificador, "PDV00012");
  }
  EXPECT_TRUE(gerente_.NadaRecebido());
}

TEST_F(ProcessaHost, ConsultaDeTransacaoDesconhecida) {
  IncluiEstabelecimentoEmpresa(ctx_.log, kEmpresa, kEstab);
  const std::string nsu = Registra();
  const std::vector<std::pair<std::string, std::vector<Elemento>>> casos = {
      {"no such NSU", {{13, "0305"}, {42, kEstab}, {125, "000059999"}}},
      {"unknown establishment", {{13, "0305"}, {42, "888888888888888"}, {125, nsu}}},
      {"no field 125", {{13, "0305"}, {42, kEstab}}},
  };
  for (const auto& [nome, campos] : casos) {
    SCOPED_TRACE(nome);
    // Before the establishment index is built an unknown transaction gets no answer.
    ctx_.tabEstabPronta = 0;
    const size_t antes = Host().Envios().size();
    Processa("0600", campos);
    EXPECT_EQ(Host().Envios().size(), antes);
    ctx_.tabEstabPronta = 1;
    Processa("0600", campos);
    ASSERT_EQ(Host().Envios().size(), antes + 1);
    std::string mti;
    auto resposta = UltimoEnvio(mti);
    EXPECT_EQ(mti, "0610");
    // The queries here have no field 11, so the answer has none either. count() is used because
    // operator[] would add the missing key.
    EXPECT_EQ(resposta.count(11), 0u);
    EXPECT_EQ(resposta[39], "77");
  }
}

// ---- Fields and the reply's bounds ------------------------------------------------------

TEST_F(ProcessaHost, CamposLongosOuCurtosNaoPassamDosLimites) {
  struct Caso {
    std::string nome;
    std::string campo62;
    std::string campo127;
    std::string estab;    // expected in 'H'
    std::string texto;    // expected 'D'
    std::string referencia;
  };
  // After the M come fifteen characters of establishment, then the display text, each padded with
  // blanks: M8888 gives 8888 plus eleven blanks and an all-blank text. At 49 characters the field
  // is ignored, and the establishment and table text stand. A reference of twelve digits keeps its
  // first nine.
  const std::vector<Caso> casos = {
      {"M text", "M888888888888888LOJA FECHADA 16", "45678", "888888888888888",
       "LOJA FECHADA 16", "000045678"},
      {"short M text", "M8888", "45678", "8888           ", std::string(16, ' '), "000045678"},
      {"M text of 49 characters", "M" + std::string(48, '7'), "45678", kEstab,
       "Aprovado        ", "000045678"},
      {"long host reference", "", "123456789012", kEstab, "Aprovado        ", "123456789"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    const std::string nsu = Registra();
    Inclui(nsu, "0305", kEmpresa);
    auto campos = Resposta(nsu, "00");
    campos.back().valor = c.campo127;  // field 127 is the last
    if (!c.campo62.empty()) campos.insert(campos.end() - 1, Elemento{62, c.campo62});
    Processa("0210", campos);
    const auto m = Proxima();
    const auto itens = Itens(m);
    ASSERT_GE(itens.size(), 2u);
    EXPECT_EQ(Texto(itens[0]), c.texto.size() < 16 ? c.texto + std::string(16 - c.texto.size(), ' ')
                                                   : c.texto);
    const std::string h = TextoItem(itens, 'H');
    ASSERT_EQ(h.size(), kTamBlocoResultadoHost);
    EXPECT_EQ(h.substr(21, 15), c.estab);
    EXPECT_EQ(h.substr(12, 9), c.referencia);
    // The expected value drops its leading zeros because the log holds the unpadded reference:
    // 000045678 in 'H' is 45678 in the record.
    EXPECT_EQ(Le(nsu).Texto(kCampoNsuHost), c.referencia.substr(c.referencia.find_first_not_of('0')));
  }
}

TEST(RespostaHost, ItensDeImpressaoQueNaoCabemFicamDeFora) {
  ContextoModulo ctx;
  TrabalhoMsgHost t;
  t.lido.DefineByte(kCampoCodigoFuncao, '0');
  t.temResposta = true;
  t.resposta = "00";
  t.textoDisplay = "Aprovado        ";
  ItensComplementaresHost itens;
  // Forty lines of 37 or 38 characters are more than the reply can hold, so the builder has to
  // leave some out.
  for (int i = 0; i < 40; ++i) {
    const std::string linha = "LINHA " + std::to_string(i) + std::string(30, '.');
    AcrescentaServico(itens.impressao, 'I', wire::ComoBytes(linha));
  }
  // In both ready-made items the first byte counts what follows it, tag included: 7 for 'U' and
  // its six bytes, 13 for 'Z' and its twelve. A wrong count would throw off the reading of the
  // items after it.
  itens.servicoU = {7, 'U', 51, 0, '0', '3', '0', '7'};
  itens.servicoZ = {13, 'Z', '0', '3', '0', '5', '0', '5', '0', '0', '0', '1', '5', '1'};
  const size_t n = MontaRespostaHost(ctx, t, 0, 0x200, itens);
  EXPECT_LE(n, kTamMaxRespostaHost);
  // A line from number 10 on takes 40 bytes: count, tag and 38 characters. Fewer than 40 bytes
  // left means that no further line would have fitted, so none was dropped too early.
  EXPECT_GT(n, kTamMaxRespostaHost - 40);
  std::span<const uint8_t> dados;
  ASSERT_EQ(DadosMensagemPdv(ctx.resposta, dados), kMsgOk);
  EXPECT_EQ(kTamCabecalhoPdv + dados.size(), n);
  // Whole items in their order, the last ones dropped; 'U', 'H' and 'Z' always there.
  std::string tags;
  LeitorServicos leitor(dados);
  ServicoResposta s;
  while (leitor.Proximo(s) == 1) tags += static_cast<char>(s.tag);
  EXPECT_EQ(tags.front(), 'D');
  EXPECT_EQ(tags.substr(tags.size() - 3), "UHZ");
  EXPECT_GT(tags.size(), 30u);
  // With nothing dropped there would be 1 + 40 + 3 = 44 items, so a smaller count proves that
  // lines were left out.
  EXPECT_LT(tags.size(), 44u);
  // The first tag after 'D' that is not 'I' must be the 'U' three places from the end, so nothing
  // else is mixed in with the lines.
  EXPECT_EQ(tags.find_first_not_of('I', 1), tags.size() - 3);
}

TEST(RespostaHost, TabelaDeRespostas) {
  EXPECT_EQ(TextoRespostaHost("00"), "Aprovado        ");
  EXPECT_EQ(TextoRespostaHost("81"), "Ligue Atend -581");
  EXPECT_EQ(TextoRespostaHost("91"), "Banco Fora    91");
  // An empty result means the table has no text for the code. The reply then needs another source,
  // as with 42 in the declines test, where the code itself is displayed.
  EXPECT_EQ(TextoRespostaHost("05"), "");
  EXPECT_EQ(TextoRespostaHost("N4"), "");
}

}  // namespace
