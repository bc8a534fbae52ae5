/*
 * Keeps the operator lists of each network, filled from the modules' table loads, and answers the
 * terminals' query from them. CarregaOperadoras picks the default list or a company's, removes the
 * network's old node and appends a rebuilt one, with a dump after each of the two steps.
 * RespondeOperadoras has SerializaOperadoras turn the nodes into bytes under the open-company
 * mutex, then builds and sends the reply from those bytes once the mutex is released.
 */
#include "terminal_manager/operators/operadoras.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>

#include "basico/monitor.h"
#include "basico/os2/caminho.h"
#include "basico/os2/tempo.h"
#include "terminal_manager/companies/empresas_abertas.h"
#include "terminal_manager/config/configuracao.h"
#include "terminal_manager/config/versao.h"
#include "terminal_manager/intake/respostas_locais.h"
#include "wire/bytes_le.h"
#include "wire/classes_funcao.h"
#include "wire/servico_resposta.h"

namespace {

constexpr uint8_t kMarcaItemLongo = 1;
constexpr uint8_t kTagItemLongo = 'X';
constexpr uint8_t kTagContagem = 'C';
constexpr size_t kTamCabecaItemLongo = 4;  // 1, 'X', n
constexpr size_t kTamCabecaNos = 3;        // 'C' and the 2-digit count
constexpr size_t kTamNumeroRede = 3, kTamContagem = 2;

// The code ends at its first NUL or, without one, at the end of the field. The view points into
// the message, which must outlive it.
std::string_view Codigo(std::span<const uint8_t> campo) {
  std::string_view c(reinterpret_cast<const char*>(campo.data()), campo.size());
  return c.substr(0, c.find('\0'));
}

}  // namespace

// Reading stops at the first character that is no digit or at the end of the text: "12A" gives 12,
// and a text with no leading digit gives 0, not -1. With at most five digits the value cannot
// overflow.
int NumeroDeTexto(std::span<const uint8_t> texto, int n) {
  if (n < 0 || n >= 6) return -1;
  int v = 0;
  for (int i = 0; i < n && static_cast<size_t>(i) < texto.size(); ++i) {
    const uint8_t c = texto[static_cast<size_t>(i)];
    if (c < '0' || c > '9') break;
    v = v * 10 + (c - '0');
  }
  return v;
}

// Digits are set from the right and what is left over is dropped, so 1234 with n = 3 gives "234".
// A negative number counts as 0.
std::string TextoDeNumero(int numero, int n) {
  if (n < 0 || n >= 6) return "*";
  std::string s(static_cast<size_t>(n), '0');
  unsigned v = numero < 0 ? 0u : static_cast<unsigned>(numero);
  for (int i = n - 1; i >= 0; --i, v /= 10) s[static_cast<size_t>(i)] = static_cast<char>('0' + v % 10);
  return s;
}

void DumpOperadoras(const ConfigLanvek& cfg, const char* rotulo, const ListaOperadoras& lista,
                    std::string_view empresa) {
  if (!cfg.HabilitaDumpRanges.get()) return;
  std::tm h{};
  HoraLocalAgora(h);
  char nome[64];
  std::snprintf(nome, sizeof nome, "/zelto/audit/operadoras-%04d%02d%02d.txt", h.tm_year + 1900,
                h.tm_mon + 1, h.tm_mday);
  std::FILE* f = std::fopen(ResolveCaminho(nome).c_str(), "a");
  if (f == nullptr) return;
  const std::string e(empresa);
  std::fprintf(f, "----- %02d/%02d/%04d - %02d:%02d:%02d %s (%s) -----\n", h.tm_mday, h.tm_mon + 1,
               h.tm_year + 1900, h.tm_hour, h.tm_min, h.tm_sec, rotulo, e.c_str());
  std::fflush(f);
  for (const NoOperadoras& no : lista.nos) {
    std::fprintf(f, "Rede: %03d, Qtde= %d \n", no.redeAutorizadora, static_cast<int>(no.registros.size()));
    std::fflush(f);
    for (const RegistroOperadora& r : no.registros) {
      // The name bytes need not end in NUL, so they go through a string before %s prints them, up
      // to their first NUL.
      const std::string nomeOperadora(r.begin() + kTamNumeroRede, r.end());
      std::fprintf(f, "%03d: %s\n", NumeroDeTexto(r, 3), nomeOperadora.c_str());
      std::fflush(f);
    }
  }
  std::fclose(f);
}

