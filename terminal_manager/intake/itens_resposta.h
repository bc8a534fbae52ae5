// Reply items shared by the intake's own replies and the replies of modules: the items
// that geral.002 disables, taken off every reply before it goes out, and the replacement
// of a reply's data.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

constexpr const char* kArquivoServicosDesabilitados = "/zelto/config/geral.002";
constexpr size_t kMaxServicosDesabilitados = 1024;

// geral.002 [HabilitacaoServicos] ServicosDesabilitados: one tag a character (the long
// form's mark for the long items). Loaded once at start-up, before replies can come.
struct ServicosDesabilitados {
  std::array<bool, 256> desabilitado{};
  bool carregados = false;  // the file named at least one tag
  bool Desabilitado(uint8_t tag) const { return carregados && desabilitado[tag]; }
};

// geral.002 into `s` (nothing disabled when the file or the key is missing).
void LeServicosDesabilitados(ServicosDesabilitados& s);

// `RetiraServicosDesabilitados`: the reply's disabled items removed (a malformed item
// and what follows it stay as they came; function code 0xFF replies are left alone).
// kMsgOk or a wire refusal; the reply is unchanged then.
[[nodiscard]]
int RetiraServicosDesabilitados(const ServicosDesabilitados& s, std::vector<uint8_t>& resposta);

// Replaces the data of a current-header message (bytes after the data stay after it).
// kMsgOk, or kMsgSemEspaco when the result would not fit a reply.
[[nodiscard]]
int SubstituiDadosPdv(std::vector<uint8_t>& msg, const std::vector<uint8_t>& novos);
