// The program's only window: the intro page (profile and client code), the confirmation page
// (the steps that will run) and the execution page (status, progress, log, result).
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/Cancellation.h"
#include "base/Mailbox.h"
#include "engine/ExecucaoWorker.h"
#include "engine/Preflight.h"
#include "run/RunRecord.h"
#include "engine/RunResult.h"
#include "ui/RunReport.h"
#include "ui/Theme.h"

class QButtonGroup;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QThread;
class QWidget;

namespace trevalo {

class TrevaloWindow : public QMainWindow {
    Q_OBJECT
public:
    static constexpr int UI_MARGIN = 20;
    static constexpr int UI_PAGE_SPACING = 14;
    static constexpr int UI_CARD_HSPACING = 14;
    static constexpr int UI_CARD_VSPACING = 10;
    static constexpr int UI_CONTROL_HEIGHT = 36;

    explicit TrevaloWindow(QWidget* parent = nullptr);
    ~TrevaloWindow() override;

    static QLabel* _make_page_title(const QString& texto);

    // Where a run's flow comes from (the server or workstation flow unless a test says otherwise).
    void setConstrutorDeFluxo(ConstrutorDeFluxo construtor) { construtor_ = std::move(construtor); }
    // Closing the window while a run is under way asks the operator first; on yes the process
    // ends at once with exit code 1, since a step cannot be interrupted halfway.
    void setConfirmarEncerramento(std::function<bool()> f) { confirmarEncerramento_ = std::move(f); }
    void setEncerrarProcesso(std::function<void(int)> f) { encerrarProcesso_ = std::move(f); }
    bool execucaoEmAndamento() const { return emAndamento_; }
    // The checks made when the confirmation page opens (none unless set: the program sets
    // executarVerificacao). They run on a thread of their own and never hold the start button:
    // starting cancels them, and the run begins once their thread has ended, so that nothing of
    // theirs runs beside the steps. Closing the window cancels them too.
    using Verificador = std::function<void(const std::string& perfil, const std::string& codigo, bool retomada,
                                           const std::function<void(const Verificacao&)>& aoVerificar,
                                           const Cancellation& cancelamento)>;
    void setVerificador(Verificador f) { verificador_ = std::move(f); }
    bool verificacaoEmAndamento() const { return verificando_; }
    // The checks that arrived for the confirmation page now shown, in order of arrival.
    const std::vector<Verificacao>& verificacoes() const { return verificacoes_; }
    // Reads the run's record on this machine again: the choice page offers to resume the last run
    // when it did not finish.
    void atualizarRetomada();
    // Offers to resume `registro` when it did not finish, hides the offer otherwise. `problema`:
    // a record that is there but cannot be read, which the page names instead of the offer.
    void oferecerRetomada(std::optional<RegistroDaExecucao> registro, const std::string& problema = {});
    // The run that "Retomar" takes up, when the choice page offers one.
    const std::optional<RegistroDaExecucao>& execucaoARetomar() const { return anterior_; }
    // How the run ended for the engine that started Trevalo (its exit code and result, written to
    // Trevalo-resultado.json), once it has ended.
    const std::optional<ResultadoParaOMotor>& resultadoParaOMotor() const { return resultadoParaOMotor_; }

    // What "Abrir relatório" does with the report's HTML file (the system's browser unless a test
    // says otherwise).
    void setAbrirRelatorio(std::function<void(const QString&)> f) { abrirRelatorio_ = std::move(f); }
    // The report of the run that ended; empty paths before the end or when none was written.
    const ArquivosDoRelatorio& relatorio() const { return relatorio_; }

    QThread* worker_thread = nullptr;
    ExecucaoWorker* worker = nullptr;
    QString perfil_escolhido;
    ThemeTokens _theme;

    QStackedWidget* stack = nullptr;
    QWidget* page_intro = nullptr;
    QWidget* page_confirmacao = nullptr;
    QWidget* page_execucao = nullptr;

    QRadioButton* radio_servidor = nullptr;
    QRadioButton* radio_estacao = nullptr;
    QLabel* lbl_codigo = nullptr;
    QLineEdit* edt_codigo = nullptr;
    QLabel* lbl_validacao = nullptr;
    QPushButton* btn_continuar = nullptr;
    // Beside "Continuar" when the last run on this machine did not finish.
    QLabel* lbl_retomada = nullptr;
    QPushButton* btn_retomar = nullptr;

