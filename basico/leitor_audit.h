// Reader of audit files (format in registro_audit.h), for tests and for the operator
// tool le_audit. It walks the records from the start of the file, unscrambles each one
// and stops at the first byte that cannot begin a record: a length field below 9, a
// record that runs past the end of the file, or a time text that the writer never
// writes. A file cut in the middle of a record is reported as truncated at the offset
// where that record starts; everything before it is still read.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct RegistroAuditLido {
  uint64_t deslocamento = 0;   // offset of the record's length field in the file
  char hora[9] = {};           // "HH:MM:SS" and a NUL
  uint8_t tipo = 0;
  std::vector<uint8_t> dados;  // unscrambled
};

enum class ResultadoLeituraAudit {
  Registro,    // one record was read
  Fim,         // clean end of file: the last record ended exactly at the end
  Truncado,    // the file ends inside a record
  Danificado,  // the bytes at ProximoDeslocamento() are not a record
  ErroLeitura  // the system refused the read (errno kept)
};

class LeitorAudit {
 public:
  LeitorAudit() = default;
  ~LeitorAudit();
  LeitorAudit(const LeitorAudit&) = delete;
  LeitorAudit& operator=(const LeitorAudit&) = delete;

  // Opens a file by its Linux path; false when it cannot be opened.
  bool Abre(const std::string& caminho);

  // Reads the next record. After anything but Registro the reader stays where it
  // stopped and keeps answering the same result.
  ResultadoLeituraAudit Proximo(RegistroAuditLido& registro);

  // Offset of the next record, or where the damage or truncation starts.
  uint64_t ProximoDeslocamento() const { return deslocamento_; }

  // Short Portuguese description of the last non-record result, for messages.
  const char* Motivo() const { return motivo_; }

 private:
  std::FILE* arq_ = nullptr;
  uint64_t deslocamento_ = 0;
  ResultadoLeituraAudit parado_ = ResultadoLeituraAudit::Registro;
  const char* motivo_ = "";
};

const char* TextoResultadoAudit(ResultadoLeituraAudit r);
