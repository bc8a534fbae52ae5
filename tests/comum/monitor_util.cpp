/*
 * Reads back the monitor message files left in the tmp directory below a root, so that tests can
 * check what was reported. Files are picked by name and exact size, split into program and text,
 * and sorted by the number in the name, because directory order is unspecified. TextosMonitor
 * keeps just the texts, in that order.
 */
#include "tests/comum/monitor_util.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "basico/monitor.h"

std::vector<MensagemMonitor> MensagensMonitor(const std::string& raiz) {
  std::vector<MensagemMonitor> lidas;
  std::error_code ec;
  // With the error code, a directory that cannot be opened gives an empty list instead of an
  // exception.
  for (const auto& e : std::filesystem::directory_iterator(raiz + "/tmp", ec)) {
    const std::string nome = e.path().filename().string();
    if (nome.size() != 12 || nome.compare(0, 4, "arq_") != 0 || nome.compare(8, 4, ".msg") != 0)
      continue;
    std::ifstream f(e.path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    if (bytes.size() != static_cast<size_t>(kTamMensagemMonitor)) continue;
    MensagemMonitor m;
    m.numero = std::atoi(nome.substr(4, 4).c_str());
    // Each field ends at its first null byte or at its full width, 8 bytes here and 256 for the
    // text.
    m.programa = std::string(bytes.c_str(), strnlen(bytes.c_str(), 8));
    m.texto = std::string(bytes.data() + 8, strnlen(bytes.data() + 8, 256));
    lidas.push_back(m);
  }
  std::sort(lidas.begin(), lidas.end(),
            [](const MensagemMonitor& a, const MensagemMonitor& b) { return a.numero < b.numero; });
  return lidas;
}

std::vector<std::string> TextosMonitor(const std::string& raiz) {
  std::vector<std::string> textos;
  for (const MensagemMonitor& m : MensagensMonitor(raiz)) textos.push_back(m.texto);
  return textos;
}
