/*
 * Builds the file of EMV tables for a company or one of its terminals, and puts its version and
 * hashes into a reply. AtualizaTabelasEmv drives the work: at intervals it compares the stamps of
 * the source files with those stored in the built file, generates a new one when they differ and
 * loads the result into the state kept in EmpresaAberta. With a partner company, the kind-1 file
 * is brought up to date first, because the union is made from that file and the partner's.
 * IncluiItensHashEmv reads the loaded state only, so it comes after the update.
 */
#include "terminal_manager/emv/consolidado_emv.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>

#include "basico/hash_tabelas.h"
#include "basico/os2/arquivo.h"
#include "basico/os2/caminho.h"
#include "basico/os2/perfil.h"
#include "basico/os2/tempo.h"
#include "terminal_manager/audit/audit_lanvek.h"
#include "terminal_manager/emv/multibandeira.h"
#include "wire/bytes_le.h"
#include "wire/servico_resposta.h"

namespace lanvek {

namespace {

// Zero-based offsets into a record. The sequence is in characters 6-7 of all three tables; the AID
// is in 10-41 of an "Aid" record, and the provider in 8-17 of a "CaKey" or "CaRev" record.
constexpr size_t kPosSequencia = 6;
constexpr size_t kPosAid = 10;
constexpr size_t kTamAid = 32;
constexpr size_t kPosProvedor = 8;
constexpr size_t kTamProvedor = 10;
// Budget for the names with one separator each: names of 32 characters cost 33, so 32 of them fill
// it exactly (32 * 33 = 1056).
constexpr size_t kMaxNomesAidMultibandeira = 1056;

// Indexed by table number minus one; the same numbers 1 to 3 go to AcumulaHashTab.
constexpr const char* kSecoesTabela[] = {"Aid", "CaKey", "CaRev"};

std::string Rede4(int rede) {
  char t[16];
  std::snprintf(t, sizeof t, "%04d", rede);
  return t;
}

std::string Numero2(unsigned n) {
  char t[16];
  std::snprintf(t, sizeof t, "%02u", n);
  return t;
}

std::string Minusculas(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The first value of each key of a section (keys without letter case), as the profile
// reader takes them.
std::map<std::string, std::string> LeSecao(const std::string& arquivo, const std::string& secao) {
  std::map<std::string, std::string> m;
  for (LinhaChave& l : PerfilLeLinhasSecao(arquivo, secao)) m.emplace(Minusculas(l.chave), std::move(l.valor));
  return m;
}

// A missing key and an empty value give the same answer, so callers need a single test for both.
std::string Valor(const std::map<std::string, std::string>& m, const std::string& chave) {
  const auto it = m.find(Minusculas(chave));
  return it == m.end() ? std::string() : it->second;
}

// Index characters of the networks that get default records.
const char* IndiceRede(int rede) {
  // Networks 21 and 181 share one index. Null has a second use in CopiaTabelasRede: such a network
  // is copied without the rules on who owns an application.
  switch (rede) {
    case 194: return "01";
    case 5: return "02";
    case 125: return "03";
    case 21:
    case 181: return "04";
    default: return nullptr;
  }
}

std::string RegistroPadrao(int tabela, const char* xx) {
  // Each default record opens with its length in three digits, the table number, the index and
  // sequence "01": 284 characters of table 1 begin "2841", 611 of table 2 "6112", 26 of table 3
  // "0263". A change of length must be made in both places. xx must not be null.
  std::string r;
  if (tabela == 1) {
    r.assign(284, '0');
    r.replace(0, 10, std::string("2841") + xx + "0107");
    r.replace(10, 16, "AEDCBF9876543210");
    r.replace(42, 2, "01");
    r.replace(60, 2, "03");
    r.replace(124, 2, "21");
  } else if (tabela == 2) {
    r.assign(611, '0');
    r.replace(0, 8, std::string("6112") + xx + "01");
  } else {
    r.assign(26, '0');
    r.replace(0, 8, std::string("0263") + xx + "01");
  }
  return r;
}

// Writes the three default records of `xx` as "01" and adds them to the hash.
void GravaPadroes(ArquivoEmv& saida, const std::string& r4, const char* xx, uint8_t hash[kTamHashTab]) {
  for (int t = 1; t <= 3; ++t) {
    const std::string reg = RegistroPadrao(t, xx);
    saida.Grava(std::string(kSecoesTabela[t - 1]) + "_" + r4, "01", reg);
    AcumulaHashTab(t, reg.c_str(), hash);
  }
}

// The record numbered `n` (characters 6-7), written and hashed.
void Acrescenta(ArquivoEmv& saida, const std::string& secao, std::string& reg, unsigned n, int tabela,
                uint8_t hash[kTamHashTab]) {
  // The key may grow but the record has two places only: record 100 is stored under "100" and
  // carries "00". The number is put in before hashing, so the hash covers the text as written.
  const std::string num = Numero2(n);
  reg.replace(kPosSequencia, 2, num.substr(num.size() - 2));
  saida.Grava(secao, num, reg);
  AcumulaHashTab(tabela, reg.c_str(), hash);
}

std::string Hexa(const uint8_t hash[kTamHashTab]) {
  char t[kTamHashTabHexa];
  HashTabParaHexa(t, hash);
  return t;
}

bool Digitos(std::string_view s) {
  // An empty text is refused as well, because std::stoi throws when it finds no digit.
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string Hoje(RecursosEmpresasAbertas& recursos) {
  std::tm tm{};
  HoraLocal(static_cast<time_t>(recursos.AgoraSegundos()), tm);
  char t[48];
  // tm_mon counts from 0 and tm_year from 1900: 5 March 2024 gives "05032024", the first eight
  // characters of a version.
  std::snprintf(t, sizeof t, "%02d%02d%04d", tm.tm_mday, tm.tm_mon + 1, tm.tm_year + 1900);
  return t;
}

// Writes the whole of `texto` to `caminho` (created or emptied) and syncs it.
bool EscreveArquivo(const std::string& caminho, const std::string& texto) {
  const int fd = ::open(caminho.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  size_t feito = 0;
  // write may take only part of the data, so the loop goes on from where it stopped; a signal that
  // interrupts it before any byte is written just repeats the call.
  while (feito < texto.size()) {
    const ssize_t n = ::write(fd, texto.data() + feito, texto.size() - feito);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    feito += static_cast<size_t>(n);
  }
  // The data must be on disk before InstalaConsolidado renames the file, or a crash could leave
  // the final name on incomplete contents. An error reported by close counts as a failure too.
  const bool ok = feito == texto.size() && ::fdatasync(fd) == 0;
  return ::close(fd) == 0 && ok;
}

bool CopiaConteudo(const std::string& de, const std::string& para) {
  FILE* f = std::fopen(de.c_str(), "rb");
  if (f == nullptr) return false;
  std::string texto;
  char buf[8192];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) texto.append(buf, n);
  // fread returns 0 both at the end and on an error; ferror tells them apart and has to be asked
  // before fclose.
  const bool lido = !std::ferror(f);
  std::fclose(f);
  return lido && EscreveArquivo(para, texto);
}

// The new file takes the kind's name: backups 008..000 move down, the old file becomes
// 000 by a second link (so the name is never missing), the temporary file is renamed over
// it. A crash at any point leaves either the old or the new file under the name.
bool InstalaConsolidado(const ArquivoEmv& arquivo, const std::string& alvo, int tipo) {
  const std::string tmp = ResolveCaminho(alvo + kTemporarioConsolidado);
  const std::string final = ResolveCaminho(alvo + NomeConsolidado(tipo));
  // Nothing under the final name or the backups has been touched yet, so a failed write costs only
  // the temporary file.
  if (!EscreveArquivo(tmp, arquivo.Texto())) {
    ::unlink(tmp.c_str());
    return false;
  }
  // Goes from the oldest down, so that each target has already been moved away; the other
  // direction would carry one file through all the numbers. Results are ignored because gaps in
  // the series are normal.
  for (int i = kCopiasConsolidado - 2; i >= 0; --i)
    ::rename(ResolveCaminho(alvo + NomeCopiaConsolidado(tipo, i)).c_str(),
             ResolveCaminho(alvo + NomeCopiaConsolidado(tipo, i + 1)).c_str());
  struct stat st {};
  if (::stat(final.c_str(), &st) == 0) {
    const std::string copia0 = ResolveCaminho(alvo + NomeCopiaConsolidado(tipo, 0));
    // The content is copied when the link cannot be made, for example on a file system without
    // hard links. A failure of both does not stop the installation; only the backup is lost.
    if (::link(final.c_str(), copia0.c_str()) != 0) (void)CopiaConteudo(final, copia0);
  }
  if (::rename(tmp.c_str(), final.c_str()) != 0) {
    ::unlink(tmp.c_str());
    return false;
  }
  return true;
}

void AuditaFimGeracao(const std::string& arquivo, const std::string& versao,
                      const std::string& carimbos, const int32_t* indicador, const int32_t* tipo) {
  // A null indicador selects the shorter record that the union writes. Otherwise tipo must be
  // given too, since both numbers are copied as 4 raw bytes.
  if (indicador == nullptr) {
    GravaAuditCampos('E', {{arquivo.data(), arquivo.size()},
                           {versao.data(), versao.size()},
                           {carimbos.data(), carimbos.size()}});
    return;
  }
  GravaAuditCampos('E', {{arquivo.data(), arquivo.size()},
                         {versao.data(), versao.size()},
                         {carimbos.data(), carimbos.size()},
                         {indicador, 4},
                         {tipo, 4}});
}

std::string HashAntigo(const std::map<std::string, std::string>& hashes, const std::string& r4) {
  std::string h = Valor(hashes, r4);
  // A hash of another length counts as none, so the network is then taken as changed as soon as it
  // has records.
  return h.size() == kTamHashEmv ? h : std::string();
}

// True when `reg` holds the positions the copy reads and rewrites.
bool RegistroUtil(const std::string& reg, int tabela) {
  // The minimum is 42 characters for table 1 and 18 for the others. Callers test this before any
  // substr or replace at those offsets, which would throw on a shorter text.
  return reg.size() >= (tabela == 1 ? kPosAid + kTamAid : kPosProvedor + kTamProvedor);
}

bool ProvedorDaRede(const TabelaAids& tabela, std::string_view provedor, int rede) {
  // The provider is the first 10 characters of an AID, so a key belongs to a network when one of
  // that network's applications starts with it.
  return std::any_of(tabela.begin(), tabela.end(), [&](const EntradaAid& e) {
    return e.rede == rede && e.aid.compare(0, kTamProvedor, provedor) == 0;
  });
}

}  // namespace

// ---- Names and small readers -------------------------------------------------------------

bool LocalEmvDe(std::string_view empresa, std::string_view terminal, LocalEmv& local) {
  // Both codes become parts of a path, so they are checked before being joined. On false the
  // structure may be partly filled and must not be used.
  if (!CodigoEmpresaValido(empresa)) return false;
  local.empresa = std::string(empresa);
  local.diretorioEmpresa = "\\zelto\\config\\empresas\\" + local.empresa + "\\";
  // Cleared so that a reused structure does not keep the directory of an earlier terminal.
  local.diretorioTerminal.clear();
  if (terminal.empty()) return true;
  if (!ComponenteSeguro(terminal)) return false;
  local.diretorioTerminal = local.diretorioEmpresa + std::string(terminal) + "\\";
  return true;
}

const char* NomeConsolidado(int tipo) {
  switch (tipo) {
    case kTipoConsolidadoDup: return "ConsolidadoDup.emv";
    case kTipoConsolidadoUniao: return "ConsolidadoUniao.emv";
    default: return "Consolidado.emv";
  }
}

std::string NomeCopiaConsolidado(int tipo, int numero) {
  static const char* const kBases[] = {"Consolidado", "ConsolidadoDup", "ConsolidadoUniao"};
  char t[48];
  // A kind outside 0 to 2 falls back to the first base, in line with the default of
  // NomeConsolidado. Kind 1, number 3 gives "ConsolidadoDup.003".
  std::snprintf(t, sizeof t, "%s.%03d", kBases[tipo >= 0 && tipo <= 2 ? tipo : 0], numero);
  return t;
}

std::string CarimboArquivoEmv(RecursosEmpresasAbertas& recursos, const std::string& nome) {
  char t[16];
  // No file gives "00000000", which keeps the width: ConfereConsolidadoEmv joins the stamps
  // without separators and compares them by position.
  std::snprintf(t, sizeof t, "%08x", nome.empty() ? 0u : recursos.HoraArquivo(nome));
  return t;
}

std::string FonteRedeEmv(const std::string& diretorio, int rede) {
  char nome[32];
  // The numbered name wins: network 5 looks for "Tab_0005.emv" and turns to the alternative only
  // if that is missing. Empty means that the network has no source.
  std::snprintf(nome, sizeof nome, "Tab_%04u.emv", static_cast<unsigned>(rede));
  std::string fonte = diretorio + nome;
  if (ExisteArquivo(fonte)) return fonte;
  const char* alternativa = rede == 5 ? "redecard.emv" : rede == 125 ? "visanet.emv"
                          : rede == 194 ? "amex.emv" : nullptr;
  if (alternativa == nullptr) return {};
  fonte = diretorio + alternativa;
  return ExisteArquivo(fonte) ? fonte : std::string();
}

std::string HashVersaoEmv(std::string_view versao) {
  // With a version of 10 characters this gives 22 + 10 + 22 + 10 = 64.
  std::string h(22, '0');
  h.append(versao).append(22, '0').append(versao);
  return h;
}

std::string VersaoTabelaGeral(const std::string& diretorio) {
  return PerfilLeString(diretorio + "geral.emv", "Geral", "VersaoTabela");
}

std::string NovaVersaoEmv(const std::string& antiga, const std::string& hoje, bool mudou, int tipo) {
  // Kind 0 starts at 1 and the others at 2; steps of 2 then keep the two series on odd and even
  // numbers.
  const unsigned inicio = tipo == kTipoConsolidado ? 1 : 2;
  // An old version of the wrong length or without digits at the end cannot be continued, so a new
  // series starts today even when nothing changed.
  if (antiga.size() != kTamVersaoEmv || !Digitos(std::string_view(antiga).substr(8)))
    return hoje + Numero2(inicio);
  unsigned seq = static_cast<unsigned>(std::stoi(antiga.substr(8)));
  if (!mudou) {
    // Kinds 1 and 2 keep even sequences, so that their versions never equal a kind-0 one.
    if (tipo != kTipoConsolidado && seq % 2 == 1) seq = seq + 1 > 99 ? 2 : seq + 1;
    return antiga.substr(0, 8) + Numero2(seq);
  }
  // The sequence counts changes within a day; the first change on another day starts again.
  if (antiga.compare(0, 8, hoje) != 0) return hoje + Numero2(inicio);
  // "0503202401" changed on the same day becomes "0503202403". After 99 kind 0 returns to 01, and
  // after 98 the others return to 02.
  seq += 2;
  if (seq > 99) seq = inicio;
  return hoje + Numero2(seq);
}

std::string VersaoUniaoEmv(const std::string& a, const std::string& b, const std::string& hoje) {
  auto valida = [](const std::string& v) { return v.size() == kTamVersaoEmv && Digitos(v); };
  // DDMMYYYYSS compared as YYYYMMDDSS.
  auto chave = [](const std::string& v) { return v.substr(4, 4) + v.substr(2, 2) + v.substr(0, 2) + v.substr(8); };
  std::string maior;
  // The later source wins, and the first one on a tie. A version that is not all digits is passed
  // over; with neither usable, today with sequence 00 serves as the base.
  if (valida(a) && valida(b))
    maior = chave(a) >= chave(b) ? a : b;
  else if (valida(a))
    maior = a;
  else if (valida(b))
    maior = b;
  else
    maior = hoje + "00";
  // The offset of 15 moves the union away from the version it came from: "0503202402" gives
  // "0503202417". The remainder keeps two digits, so 90 gives 05.
  const unsigned seq = (static_cast<unsigned>(std::stoi(maior.substr(8))) + 15) % 100;
  return maior.substr(0, 8) + Numero2(seq);
}

std::vector<std::string> LeRegistrosEmv(const std::string& arquivo, const std::string& secao,
                                        unsigned primeiro, size_t limite, size_t tamanhoMaximo) {
  std::vector<std::string> registros;
  if (limite == 0) return registros;
  const std::map<std::string, std::string> chaves = LeSecao(arquivo, secao);
  // Keys are looked up as "01", "02" and so on, and reading stops at the first gap: with 01, 02
  // and 04 present, 04 is not read.
  for (unsigned n = primeiro; registros.size() < limite; ++n) {
    const auto it = chaves.find(Numero2(n));
    if (it == chaves.end()) break;
    // A record is a text that ends at its first NUL: the fingerprint reads it so, and a
    // table reply separates its records with NULs, so one inside a record would make the
    // terminal count records the reply never sent.
    const std::string& valor = it->second;
    registros.push_back(valor.substr(0, std::min(valor.find('\0'), tamanhoMaximo)));
    // Without this, n would wrap to 0 and the loop could start over.
    if (n == ~0u) break;
  }
  return registros;
}

void AuditaEmv(std::string_view rotulo, std::string_view caminho, std::string_view texto1,
               std::string_view texto2) {
  // An empty piece still points somewhere: the writer copies every piece it is given.
  auto campo = [](std::string_view t) { return CampoAudit{t.empty() ? "" : t.data(), t.size()}; };
  GravaAuditCampos('E', {campo(rotulo), campo(caminho), campo(texto1), campo(texto2)});
}

// ---- The file being built ----------------------------------------------------------------

void ArquivoEmv::Grava(const std::string& secao, const std::string& chave, const std::string& valor) {
  // Sections and keys keep the order of their first Grava, and a repeated key is replaced in
  // place. The generators rely on this to reserve a line and fill it in later.
  auto s = std::find_if(secoes_.begin(), secoes_.end(), [&](const Secao& x) { return x.nome == secao; });
  if (s == secoes_.end()) {
    secoes_.push_back({secao, {}});
    s = secoes_.end() - 1;
  }
  for (auto& kv : s->chaves)
    if (kv.first == chave) {
      kv.second = valor;
      return;
    }
  s->chaves.emplace_back(chave, valor);
}

std::string ArquivoEmv::Texto() const {
  std::string t;
  for (const Secao& s : secoes_) {
    // A blank line goes between sections, not before the first.
    if (!t.empty()) t += "\r\n";
    t += "[" + s.nome + "]\r\n";
    for (const auto& kv : s.chaves) t += "  " + kv.first + "=" + kv.second + "\r\n";
  }
  return t;
}

// ---- One network's records ------------------------------------------------------------------

bool CopiaTabelasRede(ArquivoEmv& saida, int rede, const LocalEmv& local, TabelaAids& tabela,
                      const std::string& hashAntigo, const std::string& slot, int tipo) {
  const std::string fonte = FonteRedeEmv(local.Fontes(rede), rede);
  const char* xx = IndiceRede(rede);
  const std::string r4 = Rede4(rede);
  uint8_t hash[kTamHashTab];
  ZeraHashTab(hash);

  // Counts the records accepted, not those read, so the numbers written stay consecutive when some
  // are skipped; a gap would stop LeRegistrosEmv early.
  unsigned aids = 0;
  if (!fonte.empty()) {
    for (std::string& reg : LeRegistrosEmv(fonte, "Aid", 1, SIZE_MAX, kMaxRegistroEmv)) {
      if (!RegistroUtil(reg, 1)) continue;
      if (xx != nullptr) {
        const std::string aid = reg.substr(kPosAid, kTamAid);
        const auto e = std::find_if(tabela.begin(), tabela.end(),
                                    [&](const EntradaAid& x) { return x.aid == aid; });
        // An application outside the table goes by its prefix. One starting with A000000003 in the
        // source of network 5 gets owner 125 and is left out of a kind-0 file; in the source of
        // 125 it stays. Owner 0 means no claim, and the first network that brings it takes it.
        int dona = e != tabela.end() ? e->rede : 0;
        if (e == tabela.end()) {
          if (aid.compare(0, 10, "A000000003") == 0) dona = 125;
          if (aid.compare(0, 10, "A000000004") == 0) dona = 5;
        }
        // Kind 0 gives each application to one network only.
        if (dona != 0 && dona != rede && tipo == kTipoConsolidado) continue;
        if (e == tabela.end() && tabela.size() < kMaxTabelaAids) tabela.push_back({aid, rede});
      }
      Acrescenta(saida, "Aid_" + r4, reg, ++aids, 1, hash);
    }
  }

  if (aids == 0) {
    // Networks 194, 5 and 125 get default records whenever they have none. 21 and 181 get them
    // only if the previous file had a hash for them. The networks left over write nothing, not
    // even a hash.
    if (!(rede == 194 || rede == 5 || rede == 125 || (xx != nullptr && !hashAntigo.empty())))
      return !hashAntigo.empty();  // its records vanished: the terminals must reload
    GravaPadroes(saida, r4, xx, hash);
  } else {
    // Runs after the applications because ProvedorDaRede searches the table they filled; in a
    // kind-0 file, keys for applications this network does not own are dropped.
    for (int t = 2; t <= 3; ++t) {
      unsigned n = 0;
      for (std::string& reg : LeRegistrosEmv(fonte, kSecoesTabela[t - 1], 1, SIZE_MAX, kMaxRegistroEmv)) {
        if (!RegistroUtil(reg, t)) continue;
        if (xx != nullptr && tipo == kTipoConsolidado &&
            !ProvedorDaRede(tabela, std::string_view(reg).substr(kPosProvedor, kTamProvedor), rede))
          continue;
        Acrescenta(saida, std::string(kSecoesTabela[t - 1]) + "_" + r4, reg, ++n, t, hash);
      }
    }
  }
  const std::string hexa = Hexa(hash);
  saida.Grava("Hash", r4, hexa);
  saida.Grava("TipoSlot", r4, slot);
  // New records (no hash before) are a change as much as changed ones.
  return hexa != hashAntigo;
}

// ---- Kinds 0 and 1 --------------------------------------------------------------------------

bool ConfereConsolidadoEmv(AmbienteEmv& amb, const LocalEmv& local, const EstadoTabelaEmv& estado,
                           int tipo, std::string& carimbos) {
  // Zero marks a state that was never checked, so callers set ultimaVerificacao only after this
  // function returns.
  const bool primeira = estado.ultimaVerificacao == 0;
  std::string fonteMulti;
  ProcuraFonteMultibandeira(local.empresa, fonteMulti);
  // The order is part of the stored format: multi-brand source, company, terminal if there is one,
  // then the networks in the order of kRedesEmv, 8 characters each. New networks have to go at the
  // end of that list for the last test of this function to recognise older files.
  carimbos = CarimboArquivoEmv(amb.recursos, fonteMulti);
  carimbos += CarimboArquivoEmv(amb.recursos, local.diretorioEmpresa + "Geral.emv");
  if (!local.diretorioTerminal.empty())
    carimbos += CarimboArquivoEmv(amb.recursos, local.diretorioTerminal + "Geral.emv");
  for (int rede : kRedesEmv)
    carimbos += CarimboArquivoEmv(amb.recursos, FonteRedeEmv(local.Fontes(rede), rede));

  const std::string arquivo = local.Alvo() + NomeConsolidado(tipo);
  if (!ExisteArquivo(arquivo)) {
    AuditaEmv("Arq. Nao existe", arquivo);
    return false;
  }
  // In a first check there is no remembered stamp to compare. Later, a different one means that
  // the built file itself was replaced or edited, and it is generated again.
  if (!primeira) {
    const std::string atual = CarimboArquivoEmv(amb.recursos, arquivo);
    if (atual != estado.carimbo) {
      AuditaEmv("Hash Consolidado Diferente", arquivo, estado.carimbo, atual);
      return false;
    }
  }
  std::string gravado = PerfilLeString(arquivo, "Hash", "Arquivos");
  if (gravado.size() > kMaxArquivosHash) gravado.resize(kMaxArquivosHash);
  // Without stored stamps there is no telling which sources the file came from, so it is rebuilt.
  if (gravado.empty()) return false;
  if (gravado == carimbos) return true;
  // Only the multi-brand source moved: its AIDs are read at generation, not stamped apart.
  if (!primeira && gravado.size() > 8 && carimbos.size() > 8 &&
      gravado.compare(8, std::string::npos, carimbos, 8) == 0)
    return true;
  // Recorded before the last test, so this entry also appears when the only difference is trailing
  // zeros and the file is kept.
  AuditaEmv("Hash Diferentes", arquivo, gravado, carimbos);
  // Networks added to the list without a source leave "00000000" at the end.
  return carimbos.size() > gravado.size() && carimbos.compare(0, gravado.size(), gravado) == 0 &&
         carimbos.find_first_not_of('0', gravado.size()) == std::string::npos;
}

bool GeraConsolidadoEmv(AmbienteEmv& amb, const LocalEmv& local, const std::string& carimbos,
                        int indicador, int tipo) {
  const std::string& alvo = local.Alvo();
  AuditaEmv("Inicio Geracao", alvo);
  const std::string arquivo = alvo + NomeConsolidado(tipo);
  (void)DosDelete(alvo + kTemporarioConsolidado);
  const bool existe = ExisteArquivo(arquivo) != 0;
  // Generated files have no [Comandos] section, so the request is used up by one generation: it
  // forces a new version now and is gone from the file that replaces this one.
  const bool forca = existe && PerfilLeInt(arquivo, "Comandos", "ForcaCargaPinPads", 0) == 1;

  TabelaAids tabela;
  std::string fonteMulti;
  // These owners go in before any network is copied, so they take precedence over the prefixes
  // tested in CopiaTabelasRede.
  if (indicador != kSemMultibandeira && ObtemMultibandeira(&fonteMulti, local.empresa) != kSemMultibandeira) {
    size_t usados = 0;
    for (const std::string& aid : PerfilListaNomes(fonteMulti, "Aid")) {
      usados += aid.size() + 1;
      if (usados > kMaxNomesAidMultibandeira || tabela.size() >= kMaxTabelaAids) break;
      const int rede = QuemProcessaAid(aid, fonteMulti, indicador);
      if (rede > 0) tabela.push_back({aid, rede});
    }
  }

  // Read before InstalaConsolidado replaces the file, since these are the hashes the new records
  // are compared with.
  const std::map<std::string, std::string> hashes = existe ? LeSecao(arquivo, "Hash")
                                                           : std::map<std::string, std::string>();
  const std::map<std::string, std::string> slotsEmpresa = LeSecao(local.diretorioEmpresa + "Geral.emv", "TipoSlot");
  const std::map<std::string, std::string> slotsTerminal =
      local.diretorioTerminal.empty() ? slotsEmpresa : LeSecao(local.diretorioTerminal + "Geral.emv", "TipoSlot");

  ArquivoEmv saida;
  // Reserves the first line of the file. The version depends on mudou, known only after all
  // networks are copied, and is written over this empty value.
  saida.Grava("Geral", "VersaoTabelas", "");
  bool mudou = false;
  for (int rede : kRedesEmv) {
    const std::string r4 = Rede4(rede);
    // Network 125 takes its slot from the terminal's settings when there is a terminal; the others
    // take the company's. A missing slot counts as "1".
    std::string slot = Valor(rede == 125 ? slotsTerminal : slotsEmpresa, r4);
    if (slot.empty()) slot = "1";
    // The function must run for each network because it also writes the records; a
    // short-circuiting || would stop copying after the first change.
    mudou |= CopiaTabelasRede(saida, rede, local, tabela, HashAntigo(hashes, r4), slot, tipo);
  }

  // Without a built file, the version in the directory's geral.emv is the one to continue from.
  const std::string antiga = existe ? PerfilLeString(arquivo, "Geral", "VersaoTabelas")
                                    : VersaoTabelaGeral(alvo);
  const std::string versao = NovaVersaoEmv(antiga, Hoje(amb.recursos), mudou || forca, tipo);
  saida.Grava("Geral", "VersaoTabelas", versao);
  // These stamps were taken by the check, before the sources were read. A source altered in
  // between therefore shows a different stamp at the next check and causes another generation.
  saida.Grava("Hash", "Arquivos", carimbos);
  if (!InstalaConsolidado(saida, alvo, tipo)) {
    AuditaEmv("Erro Geracao", arquivo);
    return false;
  }
  const int32_t ind = indicador, t = tipo;
  AuditaFimGeracao(arquivo, versao, carimbos, &ind, &t);
  return true;
}

void CarregaHashesEmv(AmbienteEmv& amb, EstadoTabelaEmv& estado, const LocalEmv& local, int tipo) {
  const std::string arquivo = local.Alvo() + NomeConsolidado(tipo);
  const std::string versao = PerfilLeString(arquivo, "Geral", "VersaoTabelas");
  // The state is filled only at the end, once version and entries have both proved usable; until
  // then a return leaves the previous tables in service.
  if (versao.size() != kTamVersaoEmv) return;
  const std::string carimbo = CarimboArquivoEmv(amb.recursos, arquivo);
  const std::map<std::string, std::string> slots = LeSecao(arquivo, "TipoSlot");
  std::vector<std::string> entradas;
  std::vector<std::string> vistos;
  // Every name of [Hash]: a short list of names would leave the last networks out.
  for (const LinhaChave& l : PerfilLeLinhasSecao(arquivo, "Hash")) {
    // Network names have four characters, which also excludes the "Arquivos" entry of the same
    // section.
    if (l.chave.size() != 4 || l.valor.size() != kTamHashEmv) continue;
    const std::string nome = Minusculas(l.chave);
    // The first of repeated names counts, whatever the case of its letters.
    if (std::find(vistos.begin(), vistos.end(), nome) != vistos.end()) continue;
    vistos.push_back(nome);
    std::string slot = Valor(slots, l.chave);
    const char tipoSlot = slot.empty() ? '1' : slot[0];
    // In this mode a slot '1' network gets a hash made from the version, so its entry changes
    // whenever the file version does, even if its own records stayed the same. Other slots, or
    // hashCompleto, use the real hash.
    const std::string hash = (!amb.hashCompleto && tipoSlot == '1') ? HashVersaoEmv(versao) : l.valor;
    entradas.push_back(l.chave + hash + tipoSlot);
  }
  if (entradas.empty()) return;
  estado.versao = versao;
  estado.carimbo = carimbo;
  estado.hashes = std::move(entradas);
}

// ---- The union --------------------------------------------------------------------------------

namespace {

// The partner's directory, or "" when its code names none.
std::string DiretorioPar(const EmpresaAberta& e) {
  LocalEmv par;
  return LocalEmvDe(TextoCodigoAberto(e.empresaPar), {}, par) ? par.diretorioEmpresa : std::string();
}

// Running record numbers of one network, shared by both sources: after 3 applications of the
// company, the partner's first becomes 04.
struct Contagem {
  unsigned aids = 0, chaves = 0, revogacoes = 0;
};

// `CopiaTabelasUniao`: one source's records of network `r4` not already given by an
// earlier source (`anteriores` entries of the table); true when it gave an application.
bool CopiaTabelasUniao(ArquivoEmv& saida, const std::string& fonte, const std::string& r4,
                       TabelaAids& tabela, Contagem& c, uint8_t hash[kTamHashTab]) {
  // Taken before this source adds anything, so duplicates are refused only against the earlier
  // source, not within this one.
  const size_t anteriores = tabela.size();
  auto anterior = [&](std::string_view aid, size_t tamanho) {
    for (size_t i = 0; i < anteriores; ++i)
      if (tabela[i].aid.compare(0, tamanho, aid.substr(0, tamanho)) == 0) return true;
    return false;
  };
  bool deu = false;
  for (std::string& reg : LeRegistrosEmv(fonte, "Aid_" + r4, 1, SIZE_MAX, kMaxRegistroEmv)) {
    if (!RegistroUtil(reg, 1)) continue;
    const std::string aid = reg.substr(kPosAid, kTamAid);
    if (anterior(aid, kTamAid) || tabela.size() >= kMaxTabelaAids) continue;
    tabela.push_back({aid, 0});
    Acrescenta(saida, "Aid_" + r4, reg, ++c.aids, 1, hash);
    deu = true;
  }
  // Keys and revocations are taken only from a source that gave an application. Providers already
  // present in the earlier source are skipped, which leaves one source per provider.
  if (deu) {
    for (int t = 2; t <= 3; ++t) {
      unsigned& n = t == 2 ? c.chaves : c.revogacoes;
      const std::string secao = std::string(kSecoesTabela[t - 1]) + "_" + r4;
      for (std::string& reg : LeRegistrosEmv(fonte, secao, 1, SIZE_MAX, kMaxRegistroEmv)) {
        if (!RegistroUtil(reg, t) || anterior(std::string_view(reg).substr(kPosProvedor, kTamProvedor), kTamProvedor))
          continue;
        Acrescenta(saida, secao, reg, ++n, t, hash);
      }
    }
  }
  // The hash is not reset between sources. The second call therefore replaces the first value with
  // one that covers the records of both.
  saida.Grava("Hash", r4, Hexa(hash));
  const std::string slot = PerfilLeString(fonte, "TipoSlot", r4);
  // A later source with a slot of one character replaces the slot already written.
  if (slot.size() == 1) saida.Grava("TipoSlot", r4, slot);
  return deu;
}

}  // namespace

bool ConfereUniaoEmv(AmbienteEmv& amb, const LocalEmv& local, const EmpresaAberta& e,
                     std::string& carimbos) {
  const EstadoTabelaEmv& uniao = e.tabelasEmv[kTipoConsolidadoUniao];
  const std::string par = DiretorioPar(e);
  // Comes from the loaded kind-1 state and not from the disk, so that state has to be refreshed
  // first, as AtualizaTabelasEmv does. An empty stamp is filled up to "00000000" to keep the
  // partner's part at character 8.
  carimbos = e.tabelasEmv[kTipoConsolidadoDup].carimbo;
  carimbos.resize(8, '0');
  carimbos += CarimboArquivoEmv(amb.recursos, par.empty() ? par : par + NomeConsolidado(kTipoConsolidadoDup));
  const std::string arquivo = local.Alvo() + NomeConsolidado(kTipoConsolidadoUniao);
  if (!ExisteArquivo(arquivo)) {
    AuditaEmv("Arq. Nao existe", arquivo);
    return false;
  }
  // Same rule as for the other kinds: only a union checked before has a stamp to compare with the
  // file.
  if (uniao.ultimaVerificacao != 0) {
    const std::string atual = CarimboArquivoEmv(amb.recursos, arquivo);
    if (atual != uniao.carimbo) {
      AuditaEmv("Hash Consolidado Diferente", arquivo, uniao.carimbo, atual);
      return false;
    }
  }
  const std::string gravado = PerfilLeString(arquivo, "Hash", "Arquivos");
  if (gravado == carimbos) return true;
  AuditaEmv("Hash Diferentes", arquivo, gravado, carimbos);
  return false;
}

bool GeraUniaoEmv(AmbienteEmv& amb, const LocalEmv& local, const EmpresaAberta& e,
                  const std::string& carimbos) {
  const std::string& alvo = local.Alvo();
  AuditaEmv("Inicio Geracao Uniao", alvo);
  (void)DosDelete(alvo + kTemporarioConsolidado);
  const std::string arquivo = alvo + NomeConsolidado(kTipoConsolidadoUniao);
  const std::string propria = alvo + NomeConsolidado(kTipoConsolidadoDup);
  const std::string par = DiretorioPar(e);
  const std::string doPar = par.empty() ? par : par + NomeConsolidado(kTipoConsolidadoDup);
  const bool existe = ExisteArquivo(arquivo) != 0;
  const std::map<std::string, std::string> hashes = existe ? LeSecao(arquivo, "Hash")
                                                           : std::map<std::string, std::string>();

  ArquivoEmv saida;
  saida.Grava("Geral", "VersaoTabelas", "");
  bool mudou = false;
  for (int rede : kRedesEmv) {
    const std::string r4 = Rede4(rede);
    uint8_t hash[kTamHashTab];
    ZeraHashTab(hash);
    // Table, counters and hash start afresh for each network; unlike in kind 0, the same
    // application may appear under several networks.
    TabelaAids tabela;
    Contagem c;
    bool deu = CopiaTabelasUniao(saida, propria, r4, tabela, c, hash);
    // The company's own file goes first, so its records win over the partner's for the same
    // application.
    if (!doPar.empty()) deu |= CopiaTabelasUniao(saida, doPar, r4, tabela, c, hash);
    const char* xx = IndiceRede(rede);
    // Nothing has been hashed when neither source gave an application, so the hash then covers
    // just the three default records.
    if (!deu && xx != nullptr) {
      GravaPadroes(saida, r4, xx, hash);
      saida.Grava("Hash", r4, Hexa(hash));
      saida.Grava("TipoSlot", r4, "1");
    }
    mudou |= Hexa(hash) != HashAntigo(hashes, r4);
  }

  const std::string hoje = Hoje(amb.recursos);
  std::string versao = VersaoUniaoEmv(PerfilLeString(propria, "Geral", "VersaoTabelas"),
                                      PerfilLeString(doPar, "Geral", "VersaoTabelas"), hoje);
  // The partner's records may change while the greater source version stays: the union
  // must still move, or terminals that hold it never reload.
  const std::string antiga = existe ? PerfilLeString(arquivo, "Geral", "VersaoTabelas") : std::string();
  // Example: the greater source version ends in 02, so the union ends in 17, as the old one does.
  // Starting from the old union instead gives 17 + 15 = 32, and terminals see a new version.
  if (mudou && versao == antiga) versao = VersaoUniaoEmv(antiga, {}, hoje);
  saida.Grava("Geral", "VersaoTabelas", versao);
  saida.Grava("Hash", "Arquivos", carimbos);
  if (!InstalaConsolidado(saida, alvo, kTipoConsolidadoUniao)) {
    AuditaEmv("Erro Geracao", arquivo);
    return false;
  }
  AuditaFimGeracao(arquivo, versao, carimbos, nullptr, nullptr);
  return true;
}

EstadoTabelaEmv& AtualizaUniaoEmv(AmbienteEmv& amb, EmpresaAberta& e, const LocalEmv& local) {
  EstadoTabelaEmv& uniao = e.tabelasEmv[kTipoConsolidadoUniao];
  std::string carimbos;
  const bool emDia = ConfereUniaoEmv(amb, local, e, carimbos);
  // Set after the check, which reads it to recognise a first time, and set even if generation
  // fails, so a failing union is tried again at the next interval and not at each request.
  uniao.ultimaVerificacao = amb.recursos.AgoraSegundos();
  if (emDia) {
    // An unchanged file still has to be read once when the state holds no version, as in a newly
    // opened company.
    if (uniao.versao.empty()) CarregaHashesEmv(amb, uniao, local, kTipoConsolidadoUniao);
  } else if (GeraUniaoEmv(amb, local, e, carimbos)) {
    CarregaHashesEmv(amb, uniao, local, kTipoConsolidadoUniao);
  }
  return uniao;
}

// ---- The open reply's part ------------------------------------------------------------------

EstadoTabelaEmv& AtualizaTabelasEmv(AmbienteEmv& amb, EmpresaAberta& e, int indicador, bool maid) {
  const bool dual = maid && e.TemEmpresaPar();
  const int tipo = !maid ? kTipoConsolidado : dual ? kTipoConsolidadoUniao : kTipoConsolidadoDup;
  // The state of the kind that will be returned also controls the interval, so a union has its own
  // time of last check.
  EstadoTabelaEmv& estado = e.tabelasEmv[tipo];
  const uint32_t agora = amb.recursos.AgoraSegundos();
  // The subtraction is unsigned: if the clock goes back from 160 to 100, the result is a huge
  // number and the tables are checked at once, not blocked until the clock catches up.
  if (estado.ultimaVerificacao != 0 && agora - estado.ultimaVerificacao < kIntervaloConferenciaEmvSeg)
    return estado;
  LocalEmv local;
  if (!LocalEmvDe(e.Empresa(), e.Terminal(), local)) return estado;

  // With a partner, the file generated here is kind 1, and the union follows from it in the return
  // below.
  const int tipoBase = dual ? kTipoConsolidadoDup : tipo;
  EstadoTabelaEmv& base = e.tabelasEmv[tipoBase];
  std::string carimbos;
  const bool emDia = ConfereConsolidadoEmv(amb, local, base, tipoBase, carimbos);
  base.ultimaVerificacao = agora;
  if (emDia) {
    // When generation fails, the state keeps its previous version and hashes, and the reply goes
    // on using those.
    if (base.versao.empty()) CarregaHashesEmv(amb, base, local, tipoBase);
  } else if (GeraConsolidadoEmv(amb, local, carimbos, indicador, tipoBase)) {
    CarregaHashesEmv(amb, base, local, tipoBase);
  }
  return dual ? AtualizaUniaoEmv(amb, e, local) : estado;
}

void IncluiItensHashEmv(std::vector<uint8_t>& resposta, const EstadoTabelaEmv& estado) {
  // The reply must already hold its header, because the terminal code is copied out of it below.
  // Without a loaded version nothing is added.
  if (estado.versao.empty() || resposta.size() < kTamCabecalhoPdv) return;
  std::string versao = "01" + estado.versao + "076";
  versao.append(reinterpret_cast<const char*>(resposta.data() + kPosTerminal), kTamCodigoTerminal);
  versao += "SSSS";
  // The hashes are of no use without the version item, so a failure here ends the function.
  if (IncluiServicoResposta(resposta, 'R', wire::ComoBytes(versao)) < 0) return;
  if (estado.hashes.empty()) return;
  char cabeca[8];
  // The remainder holds the count to three digits, the width this item gives it: 7 entries give
  // "12007". The entries follow without separators.
  std::snprintf(cabeca, sizeof cabeca, "12%03u", static_cast<unsigned>(estado.hashes.size() % 1000));
  std::string hashes = cabeca;
  for (const std::string& h : estado.hashes) hashes += h;
  (void)IncluiServicoResposta(resposta, 'R', wire::ComoBytes(hashes));
}

}  // namespace lanvek
