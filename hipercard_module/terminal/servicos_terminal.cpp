#include "hipercard_module/terminal/servicos_terminal.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "basico/bandeiras.h"
#include "basico/os2/caminho.h"
#include "hipercard_module/companies/estabelecimentos.h"
#include "hipercard_module/contexto_modulo.h"
#include "hipercard_module/host/dados_pedido_host.h"
#include "hipercard_module/pending/pendentes.h"
#include "hipercard_module/terminal/campos_pedido.h"
#include "hipercard_module/terminal/carga_bins.h"
#include "hipercard_module/terminal/desfechos.h"
#include "hipercard_module/terminal/resposta_pdv.h"
#include "txlog/leitor_log.h"
#include "wire/cabecalho_pdv.h"
#include "wire/classes_funcao.h"
#include "wire/servico_resposta.h"

namespace {

constexpr uint8_t kServicoBloco1 = '1';
constexpr uint8_t kServicoBloco2 = '2';
constexpr uint8_t kServicoTratamento = '5';
constexpr std::string_view kTextoTrat2 = "TRAT:2";
constexpr size_t kTamCartaoComTrilha = 20;  // a card text this long carries its expiry
constexpr size_t kPosSequenciaPdv = 15;
constexpr int kTipoBandeiraCredito = 0;

// A switch of the parameter block as the blocks show it: a byte never read is '0'.
char Chave(std::span<const uint8_t, kTamParametrosEmpresa> p, size_t pos) {
  return p[pos] == 0 ? '0' : static_cast<char>(p[pos]);
}

void Copia(std::string& bloco, size_t pos, std::span<const uint8_t, kTamParametrosEmpresa> p,
           size_t de, size_t n) {
  for (size_t i = 0; i < n; ++i) bloco[pos + i] = Chave(p, de + i);
}

// The last four characters of the card number (the text before '='), '0'-filled on the
// left when it is shorter.
std::string UltimosQuatro(std::string_view cartao) {
  const std::string_view numero = cartao.substr(0, cartao.find('='));
  if (numero.size() >= 4) return std::string(numero.substr(numero.size() - 4));
  return std::string(4 - numero.size(), '0') + std::string(numero);
}

// Where block 1 of each form puts the fields both forms carry.
struct LeiauteBloco1 {
  size_t tamanho;
  int digitosModulo;   // the module number, at the start
  size_t trilha;       // '1' when the card text carries its expiry, then its last four digits
  size_t capturaTaxa;  // the service-fee capture switch
  size_t parcelas;     // two characters
  size_t taxaServico;  // four characters
};
constexpr LeiauteBloco1 kBloco1Longo{kTamBloco1Longo, 4, 9, 15, 18, 20};
constexpr LeiauteBloco1 kBloco1Curto{kTamBloco1Curto, 2, 2, 8, 11, 13};

std::string MontaBloco1(const LeiauteBloco1& l, std::span<const uint8_t, kTamParametrosEmpresa> p,
                        std::string_view cartao) {
  std::string bloco(l.tamanho, '0');
  unsigned limite = 1;
  for (int i = 0; i < l.digitosModulo; ++i) limite *= 10;
  char texto[16];
  std::snprintf(texto, sizeof texto, "%0*u", l.digitosModulo, kNumeroModulo % limite);
  bloco.replace(0, static_cast<size_t>(l.digitosModulo), texto, static_cast<size_t>(l.digitosModulo));
  if (cartao.size() >= kTamCartaoComTrilha) {
    bloco[l.trilha] = '1';
    bloco.replace(l.trilha + 1, 4, UltimosQuatro(cartao));
  }
  bloco[l.capturaTaxa] = Chave(p, kParamCapturaTaxaDeServico);
  Copia(bloco, l.parcelas, p, kParamNumeroParcelasTexto, 2);
  Copia(bloco, l.taxaServico, p, kParamTaxaServicoTexto, 4);
  return bloco;
}

bool MesmoCodigo(std::span<const uint8_t> campo, std::string_view codigo, size_t n) {
  return campo.size() >= n && codigo.size() == n && std::memcmp(campo.data(), codigo.data(), n) == 0;
}

// Newest first, the terminal's last transaction of the company in the day file of
// `mmdd`: network 51, this terminal and company, not a sign-on. The scan stays open on
// it when found; closed otherwise.
bool ProcuraUltimaTransacao(ContextoModulo& ctx, LeituraLog& leitura, std::string_view empresa,
                            std::string_view terminal, std::string_view mmdd, RegistroLog& r) {
  if (AbreLeituraLog(ctx.log, leitura, empresa, mmdd, DirecaoLeitura::Tras) != 0) return false;
  while (LeProximoRegistroLog(ctx.log, leitura, r) == 0) {
    if (r.Rede() == kRedeHipercard && r.Byte(kCampoCodigoFuncao) != kFuncaoSignOn &&
        MesmoCodigo(r.Campo(kCampoTerminal), terminal, kTamCodigoTerminal) &&
        MesmoCodigo(r.Campo(kCampoEmpresa), empresa, kTamCodigoEmpresa))
      return true;
  }
  FechaLeituraLog(leitura);
  r.Limpa();
  return false;
}

void TrnNaoExiste(ContextoModulo& ctx) {
  RespondePdv(ctx, kClasseRecusa, kTextoTrnNaoExiste, "FF");
}

int Digitos2(std::string_view t, size_t pos) {
  const char a = t[pos], b = t[pos + 1];
  if (a < '0' || a > '9' || b < '0' || b > '9') return -1;
  return (a - '0') * 10 + (b - '0');
}

}  // namespace

