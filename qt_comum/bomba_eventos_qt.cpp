/*
 * Runs pending Qt events, so handlers may re-enter the caller.
 */
#include "qt_comum/bomba_eventos_qt.h"

#include <QCoreApplication>

void BombaEventosQt::Processa() { QCoreApplication::processEvents(); }
