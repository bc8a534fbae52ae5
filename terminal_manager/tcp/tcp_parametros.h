// The transport's settings taken from the service's configuration and message table,
// for the start-up. Kept apart from the transport so that the transport itself needs
// neither (tests build a ParametrosTcp by hand).
#pragma once
#include "basico/os2/os2.h"
#include "terminal_manager/config/configuracao.h"
#include "terminal_manager/tcp/tcp_transporte.h"

// The texts of the current message table (CarregaTabelaMensagens first).
TextosTcp TextosTcpDaTabela();

// Ports, waits, fragments, switches and texts from `cfg` (read by LeConfiguracao) and
// the request mutex made by the start-up. `TempoEsperaMensagemNacMegaNac` is already in
// seconds there; `NaoLiberaSocketPdv` is copied as read (see NaoLiberaSocketPdvEfetivo).
ParametrosTcp ParametrosTcpDaConfiguracao(const ConfigLanvek& cfg, HMTX mutexPedidos);
