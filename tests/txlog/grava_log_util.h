// A record written to the transaction log the way the request flow writes it.
#pragma once
#include <string>

#include "txlog/contexto_log.h"
#include "txlog/escritor_log.h"
#include "txlog/registro_log.h"

// GravaLog with the stamps the request flow uses: NSU, date and time into the record.
inline int GravaTxlog(ContextoLog& ctx, const std::string& empresa, RegistroLog& r,
                      const std::string& mmdd = "") {
  return GravaLog(ctx, empresa, r, mmdd,
                  {{2, r.Campo(kCampoNsu)},
                   {4, r.Campo(kCampoDataTransacao)},
                   {10, r.Campo(kCampoHoraTransacao)}});
}
