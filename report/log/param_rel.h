// ParamRel.cfg: the address of the server the pending maintenance connects to, in the
// report program's working directory (`DiretorioTrabalho`). Exactly 154 bytes:
//
//    0  3   connection type "TCP"
//    3  1   blank
//    4  n+1 the address as typed (n at most 15 characters), then one zero byte
//  5+n  149-n blanks, up to offset 153
//
// The reader takes the address from offset 4 up to the first zero byte, at most 20
// characters, and ignores the type bytes (the type is always "TCP"). The file is opened
// read-only to be read, and written whole through a temporary file renamed over it, so a
// failed write leaves the old file as it was. The client library takes a dotted IPv4
// address only: nothing else is written.
//
// No widgets here: the messages go back to the caller, which shows them (error icon,
// title `TituloPrograma`).
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

constexpr size_t kTamParamRel = 154;
constexpr size_t kPosEnderecoParamRel = 4;
constexpr size_t kMaxEnderecoDigitado = 15;  // what is kept of the typed address
constexpr size_t kMaxEnderecoLido = 20;      // what the reader takes from offset 4
inline constexpr std::string_view kNomeParamRel = "ParamRel.cfg";
inline constexpr std::string_view kTipoConexaoTcp = "TCP";
inline constexpr std::string_view kEnderecoPadraoServidor = "127.0.0.1";

// Messages (Latin-1).
inline constexpr std::string_view MsgArquivoParametrosVazio = "Arquivo de par\xE2metros vazio";
inline constexpr std::string_view MsgErroAbrirParametros =
    "Erro ao abrir o arquivo de par\xE2metros";
inline constexpr std::string_view MsgErroCriacaoParametros =
    "Erro cria\xE7\xE3o do arquivo de par\xE2metros";
inline constexpr std::string_view MsgTamanhoParametrosDivergente =
    "Criou arquivo param. c/ tam. divergente";
// The client library takes nothing but a dotted IPv4 address.
inline constexpr std::string_view MsgEnderecoInvalido = "Endere\xE7o TCP/IP inv\xE1lido";
inline constexpr std::string_view MsgConfirmaConfiguracao = "Confirma a Configura\xE7\xE3o ?";

// The connection parameters of the client library, from the first read to the end of the
// program.
struct ParametrosConexao {
  std::string TipoConexao = std::string(kTipoConexaoTcp);
  std::string EnderecoServidor = std::string(kEnderecoPadraoServidor);  // at most 20 bytes
};

// Outcome of a read or a write: `mensagem` empty when there is nothing to show.
struct ResultadoParamRel {
  bool ok = true;
  std::string mensagem;
};

// `LeParamRel`: reads `diretorioTrabalho`/ParamRel.cfg into `p` and the address edit's
// text `edicao`.
//  - No file: the edit empty, the address "127.0.0.1", the type "TCP"; ok, no message.
//  - 154 bytes or more: the type "TCP"; the address (bytes 4-23 up to the first zero byte)
//    into the edit and `p`.
//  - Fewer: MsgArquivoParametrosVazio, `p` and the edit as they were.
//  - A file that cannot be opened or read: MsgErroAbrirParametros, `p` and the edit as
//    they were.
ResultadoParamRel LeParamRel(const std::string& diretorioTrabalho, ParametrosConexao& p,
                             std::string& edicao);

// `bt_confirmaClick` once the operator said Yes: an empty edit becomes "127.0.0.1"; the
// address is the edit's first 15 characters.
//  - Not a dotted IPv4 address: refused (ok false, no message: the form tells the
//    operator), nothing changed.
//  - Otherwise `p` takes it at once (type "TCP") and the 154-byte file is written through a
//    temporary file and a rename: when that fails, MsgErroCriacaoParametros and the old file
//    (or none) stays; when the file then does not hold 154 bytes,
//    MsgTamanhoParametrosDivergente.
ResultadoParamRel GravaParamRel(const std::string& diretorioTrabalho, ParametrosConexao& p,
                                std::string& edicao);

// The 154 bytes of the file for `endereco` (at most 15 characters are written).
std::string MontaParamRel(std::string_view endereco);

// A dotted IPv4 address in its full four-number form ("10.0.0.1"; not "10.1", no names).
bool EnderecoIpv4Pontuado(std::string_view texto);
