// The program's only window: the intro page (profile and client code), the confirmation page
// (the steps that will run) and the execution page (status, progress, log, result).
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

#include "engine/ExecucaoWorker.h"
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

    QLabel* lbl_confirmacao = nullptr;
    QPlainTextEdit* lbl_etapas = nullptr;
    QPushButton* btn_voltar = nullptr;
    QPushButton* btn_iniciar = nullptr;

    QLabel* lbl_status = nullptr;
    QProgressBar* progress = nullptr;
    QPlainTextEdit* log_box = nullptr;
    QLabel* lbl_resultado = nullptr;
    // The run's end, below the result line: each step with its outcome, where the log and the
    // report are, and a button that opens the report. Hidden until the run ends.
    QPlainTextEdit* lbl_resumo_etapas = nullptr;
    QLabel* lbl_arquivos = nullptr;
    QPushButton* btn_relatorio = nullptr;
    // Trevalo's version, discreetly at the foot of every page.
    QLabel* lbl_versao = nullptr;

signals:
    // After the result line has been set at the end of a run.
    void execucaoFinalizada(bool sucesso);

public slots:
    void _atualizar_campos_perfil();
    void _ir_para_confirmacao();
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

    ConstrutorDeFluxo construtor_ = fluxoPadrao;
    std::function<bool()> confirmarEncerramento_;
    std::function<void(int)> encerrarProcesso_;
    QPointer<QThread> thread_;
    bool emAndamento_ = false;
    std::optional<ResumoDaExecucao> relato_;
    ArquivosDoRelatorio relatorio_;
    std::function<void(const QString&)> abrirRelatorio_;
};

}  // namespace trevalo