// ---- Open and close ----------------------------------------------------------------------

void AbreTerminal(ContextoModulo& ctx) {
  CabecalhoPdvLeitura cab;
  if (CabecalhoPdvLeitura::Abre(ctx.Pedido(), cab) != kMsgOk) return;
  const bool responde = cab.codigoFuncao() == kFuncAberturaTerminal;
  int indice = -1;
  if (ctx.empresas.ProcuraEstabelecimento(cab.textoEmpresa(), indice) == kEstabNaoCarregado) {
    // A load answers itself (when asked to); a failed one has nothing more to do here.
    (void)CarregaEmpresa(ctx, indice, responde);
    return;
  }
  if (responde)
    EnviaRespostaTerminalAberto(ctx, indice);
  else
    // A terminal manager started after the company was loaded asks for its tables this
    // way: it must get the company's ranges, not only the capability item.
    EnviaListaBins(ctx, cab.textoEmpresa());
}

void FechaTerminal(ContextoModulo& ctx) {
  if (ctx.pedido[kPosCodigoFuncao] == kFuncFechamentoTerminal)
    RespondePdv(ctx, kClasseAceito, kTextoTerminalFechado, "00");
}

// ---- Reload -------------------------------------------------------------------------------

void RecarregaConfiguracao(ContextoModulo& ctx, std::string_view empresa) {
  // A reload has no reply: an entry that cannot be reloaded is simply left as it is.
  if (empresa == kEmpresaTodas) {
    for (size_t i = 0; i < ctx.empresas.Quantidade(); ++i)
      (void)RecarregaEmpresa(ctx, static_cast<int>(i));
    return;
  }
  int indice = -1;
  if (!CodigoEmpresaValido(empresa, true)) return;
  if (ctx.empresas.ProcuraEstabelecimento(empresa, indice) == kEstabNaoCarregado) return;
  (void)RecarregaEmpresa(ctx, indice);
}

// ---- Special treatment ----------------------------------------------------------------------

std::string TextoCartaoEspecial(std::string_view campo) {
  std::string trilha;
  LeSubcampo(campo, trilha);
  if (!trilha.empty() && trilha[0] == ';') trilha.erase(0, 1);
  return trilha;
}

