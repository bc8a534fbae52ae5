// The single-company edition's tables that its policy points at.
#include "report/single_company/edicao_dalbro.h"