void CarregaOperadoras(ContextoOperadoras& c, int modulo, std::span<const uint8_t> msg) {
  std::span<const uint8_t> dados;
  if (DadosMensagemPdv(msg, dados) != kMsgOk) return;
  const std::string_view empresa = Codigo(msg.subspan(kPosEmpresa, kTamCodigoEmpresa));
  ListaOperadoras* lista = &c.padrao;
  if (empresa.substr(0, 1) != "*") {
    lanvek::EmpresaAberta* e =
        c.empresas.ProcuraEmpresaAberta(empresa, Codigo(msg.subspan(kPosTerminal, kTamCodigoTerminal)));
    if (e == nullptr) return;  // a company that is not open has no list to fill
    // The first load for this entry makes its list; later loads reuse it.
    if (!e->operadoras) e->operadoras = std::make_shared<ListaOperadoras>();
    lista = e->operadoras.get();
  }

  std::vector<ServicoResposta> itens;
  LeitorServicos leitor(dados);
  ServicoResposta item;
  while (leitor.Proximo(item) == 1) itens.push_back(item);
  int rede = modulo;
  size_t primeiro = 0;
  // The bytes 0x40 '0' '1' '2' set the network to 12, and the records are then taken from the
  // second item on. Without such an item the module's number stands.
  if (!itens.empty() && itens[0].tag == kServicoOperadora && itens[0].dados.size() == 4 &&
      itens[0].dados[0] == kRedeNoItemOperadora) {
    rede = NumeroDeTexto(itens[0].dados.subspan(1), 3);
    primeiro = 1;
  }

  // The old node goes before the new records are checked, so a load without a usable record takes
  // the network out of the list.
  std::erase_if(lista->nos, [&](const NoOperadoras& no) { return no.redeAutorizadora == rede; });
  DumpOperadoras(c.cfg, "Apos limpeza", *lista, empresa);
  NoOperadoras novo;
  novo.redeAutorizadora = static_cast<uint16_t>(rede);
  for (size_t i = primeiro; i < itens.size(); ++i) {
    // A record is 23 bytes; a shorter item would be read past its end.
    if (itens[i].tag != kServicoOperadora || itens[i].dados.size() < kTamRegistroOperadora) continue;
    RegistroOperadora r;
    std::copy_n(itens[i].dados.begin(), kTamRegistroOperadora, r.begin());
    novo.registros.push_back(r);
  }
  if (!novo.registros.empty()) lista->nos.push_back(std::move(novo));
  DumpOperadoras(c.cfg, "Apos insercao", *lista, empresa);
}

// Both `saida` and `nos` go on from the caller's values, so a second call shares the byte limit
// and the node count with the first.
bool SerializaOperadoras(std::vector<uint8_t>& saida, const ListaOperadoras& lista, int& nos,
                         size_t limite) {
  bool inteira = true;
  for (const NoOperadoras& no : lista.nos) {
    // A node with more than 99 operators goes with its first 99, and the result turns false
    // although the loop carries on.
    const size_t qtd = std::min<size_t>(no.registros.size(), kMaxContagemOperadoras);
    // Two operators take 3 + 2 + 2 * 23 = 51 bytes.
    const size_t ocupa = kTamNumeroRede + kTamContagem + qtd * kTamRegistroOperadora;
    // The first node that does not fit ends the list, even if a smaller one follows; a node is
    // never split.
    if (nos >= kMaxContagemOperadoras || saida.size() + ocupa > limite) return false;
    if (qtd < no.registros.size()) inteira = false;
    const std::string cabeca =
        TextoDeNumero(no.redeAutorizadora, kTamNumeroRede) + TextoDeNumero(static_cast<int>(qtd), kTamContagem);
    saida.insert(saida.end(), cabeca.begin(), cabeca.end());
    for (size_t i = 0; i < qtd; ++i)
      saida.insert(saida.end(), no.registros[i].begin(), no.registros[i].end());
    ++nos;
  }
  return inteira;
}

