// "Para Impressora Matricial": the report written in its plain-text pages to the output
// file of `lst`, read back as the raw stream a dot-matrix printer takes, and handed to the
// printer's queue (`lp -o raw`) on the queue program's input. The stream is the printer's
// own language: control bytes other than the line ends and the form feeds this file puts
// there never reach it (an ESC would command the printer).
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "qt_comum/executor_programas.h"
#include "report/log/execucao_listagem.h"

// The raw stream of an output file's text: each line without its line end, cut at
// kMaxLinhaMatricial characters, control bytes blank, then CR LF; a form feed before
// every line that starts with "Relat" (a page header's first line) except the file's
// first line.
std::string TextoMatricial(std::string_view conteudo);

// imprime_matricial: the run's report written to its output file (ArquivoSaidaRelatorio
// of `extensao`) in the edition's dot-matrix pages; `caminho` gets the path. False after
// the file's box ("Erro ao criar arquivo [...].") when the file is not whole in place.
bool imprime_matricial(ExecucaoListagem& ex, const std::string& extensao, const std::string& versao,
                       std::string& caminho);

// The output file of `caminho` read back as TextoMatricial; false after "Erro ao abrir
// arquivo [...]." when it cannot be read.
bool LeTextoMatricial(ExecucaoListagem& ex, const std::string& caminho, std::string& texto);

// The queue program and its arguments: raw, to `fila` ("": lp's own default destination).
inline constexpr char kProgramaFilaImpressao[] = "lp";
std::vector<std::string> ArgumentosFilaMatricial(const std::string& fila);

// `texto` handed to the queue of `fila` through `executor`. False after an error box
// (the edition's caption) when the queue program could not start or did not take it
// (exit status other than 0).
bool EnviaTextoMatricial(ExecucaoListagem& ex, ExecutorProgramas& executor, const std::string& fila,
                         std::string_view texto);
