// The terminal manager's start-up, called from the process entry.
#pragma once

int LanvekMain(int argc, char** argv);
