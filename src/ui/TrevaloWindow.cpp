/*
 * Shows the operator three pages in a stack: the choice of profile, the confirmation with checks
 * of the machine, and the run with its result. Choosing a profile or resuming a recorded run fills
 * the confirmation page and starts the checks on a thread of their own; confirming cancels them,
 * waits for their threads to end and only then starts the worker's thread. Widgets are touched on
 * the GUI thread alone: the other threads send queued signals and leave larger values in
 * mailboxes. When the worker finishes, the report is written first, then the labels, then the
 * result file that names the report. Closing or destroying the window waits for the threads,
 * unless the process is ended.
 */
#include "ui/TrevaloWindow.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QDeadlineTimer>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QThread>
#include <QUrl>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdlib>

#include "base/TimeLimits.h"
#include "base/Version.h"
#include "run/RunLog.h"
#include "ui/EngineResult.h"
#include "platform/Machine.h"
#include "platform/Utf8Path.h"

namespace trevalo {

TrevaloWindow::TrevaloWindow(QWidget* parent) : QMainWindow(parent) {
    setWindowTitle("Trevalo - Instalação e Configuração Solvena");
    // Every size that src/ui/CMakeLists.txt puts in the resources; each picture gives its own.
    QIcon icone;
    // Qt later picks from the added pictures the one whose size suits the title bar or the task
    // bar.
    for (const QFileInfo& f : QDir(":/icones").entryInfoList(QDir::Files)) icone.addFile(f.filePath());
    setWindowIcon(icone);
    resize(900, 620);
    setMinimumSize(860, 580);
    // The fonts of Windows' own dialogs, which Wine has too: a font the system lacks would fall
    // back to a serif, whose height cuts the client code's field.
    QFont fonte = font();
    fonte.setFamilies({"Segoe UI", "Tahoma"});
    setFont(fonte);

    // The tokens have to be there before the pages are built: _build_page_execucao calls
    // _set_resultado, which reads `_theme`. The palette is also read before the style sheet is
    // set.
    _theme = _build_theme_tokens();
    _apply_window_styles();

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(UI_MARGIN, UI_MARGIN, UI_MARGIN, UI_MARGIN);
    layout->setSpacing(UI_PAGE_SPACING);
    stack = new QStackedWidget(central);
    layout->addWidget(stack);
    lbl_versao = new QLabel(TITULO_PROGRAMA);
    lbl_versao->setObjectName("versionLabel");
    lbl_versao->setAlignment(Qt::AlignRight);
    layout->addWidget(lbl_versao);
    setCentralWidget(central);

    _build_page_intro();
    _build_page_confirmacao();
    _build_page_execucao();
    stack->setCurrentWidget(page_intro);
    // Needs the intro page's label and button, so it comes after the pages are built.
    atualizarRetomada();

    // The intro's subtitle does not wrap: the window is never narrower than the pages need with
    // the style sheet's fonts, which polishing applies.
    ensurePolished();
    const QSize precisa = minimumSizeHint();
    setMinimumSize(std::max(minimumWidth(), precisa.width()), std::max(minimumHeight(), precisa.height()));
    // Takes the larger value in each direction: with a minimum of 940 by 580 the window's 900 by
    // 620 becomes 940 by 620.
    resize(size().expandedTo(minimumSize()));

    // The question, the end of the process and the opening of the report are held as replaceable
    // functions, so a test can answer or record them. "No" is the default button, so a stray Enter
    // does not interrupt a run.
    confirmarEncerramento_ = [this] {
        return QMessageBox::question(this, windowTitle(),
                                     "Uma execução está em andamento e a etapa atual não pode ser interrompida "
                                     "com segurança.\nDeseja encerrar o Trevalo mesmo assim?",
                                     QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
    };
    // _Exit runs no destructors and no exit handlers, so a thread still inside a step can neither
    // hold up the end nor meet objects already destroyed.
    encerrarProcesso_ = [](int codigo) { std::_Exit(codigo); };
    abrirRelatorio_ = [](const QString& html) { QDesktopServices::openUrl(QUrl::fromLocalFile(html)); };

    // Both signals are emitted on a checks' thread. The queued connection makes the slots run on
    // the GUI thread, where widgets may be touched.
    connect(this, &TrevaloWindow::verificacaoRecebida, this, &TrevaloWindow::receberVerificacoes, Qt::QueuedConnection);
    connect(this, &TrevaloWindow::verificacoesTerminadas, this, &TrevaloWindow::terminarVerificacoes,
            Qt::QueuedConnection);
    // The run log stays open while entries come. While the worker waits inside a step (a
    // window, a program, the network) nothing of it runs, so the window closes the file once a
    // second has gone without an entry.
    auto* logOcioso = new QTimer(this);
    connect(logOcioso, &QTimer::timeout, this, [] { fecharRunLogSeOcioso(); });
    // Looks four times a second, so the file closes at most about a quarter of a second after the
    // idle time is reached, as long as the GUI thread is free.
    logOcioso->start(250);
}

// Both kinds of thread use this window, so they have to end before its members go. After a normal
// close the worker's thread has already ended and the first wait returns at once.
TrevaloWindow::~TrevaloWindow() {
    aguardarThread();
    encerrarVerificacoes();
}

QLabel* TrevaloWindow::_make_page_title(const QString& texto) {
    auto* l = new QLabel(texto);
    l->setObjectName("pageTitle");
    // The style sheet gives the title a box, and a label with a frame indents its text by half an
    // "x"; the title lines up with everything else.
    l->setIndent(0);
    return l;
}

// Reads the palette's window colour, which follows the system's light or dark setting where Qt's
// platform style supports it.
ThemeTokens TrevaloWindow::_build_theme_tokens() { return temaParaJanela(palette().color(QPalette::Window)); }

void TrevaloWindow::_apply_window_styles() { setStyleSheet(folhaDeEstilo(_theme, UI_CONTROL_HEIGHT)); }

void TrevaloWindow::_build_page_intro() {
    page_intro = new QWidget;
    auto* layout = new QVBoxLayout(page_intro);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(UI_PAGE_SPACING);

    layout->addWidget(_make_page_title("Trevalo - Instalação e Configuração do sistema Solvena"));
    auto* subtitulo = new QLabel(
        "Esta automação realiza a instalação e configuração inicial do sistema Solvena. Selecione o perfil da "
        "máquina para iniciar o processo.");
    subtitulo->setObjectName("pageSubtitle");
    subtitulo->setWordWrap(false);
    layout->addWidget(subtitulo);
    layout->addSpacing(4);

    auto* card = new QFrame;
    card->setObjectName("mainCard");
    auto* grid = new QGridLayout(card);
    grid->setContentsMargins(18, 16, 18, 16);
    grid->setHorizontalSpacing(UI_CARD_HSPACING);
    grid->setVerticalSpacing(UI_CARD_VSPACING);
    grid->setColumnMinimumWidth(0, 150);
    grid->setColumnStretch(1, 1);

    grid->addWidget(new QLabel("Perfil da máquina:"), 0, 0);
    auto* seletor = new QFrame;
    seletor->setObjectName("profileSelector");
    auto* linha = new QHBoxLayout(seletor);
    linha->setContentsMargins(0, 0, 0, 0);
    linha->setSpacing(10);
    radio_servidor = new QRadioButton("Servidor");
    radio_estacao = new QRadioButton("Estação");
    radio_servidor->setObjectName("profileOption");
    radio_estacao->setObjectName("profileOption");
    linha->addWidget(radio_servidor, 1);
    linha->addWidget(radio_estacao, 1);
    grid->addWidget(seletor, 0, 1);

    // Exclusive, so choosing one profile clears the other. Neither is checked at first: the
    // operator has to choose, and _ir_para_confirmacao refuses to go on until that is done.
    auto* grupo = new QButtonGroup(this);
    grupo->setExclusive(true);
    grupo->addButton(radio_servidor);
    grupo->addButton(radio_estacao);
    // A switch from one profile to the other toggles both buttons and so calls the slot twice; it
    // only reads the present state, so the second call changes nothing.
    connect(radio_servidor, &QRadioButton::toggled, this, &TrevaloWindow::_atualizar_campos_perfil);
    connect(radio_estacao, &QRadioButton::toggled, this, &TrevaloWindow::_atualizar_campos_perfil);

    lbl_codigo = new QLabel("Código do cliente:");
    edt_codigo = new QLineEdit;
    edt_codigo->setPlaceholderText("Informe apenas o código do cliente");
    edt_codigo->setMinimumHeight(UI_CONTROL_HEIGHT);
    grid->addWidget(lbl_codigo, 1, 0);
    grid->addWidget(edt_codigo, 1, 1);
    layout->addWidget(card);

    lbl_validacao = new QLabel("");
    lbl_validacao->setObjectName("validationLabel");
    layout->addWidget(lbl_validacao);

    lbl_retomada = new QLabel("");
    lbl_retomada->setObjectName("pageSubtitle");
    lbl_retomada->setWordWrap(true);
    lbl_retomada->setVisible(false);
    layout->addWidget(lbl_retomada);

    auto* rodape = new QHBoxLayout;
    rodape->addStretch(1);
    btn_retomar = new QPushButton("");
    // The property is set before the widget is first polished, which is when the style sheet's
    // `variant` selectors are matched. Changed later, it would need the button to be polished
    // again.
    btn_retomar->setProperty("variant", "secondary");
    btn_retomar->setVisible(false);
    connect(btn_retomar, &QPushButton::clicked, this, &TrevaloWindow::_retomar_execucao_anterior);
    rodape->addWidget(btn_retomar);
    btn_continuar = new QPushButton("Continuar");
    btn_continuar->setProperty("variant", "primary");
    btn_continuar->setMinimumWidth(170);
    connect(btn_continuar, &QPushButton::clicked, this, &TrevaloWindow::_ir_para_confirmacao);
    rodape->addWidget(btn_continuar);
    layout->addLayout(rodape);
    layout->addStretch(1);

    // No button has been toggled yet, so the slot is called by hand to hide the client code's row
    // at the start.
    _atualizar_campos_perfil();
    stack->addWidget(page_intro);
}

void TrevaloWindow::_build_page_confirmacao() {
    page_confirmacao = new QWidget;
    auto* layout = new QVBoxLayout(page_confirmacao);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(UI_PAGE_SPACING);
    layout->addWidget(_make_page_title("Confirmação"));

    lbl_confirmacao = new QLabel("");
    lbl_confirmacao->setObjectName("pageSubtitle");
    lbl_confirmacao->setWordWrap(true);
    lbl_confirmacao->setMaximumWidth(760);
    layout->addWidget(lbl_confirmacao);

    lbl_etapas = new QPlainTextEdit;
    lbl_etapas->setObjectName("stepsBox");
    lbl_etapas->setReadOnly(true);
    // The list of steps is capped so that spare height goes to the checks' box below, which has
    // the stretch.
    lbl_etapas->setMaximumHeight(240);
    layout->addWidget(lbl_etapas);

    lbl_verificacoes = new QPlainTextEdit;
    lbl_verificacoes->setObjectName("checksBox");
    lbl_verificacoes->setReadOnly(true);
    lbl_verificacoes->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    lbl_verificacoes->setVisible(false);
    // Tall enough for the machine's checks and the first steps' without scrolling.
    lbl_verificacoes->setMinimumHeight(190);
    layout->addWidget(lbl_verificacoes, 1);

    auto* botoes = new QHBoxLayout;
    btn_voltar = new QPushButton("Voltar");
    btn_voltar->setProperty("variant", "secondary");
    btn_voltar->setMinimumWidth(140);
    // Only changes the page: checks under way go on. The next visit to the confirmation page
    // cancels them and starts its own.
    connect(btn_voltar, &QPushButton::clicked, this, [this] { stack->setCurrentWidget(page_intro); });
    btn_iniciar = new QPushButton("Confirmar e Iniciar");
    btn_iniciar->setProperty("variant", "primary");
    btn_iniciar->setMinimumWidth(210);
    // The button does not wait for the checks or depend on what they found; _iniciar_execucao ends
    // those still running.
    connect(btn_iniciar, &QPushButton::clicked, this, &TrevaloWindow::_iniciar_execucao);
    botoes->addWidget(btn_voltar);
    botoes->addStretch(1);
    botoes->addWidget(btn_iniciar);
    layout->addLayout(botoes);
    layout->addStretch(1);

    stack->addWidget(page_confirmacao);
}

// The widgets for the end of the run are built here but stay hidden; mostrarFimDaExecucao fills
// and shows them.
void TrevaloWindow::_build_page_execucao() {
    page_execucao = new QWidget;
    auto* layout = new QVBoxLayout(page_execucao);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(UI_PAGE_SPACING);
    layout->addWidget(_make_page_title("Execução"));

    lbl_status = new QLabel("Aguardando início...");
    lbl_status->setObjectName("statusLabel");
    layout->addWidget(lbl_status);

    progress = new QProgressBar;
    // Holds until the worker's first progress signal, when _set_progress puts the number of steps
    // in place of 100.
    progress->setRange(0, 100);
    progress->setValue(0);
    progress->setTextVisible(true);
    layout->addWidget(progress);

    log_box = new QPlainTextEdit;
    log_box->setObjectName("logBox");
    log_box->setReadOnly(true);
    layout->addWidget(log_box, 1);

    lbl_resultado = new QLabel("");
    lbl_resultado->setObjectName("resultLabel");
    lbl_resultado->setWordWrap(true);
    layout->addWidget(lbl_resultado);
    // The empty text shows nothing yet; the call gives the label its neutral colour.
    _set_resultado("neutral", "");

    lbl_resumo_etapas = new QPlainTextEdit;
    lbl_resumo_etapas->setObjectName("runStepsBox");
    lbl_resumo_etapas->setReadOnly(true);
    lbl_resumo_etapas->setVisible(false);
    layout->addWidget(lbl_resumo_etapas);

    lbl_o_que_verificar = new QLabel;
    lbl_o_que_verificar->setObjectName("adviceLabel");
    lbl_o_que_verificar->setWordWrap(true);
    lbl_o_que_verificar->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lbl_o_que_verificar->setVisible(false);
    layout->addWidget(lbl_o_que_verificar);

    auto* linhaDoRelatorio = new QHBoxLayout;
    lbl_arquivos = new QLabel;
    lbl_arquivos->setObjectName("reportPaths");
    lbl_arquivos->setWordWrap(true);
    lbl_arquivos->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lbl_arquivos->setVisible(false);
    btn_relatorio = new QPushButton("Abrir relatório");
    btn_relatorio->setProperty("variant", "secondary");
    btn_relatorio->setMinimumWidth(170);
    btn_relatorio->setVisible(false);
    // Reads the path at the time of the click, not now, when no report exists. An empty path means
    // there is nothing to open.
    connect(btn_relatorio, &QPushButton::clicked, this, [this] {
        if (abrirRelatorio_ && !relatorio_.html.isEmpty()) abrirRelatorio_(relatorio_.html);
    });
    linhaDoRelatorio->addWidget(lbl_arquivos, 1);
    linhaDoRelatorio->addWidget(btn_relatorio, 0, Qt::AlignVCenter);
    layout->addLayout(linhaDoRelatorio);

    stack->addWidget(page_execucao);
}

// Only a server needs the client code. Hiding the field keeps what was typed, so a switch to
// Estação and back loses nothing.
void TrevaloWindow::_atualizar_campos_perfil() {
    const bool servidor = radio_servidor->isChecked();
    lbl_codigo->setVisible(servidor);
    edt_codigo->setVisible(servidor);
}

// Checks the operator's choice, then shows what would run. A missing profile, or a server without
// a code once blanks are trimmed, leaves the page as it is with a message; a code of three spaces
// counts as missing.
void TrevaloWindow::_ir_para_confirmacao() {
    lbl_validacao->setText("");
    perfil_escolhido = radio_servidor->isChecked() ? "servidor" : radio_estacao->isChecked() ? "estacao" : "";
    if (perfil_escolhido.isEmpty()) {
        lbl_validacao->setText("Selecione se a máquina é Servidor ou Estação.");
        return;
    }
    const QString codigo = edt_codigo->text().trimmed();
    if (perfil_escolhido == "servidor" && codigo.isEmpty()) {
        lbl_validacao->setText("Para Servidor, informe o código do cliente.");
        return;
    }

    // Built here for the names alone: they go into the list on the page and into
    // `nomesDasEtapas_`. No step is run from this vector.
    std::vector<Etapa> etapas;
    if (perfil_escolhido == "servidor") {
        lbl_confirmacao->setText(
            QString("Você selecionou Servidor. Código do cliente: %1.\nTem certeza que deseja iniciar?").arg(codigo));
        etapas = _fluxo_servidor(codigo.toStdString());
    } else {
        lbl_confirmacao->setText("Você selecionou Estação.\nTem certeza que deseja iniciar?");
        etapas = _fluxo_estacao();
    }
    // Undoes an earlier choice to resume: the operator may have gone back from that confirmation
    // and chosen a new run.
    retomar_ = false;
    QStringList linhas;
    for (const auto& etapa : etapas) linhas << "• " + QString::fromStdString(etapa.nome);
    // The names have to be in place before iniciarVerificacao, since mostrarVerificacoes uses them
    // to label each check with its step.
    nomesDasEtapas_.clear();
    for (const auto& etapa : etapas) nomesDasEtapas_.push_back(etapa.nome);
    mostrarConfirmacao(lbl_confirmacao->text(), linhas);
    iniciarVerificacao(perfil_escolhido.toStdString(), codigo.toStdString(), false);
}

void TrevaloWindow::mostrarConfirmacao(const QString& texto, const QStringList& linhas) {
    lbl_confirmacao->setText(texto);
    lbl_etapas->setPlainText("Etapas que serão executadas:\n" + linhas.join("\n"));
    stack->setCurrentWidget(page_confirmacao);
}

// Without a machine there is no record to look for, and nothing is offered. A problem with reading
// the record is both logged and passed on to be shown on the intro page.
void TrevaloWindow::atualizarRetomada() {
    std::string problema;
    auto registro = platform::hasMachine() ? lerRegistro(&problema) : std::nullopt;
    if (!problema.empty()) _debug_log("REGISTRO: " + problema);
    oferecerRetomada(std::move(registro), problema);
}

// Keeps the record in `anterior_` only when it has a step to resume that lies within its list, so
// code that finds `anterior_` set may index `etapas` with that step. Otherwise the button stays
// hidden, and the label shows the problem or, when there is none, is hidden as well.
void TrevaloWindow::oferecerRetomada(std::optional<RegistroDaExecucao> registro, const std::string& problema) {
    anterior_.reset();
    // The test for a value is needed before the comparison: an empty std::optional compares as
    // less than any number and would pass as being in range.
    if (registro && registro->etapaARetomar() && registro->etapaARetomar() < registro->etapas.size())
        anterior_ = std::move(registro);
    btn_retomar->setVisible(false);
    if (!anterior_) {
        lbl_retomada->setText(QString::fromStdString(problema));
        lbl_retomada->setVisible(!problema.empty());
        return;
    }
    // Counted from 0, while the texts count from 1: a value of 2 is shown as "etapa 3".
    const std::size_t n = *anterior_->etapaARetomar();
    const QString nome = QString::fromStdString(anterior_->etapas[n].nome);
    const QString perfil = anterior_->perfil == "servidor"
                               ? "Servidor, código do cliente " + QString::fromStdString(anterior_->codigo)
                               : QString("Estação");
    lbl_retomada->setText(QString("A última execução neste computador (%1) não terminou: parou na etapa %2 – %3. "
                                  "Você pode retomá-la ou iniciar uma nova.")
                              .arg(perfil)
                              .arg(n + 1)
                              .arg(nome));
    btn_retomar->setText(QString("Retomar a partir da etapa %1 – %2").arg(n + 1).arg(nome));
    lbl_retomada->setVisible(true);
    btn_retomar->setVisible(true);
}

// Fills the same confirmation page from the record instead of the form: profile, code and step
// names all come from `anterior_`, whatever the fields on the intro page hold.
void TrevaloWindow::_retomar_execucao_anterior() {
    lbl_validacao->setText("");
    if (!anterior_) return;
    const RegistroDaExecucao& r = *anterior_;
    const std::size_t n = r.etapaARetomar().value_or(0);
    perfil_escolhido = QString::fromStdString(r.perfil);
    // Read later by _iniciar_execucao, which then takes the client code from the record, and
    // handed on to the worker.
    retomar_ = true;
    QStringList linhas;
    nomesDasEtapas_.clear();
    for (std::size_t i = 0; i < r.etapas.size(); ++i) {
        const QString nome = QString::fromStdString(r.etapas[i].nome);
        nomesDasEtapas_.push_back(r.etapas[i].nome);
        // A time of 0 or less means that the record has none for this step, and the date is left
        // out.
        const QString quando =
            r.etapas[i].quando > 0
                ? ", em " + QString::fromStdString(dataLegivel(instanteDoRegistro(r.etapas[i].quando)))
                : QString();
        // With n = 2, steps 1 and 2 get the tick and the note, and step 3 onwards a bullet. The
        // note is conditional because an earlier step is skipped only if its result is still in
        // place.
        linhas << (i < n ? "✓ " + nome + " (concluída na execução anterior" + quando +
                               "; pulada se o que deixou continua no lugar)"
                         : "• " + nome);
    }
    const QString quem = r.perfil == "servidor"
                             ? "Servidor. Código do cliente: " + QString::fromStdString(r.codigo) + "."
                             : QString("Estação.");
    // The two-argument form of `arg` fills %2 and %3 in one pass, so a "%3" inside a step's name
    // would not be taken for a placeholder.
    mostrarConfirmacao(QString("Você escolheu retomar a execução anterior, a partir da etapa %1 – %2: %3\nTem "
                               "certeza que deseja iniciar?")
                           .arg(n + 1)
                           .arg(QString::fromStdString(r.etapas[n].nome), quem),
                       linhas);
    iniciarVerificacao(r.perfil, r.codigo, true);
}

// Starts a new round of checks for the confirmation page, on its own thread with its own
// cancellation, without waiting for the older rounds. Those are told to stop but stay in
// `verificadores_` until they end, so several threads may be listed at once.
void TrevaloWindow::iniciarVerificacao(const std::string& perfil, const std::string& codigo, bool retomada) {
    // The number marks everything that this round sends. If round 3 is on the page, a late check
    // from round 2 still arrives, but its number differs and it is dropped. It goes up even
    // without a checker, so that older results cannot appear on the page.
    const int geracao = ++geracao_;
    verificacoes_.clear();
    verificando_ = false;
    if (!verificador_) {
        lbl_verificacoes->setVisible(false);
        return;
    }
    verificando_ = true;
    lbl_verificacoes->setVisible(true);
    // Draws the heading and the "Verificando..." line at once, before the thread has found
    // anything.
    mostrarVerificacoes();
    const Verificador verificador = verificador_;
    // The page's earlier checks are of no use any more.
    cancelarVerificacoes();
    // Created after the older rounds were cancelled, so this one starts uncancelled. The thread's
    // function and the list share ownership, so it lives until both have let go.
    auto cancelamento = std::make_shared<Cancellation>();
    // `this` outlives the thread: the window waits for its checks' threads before it goes (or
    // ends the process).
    QThread* t = QThread::create([this, verificador, geracao, perfil, codigo, retomada, cancelamento] {
        verificador(
            perfil, codigo, retomada,
            [this, geracao](const Verificacao& v) {
                // Put in before the signal is sent, so that the slot finds it. The signal only
                // says that something is waiting; the value travels in the mailbox.
                verificacoesChegando_.por({geracao, v});
                emit verificacaoRecebida();
            },
            *cancelamento);
        // Sent after the last check's signal from the same thread. Qt delivers queued calls from
        // one thread to one receiver in order, so the checks are on the page before the round is
        // marked as ended.
        emit verificacoesTerminadas(geracao);
    });
    // `finished` is emitted on the ending thread and the window is the context, so the function
    // runs on the GUI thread, the only one that changes `verificadores_`.
    connect(t, &QThread::finished, this, [this, t] { verificadorTerminou(t); });
    connect(t, &QThread::finished, t, &QObject::deleteLater);
    verificadores_.push_back({t, std::move(cancelamento)});
    t->start();
}

// Only asks; it does not wait. A thread stops when its checks next look at the cancellation.
void TrevaloWindow::cancelarVerificacoes() {
    for (const auto& v : verificadores_) v.cancelamento->cancelar();
}

// Takes an ended thread off the list and, if the operator has already confirmed, starts the run
// once the list is empty. With two threads ending, the first leaves one entry and the run keeps
// waiting; the second starts it.
void TrevaloWindow::verificadorTerminou(QThread* t) {
    t->wait();  // past `finished`, the thread only unwinds
    std::erase_if(verificadores_, [t](const VerificadorEmCurso& v) { return v.thread == t || v.thread.isNull(); });
    if (inicioPendente_ && verificadores_.empty()) {
        const QString codigo = *inicioPendente_;
        // Cleared before the worker starts, so one confirmation cannot start two runs.
        inicioPendente_.reset();
        iniciarWorker(codigo);
    }
}

void TrevaloWindow::encerrarVerificacoes() {
    cancelarVerificacoes();
    // Each wait of the checks looks for the cancellation every tenth of a second, but a name
    // lookup of the network sweep runs until the system gives its answer.
    QDeadlineTimer prazo(static_cast<qint64>(limites::VERIFICACAO_ENCERRAMENTO * 1000));
    // The deadline is shared: three slow threads together get one limit, not three, because each
    // wait uses what the ones before it left over.
    bool terminaram = true;
    for (const auto& v : verificadores_)
        if (v.thread && !v.thread->wait(prazo)) terminaram = false;
    // Code 0, unlike the 1 of a run cut short: only checks are lost here.
    if (!terminaram && encerrarProcesso_) encerrarProcesso_(0);
    // Reached with threads still running only when the process was not ended (tests). Their
    // results, queued to this window, go with it.
    for (const auto& v : verificadores_)
        if (v.thread) v.thread->wait();
}

void TrevaloWindow::receberVerificacoes() {
    // Whatever is in the mailbox; an older generation's checks are dropped.
    bool novas = false;
    // Each check sends its own signal, but the first slot to run may take several checks at once;
    // the later calls then find the mailbox empty and do not redraw.
    for (auto& [geracao, v] : verificacoesChegando_.tirarTudo()) {
        if (geracao != geracao_) continue;
        verificacoes_.push_back(std::move(v));
        novas = true;
    }
    if (novas) mostrarVerificacoes();
}

// The end of an older round is ignored: the present one may still be running, and its
// "Verificando..." line has to stay.
void TrevaloWindow::terminarVerificacoes(int geracao) {
    if (geracao != geracao_) return;
    verificando_ = false;
    mostrarVerificacoes();
    emit verificacaoConcluida();
}

void TrevaloWindow::mostrarVerificacoes() {
    // Each check beside its step: the machine's first, then the steps' in the flow's order.
    std::vector<const Verificacao*> ordem;
    // Pointers spare copying the texts. They hold because `verificacoes_` does not change within
    // this method.
    for (const auto& v : verificacoes_) ordem.push_back(&v);
    // Checks arrive in the order in which they finish. A stable sort keeps that order within a
    // step, and step 0, the machine itself, comes first.
    std::stable_sort(ordem.begin(), ordem.end(), [](const Verificacao* a, const Verificacao* b) { return a->etapa < b->etapa; });
    QStringList linhas;
    linhas << (verificando_ ? "Verificação antes do início (em andamento; você pode iniciar a qualquer momento):"
                            : "Verificação antes do início:");
    for (const Verificacao* v : ordem) {
        // Steps count from 1, so step 3 takes the name at index 2. Zero, or a number beyond the
        // known names, is shown as the machine, which also keeps the index in range.
        const QString onde = v->etapa == 0 || v->etapa > nomesDasEtapas_.size()
                                 ? QString("Máquina")
                                 : QString("%1. %2").arg(v->etapa).arg(QString::fromStdString(nomesDasEtapas_[v->etapa - 1]));
        // The four texts go in with one call, so a "%1" inside a check's reason stays as it is.
        linhas << QString("[%1] %2 — %3: %4")
                      .arg(QString::fromLatin1(textoDoResultado(v->resultado)), onde, QString::fromStdString(v->assunto),
                           QString::fromStdString(v->razao));
    }
    if (verificando_) linhas << "Verificando...";
    lbl_verificacoes->setPlainText(linhas.join("\n"));
}

void TrevaloWindow::_iniciar_execucao() {
    // `emAndamento_` is set below before any thread exists, so a second request made while the
    // checks are still ending is refused too.
    if (emAndamento_ || thread_) return;  // one run per program start
    const QString codigo =
        retomar_ && anterior_ ? QString::fromStdString(anterior_->codigo) : edt_codigo->text().trimmed();
    stack->setCurrentWidget(page_execucao);
    log_box->clear();
    progress->setValue(0);
    _set_resultado("neutral", "");
    // Set already here, not when the worker starts: closing the window during the wait for the
    // checks asks the operator first.
    emAndamento_ = true;
    // The checks end first: during a run only the worker writes the run log and talks to the
    // servers and the network.
    cancelarVerificacoes();
    if (!verificadores_.empty()) {
        lbl_status->setText("Encerrando a verificação antes do início...");
        // The start is put off rather than waited for, which keeps the window responsive. The last
        // call of verificadorTerminou picks the code up and starts the worker.
        inicioPendente_ = codigo;
        return;
    }
    iniciarWorker(codigo);
}

// Reached straight from the confirmation or, later, from verificadorTerminou; in both cases no
// checks' thread is left.
void TrevaloWindow::iniciarWorker(const QString& codigo) {
    lbl_status->setText("Preparando execução...");

    worker_thread = new QThread(this);
    // Created without a parent, because Qt does not move an object that has one to another thread.
    // Its deletion is therefore tied to the thread's end below.
    worker = new ExecucaoWorker(perfil_escolhido, codigo, construtor_, retomar_);
    worker->moveToThread(worker_thread);

    // The worker now belongs to its thread, so `run` executes there once the thread's event loop
    // is about to start. The signals for log, status and progress are queued back to the GUI
    // thread.
    connect(worker_thread, &QThread::started, worker, &ExecucaoWorker::run);
    connect(worker, &ExecucaoWorker::log, this, &TrevaloWindow::_append_log);
    connect(worker, &ExecucaoWorker::status, this, &TrevaloWindow::_set_status);
    connect(worker, &ExecucaoWorker::progresso, this, &TrevaloWindow::_set_progress);
    // On the worker's thread, just before `finalizado`, which takes the summary out.
    connect(worker, &ExecucaoWorker::execucaoResumida, this,
            [this](const ResumoDaExecucao& relato) { resumosChegando_.por(relato); }, Qt::DirectConnection);
    connect(worker, &ExecucaoWorker::finalizado, this, &TrevaloWindow::_finalizar_execucao);
    // The thread object itself belongs to the GUI thread, so this call is queued there as well,
    // behind _finalizar_execucao. While the GUI thread is blocked it does not arrive, which is
    // what aguardarThread allows for.
    connect(worker, &ExecucaoWorker::finalizado, worker_thread, &QThread::quit);
    connect(worker_thread, &QThread::finished, worker, &QObject::deleteLater);
    connect(worker_thread, &QThread::finished, worker_thread, &QObject::deleteLater);

    // Recorded before the start, so that aguardarThread can find the thread from its first moment.
    thread_ = worker_thread;
    worker_thread->start();
}

void TrevaloWindow::_append_log(const QString& msg) { log_box->appendPlainText(msg); }

void TrevaloWindow::_set_status(const QString& msg) { lbl_status->setText(msg); }

// A range of 0 to 0 would turn the bar into Qt's endless busy display, so a total of 0 gives 0 to
// 1. With 3 of 10 steps the bar reads 30%.
void TrevaloWindow::_set_progress(int valor, int total) {
    progress->setRange(0, std::max(1, total));
    progress->setValue(std::max(0, valor));
}

// Runs on the GUI thread when the worker has finished. The running flag is cleared first, so
// closing the window no longer asks, and `execucaoFinalizada` is sent last, when the report and
// the result file have been dealt with.
void TrevaloWindow::_finalizar_execucao(bool sucesso, const QString& resumo) {
    emAndamento_ = false;
    // If there were several summaries the last would be kept; with none, `relato_` stays as it was
    // and the end is shown without a report.
    for (auto& relato : resumosChegando_.tirarTudo()) relato_ = std::move(relato);
    if (sucesso)
        _set_resultado("success", "Concluído com sucesso. Consulte o log para detalhes.");
    else
        _set_resultado("error", "Execução finalizada com falha: " + resumo);
    mostrarFimDaExecucao();
    emit execucaoFinalizada(sucesso);
}

void TrevaloWindow::_receber_resumo(const ResumoDaExecucao& relato) { relato_ = relato; }

// Writes the report, fills the end of the run page and finishes with the result file. The report
// comes first because its paths, or its error, decide the label's text, whether the button shows
// and what the result file names. Without a summary only the log's path is shown.
void TrevaloWindow::mostrarFimDaExecucao() {
    const QString log = QString::fromUtf8(platform::textoUtf8(LOG_PATH()));
    QString onde;
    if (logNaPastaAlternativa())
        onde = "A pasta do programa não permite gravação: o log e o relatório foram gravados em " +
               QString::fromUtf8(platform::textoUtf8(PASTA_DO_LOG())) + ".\n";
    onde += "Log: " + log;
    if (relato_) {
        relatorio_ = gravarRelatorio(*relato_, PASTA_DO_LOG());
        if (relatorio_.erro.isEmpty()) {
            _debug_log(("RELATORIO: " + relatorio_.html + " | " + relatorio_.pdf).toStdString());
            onde += "\nRelatório: " + relatorio_.html + " (e .pdf)";
        } else {
            _debug_log(("RELATORIO: " + relatorio_.erro).toStdString());
            onde += "\n" + relatorio_.erro;
            // Clearing both paths keeps the button hidden and the result file from naming a
            // report, even if one of the two files was written before the failure.
            relatorio_.html.clear();
            relatorio_.pdf.clear();
        }

        QStringList linhas;
        for (std::size_t i = 0; i < relato_->etapas.size(); ++i)
            linhas << QString::fromStdString(linhaDaEtapa(relato_->etapas[i], i + 1));
        lbl_resumo_etapas->setPlainText(linhas.join("\n"));
        // As tall as its lines once wrapped (a server run's ten fit, a long failure text over
        // two or three), so that the log pane keeps the rest; the log pane's width is this box's.
        lbl_resumo_etapas->ensurePolished();
        // Measured after polishing, since only then does the widget have the style sheet's 12px
        // font.
        const QFontMetrics metricas(lbl_resumo_etapas->font());
        const int margem = static_cast<int>(lbl_resumo_etapas->document()->documentMargin());
        // Takes off the sheet's 8px padding and 1px border on both sides and the document's
        // margins: a pane of 800 with a margin of 4 leaves 800 - 16 - 2 - 8 = 774. The floor of
        // 100 keeps the division below away from zero and negative widths.
        const int largura = std::max(100, log_box->width() - 2 * 8 - 2 - 2 * margem);
        int visuais = 0;
        for (const auto& linha : linhas) {
            // With a width of 774, a line of 700 counts as 1 and a line of 1600 as 1600 / 774 + 2
            // = 4. Counting a line too many leaves a little space; one too few would hide text.
            const int avanco = metricas.horizontalAdvance(linha);
            // A word that does not fit moves whole to the next line: one line more than the
            // plain division when it wraps at all.
            visuais += avanco <= largura ? 1 : avanco / largura + 2;
        }
        // With a line spacing of 16 and a margin of 4, ten lines give 160 + 8 + 16 + 2 + 4 = 190.
        // From the fifteenth line on the box stops growing and scrolls.
        const int altura = metricas.lineSpacing() * std::min(visuais, 14) + 2 * margem + 2 * 8 + 2 + 4;
        lbl_resumo_etapas->setFixedHeight(altura);
        lbl_resumo_etapas->setVisible(true);

        // After a failure, what the technician should look at, as the report gives it; then what
        // the steps warned of, after a success too.
        QStringList blocos;
        const auto lista = [](const std::vector<std::string>& itens) {
            QStringList l;
            for (const auto& v : itens) l << "• " + QString::fromStdString(v);
            return l.join("\n");
        };
        if (const auto verificar = oQueVerificar(*relato_); !verificar.empty())
            blocos << "O que verificar:\n" + lista(verificar);
        if (const auto avisos = avisosDaExecucao(*relato_); !avisos.empty()) blocos << "Avisos:\n" + lista(avisos);
        // With nothing to look at and no warnings the label stays hidden and takes no room.
        if (!blocos.isEmpty()) {
            lbl_o_que_verificar->setText(blocos.join("\n"));
            lbl_o_que_verificar->setVisible(true);
        }
    }
    lbl_arquivos->setText(onde);
    lbl_arquivos->setVisible(true);
    // The path is empty both after a failed report and when there was no summary.
    btn_relatorio->setVisible(!relatorio_.html.isEmpty());
    gravarResultadoFinal();
}

void TrevaloWindow::gravarResultadoFinal() {
    // The run's last act: what an engine reads, once the report it names is written.
    ResumoDaExecucao relato = relato_.value_or(relatoSemEtapas(perfil_escolhido.toStdString(), ""));
    // Without a summary the result keeps its default values and goes with a summary without steps
    // for the chosen profile, so an engine that waits for the file still gets one.
    ResultadoParaOMotor m = relato_ ? resultadoDaExecucao(relato) : ResultadoParaOMotor{};
    // Where a machine is set its own clock gives the time, so a test with a simulated one gets a
    // fixed value.
    m.fim = platform::hasMachine() ? platform::machine().clock().wallNow() : std::chrono::system_clock::now();
    m.log = platform::textoUtf8(LOG_PATH());
    m.relatorioHtml = relatorio_.html.toStdString();
    m.relatorioPdf = relatorio_.pdf.toStdString();
    gravarResultadoParaOMotor(relato, m, PASTA_DO_LOG());
    resultadoParaOMotor_ = m;
}

// Any state other than "success" and "error" gets the muted look. The colours go into the label's
// own style sheet, which takes precedence over the window's rule for `resultLabel`.
void TrevaloWindow::_set_resultado(const QString& estado, const QString& texto) {
    lbl_resultado->setText(texto);
    if (estado == "success")
        lbl_resultado->setStyleSheet("color: " + _theme.success + "; font-weight: 600;");
    else if (estado == "error")
        lbl_resultado->setStyleSheet("color: " + _theme.error + "; font-weight: 600;");
    else
        lbl_resultado->setStyleSheet("color: " + _theme.text_muted + "; font-weight: 500;");
}

// During a run the operator has to confirm, and a yes ends the process at once, since a step
// cannot be stopped halfway. Otherwise the threads are wound up and the window closes.
void TrevaloWindow::closeEvent(QCloseEvent* event) {
    if (emAndamento_) {
        // With no question set the answer counts as no, and the run goes on.
        if (!confirmarEncerramento_ || !confirmarEncerramento_()) {
            event->ignore();
            return;
        }
        // The question is modal: the run may have ended while it was open. Then nothing is
        // interrupted, and the window closes as after any run.
        if (!emAndamento_) {
            aguardarThread();
            event->accept();
            return;
        }
        // Logged before the process ends, as nothing after that call runs in normal use.
        _debug_log("Trevalo encerrado pelo operador durante a execução; a etapa em andamento foi interrompida.");
        encerrarProcesso_(1);
        event->ignore();  // reached only when the process was not ended (tests)
        return;
    }
    // What the checks would still find is of no use now.
    cancelarVerificacoes();
    // The run is over: its thread is only unwinding; let it finish before the window goes.
    aguardarThread();
    event->accept();
}

void TrevaloWindow::aguardarThread() {
    // `finalizado -> quit` is queued to this (GUI) thread, so a thread waited for from here must
    // be told to quit here, or the wait would never end.
    if (!thread_) return;
    // If the worker is still busy, quit takes effect when `run` returns to the thread's event
    // loop. The wait has no time limit, so it lasts as long as the step in progress.
    thread_->quit();
    thread_->wait();
}

}  // namespace trevalo
