// Qt's own texts in Portuguese: the standard buttons of message boxes and dialogs read
// "Sim", "Não", "Cancelar", "OK" whatever the machine's locale, as the operators read
// every other text of the programs. The translations are Qt's (Debian package
// qt6-translations-l10n).
#pragma once

class QTranslator;

// Installs Qt's Brazilian Portuguese translation in the running application (made
// before). Returns the installed translator (owned by the application), or null when the
// translation file is missing: the buttons then keep Qt's English texts.
QTranslator* CarregaTraducoesQt();
