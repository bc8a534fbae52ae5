// The advices the host must get (0202, 0420) whose frame could not be written: owed, kept
// on disk so that neither a full disk nor a killed module loses them, and sent oldest
// first as soon as a frame can be written again and at every start.
//
// An owed advice names its record (company, MMDD, NSU), the frame it goes as (MTI and the
// 8-character identifier) and the record's state change that waits for it: the record
// stays in `estadoDe` until the advice is out, and only then becomes `estadoPara` (0: the
// record's state does not wait for this advice, as an undo after an expiry or a restart,
// or the 0202 of a declined sale).
//
// File "\zelto\tmp\AvisosHost.<module in base 36>", mode 0600: slots of kTamSlot bytes,
//   0   1  'A' owed, ' ' free
//   1  10  order number (oldest first)
//   11  4  MTI              15  8  identifier      23  8  company
//   31  4  MMDD             35  6  NSU             41  3  state from (decimal)
//   44  3  state to         47  1  '\n'
// The file is written ahead with kReserva free slots, so that noting an advice on a full
// disk only rewrites bytes already there. A slot is taken or freed by one write of its
// bytes in place: a kill leaves every slot whole.
//
// Everything here runs under the module mutex.
#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

struct AvisoDevido {
  std::string mti;            // "0202" or "0420"
  std::string identificador;  // 8 characters
  std::string empresa;        // 8 characters
  std::string mmdd;           // 4 digits
  std::string nsu;            // 6 digits
  uint8_t estadoDe = 0;
  uint8_t estadoPara = 0;     // 0: no state waits for it
  uint64_t ordem = 0;         // given by Anota
  size_t slot = 0;            // given by Anota
};

class AvisosDevidos {
 public:
  static constexpr size_t kTamSlot = 48;
  static constexpr size_t kReserva = 1024;

  explicit AvisosDevidos(uint16_t numeroModulo = 51) : numeroModulo_(numeroModulo) {}
  ~AvisosDevidos();
  AvisosDevidos(const AvisosDevidos&) = delete;
  AvisosDevidos& operator=(const AvisosDevidos&) = delete;

  // The file of this module (resolved under the product root).
  std::string Caminho() const;
  // Reads the owed advices a previous run left (malformed slots count as free) and writes
  // the reserve of free slots ahead. False when the file cannot be opened.
  bool Carrega();
  // Notes `aviso` as owed, last in order. False when it could not be written (no free
  // slot and no room to add any): the caller names it to the operator.
  [[nodiscard]] bool Anota(AvisoDevido aviso);
  // The oldest owed advice; only when not Vazia().
  const AvisoDevido& Primeiro() const { return lista_.front(); }
  // The oldest is out (or given up): its slot is freed.
  void Quita();
  bool Vazia() const { return lista_.empty(); }
  // True when the same advice of the same record is owed already.
  bool Contem(const AvisoDevido& aviso) const;
  size_t Quantidade() const { return lista_.size(); }

 private:
  bool Abre();
  bool Reserva(size_t slots);
  bool EscreveSlot(size_t slot, const std::string& bytes);

  uint16_t numeroModulo_;
  int fd_ = -1;
  std::deque<AvisoDevido> lista_;  // oldest first
  std::vector<size_t> livres_;     // free slots, the lowest last
  size_t slots_ = 0;               // slots in the file
  uint64_t proximaOrdem_ = 1;
};