void RespondeOperadoras(ContextoRecepcao& ctx, const TravaPedidos& t, std::vector<uint8_t>& msg,
                        SessaoPdv& sessao) {
  if (ctx.operadoras == nullptr || msg.size() < kTamCabecalhoPdv) {
    RespondeSubFuncaoInvalida(ctx, t, msg, sessao);
    return;
  }
  ContextoOperadoras& c = *ctx.operadoras;
  const std::string& versao = c.versao.VersaoResposta;
  // Room for the nodes: the reply, its length word and the version item within 4,096.
  const size_t fixo = 2 + kTamCabecalhoPdv + kTamCabecaItemLongo + kTamCabecaNos + 2 + versao.size();
  // Tested first because the subtraction is unsigned and would wrap to a huge limit.
  const size_t limite = kMaxRespostaOperadoras > fixo ? kMaxRespostaOperadoras - fixo : 0;
  std::vector<uint8_t> nos;
  int quantidade = 0;
  bool inteira;
  {
    // The mutex covers only the copying into `nos`; a load may change the lists as soon as the
    // block ends.
    GuardaMutex empresas(ctx.mtxEmpresas());
    inteira = SerializaOperadoras(nos, c.padrao, quantidade, limite);
    // The query looks the entry up by company alone, while a load also gives the terminal. Its
    // nodes are added only when the default list went in whole.
    const lanvek::EmpresaAberta* e =
        c.empresas.ProcuraEmpresaAberta(Codigo(std::span<const uint8_t>(msg).subspan(kPosEmpresa, kTamCodigoEmpresa)));
    if (inteira && e != nullptr && e->operadoras)
      inteira = SerializaOperadoras(nos, *e->operadoras, quantidade, limite);
  }
  if (!inteira) {
    char texto[96];
    std::snprintf(texto, sizeof texto, "Tabela de operadoras cortada: %d redes, %zu bytes enviados",
                  quantidade, nos.size());
    EnviaMsgMonitor(texto);
  }
  if (quantidade == 0) {
    const ItemResposta itens[] = {{kServicoTexto, wire::ComoBytes(std::string_view(kTextoSemOperadoras))}};
    MontaResposta(ctx, t, kClasseRespostaErro, msg, sessao, itens);
    return;
  }

  std::vector<uint8_t> resposta(msg.begin(), msg.begin() + kTamCabecalhoPdv);
  // The item's length counts the 'C' and the two count digits too: one node of two operators gives
  // 51 + 3 = 54.
  const size_t n = nos.size() + kTamCabecaNos;
  resposta.push_back(kMarcaItemLongo);
  resposta.push_back(kTagItemLongo);
  resposta.resize(resposta.size() + 2);
  wire::GravaU16(resposta, kTamCabecalhoPdv + 2, static_cast<uint16_t>(n));
  resposta.push_back(kTagContagem);
  const std::string contagem = TextoDeNumero(quantidade, kTamContagem);
  resposta.insert(resposta.end(), contagem.begin(), contagem.end());
  resposta.insert(resposta.end(), nos.begin(), nos.end());
  (void)AcrescentaServico(resposta, kServicoVersao, wire::ComoBytes(versao));  // fits: counted above
  resposta[kPosClasse] = kClasseRespostaLocal;
  // Written last, since it must also cover the version item.
  wire::GravaU16(resposta, kPosTamDados, static_cast<uint16_t>(resposta.size() - kTamCabecalhoPdv));
  EnviaMensagem(ctx, t, resposta, sessao);
}
