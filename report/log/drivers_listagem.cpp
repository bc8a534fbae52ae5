// The listing drivers: one company or all, one network or all, each file to the loop.
#include "report/log/drivers_listagem.h"

#include <strings.h>

#include <algorithm>
#include <vector>

#include "basico/os2/caminho.h"
#include "report/log/datas_log.h"
#include "report/log/ganchos_listagem.h"
#include "report/log/laco_registros.h"
#include "report/log/passos_listagem.h"
#include "report/log/textos.h"

namespace {

std::string Maiusculas(const std::string& s) { return MaiusculasAscii(s); }

// "log_" + MM + DD of a "DD/MM/YYYY" date.
std::string PrefixoDia(const std::string& data) {
  if (data.size() < 5) return "log_";
  return "log_" + data.substr(3, 2) + data.substr(0, 2);
}

void OrdenaCombo(std::vector<std::string>& itens) {
  std::stable_sort(itens.begin(), itens.end(), [](const std::string& a, const std::string& b) {
    return strcasecmp(a.c_str(), b.c_str()) < 0;
  });
}

bool Contem(const std::vector<std::string>& itens, const std::string& t) {
  return std::find(itens.begin(), itens.end(), t) != itens.end();
}

}  // namespace

bool ExisteEmpresaCombo(const ExecucaoListagem& ex, const std::string& codigo) {
  return Contem(ex.cb_cod_empresa.itens, codigo);
}

void converte_empresa_maiusculas(ExecucaoListagem& ex) {
  ex.cb_cod_empresa.texto = MaiusculasAscii(ex.cb_cod_empresa.texto);
}
void converte_pdv_maiusculas(ExecucaoListagem& ex) { ex.cb_ident_pdv.texto = MaiusculasAscii(ex.cb_ident_pdv.texto); }

void limpa_grade(ExecucaoListagem& ex) {
  ex.Grade.Redimensiona(2);
  ex.ProximaLinha = 2;
  limpa_totalizacoes(ex);
  ex.Gauge = 0;
  ex.Imprimir1_habilitado = false;
  // The summaries show their list in the grid's place; the pending maintenance is never
  // sorted.
  ex.StringGrid_visivel = ex.NomeRelatorio.find("Resumo") == std::string::npos;
  if (ex.NomeRelatorio.find("Manutencao de Pendencias") != std::string::npos) ex.ListBox2_marcados.fill(false);
}

void MontaComboPdv(ExecucaoListagem& ex) {
  Combo& pdv = ex.cb_ident_pdv;
  if (ex.Edicao.diretorioUnico) {
    // Refilled after every file: "TODOS" first, the terminals in the order met, an empty
    // entry skipped; the text the operator chose stays unless it was "TODOS".
    if (pdv.texto != "TODOS") return;
    pdv.Limpa();
    pdv.itens.push_back("TODOS");
    pdv.texto = "TODOS";
    const TabelasResumo& t = ex.Tabelas;
    for (size_t i = 0; i + 1 < static_cast<size_t>(t.ProxPdv) && i < t.TabPdv.size(); ++i)
      if (!t.TabPdv[i].empty()) pdv.itens.push_back(t.TabPdv[i]);
    return;
  }
  pdv.Limpa();
  // Entries 1 to ProxPdv - 1 of the PDV table.
  const TabelasResumo& t = ex.Tabelas;
  for (size_t i = 0; i + 1 < static_cast<size_t>(t.ProxPdv) && i < t.TabPdv.size(); ++i) {
    if (t.TabPdv[i].empty()) break;
    pdv.itens.push_back(t.TabPdv[i]);
  }
  OrdenaCombo(pdv.itens);
  if (!pdv.itens.empty()) pdv.texto = pdv.itens.front();
  pdv.itens.push_back("TODOS");
  pdv.texto = "TODOS";
}

void CombosDepoisDoArquivo(ExecucaoListagem& ex) {
  if (Apara(ex.cb_cod_empresa.texto) != "TODAS" || Apara(ex.cb_ident_pdv.texto) != "TODOS") return;
  MontaComboEmpresa(ex);
  MontaComboPdv(ex);
}

