/*
 * Finds a company's access-key file, reads its two texts and installs the key block in the
 * company's open-company entry. The search and the reads run before the open-company mutex is
 * taken, so it is held only while the block is loaded and copied into the entry. The caller gets
 * the texts in an object that wipes them when it is destroyed, and the key state through an
 * optional pointer.
 */
#include "terminal_manager/companies/chave_cartao_empresa.h"

#include "basico/chave_cartao.h"
#include "basico/cripto.h"
#include "basico/monitor.h"
#include "basico/os2/busca.h"
#include "basico/os2/caminho.h"
#include "basico/os2/perfil.h"
#include "basico/os2/semaforo.h"

namespace lanvek {

namespace {

constexpr char kSecaoChave[] = "ChaveAcessoDadosCartao";
constexpr char kPadraoArquivo[] = "AcessoDadosCartao*.cha";

// The first match of the pattern in `diretorio` (a Windows-style path), or "".
std::string PrimeiroArquivo(const std::string& diretorio) {
  HDIR h = 0;
  RegistroBusca reg;
  if (DosFindFirst(diretorio + kPadraoArquivo, &h, ATRIBUTO_NORMAL, &reg) != 0) return {};
  (void)DosFindClose(h);
  return diretorio + reg.nome;
}

std::string ArquivoChave(std::string_view empresa) {
  std::string achado;
  if (CodigoEmpresaValido(empresa))
    achado = PrimeiroArquivo("/zelto/config/empresas/" + std::string(empresa) + "/");
  if (achado.empty()) achado = PrimeiroArquivo("/zelto/config/");
  return achado;
}


}  // namespace

TextosChaveCartao::~TextosChaveCartao() {
  ApagaMemoria(chave.data(), chave.size());
  ApagaMemoria(chaveCriptografia.data(), chaveCriptografia.size());
}

int LeArquivoChaveCartao(TabEmpresasAbertas& tab, HMTX mtxEmpresas, std::string_view empresa,
                         TextosChaveCartao& textos, EstadoChaveCartao* estado) {
  const std::string arquivo = ArquivoChave(empresa);
  if (arquivo.empty()) return 0;
  textos.chave = PerfilLeString(arquivo, kSecaoChave, "Chave");
  if (textos.chave.empty()) return 0;
  std::string bloco = PerfilLeString(arquivo, kSecaoChave, "ChaveCriptografia");
  if (bloco.empty()) return 1;

  bool falhou = false;
  {
    GuardaMutex trava(mtxEmpresas);
    EmpresaAberta* e = tab.ProcuraEmpresaAberta(empresa);
    // The block is loaded into a copy, so a failed load cannot disturb a key already in the entry.
    // With no open entry the copy starts as zeros and can still reach the caller through `estado`.
    EstadoChaveCartao s{};
    if (e != nullptr) s = e->chaveCartao;
    if (CarregaChaveCartao(s.data() + kPosMascaradaChaveCartao, s.data() + kPosAreaChaveCartao,
                           kTamAreaChaveCartao, bloco.c_str()) != kChaveCartaoOk) {
      falhou = tab.ContaFalhaChaveCartao();
    } else {
      s[kPosCarregadaChaveCartao] = 1;
      if (e != nullptr) e->chaveCartao = s;
      if (estado != nullptr) *estado = s;
      textos.chaveCriptografia = bloco;
    }
    ApagaMemoria(s.data(), s.size());
  }
  ApagaMemoria(bloco.data(), bloco.size());
  // Sent after the mutex is released, so no other message of the table waits on the monitor.
  if (falhou) EnviaMsgMonitor("Chave indefinida no .cha");
  return 1;
}

}  // namespace lanvek
