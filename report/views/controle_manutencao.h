// The pending maintenance on the main form: the chosen row checked and its record read
// (the engine, report/log/manutencao_pendencias.h), the choice form TF_zlt_pend, and the
// exchange with the server over EnlaceServidor (`ResolvePendencia`), followed by the new
// listing. Held by the main form, which hands it the row of a double-click or Enter.
//
// While an exchange runs the program's window stays live (the wait serves it): the main
// form asks EmCurso() / AguardaServidor() and refuses a second maintenance and a listing
// meanwhile, so that no second request goes out.
#pragma once
#include <QObject>

#include <functional>
#include <memory>
#include <string>

#include "report/log/manutencao_pendencias.h"

class BibliotecaFenkal;
class BibliotecaFenkalDll;
class Dialogos;
class EnlaceServidor;
class EsperaEnlace;
class EsperaEnlaceQt;
class QWidget;
class Relatorio;
class TF_zlt_pend;

class ControleManutencao : public QObject {
  Q_OBJECT

 public:
  // What the main form does for the maintenance.
  struct AcoesForma {
    std::function<void()> ativa;            // its activation (FormActivate)
    std::function<void()> lista;            // a click on "&Listar"
    std::function<void(bool)> bloqueia;     // filter area and menu off (true) / back
  };
  // `diretorioPrograma`: where Fenkal.dll lies. `forma`: the main form (the choice form's
  // parent).
  ControleManutencao(Relatorio& relatorio, Dialogos& dialogos, std::string diretorioPrograma, QWidget* forma,
                     AcoesForma acoes);
  ~ControleManutencao() override;

  // The library and the wait of the link (tests); by default Fenkal.dll of the program's
  // directory and the event-loop wait. Before the first maintenance.
  void UsaEnlace(BibliotecaFenkal& biblioteca, EsperaEnlace& espera);

  // The maintenance of grid row `linha` (efetua_cancela_local once the report type and
  // the grid were checked): the row's checks, then the choice form, shown window-modal;
  // when it closes with a choice, ResolvePendencia. Nothing while one is under way.
  void Escolhida(int linha);
  // The request for the chosen record, its reply's messages, the new listing.
  void ResolvePendencia();

  // From the choice to the end of the exchange.
  bool EmCurso() const { return emCurso_; }
  // A request waits for its reply.
  bool AguardaServidor() const;

  TF_zlt_pend* F_zlt_pend() const { return forma_; }
  EnlaceServidor& Enlace();
  ManutencaoPendencias& Motor() { return motor_; }

 private:
  // The choice form closed.
  void Escolheu();
  void Mensagem(const std::string& texto, const std::string& titulo);
  // The main form's activation, then the pending listing again.
  void ListaDeNovo();

  Relatorio& rel_;
  Dialogos& dialogos_;
  std::string diretorioPrograma_;
  AcoesForma acoes_;
  ManutencaoPendencias motor_;
  PendenciaLida lida_;
  TF_zlt_pend* forma_ = nullptr;
  std::unique_ptr<BibliotecaFenkalDll> dll_;
  std::unique_ptr<EsperaEnlaceQt> esperaQt_;
  std::unique_ptr<EnlaceServidor> enlace_;
  bool emCurso_ = false;
};
