// The host's behaviour per message: an ordered list of rules. The first rule that
// matches a received request decides what happens to it; a request no rule matches gets
// the default (approve 0800, 0200 and 0400; stay silent on 0420 unless the 0430 answer
// is switched on). Messages that expect no answer (0202, 0610) are only journaled.
//
// A rule is one line of blank-separated `chave=valor` words ('#' starts a comment):
//
//   mti=0200 valor=1000 acao=recusa codigo=51
//   id=00000042 acao=n4 atraso=2000
//   mti=0800 vezes=1 acao=silencio
//   mti=0200 acao=malformado defeito=truncado
//   acao=aprova quadro=embaralhado
//
// Conditions (all given ones must hold): mti (four digits, or '*'), valor (the amount of
// element 4 in cents, compared as a number), id (the frame's 8-character identifier;
// '_' stands for a blank), vezes (the rule is spent after that many matches).
// Action (aprova when not given): acao = aprova | recusa (needs codigo, two letters or
// digits, not "00") | n4 | silencio | malformado (needs defeito = truncado | bitmap |
// tamanho | curto | mti).
// Modifiers: atraso (milliseconds before the answer is written), quadro = normal | 7f |
// embaralhado (answer frame type 0x01, 0x7F, or 0x81 with a scrambled payload).
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace simhost {

enum class Acao { Aprova, Recusa, Silencio, Malformado };
enum class Defeito { Nenhum, Truncado, Bitmap, Tamanho, Curto, Mti };
enum class TipoQuadro { Normal, Pede7F, Embaralhado };

const char* NomeAcao(Acao a);
const char* NomeDefeito(Defeito d);
const char* NomeQuadro(TipoQuadro q);

// What to do with one request.
struct Decisao {
  Acao acao = Acao::Aprova;
  std::string codigo = "00";  // element 39 of the answer
  Defeito defeito = Defeito::Nenhum;
  uint32_t atrasoMs = 0;
  TipoQuadro quadro = TipoQuadro::Normal;
  int regra = 0;  // 1-based number of the rule that decided; 0 = default
};

struct Regra {
  std::string mti;                 // empty or "*": any
  std::optional<uint64_t> valor;   // amount in cents
  std::optional<std::string> id;   // 8 characters
  int vezes = -1;                  // remaining uses; -1 = unlimited
  std::optional<TipoQuadro> quadro;
  Decisao decisao;
};

class Roteiro {
 public:
  // Adds one rule line; false with `erro` set when the line is not understood. Blank
  // lines and comments add nothing and succeed.
  bool AdicionaLinha(std::string_view linha, std::string& erro);
  // Adds every line of a file; `erro` names the line that failed.
  bool CarregaArquivo(const std::string& caminho, std::string& erro);

  void DefineResponde0420(bool sim) { responde0420_ = sim; }
  void DefineQuadroPadrao(TipoQuadro q) { quadroPadrao_ = q; }

  // The decision for a request with this MTI, identifier and element 4 (empty when
  // absent). A matching rule with a use limit is used up.
  Decisao Decide(std::string_view mti, std::string_view id, std::string_view valor);

  size_t Quantidade() const { return regras_.size(); }

 private:
  std::vector<Regra> regras_;
  bool responde0420_ = false;
  TipoQuadro quadroPadrao_ = TipoQuadro::Normal;
};

}  // namespace simhost
