// The Hipercard module's start-up, called from the process entry.
#pragma once

int MardolMain(int argc, char** argv);
