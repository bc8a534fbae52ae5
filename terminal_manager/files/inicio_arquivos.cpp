// The start-up step of the file-based terminal interface (see inicio_passos.h).
#include <memory>

#include "terminal_manager/files/interface_arquivos.h"
#include "terminal_manager/inicio_passos.h"
#include "terminal_manager/lanvek.h"

// Copies the file-interface settings, builds the transport that the process object owns and enters
// the request loop, which does not return.
void InterfaceArquivosPdv(ProcessoLanvek& p) {
  ConfigArquivosPdv c;
  c.diretorioRequisicao = p.cfg.DiretorioRequisicao;
  c.prefixo = p.cfg.PrefixoArquivo;
  c.diretorioResposta = p.cfg.DiretorioResposta;
  c.dual = p.cfg.ServidorDual;
  p.transporteArquivos = std::make_unique<TransporteArquivosPdv>(std::move(c), p.mtxArquivos);
  // Published only after construction, with release order, so a thread that acquires the pointer
  // sees a complete transport.
  p.recepcao->transporte.store(p.transporteArquivos.get(), std::memory_order_release);
  LacoInterfaceArquivos(*p.transporteArquivos, *p.recepcao, p.versao.BannerVersao);
}
