/*
 * Loads Qt's Brazilian Portuguese catalogue and installs it for the whole application, returning
 * null without an application or when either step fails.
 */
#include "qt_comum/traducoes_qt.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

QTranslator* CarregaTraducoesQt() {
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr) return nullptr;
  auto* traducao = new QTranslator(app);
  if (!traducao->load("qtbase_pt_BR", QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
      !QCoreApplication::installTranslator(traducao)) {
    delete traducao;
    return nullptr;
  }
  return traducao;
}