    QLabel* lbl_confirmacao = nullptr;
    QPlainTextEdit* lbl_etapas = nullptr;
    QPushButton* btn_voltar = nullptr;
    QPushButton* btn_iniciar = nullptr;
    // The checks, each beside the step it concerns, as they arrive.
    QPlainTextEdit* lbl_verificacoes = nullptr;

    QLabel* lbl_status = nullptr;
    QProgressBar* progress = nullptr;
    QPlainTextEdit* log_box = nullptr;
    QLabel* lbl_resultado = nullptr;
    // The run's end, below the result line: each step with its outcome, after a failure what to
    // check, where the log and the report are, and a button that opens the report. Hidden until
    // the run ends.
    QPlainTextEdit* lbl_resumo_etapas = nullptr;
    QLabel* lbl_o_que_verificar = nullptr;
    QLabel* lbl_arquivos = nullptr;
    QPushButton* btn_relatorio = nullptr;
    // Trevalo's version, discreetly at the foot of every page.
    QLabel* lbl_versao = nullptr;

signals:
    // After the result line has been set at the end of a run.
    void execucaoFinalizada(bool sucesso);
    // The checks of the confirmation page now shown have all arrived.
    void verificacaoConcluida();
    // From a checks' thread, queued to the window's: checks are in the window's mailbox (each
    // with its generation), and all of generation `geracao` ended.
    void verificacaoRecebida();
    void verificacoesTerminadas(int geracao);

public slots:
    void _atualizar_campos_perfil();
    void _ir_para_confirmacao();
    void _retomar_execucao_anterior();
    void _iniciar_execucao();
    void _append_log(const QString& msg);
    void _set_status(const QString& msg);
    void _set_progress(int valor, int total);
    void _finalizar_execucao(bool sucesso, const QString& resumo);
    void _set_resultado(const QString& estado, const QString& texto);
    void _receber_resumo(const trevalo::ResumoDaExecucao& relato);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    ThemeTokens _build_theme_tokens();
    void _apply_window_styles();
    void _build_page_intro();
    void _build_page_confirmacao();
    void _build_page_execucao();
    void aguardarThread();
    void mostrarFimDaExecucao();
    void gravarResultadoFinal();
    void mostrarConfirmacao(const QString& texto, const QStringList& linhas);
    void iniciarVerificacao(const std::string& perfil, const std::string& codigo, bool retomada);
    void mostrarVerificacoes();
    void receberVerificacoes();
    void terminarVerificacoes(int geracao);
    void cancelarVerificacoes();
    void verificadorTerminou(QThread* t);
    void encerrarVerificacoes();
    void iniciarWorker(const QString& codigo);

    ConstrutorDeFluxo construtor_ = fluxoPadrao;
    std::function<bool()> confirmarEncerramento_;
    std::function<void(int)> encerrarProcesso_;
    QPointer<QThread> thread_;
    bool emAndamento_ = false;
    std::optional<ResumoDaExecucao> relato_;
    ArquivosDoRelatorio relatorio_;
    std::function<void(const QString&)> abrirRelatorio_;
    Verificador verificador_;
    bool verificando_ = false;
    int geracao_ = 0;  // the confirmation page's current checks; older threads' results are dropped
    // The checks' threads that have not ended yet, each with what cancels it.
    struct VerificadorEmCurso {
        QPointer<QThread> thread;
        std::shared_ptr<Cancellation> cancelamento;
    };
    std::vector<VerificadorEmCurso> verificadores_;
    // "Confirmar e Iniciar" was pressed while checks were still ending: the run's client code.
    std::optional<QString> inicioPendente_;
    std::vector<Verificacao> verificacoes_;
    // What the checks' threads and the worker's hand over: a check with its generation, a run's summary.
    CaixaDeEntrada<std::pair<int, Verificacao>> verificacoesChegando_;
    CaixaDeEntrada<ResumoDaExecucao> resumosChegando_;
    std::vector<std::string> nomesDasEtapas_;
    std::optional<RegistroDaExecucao> anterior_;
    std::optional<ResultadoParaOMotor> resultadoParaOMotor_;
    bool retomar_ = false;
};

}  // namespace trevalo

