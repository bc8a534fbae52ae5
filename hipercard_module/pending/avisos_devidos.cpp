/*
 * Keeps a queue of owed advices in memory, mirrored by fixed-size slots in a file. Carrega
 * rebuilds the queue from the slots, Anota writes a slot and then queues the advice, and Quita
 * drops the oldest and marks its slot free. Carrega must run before the first Anota: the slot
 * count starts at 0, so a reserve added without it would be written over the start of the file.
 * The list of free slots and the slot count have to stay in step with the file, so they change
 * only after a write succeeded.
 */
#include "hipercard_module/pending/avisos_devidos.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "basico/os2/caminho.h"
#include "basico/os2/fila.h"

namespace {

constexpr char kOcupado = 'A';
constexpr char kLivre = ' ';

std::string SlotLivre() {
  std::string s(AvisosDevidos::kTamSlot, ' ');
  s.back() = '\n';
  return s;
}

// `s` fitted to `n` characters (cut, or blank-filled).
std::string Largura(const std::string& s, size_t n) {
  std::string r = s.substr(0, n);
  r.resize(n, ' ');
  // A newline or NUL inside a field becomes a blank, so field text cannot put a second line end
  // into the slot.
  for (char& c : r)
    if (c == '\n' || c == '\0') c = ' ';
  return r;
}

// The widths add up to the slot size: 1+10+4+8+8+4+6+6+1 = 48. Order 7 with states 1 to 6 starts
// with "A0000000007" and ends with "001006" and the newline. LeSlot cuts at the same offsets, so
// both must change together.
std::string Slot(const AvisoDevido& a) {
  char cabeca[16];
  std::snprintf(cabeca, sizeof cabeca, "%c%010llu", kOcupado,
                static_cast<unsigned long long>(a.ordem % 10000000000ULL));
  char estados[8];
  std::snprintf(estados, sizeof estados, "%03u%03u", a.estadoDe, a.estadoPara);
  return std::string(cabeca) + Largura(a.mti, 4) + Largura(a.identificador, 8) +
         Largura(a.empresa, 8) + Largura(a.mmdd, 4) + Largura(a.nsu, 6) + estados + "\n";
}

bool Digitos(const std::string& s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// An owed advice from a slot's bytes; false for a free or malformed slot.
bool LeSlot(const std::string& s, AvisoDevido& a) {
  if (s.size() != AvisosDevidos::kTamSlot || s[0] != kOcupado || s.back() != '\n') return false;
  const std::string ordem = s.substr(1, 10), de = s.substr(41, 3), para = s.substr(44, 3);
  a.mti = s.substr(11, 4);
  a.identificador = s.substr(15, 8);
  a.empresa = s.substr(23, 8);
  a.mmdd = s.substr(31, 4);
  a.nsu = s.substr(35, 6);
  // MMDD and NSU must be all digits and the MTI one of the two known ones; a slot noted with other
  // values would read as free at the next start.
  if (!Digitos(ordem) || !Digitos(de) || !Digitos(para) || !Digitos(a.mmdd) || !Digitos(a.nsu) ||
      (a.mti != "0202" && a.mti != "0420"))
    return false;
  const unsigned d = static_cast<unsigned>(std::atoi(de.c_str()));
  const unsigned p = static_cast<unsigned>(std::atoi(para.c_str()));
  // Three digits can hold up to 999, but a state is one byte, so 256 and above make the slot
  // malformed.
  if (d > 255 || p > 255) return false;
  a.ordem = std::strtoull(ordem.c_str(), nullptr, 10);
  a.estadoDe = static_cast<uint8_t>(d);
  a.estadoPara = static_cast<uint8_t>(p);
  return true;
}

}  // namespace

AvisosDevidos::~AvisosDevidos() {
  if (fd_ >= 0) close(fd_);
}

std::string AvisosDevidos::Caminho() const {
  return ResolveCaminho("\\zelto\\tmp\\AvisosHost." + NumeroBase36(numeroModulo_));
}

// Opens on first use and keeps the descriptor until the destructor; later calls return at once.
bool AvisosDevidos::Abre() {
  if (fd_ >= 0) return true;
  fd_ = open(Caminho().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  return fd_ >= 0;
}

// `slot` only sets the starting position: the bytes may be a single status byte (Quita), one slot
// (Anota) or a whole run of slots (Reserva). Short writes are continued where they stopped.
bool AvisosDevidos::EscreveSlot(size_t slot, const std::string& bytes) {
  const off_t pos = static_cast<off_t>(slot * kTamSlot);
  size_t feito = 0;
  while (feito < bytes.size()) {
    const ssize_t n = pwrite(fd_, bytes.data() + feito, bytes.size() - feito,
                             pos + static_cast<off_t>(feito));
    if (n <= 0) return false;
    feito += static_cast<size_t>(n);
  }
  return true;
}

// Adds `slots` free slots at the end of the file, all or none.
bool AvisosDevidos::Reserva(size_t slots) {
  std::string bytes;
  bytes.reserve(slots * kTamSlot);
  for (size_t i = 0; i < slots; ++i) bytes += SlotLivre();
  if (!EscreveSlot(slots_, bytes)) {
    (void)ftruncate(fd_, static_cast<off_t>(slots_ * kTamSlot));
    return false;
  }
  // Pushed from the highest down, so that Anota, which takes from the back, uses the lowest of the
  // new slots first: with 2 slots in the file and 3 added, the order is 4, 3, 2.
  for (size_t i = slots_ + slots; i > slots_; --i) livres_.push_back(i - 1);
  slots_ += slots;
  return true;
}

bool AvisosDevidos::Carrega() {
  lista_.clear();
  livres_.clear();
  slots_ = 0;
  if (!Abre()) return false;
  struct stat st{};
  if (fstat(fd_, &st) != 0) return false;
  // Rounds down to whole slots: a file of 100 bytes holds 2, and the 4 bytes left over are not
  // read.
  const size_t inteiros = static_cast<size_t>(st.st_size) / kTamSlot;
  std::string bytes(inteiros * kTamSlot, '\0');
  size_t lidos = 0;
  while (lidos < bytes.size()) {
    const ssize_t n = pread(fd_, bytes.data() + lidos, bytes.size() - lidos, static_cast<off_t>(lidos));
    if (n <= 0) break;
    lidos += static_cast<size_t>(n);
  }
  slots_ = lidos / kTamSlot;
  // A cut last slot (never written by us whole) goes.
  if (static_cast<size_t>(st.st_size) != slots_ * kTamSlot)
    (void)ftruncate(fd_, static_cast<off_t>(slots_ * kTamSlot));
  for (size_t i = slots_; i > 0; --i) {
    AvisoDevido a;
    if (LeSlot(bytes.substr((i - 1) * kTamSlot, kTamSlot), a)) {
      a.slot = i - 1;
      lista_.push_back(std::move(a));
    } else {
      livres_.push_back(i - 1);
    }
  }
  std::sort(lista_.begin(), lista_.end(),
            [](const AvisoDevido& x, const AvisoDevido& y) { return x.ordem < y.ordem; });
  // Continues after the highest order still owed, so new advices sort behind the old ones; with
  // none owed, numbering restarts at 1.
  proximaOrdem_ = lista_.empty() ? 1 : lista_.back().ordem + 1;
  // A failure here does not fail the load: the advices already read stay usable, and Anota tries
  // again once no free slot is left.
  if (livres_.size() < kReserva) (void)Reserva(kReserva - livres_.size());
  return true;
}

bool AvisosDevidos::Anota(AvisoDevido aviso) {
  if (!Abre()) return false;
  if (livres_.empty() && !Reserva(kReserva)) return false;
  aviso.slot = livres_.back();
  aviso.ordem = proximaOrdem_;
  // The write comes before any change in memory. If it fails, the slot stays free and the order
  // number unused, so the next call takes both again.
  if (!EscreveSlot(aviso.slot, Slot(aviso))) return false;
  livres_.pop_back();
  ++proximaOrdem_;
  lista_.push_back(std::move(aviso));
  return true;
}

void AvisosDevidos::Quita() {
  if (lista_.empty()) return;
  const size_t slot = lista_.front().slot;
  // The advice leaves the queue whether or not its slot can be freed.
  lista_.pop_front();
  // One byte in place; a slot that could not be freed would send its advice again at the
  // next start, which the host takes as a repetition.
  if (fd_ >= 0 && EscreveSlot(slot, std::string(1, kLivre))) {
    // Only a slot really marked free on disk may be reused. Sorting in descending order puts the
    // lowest free slot at the back, where Anota takes it.
    livres_.push_back(slot);
    std::sort(livres_.begin(), livres_.end(), std::greater<>());
  }
}

bool AvisosDevidos::Contem(const AvisoDevido& aviso) const {
  return std::any_of(lista_.begin(), lista_.end(), [&](const AvisoDevido& a) {
    return a.mti == aviso.mti && a.empresa == aviso.empresa && a.mmdd == aviso.mmdd &&
           a.nsu == aviso.nsu;
  });
}