BlocosTratamentoEspecial MontaBlocosTratamentoEspecial(
    std::span<const uint8_t, kTamParametrosEmpresa> p, std::string_view cartao, int bandeira,
    bool longo) {
  BlocosTratamentoEspecial b;
  if (longo) {
    b.bloco1 = MontaBloco1(kBloco1Longo, p, cartao);
    const int codigo = bandeira >= 0 && bandeira <= 99999 ? bandeira : kBandeiraPadraoHipercard;
    char texto[16];
    std::snprintf(texto, sizeof texto, "%05d", codigo);
    b.bloco1.replace(4, 5, texto, 5);
    b.bloco1[40] = Chave(p, kParamCapturaCodigoSeguranca);

    b.bloco2.assign(kTamBloco2Longo, '0');
    b.bloco2[5] = Chave(p, kParamCancelamento);
    b.bloco2[6] = Chave(p, kParamPreAutorizacao);
  } else {
    b.bloco1 = MontaBloco1(kBloco1Curto, p, cartao);
    b.bloco2.assign(kTamBloco2Curto, '0');
  }
  b.bloco2[0] = Chave(p, kParamCreditoVista);
  b.bloco2[1] = Chave(p, kParamParceladoJurosEstabelecimento);
  b.bloco2[2] = Chave(p, kParamParceladoJurosEmissor);
  return b;
}

void TrataTransacaoEspecial(ContextoModulo& ctx) {
  CabecalhoPdvLeitura cab;
  if (CabecalhoPdvLeitura::Abre(ctx.Pedido(), cab) != kMsgOk) return;
  const std::span<const uint8_t> dados = DadosPedido(ctx);
  const auto tipo = CampoDados(dados, 0);
  if (!tipo || tipo->empty() || (*tipo)[0] != '0') {
    RespondePdv(ctx, kClasseRecusa, kTextoDadosInvalidos, "S4");
    return;
  }
  // The flow made the request's company current; without it there is nothing to show.
  if (!ctx.empresaCorrente.Definida() || ctx.empresaCorrente.empresa != cab.textoEmpresa()) {
    MontaRespostaNaoExisteConf(ctx);
    return;
  }
  std::string cartao = TextoCartaoEspecial(CampoDados(dados, 1).value_or(std::string_view()));
  std::string numero = cartao.substr(0, cartao.find('='));
  const int bandeira =
      ctx.bandeiraHabilitada ? ObtemBandeira(kTipoBandeiraCredito, numero.c_str()) : -1;
  const bool longo = cab.versao() == kVersao0300;
  const BlocosTratamentoEspecial b = MontaBlocosTratamentoEspecial(
      std::span<const uint8_t, kTamParametrosEmpresa>(ctx.empresaCorrente.parametros), cartao,
      bandeira, longo);
  std::fill(cartao.begin(), cartao.end(), '\0');
  std::fill(numero.begin(), numero.end(), '\0');

  std::vector<uint8_t>& r = ctx.resposta;
  r.assign(ctx.pedido.begin(), ctx.pedido.begin() + kTamCabecalhoPdv);
  r[kPosClasse] = kClasseAceito;
  AcrescentaServico(r, kServicoBloco1, wire::ComoBytes(std::string_view(b.bloco1)));
  AcrescentaServico(r, kServicoBloco2, wire::ComoBytes(std::string_view(b.bloco2)));
  if (longo) AcrescentaServico(r, kServicoTratamento, wire::ComoBytes(kTextoTrat2));
  wire::GravaU16(r, kPosTamDados, static_cast<uint16_t>(r.size() - kTamCabecalhoPdv));
  EnviaResposta(ctx);
}

// ---- The class-2 query ----------------------------------------------------------------------