// The files of DiretorioLogEmpresa that match `mascara`, in name order.
static void LeArquivosDiretorio(ExecucaoListagem& ex, const std::string& mascara, bool regraVisa) {
  const std::vector<std::string> arquivos = ListaArquivos(ex.DiretorioLogEmpresa, mascara);
  ex.ArquivosRestantes = static_cast<int>(arquivos.size());
  ex.PrimeiroArquivo = true;
  for (const std::string& arquivo : arquivos) {
    ex.ProcessaEventos();
    ex.IndiceRegistro = 0;
    ex.CaminhoArquivoLog = ResolveAbaixo(ex.DiretorioLogEmpresa, arquivo);
    ex.ExtensaoLogAtual = arquivo.size() > 9 ? arquivo.substr(9, 3) : "";
    Le_Arquivo_de_log(ex, true);
    if (ex.Edicao.combosPorArquivo) CombosDepoisDoArquivo(ex);
    if (regraVisa && ex.TemRede4 && ex.TemRede125 && ex.ArquivoLogAtual.size() >= 12 &&
        ex.ArquivoLogAtual.substr(9, 3) == "004" && Apara(ex.cb_redes.texto).substr(0, 4) == "VISA") {
      // The network-125 log of the day goes with the network-4 log once, right after it.
      ex.ArquivoLogAtual = ex.ArquivoLogAtual.substr(0, 8) + ".125";
      ex.CaminhoArquivoLog = ResolveAbaixo(ex.DiretorioLogEmpresa, ex.ArquivoLogAtual);
      Le_Arquivo_de_log(ex, true);
      if (ex.Edicao.combosPorArquivo) CombosDepoisDoArquivo(ex);
    }
    --ex.ArquivosRestantes;
  }
}

void LeArquivosEmpresa(ExecucaoListagem& ex, const std::string& empresa, const std::string& mascara,
                       bool regraVisa) {
  // A combo text names a directory only as a valid company code.
  ex.DiretorioLogEmpresa = ex.DiretorioEmpresa(empresa);
  if (empresa.empty() || ex.DiretorioLogEmpresa.empty()) return;
  LeArquivosDiretorio(ex, mascara, regraVisa);
}

// What every listing driver resets before its first file.
static void IniciaContagens(ExecucaoListagem& ex) {
  converte_pdv_maiusculas(ex);
  ZeraTabCancelamentos(ex);
  ex.IndiceRegistro = 0;
  ex.QtdeRegistrosInvalidos = 0;
  ex.RegistrosDesdeBomba = 0;
}

void ExibeTransacoes(ExecucaoListagem& ex) {
  IniciaContagens(ex);
  if (!valida_data_trata_arquivo(ex, true) || !consistencias(ex, true)) return;
  if (ex.TipoRelatorio != 9) monta_titulos_grade(ex);
  const std::string dia = PrefixoDia(ex.DataEscolhida);
  // The chosen network's file, when one was chosen and it is not the day's .dat or .pol.
  auto extra = [&]() {
    const std::string a = Maiusculas(ex.ArquivoLogAtual);
    if (ex.ArquivoLogAtual.find('.') == std::string::npos || a == Maiusculas(dia + ".dat") ||
        a == Maiusculas(dia + ".pol"))
      return std::string();
    return ex.ArquivoLogAtual;
  };
  const std::string gerais = dia + ".dat;" + dia + ".pol";
  auto mascara = [&]() { return extra().empty() ? gerais : gerais + ";" + extra(); };
  if (ex.Edicao.diretorioUnico) {
    // One company's logs, straight in the log directory; its company text only filters.
    ex.DiretorioLogEmpresa = ex.DiretorioLog;
    LeArquivosDiretorio(ex, mascara(), true);
  } else if (ex.cb_cod_empresa.texto != "TODAS") {
    LeArquivosEmpresa(ex, ex.cb_cod_empresa.texto, mascara(), true);
  } else {
    const std::vector<std::string> empresas = ex.cb_cod_empresa.itens;
    for (const std::string& empresa : empresas) {
      ZeraVariaveisCancelamento(ex);
      ex.ProcessaEventos();
      ex.cb_cod_empresa.texto = empresa;
      if (empresa == "TODAS") continue;
      LeArquivosEmpresa(ex, empresa, mascara(), true);
    }
    ex.cb_cod_empresa.texto = "TODAS";
  }
  if (!ver_se_grade_vazia(ex)) ex.Imprimir1_habilitado = true;
}

