/*
 * Finds and reads the extension record that belongs to a log record, and turns its fixed-offset
 * texts into product names, amounts and a logical terminal. Each reader builds a path from the
 * current company and date, takes the record number from the log record and goes through
 * LeRegistroExtensao, which tells a file that did not open from a record that is not whole.
 * NovoRegistro must run first for each log record, since it drops what the previous one left.
 * Network 125 data is then kept in the reader, so that classifying and naming share one read.
 */
#include "report/log/extensoes.h"

#include <cstdio>

#include "basico/os2/arquivo.h"
#include "basico/os2/caminho.h"
#include "report/log/textos.h"

namespace {

std::string TextoDe(const std::vector<uint8_t>& registro, size_t offset, size_t largura) {
  // Tested first because subspan with an offset past the end is undefined.
  if (offset >= registro.size()) return "";
  return TextoAte(std::span<const uint8_t>(registro).subspan(offset), largura);
}

}  // namespace

std::string CaminhoExtensao(const LocalExtensoes& local, std::string_view sufixo) {
  if (local.porEmpresa && !CodigoEmpresaValido(local.empresa)) return "";
  int d, m, a;
  // Only the first ten characters are parsed, so text after the date is ignored. "05/11/2024"
  // gives "ext_1105." plus the suffix.
  if (!LeData(std::string_view(local.data).substr(0, 10), d, m, a)) return "";
  char nome[32];
  std::snprintf(nome, sizeof nome, "ext_%02d%02d.", m, d);
  if (!local.porEmpresa) return ResolveAbaixo(local.diretorioLog, nome + std::string(sufixo));
  return ResolveAbaixo(local.diretorioLog, "empresas\\" + local.empresa + "\\" + nome + std::string(sufixo));
}

uint16_t NumeroRegistroExtensao(const RegistroLog& r) {
  // Low byte first: bytes 0x34 and 0x12 give 0x1234, record 4660.
  return static_cast<uint16_t>(r.Byte(kCampoComplemento) |
                               (r.Bytes()[kCampoComplemento.offset + 1] << 8));
}

bool LeRegistroExtensao(const std::string& caminho, uint16_t n, size_t tamRegistro, size_t tamanho,
                        std::vector<uint8_t>& registro) {
  // Sized and zeroed before any return, so the buffer has `tamanho` bytes even when the result is
  // false.
  registro.assign(tamanho, 0);
  if (caminho.empty()) return false;
  ArquivoAberto arquivo;
  if (AbreArquivo(CaminhoResolvido(caminho), ABRE_EXISTENTE | ABRE_SO_LEITURA, arquivo.Endereco()) != 0)
    return false;
  // Records count from zero and are spaced by their full size, even when less is read: record 3 of
  // a .125 file starts at 3 x 2,314 = 6,942.
  const int64_t posicao = static_cast<int64_t>(n) * static_cast<int64_t>(tamRegistro);
  ULONG lidos = 0;
  if (PosicionaArquivo(arquivo.get(), posicao, POSICAO_INICIO, nullptr) != 0 ||
      DosRead(arquivo.get(), registro.data(), static_cast<ULONG>(tamanho), &lidos) != 0 ||
      lidos != tamanho)
    registro.assign(tamanho, 0);  // never a part of a record, nor an earlier one's bytes
  // True means only that the file opened. Le125 relies on this: it tries the .v41 file after a
  // failed open, not after an empty record.
  return true;
}

std::string LeitorExtensoes::Caminho(std::string_view sufixo) const {
  // Without a `Local` hook the path is empty, which LeRegistroExtensao answers with false.
  return Local ? CaminhoExtensao(Local(), sufixo) : std::string();
}

ExtensoesRegistro LeitorExtensoes::NovoRegistro(const RegistroLog& r, CamposRegistro& c) {
  TerminalLogico.clear();
  // A fee the reader set for a record that was not listed belongs to no other record.
  c.TaxaEmbarque.clear();
  // Forces a new read even when the next log record carries the same number and path.
  lido125_ = false;
  ExtensoesRegistro ext;
  if (r.Rede() == 4) {
    const std::string caminho = Caminho("004");
    ExisteExtensao004 = !caminho.empty() && ExisteArquivo(CaminhoResolvido(caminho)) != 0;
  } else if (r.Rede() == 125) {
    const DadosExtensao125& d = Le125(r);
    ext.temExtensao125 = !d.valorSaque.empty();
    ext.indicadorParcelamento125 = d.indicadorParcelamento;
  }
  return ext;
}

bool LeitorExtensoes::LeExtensao004(const RegistroLog& r, CamposRegistro& c) {
  ArquivoExtensao = Caminho("004");
  std::vector<uint8_t> registro;
  // A failed open leaves the amount as it was, which is why VerificaExtensao004 clears it before
  // calling.
  if (LeRegistroExtensao(ArquivoExtensao, NumeroRegistroExtensao(r), kTamExtensao004, kTamExtensao004,
                         registro))
    c.ValorSaqueExtensao = TextoDe(registro, 146, 13);
  return true;
}

