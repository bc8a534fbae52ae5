// The configuration program's run: binds the communication library from the program's
// directory, then shows the main form until it closes.
#pragma once
#include <functional>
#include <string>

#include "qt_comum/dialogos.h"

class QWidget;

// Exit code when the library cannot be loaded (before any form exists).
inline constexpr int kSaidaSemTrevalin = 255;

// `dirPrograma`: where Trevalin.dll is looked for (absolute); `dirConfig`: the resolved
// configuration directory. `aoCriarForm` receives the main form once it exists (the boxes'
// owner window). Needs a QApplication. Returns the program's exit code.
int ExecutaTesken(Dialogos& dialogos, const std::string& dirPrograma, const std::string& dirConfig,
                  const std::function<void(QWidget*)>& aoCriarForm = {});
