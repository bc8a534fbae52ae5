#include "standins/host/respostas.h"

#include <cstdio>
#include <initializer_list>

namespace simhost {
namespace {

void Ecoa(const MensagemIso& pedido, MensagemIso& r, std::initializer_list<int> campos) {
  for (int c : campos)
    if (pedido.Tem(c)) r.campos[c] = std::string(pedido.Campo(c));
}

// Two-digit groups: "hhmmss", "MMDD".
std::string Pares(std::initializer_list<int> valores) {
  std::string s;
  for (int v : valores) {
    s += static_cast<char>('0' + v / 10 % 10);
    s += static_cast<char>('0' + v % 10);
  }
  return s;
}

}  // namespace

std::string MtiResposta(std::string_view mti) {
  if (mti == "0800") return "0810";
  if (mti == "0200") return "0210";
  if (mti == "0400") return "0410";
  if (mti == "0420") return "0430";
  return {};
}

bool SemResposta(std::string_view mti) { return mti == "0202" || mti == "0610"; }

bool MontaResposta(const MensagemIso& pedido, const Decisao& d, const std::tm& agora,
                   SequenciasHost& seq, RespostaMontada& r) {
  r = RespostaMontada{};
  r.mti = MtiResposta(pedido.mti);
  if (r.mti.empty()) return false;
  const bool aprova = d.acao != Acao::Recusa;
  r.codigo = aprova ? "00" : d.codigo;

  MensagemIso m;
  m.mti = r.mti;
  const std::string hora = Pares({agora.tm_hour, agora.tm_min, agora.tm_sec});
  const std::string data = Pares({agora.tm_mon + 1, agora.tm_mday});
  if (r.mti == "0810") {
    Ecoa(pedido, m, {7, 11, 42});
    m.campos[70] = pedido.Tem(70) ? std::string(pedido.Campo(70)) : std::string("001");
  } else if (r.mti == "0210") {
    Ecoa(pedido, m, {3, 4, 7, 11, 32, 41, 42, 49});
    if (aprova) {
      m.campos[15] = data;
      char autorizacao[16];
      seq.autorizacao = seq.autorizacao % 999999 + 1;
      std::snprintf(autorizacao, sizeof autorizacao, "%06u",
                    static_cast<unsigned>(seq.autorizacao));
      r.autorizacao = autorizacao;
      m.campos[38] = r.autorizacao;
    }
  } else if (r.mti == "0410") {
    Ecoa(pedido, m, {3, 4, 7, 11, 32, 41, 42, 49, 90});
  } else {  // 0430
    Ecoa(pedido, m, {3, 4, 7, 11, 32, 41, 42, 90});
  }
  m.campos[12] = hora;
  m.campos[13] = data;
  m.campos[39] = r.codigo;
  char referencia[16];
  seq.referencia = seq.referencia % 999999999 + 1;
  std::snprintf(referencia, sizeof referencia, "%09u", static_cast<unsigned>(seq.referencia));
  r.referencia = referencia;
  m.campos[127] = r.referencia;
  return MontaMensagemIso(m, r.texto);
}

std::string DanificaTexto(std::string texto, Defeito defeito) {
  switch (defeito) {
    case Defeito::Truncado: {
      // Cut inside the elements: the bitmap still announces what is gone.
      const size_t cabecalho = texto.size() >= 36 && (texto[4] >= '8') ? 36 : 20;
      if (texto.size() > cabecalho) texto.resize(cabecalho + (texto.size() - cabecalho) / 2);
      break;
    }
    case Defeito::Bitmap: {
      // Announce the last element of the last bitmap (64 or 128), which no answer
      // carries: the reader runs out of bytes looking for it.
      const size_t pos = texto.size() >= 36 && (texto[4] >= '8') ? 35 : 19;
      if (texto.size() > pos) {
        static const char kHexa[] = "0123456789ABCDEF";
        const char c = texto[pos];
        const int v = c >= 'A' ? c - 'A' + 10 : c - '0';
        texto[pos] = kHexa[v | 1];
      }
      break;
    }
    case Defeito::Tamanho: {
      // Element 32 with a length prefix above its maximum of 11.
      MensagemIso m;
      if (!LeMensagemIso(texto, m).empty()) break;
      if (!m.Tem(32)) {
        m.campos[32] = "0000";
        MontaMensagemIso(m, texto);
      }
      size_t inicio = 0, n = 0;
      if (LocalizaCampoIso(texto, 32, inicio, n)) texto.replace(inicio, n, "12000000000000");
      break;
    }
    case Defeito::Mti:
      if (texto.size() >= 4) texto.replace(0, 4, "9999");
      break;
    case Defeito::Nenhum:
    case Defeito::Curto:
      break;
  }
  return texto;
}

}  // namespace simhost