void ListaRedesEmpresa(ExecucaoListagem& ex, const std::string& empresa, bool regraVisa) {
  ex.cb_redes_habilitado = false;
  bool gerais = false, algumaRede = false;
  const std::vector<std::string> redes = ex.cb_redes.itens;
  for (const std::string& rede : redes) {
    ex.cb_redes.texto = rede;
    if (rede == "TODOS") continue;
    algumaRede = true;
    if (!valida_data_trata_arquivo(ex, true) || !consistencias(ex, true)) continue;
    const std::string dia = PrefixoDia(ex.DataEscolhida);
    const std::string doDia = ex.ArquivoLogAtual;
    if (!gerais) {
      // The general and .pol logs belong to no network: read once, without the
      // network's own filter, not once per network.
      gerais = true;
      ex.ArquivoLogAtual = dia;
      LeArquivosEmpresa(ex, empresa, dia + ".dat;" + dia + ".pol", false);
      ex.ArquivoLogAtual = doDia;
    }
    const size_t ponto = ex.ArquivoLogAtual.find('.');
    const std::string ext = ponto == std::string::npos ? "" : Maiusculas(ex.ArquivoLogAtual.substr(ponto + 1));
    if (!ext.empty() && ext != "DAT" && ext != "POL") LeArquivosEmpresa(ex, empresa, dia + "." + ext, regraVisa);
  }
  ex.cb_redes.texto = "TODOS";
  // A company without network logs that day (another company's brought the network
  // combo) still has its general and .pol logs: among every company's they are listed too.
  if (!algumaRede && valida_data_trata_arquivo(ex, true) && consistencias(ex, true)) {
    const std::string dia = PrefixoDia(ex.DataEscolhida);
    ex.ArquivoLogAtual = dia;
    LeArquivosEmpresa(ex, empresa, dia + ".dat;" + dia + ".pol", false);
  }
}

void ExibeTransacoesPorRede(ExecucaoListagem& ex) {
  IniciaContagens(ex);
  if (ex.TipoRelatorio != 9) monta_titulos_grade(ex);
  if (ex.cb_cod_empresa.texto != "TODAS") {
    ListaRedesEmpresa(ex, ex.cb_cod_empresa.texto, false);
  } else {
    const std::vector<std::string> empresas = ex.cb_cod_empresa.itens;
    for (const std::string& empresa : empresas) {
      ex.ProcessaEventos();
      ZeraVariaveisCancelamento(ex);
      ex.cb_cod_empresa.texto = empresa;
      if (empresa == "TODAS") continue;
      Detecta_REDES(ex);
      ex.cb_redes_habilitado = false;
      if (!ex.cb_redes.itens.empty()) ListaRedesEmpresa(ex, empresa, true);
    }
    ex.cb_cod_empresa.texto = "TODAS";
    Detecta_REDES(ex);
  }
  // The summary of every network (and company) read.
  if (ex.TipoRelatorio == 9 && !ex.ResumodeTransaesParceladas1_marcado) ImprimeResumo(ex);
  if (!ver_se_grade_vazia(ex)) ex.Imprimir1_habilitado = true;
  ex.cb_redes_habilitado = true;
}

void ExibeTransacoesPendResumo(ExecucaoListagem& ex) {
  if (!valida_data_trata_arquivo(ex, false) || !consistencias(ex, false)) return;
  const bool resumo = ex.TipoRelatorio == 9;
  if (!resumo) monta_titulos_grade(ex);
  if (resumo) ex.Tabelas.ZeraTabEmpresasPdv();
  ex.IndiceRegistro = 0;
  const std::string dia = PrefixoDia(ex.DataEscolhida);
  // The day's general and .pol logs, and the chosen network's when one was chosen.
  auto mascara = [&]() {
    const std::string gerais = dia + ".dat;" + dia + ".pol";
    const std::string a = Maiusculas(ex.ArquivoLogAtual);
    if (ex.ArquivoLogAtual.find('.') == std::string::npos || a == Maiusculas(dia + ".dat") ||
        a == Maiusculas(dia + ".pol"))
      return gerais;
    return gerais + ";" + ex.ArquivoLogAtual;
  };
  bool impresso = false;  // by the loop, after the last file
  if (ex.cb_cod_empresa.texto != "TODAS") {
    // A combo text names a directory only as a valid company code.
    ex.DiretorioLogEmpresa = ex.DiretorioEmpresa(ex.cb_cod_empresa.texto);
    if (!ex.DiretorioLogEmpresa.empty()) {
      const std::vector<std::string> arquivos = ListaArquivos(ex.DiretorioLogEmpresa, mascara());
      impresso = !arquivos.empty() && !ex.ListandoTodas;
      ex.ArquivosRestantes = static_cast<int>(arquivos.size());
      ex.PrimeiroArquivo = true;
      for (const std::string& arquivo : arquivos) {
        ex.ProcessaEventos();
        ex.CaminhoArquivoLog = ResolveAbaixo(ex.DiretorioLogEmpresa, arquivo);
        ex.ExtensaoLogAtual = arquivo.size() > 9 ? arquivo.substr(9, 3) : "";
        ex.IndiceRegistro = 0;
        Le_Arquivo_de_log(ex, !resumo);
        --ex.ArquivosRestantes;
      }
    }
  } else {
    const std::vector<std::string> empresas = ex.cb_cod_empresa.itens;
    for (const std::string& empresa : empresas) {
      ex.ProcessaEventos();
      ex.cb_cod_empresa.texto = empresa;
      if (empresa == "TODAS") continue;
      ZeraVariaveisCancelamento(ex);
      ex.IndiceRegistro = 0;
      if (!valida_data_trata_arquivo(ex, true) || !consistencias(ex, true)) continue;
      LeArquivosEmpresa(ex, empresa, mascara(), true);
    }
    ex.cb_cod_empresa.texto = "TODAS";
  }
  if (resumo && !ex.ResumodeTransaesParceladas1_marcado && !impresso) ImprimeResumo(ex);
  if (!ver_se_grade_vazia(ex)) ex.Imprimir1_habilitado = true;
}