bool MmddDoTextoData(std::string_view t, std::string& mmdd, int& ano) {
  if (t.size() != 8 || t[2] != '/' || t[5] != '/') return false;
  const int mes = Digitos2(t, 0), dia = Digitos2(t, 3), aa = Digitos2(t, 6);
  if (mes < 1 || mes > 12 || dia < 1 || dia > 31 || aa < 0) return false;
  mmdd = std::string(t.substr(0, 2)) + std::string(t.substr(3, 2));
  ano = aa;
  return true;
}

std::string DiaAnteriorMmdd(std::string_view mmdd, int& ano) {
  int mes = mmdd.size() >= 4 ? Digitos2(mmdd, 0) : -1;
  int dia = mmdd.size() >= 4 ? Digitos2(mmdd, 2) : -1;
  if (mes < 0 || dia < 0) return "0000";
  if (--dia <= 0) {
    if (--mes <= 0) {
      mes = 12;
      ano = ano <= 0 ? 99 : ano - 1;
    }
    static constexpr int kDias[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    dia = (mes == 2 && ano % 4 == 0) ? 29 : kDias[(mes - 1) % 12];
  }
  char s[8];
  std::snprintf(s, sizeof s, "%02d%02d", mes % 100, dia % 100);
  return s;
}

void TrataConsultaTrn(ContextoModulo& ctx) {
  CabecalhoPdvLeitura cab;
  if (CabecalhoPdvLeitura::Abre(ctx.Pedido(), cab) != kMsgOk) return;
  const std::string empresa(cab.textoEmpresa());
  const std::string terminal(cab.textoTerminal());
  if (!CodigoEmpresaValido(empresa)) {
    TrnNaoExiste(ctx);
    return;
  }
  std::string mmdd;
  int ano = 0;
  if (!MmddDoTextoData(ctx.dataTexto, mmdd, ano)) {
    AtualizaDataTexto(ctx);
    if (!MmddDoTextoData(ctx.dataTexto, mmdd, ano)) {
      TrnNaoExiste(ctx);
      return;
    }
  }

  // 1: today's log, then the day before.
  RegistroLog r;
  LeituraLog leitura;
  bool achou = ProcuraUltimaTransacao(ctx, leitura, empresa, terminal, mmdd, r);
  if (!achou) achou = ProcuraUltimaTransacao(ctx, leitura, empresa, terminal, DiaAnteriorMmdd(mmdd, ano), r);

  enum class Resposta { TrnNaoExiste, Nenhuma, Cabecalho } resposta = Resposta::TrnNaoExiste;
  if (achou) {
    const auto esperado = static_cast<uint8_t>(r.Byte(kCampoSequenciaPdv) + 1);
    if (r.Estado() == kEstadoEnviadoHost) {
      // 3: still with the host; its answer or its time-out will tell the terminal.
      resposta = Resposta::Nenhuma;
    } else if (r.Estado() == kEstadoAprovado && ctx.pedido[kPosSequenciaPdv] == esperado &&
               r.Rede() == kRedeHipercard) {
      // 4: approved, and the terminal never saw the outcome: undo it with the host.
      EnviaDesfazimento(ctx, r.Texto(kCampoNsu), empresa, leitura.Mmdd());
      r.DefineByte(kCampoEstado, kEstadoDesfeito);
      // The 0420 has gone whatever the rewrite gives; a record left in state 2 is still
      // one the administrator can settle, and the terminal is answered all the same.
      (void)RegravaRegistroCorrente(ctx.log, leitura, r);
      resposta = Resposta::Cabecalho;
    }
  }
  FechaLeituraLog(leitura);
  r.Limpa();

  switch (resposta) {
    case Resposta::Nenhuma:
      return;
    case Resposta::Cabecalho:
      MontaRespostaCabecalho(ctx, kClasseAceito);
      EnviaResposta(ctx);
      return;
    case Resposta::TrnNaoExiste:
      TrnNaoExiste(ctx);
      return;
  }
}
