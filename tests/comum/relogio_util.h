// Local wall-clock instants for tests that inject the clock (DefineRelogioZelto).
#pragma once
#include <ctime>

// The instant of a local date and time in the process's time zone (TZ).
time_t HoraLocalTeste(int ano, int mes, int dia, int h = 0, int m = 0, int s = 0);