void Detecta_REDES(ExecucaoListagem& ex) {
  ex.TemRede4 = ex.TemRede6 = ex.TemRede125 = false;
  Combo& redes = ex.cb_redes;
  const std::string mascara = PrefixoDia(ex.cb_data_log.texto) + ".*";
  const bool todas = ex.cb_cod_empresa.texto == "TODAS";
  auto ajustaFim = [&]() {
    redes.texto = redes.itens.empty() ? "" : redes.itens.front();
    ex.cb_produto.texto = "TODOS";
    if (ex.TemRede4 &&
        std::find(redes.itens.begin() + (redes.itens.empty() ? 0 : 1), redes.itens.end(), "AMEX") ==
            redes.itens.end()) {
      redes.itens.push_back("AMEX");
      OrdenaCombo(redes.itens);
    }
  };
  // Scans one directory's files of the day into cb_redes.
  auto varreDiretorio = [&](const std::string& dir, bool semRepetir) {
    const std::vector<std::string> arquivos = ListaArquivos(dir, mascara);
    if (arquivos.empty()) return false;
    if (!semRepetir) redes.itens.clear();
    bool conhecida = false;
    for (const std::string& arquivo : arquivos) {
      const std::string ext = arquivo.size() > 9 ? Maiusculas(arquivo.substr(9, 3)) : "";
      // These sort after the network logs of lower numbers.
      if (ext == "DAT" || ext == "POL" || ext == "801" || ext == "802" || ext == "803") break;
      int n = -1;
      if (!ext.empty() && SoDigitos(ext)) n = std::stoi(ext);
      if (n < 0)
        conhecida = false;
      else if (n < 200 && !ex.NomesRedes[static_cast<size_t>(n)].empty())
        conhecida = true;
      if (!conhecida || n < 0) continue;
      ex.pnl_redes_visivel = true;
      if (n == 4) ex.TemRede4 = true;
      if (n == 6) ex.TemRede6 = true;
      if (n == 125) ex.TemRede125 = true;
      const std::string nome = ex.NomesRedes[static_cast<size_t>(n == 125 ? 4 : n)];
      auto inclui = [&](const std::string& item, bool testaPresenca) {
        if (item.empty()) return;
        if (testaPresenca && Contem(redes.itens, item)) return;
        redes.itens.push_back(item);
      };
      if (nome.find(',') != std::string::npos) {
        size_t i = 0, j;
        while ((j = nome.find(',', i)) != std::string::npos) {
          inclui(nome.substr(i, j - i), semRepetir);
          i = j + 1;
        }
      } else {
        // The table pads its names.
        inclui(nome, semRepetir || Apara(nome) == ex.Edicao.redeCielo);
      }
    }
    OrdenaCombo(redes.itens);
    return true;
  };
  // Scans one company's files of the day into cb_redes.
  auto varre = [&](const std::string& empresa, bool semRepetir) {
    const std::string dir = ex.DiretorioEmpresa(empresa);
    if (empresa.empty() || dir.empty()) return false;
    return varreDiretorio(dir, semRepetir);
  };
  if (ex.Edicao.diretorioUnico) {
    // The log directory alone, every company's records together: no "TODOS" to list
    // network by network; a day without logs leaves the combo empty.
    redes.Limpa();
    if (!varreDiretorio(ex.DiretorioLog, false)) return;
    ajustaFim();
    if (!redes.itens.empty()) redes.texto = redes.itens.back();
    return;
  }
  if (!todas) {
    if (!varre(ex.cb_cod_empresa.texto, false)) return;
    ajustaFim();
    if (!Contem(redes.itens, "TODOS")) redes.itens.push_back("TODOS");
    redes.texto = "TODOS";
    return;
  }
  redes.itens.clear();
  const std::vector<std::string> empresas = ex.cb_cod_empresa.itens;
  for (const std::string& empresa : empresas) {
    if (empresa == "TODAS") continue;
    ex.cb_cod_empresa.texto = empresa;
    varre(empresa, true);
    ajustaFim();
  }
  redes.itens.push_back("TODOS");
  redes.texto = "TODOS";
  ex.cb_cod_empresa.texto = "TODAS";
}