bool LeitorExtensoes::VerificaExtensao004(const RegistroLog& r, CamposRegistro& c) {
  c.ValorSaqueExtensao.clear();
  if (r.Rede() != 4) return false;
  LeExtensao004(r, c);
  return !c.ValorSaqueExtensao.empty();
}

const DadosExtensao125& LeitorExtensoes::Le125(const RegistroLog& r) {
  const uint16_t n = NumeroRegistroExtensao(r);
  std::string caminho = Caminho("125");
  // The path holds the company and date, so a change of either misses the kept record. The key
  // stays the .125 path even when the data came from the .v41 file. The returned reference is to a
  // member that the next read overwrites.
  if (lido125_ && numero125_ == n && caminho125_ == caminho) return dados125_;
  lido125_ = true;
  numero125_ = n;
  caminho125_ = caminho;
  dados125_ = DadosExtensao125{};
  std::vector<uint8_t> registro;
  bool aberto = LeRegistroExtensao(caminho, n, kTamExtensao125, edicao_->tamLidoExtensao125, registro);
  if (!aberto && edicao_->extensaoV41) {
    caminho = Caminho("v41");
    aberto = LeRegistroExtensao(caminho, n, kTamExtensaoV41, kTamLidoExtensao125, registro);
  }
  ArquivoExtensao = caminho;
  if (!aberto) return dados125_;
  dados125_.aberto = true;
  dados125_.produto = TextoDe(registro, 0, 21);
  dados125_.terminalLogico = TextoDe(registro, 35, 9);
  // Indexed directly, so the length read must stay above 96 bytes.
  dados125_.indicadorParcelamento = registro[96];
  dados125_.valorSaque = TextoDe(registro, 130, 13);
  dados125_.taxaEmbarque = TextoDe(registro, 183, 11);
  return dados125_;
}

std::string LeitorExtensoes::NomeProdutoExt125(const RegistroLog& r, CamposRegistro& c) {
  const DadosExtensao125& d = Le125(r);
  IndicadorParcelamento125 = d.indicadorParcelamento;
  // The indicator is already set to 0 here, but the amounts and TerminalLogico keep their values.
  if (!d.aberto) return "Cielo";
  c.ValorSaqueExtensao = d.valorSaque;
  if (!d.taxaEmbarque.empty()) c.TaxaEmbarque = EditaValor(d.taxaEmbarque);
  TerminalLogico = d.terminalLogico;
  return d.produto;
}

bool LeitorExtensoes::TemExtensao125(const RegistroLog& r, CamposRegistro& c) {
  c.ValorSaqueExtensao.clear();
  if (r.Rede() != 125) return false;
  // Called for the fields it fills; the product name is dropped.
  NomeProdutoExt125(r, c);
  return !c.ValorSaqueExtensao.empty();
}

std::string LeitorExtensoes::NomeProdutoExt005(const RegistroLog& r) {
  const int f = r.Byte(kCampoCodigoFuncao);
  const char* padrao = (f >= 32 && f <= 47) ? "MAESTRO" : (f >= 48 && f <= 63) ? "MASTERCARD" : "REDECARD";
  const uint16_t n = NumeroRegistroExtensao(r);
  // Comes before the function code's default is used: code 35 with record number 0 still gives
  // "REDECARD", and ArquivoExtensao is not touched.
  if (n == 0) return "REDECARD";
  ArquivoExtensao = Caminho("005");
  std::vector<uint8_t> registro;
  if (!LeRegistroExtensao(ArquivoExtensao, n, kTamExtensao005, kTamExtensao005, registro)) return padrao;
  const std::string nome = TextoDe(registro, 0, 11);
  if (nome.empty() && edicao_->extensao005VaziaRedecard) return "REDECARD";
  // The trimmed, upper-cased copy serves the comparison only; a name that matches nothing is
  // returned as read.
  const std::string comparado = MaiusculasAscii(Apara(nome));
  if (comparado == "CDC" || comparado == "MAESTRO-C" || comparado == "MAESTROCP") return "MAESTRO";
  return nome;
}

std::string LeitorExtensoes::NomeProdutoExt181(const RegistroLog& r) {
  ArquivoExtensao = Caminho("181");
  std::vector<uint8_t> registro;
  if (!LeRegistroExtensao(ArquivoExtensao, NumeroRegistroExtensao(r), kTamExtensao181, kTamExtensao181,
                          registro))
    return "GetNetLac";
  // A file that opens without a whole record gives an empty name here, not "GetNetLac".
  return TextoDe(registro, 0, 21);
}
