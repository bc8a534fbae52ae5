#include "standins/host/roteiro.h"

#include <fstream>

namespace simhost {
namespace {

bool SoDigitos(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

bool Numero(std::string_view s, uint64_t maximo, uint64_t& v) {
  if (!SoDigitos(s) || s.size() > 19) return false;
  v = 0;
  for (char c : s) v = v * 10 + static_cast<uint64_t>(c - '0');
  return v <= maximo;
}

bool CodigoResposta(std::string_view s) {
  if (s.size() != 2) return false;
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')))
      return false;
  return true;
}

}  // namespace

const char* NomeAcao(Acao a) {
  switch (a) {
    case Acao::Aprova: return "aprova";
    case Acao::Recusa: return "recusa";
    case Acao::Silencio: return "silencio";
    case Acao::Malformado: return "malformado";
  }
  return "?";
}

const char* NomeDefeito(Defeito d) {
  switch (d) {
    case Defeito::Nenhum: return "nenhum";
    case Defeito::Truncado: return "truncado";
    case Defeito::Bitmap: return "bitmap";
    case Defeito::Tamanho: return "tamanho";
    case Defeito::Curto: return "curto";
    case Defeito::Mti: return "mti";
  }
  return "?";
}

const char* NomeQuadro(TipoQuadro q) {
  switch (q) {
    case TipoQuadro::Normal: return "normal";
    case TipoQuadro::Pede7F: return "7f";
    case TipoQuadro::Embaralhado: return "embaralhado";
  }
  return "?";
}

bool Roteiro::AdicionaLinha(std::string_view linha, std::string& erro) {
  if (const size_t h = linha.find('#'); h != std::string_view::npos) linha = linha.substr(0, h);
  Regra r;
  bool temCodigo = false, temDefeito = false, algo = false;
  size_t i = 0;
  while (i < linha.size()) {
    while (i < linha.size() && (linha[i] == ' ' || linha[i] == '\t' || linha[i] == '\r')) ++i;
    if (i >= linha.size()) break;
    size_t f = i;
    while (f < linha.size() && linha[f] != ' ' && linha[f] != '\t' && linha[f] != '\r') ++f;
    const std::string_view palavra = linha.substr(i, f - i);
    i = f;
    algo = true;
    const size_t igual = palavra.find('=');
    if (igual == std::string_view::npos || igual == 0) {
      erro = "palavra sem chave=valor: " + std::string(palavra);
      return false;
    }
    const std::string_view chave = palavra.substr(0, igual), valor = palavra.substr(igual + 1);
    uint64_t n = 0;
    if (chave == "mti") {
      if (valor != "*" && (valor.size() != 4 || !SoDigitos(valor))) {
        erro = "mti deve ter 4 digitos ou ser *";
        return false;
      }
      r.mti = valor;
    } else if (chave == "valor") {
      if (!Numero(valor, 999999999999ULL, n)) {
        erro = "valor deve ser um numero de centavos com ate 12 digitos";
        return false;
      }
      r.valor = n;
    } else if (chave == "id") {
      std::string id(valor);
      for (char& c : id)
        if (c == '_') c = ' ';
      if (id.size() != 8) {
        erro = "id deve ter 8 caracteres";
        return false;
      }
      r.id = id;
    } else if (chave == "vezes") {
      if (!Numero(valor, 1000000, n) || n == 0) {
        erro = "vezes deve ser um numero positivo";
        return false;
      }
      r.vezes = static_cast<int>(n);
    } else if (chave == "acao") {
      if (valor == "aprova") {
        r.decisao.acao = Acao::Aprova;
      } else if (valor == "recusa") {
        r.decisao.acao = Acao::Recusa;
      } else if (valor == "n4") {
        r.decisao.acao = Acao::Recusa;
        r.decisao.codigo = "N4";
        temCodigo = true;
      } else if (valor == "silencio") {
        r.decisao.acao = Acao::Silencio;
      } else if (valor == "malformado") {
        r.decisao.acao = Acao::Malformado;
      } else {
        erro = "acao desconhecida: " + std::string(valor);
        return false;
      }
    } else if (chave == "codigo") {
      if (!CodigoResposta(valor)) {
        erro = "codigo deve ter 2 letras ou digitos";
        return false;
      }
      r.decisao.codigo = valor;
      temCodigo = true;
    } else if (chave == "defeito") {
      temDefeito = true;
      if (valor == "truncado") r.decisao.defeito = Defeito::Truncado;
      else if (valor == "bitmap") r.decisao.defeito = Defeito::Bitmap;
      else if (valor == "tamanho") r.decisao.defeito = Defeito::Tamanho;
      else if (valor == "curto") r.decisao.defeito = Defeito::Curto;
      else if (valor == "mti") r.decisao.defeito = Defeito::Mti;
      else {
        erro = "defeito desconhecido: " + std::string(valor);
        return false;
      }
    } else if (chave == "atraso") {
      if (!Numero(valor, 3600000, n)) {
        erro = "atraso deve ser de 0 a 3600000 ms";
        return false;
      }
      r.decisao.atrasoMs = static_cast<uint32_t>(n);
    } else if (chave == "quadro") {
      if (valor == "normal") r.quadro = TipoQuadro::Normal;
      else if (valor == "7f") r.quadro = TipoQuadro::Pede7F;
      else if (valor == "embaralhado") r.quadro = TipoQuadro::Embaralhado;
      else {
        erro = "quadro desconhecido: " + std::string(valor);
        return false;
      }
    } else {
      erro = "chave desconhecida: " + std::string(chave);
      return false;
    }
  }
  if (!algo) return true;
  if (r.decisao.acao == Acao::Recusa && !temCodigo) {
    erro = "recusa sem codigo";
    return false;
  }
  if (r.decisao.acao == Acao::Recusa && r.decisao.codigo == "00") {
    erro = "recusa com codigo 00";
    return false;
  }
  if ((r.decisao.acao == Acao::Malformado) != temDefeito) {
    erro = "defeito so com acao=malformado, e sempre com ela";
    return false;
  }
  if (r.decisao.acao == Acao::Aprova && temCodigo) {
    erro = "aprova nao leva codigo";
    return false;
  }
  regras_.push_back(std::move(r));
  return true;
}

bool Roteiro::CarregaArquivo(const std::string& caminho, std::string& erro) {
  std::ifstream f(caminho);
  if (!f) {
    erro = "nao abriu o roteiro " + caminho;
    return false;
  }
  std::string linha;
  int numero = 0;
  while (std::getline(f, linha)) {
    ++numero;
    std::string e;
    if (!AdicionaLinha(linha, e)) {
      erro = caminho + ":" + std::to_string(numero) + ": " + e;
      return false;
    }
  }
  return true;
}

Decisao Roteiro::Decide(std::string_view mti, std::string_view id, std::string_view valor) {
  uint64_t v = 0;
  const bool temValor = Numero(valor, UINT64_MAX, v);
  for (size_t i = 0; i < regras_.size(); ++i) {
    Regra& r = regras_[i];
    if (r.vezes == 0) continue;
    if (!r.mti.empty() && r.mti != "*" && r.mti != mti) continue;
    if (r.valor && (!temValor || *r.valor != v)) continue;
    if (r.id && *r.id != id) continue;
    if (r.vezes > 0) --r.vezes;
    Decisao d = r.decisao;
    d.quadro = r.quadro.value_or(quadroPadrao_);
    d.regra = static_cast<int>(i + 1);
    return d;
  }
  Decisao d;
  d.quadro = quadroPadrao_;
  if (mti == "0420" && !responde0420_) d.acao = Acao::Silencio;
  return d;
}

}  // namespace simhost
