#include <gtest/gtest.h>

#include <QApplication>
#include <QColor>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QTextDocument>
#include <QDeadlineTimer>
#include <algorithm>
#include <chrono>
#include <atomic>
#include <cmath>
#include <future>
#include <memory>

#include <QContextMenuEvent>
#include <QMenu>
#include <QMessageBox>
#include <QScrollBar>
#include <QTimer>
#include <QRegularExpression>

#include "base/Version.h"
#include "acquire/AcquireFixtures.h"
#include "acquire/FtpSession.h"
#include "acquire/UpdateShare.h"
#include "run/Channel.h"
#include "engine/Preflight.h"
#include "run/RunFacts.h"
#include "run/RunLog.h"
#include "run/Settings.h"
#include "platform/Utf8Path.h"
#include "support/LookupGate.h"
#include "support/SimMachineTest.h"
#include "support/TestServers.h"
#include "ui/Main.h"
#include "ui/RunReport.h"
#include "ui/Theme.h"
#include "ui/TrevaloWindow.h"

namespace trevalo::test {

namespace {
class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        static int argc = 1;
        static char nome[] = "trevalo_tests_ui";
        static char* argv[] = {nome, nullptr};
        app_ = new QApplication(argc, argv);
    }
    void TearDown() override { delete app_; }

private:
    QApplication* app_ = nullptr;
};
const auto* const ambienteQt = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

// Waits for the spy's first signal for as long as only a hang would take (the run's thread on a
// loaded machine under Wine and Xvfb may need seconds); the signal ends the wait at once.
bool chegou(QSignalSpy& sinal) {
    QDeadlineTimer prazo(std::chrono::minutes(2));
    while (sinal.count() == 0 && !prazo.hasExpired())
        sinal.wait(static_cast<int>(std::max<qint64>(1, prazo.remainingTime())));
    return sinal.count() > 0;
}

// A step held until the test lets it go, or for as long as only a hang would take: a window that
// waited for the run's thread where it should have asked (so that nothing let the step go) fails
// the test instead of hanging it.
bool segurar(const std::shared_future<void>& liberado) {
    return liberado.wait_for(std::chrono::minutes(2)) == std::future_status::ready;
}

// Ends a step held on `liberar` when the test leaves, whatever happened: a test whose question
// never came (so nothing released the step) fails instead of waiting for the run's thread forever.
struct Liberacao {
    std::promise<void>& liberar;
    bool feita = false;
    void operator()() {
        if (!feita) liberar.set_value();
        feita = true;
    }
    ~Liberacao() { (*this)(); }
};
}  // namespace

class Window : public SimMachineTest {
protected:
    TrevaloWindow janela;
};

TEST_F(Window, ContinuarValidatesTheChoice) {
    struct Caso {
        QRadioButton* escolha;
        QString codigo;
        QString validacao;
    };
    const Caso casos[] = {
        {nullptr, "", "Selecione se a máquina é Servidor ou Estação."},
        {janela.radio_servidor, "   ", "Para Servidor, informe o código do cliente."},
        {janela.radio_servidor, "", "Para Servidor, informe o código do cliente."},
    };
    for (const auto& caso : casos) {
        if (caso.escolha) caso.escolha->setChecked(true);
        janela.edt_codigo->setText(caso.codigo);
        janela.btn_continuar->click();
        EXPECT_EQ(janela.lbl_validacao->text(), caso.validacao);
        EXPECT_EQ(janela.stack->currentWidget(), janela.page_intro);
    }
}

// A run's record that is there but cannot be read is named on the choice page and in the run log;
// nothing is offered to resume, and a new run may start.
TEST_F(Window, ARecordThatCannotBeReadIsNamedNotOffered) {
    writeFile(onDriveC(CAMINHO_DO_REGISTRO), "TREVALO-REGISTRO 2\nversao=1.1.0\nperfil=servidor\n");
    janela.atualizarRetomada();
    const std::string texto = janela.lbl_retomada->text().toStdString();
    EXPECT_FALSE(janela.lbl_retomada->isHidden());
    EXPECT_TRUE(janela.btn_retomar->isHidden());
    EXPECT_FALSE(janela.execucaoARetomar());
    EXPECT_EQ(texto, "O registro da execução anterior (C:\\ProgramData\\Trevalo\\Trevalo-execucao.txt) está incompleto "
                     "(a gravação foi interrompida): a execução anterior não pode ser retomada. Uma nova execução o "
                     "substitui.");
    const auto mensagens = runLogMessages();
    EXPECT_NE(std::find(mensagens.begin(), mensagens.end(), "REGISTRO: " + texto), mensagens.end());
}

TEST_F(Window, ConfirmationRepeatsTheChoiceAndListsTheFlowsSteps) {
    janela.radio_servidor->setChecked(true);
    janela.edt_codigo->setText("  4521 ");
    janela.btn_continuar->click();
    EXPECT_EQ(janela.stack->currentWidget(), janela.page_confirmacao);
    EXPECT_EQ(janela.lbl_validacao->text(), "");
    EXPECT_EQ(janela.lbl_confirmacao->text(),
              "Você selecionou Servidor. Código do cliente: 4521.\nTem certeza que deseja iniciar?");
    const QStringList linhas = janela.lbl_etapas->toPlainText().split("\n");
    ASSERT_EQ(linhas.size(), 11);
    EXPECT_EQ(linhas[0], "Etapas que serão executadas:");
    EXPECT_EQ(linhas[1], "• Baixar arquivo de Banco de Dados");
    EXPECT_EQ(linhas[10], "• Configurar Agente de Execução do Assistente Virtual");

    janela.btn_voltar->click();
    EXPECT_EQ(janela.stack->currentWidget(), janela.page_intro);
    EXPECT_EQ(janela.edt_codigo->text(), "  4521 ");  // "Voltar" keeps what was typed

    janela.radio_estacao->setChecked(true);
    janela.btn_continuar->click();
    EXPECT_EQ(janela.lbl_confirmacao->text(), "Você selecionou Estação.\nTem certeza que deseja iniciar?");
    EXPECT_EQ(janela.lbl_etapas->toPlainText(),
              "Etapas que serão executadas:\n• Instalar Estação\n• Atualizar Estação");
}

TEST_F(Window, TheCodeRowShowsOnlyForAServer) {
    EXPECT_TRUE(janela.edt_codigo->isHidden());
    EXPECT_TRUE(janela.lbl_codigo->isHidden());
    for (int i = 0; i < 2; ++i) {
        janela.radio_servidor->setChecked(true);
        EXPECT_FALSE(janela.edt_codigo->isHidden());
        EXPECT_FALSE(janela.lbl_codigo->isHidden());
        janela.radio_estacao->setChecked(true);
        EXPECT_TRUE(janela.edt_codigo->isHidden());
        EXPECT_TRUE(janela.lbl_codigo->isHidden());
    }
}

TEST_F(Window, ProgressRangeAndValueAreClamped) {
    janela._set_progress(-4, 0);
    EXPECT_EQ(janela.progress->maximum(), 1);
    EXPECT_EQ(janela.progress->value(), 0);
    janela._set_progress(30, 100);
    EXPECT_EQ(janela.progress->maximum(), 100);
    EXPECT_EQ(janela.progress->value(), 30);
}

TEST(Theme, LightnessBelow128ChoosesTheDarkLook) {
    EXPECT_EQ(temaParaJanela(QColor::fromHsl(210, 20, 127)), temaEscuro());
    EXPECT_EQ(temaParaJanela(QColor::fromHsl(210, 20, 128)), temaClaro());
    EXPECT_EQ(temaEscuro().window_bg, "#1f2329");
    EXPECT_EQ(temaEscuro().error, "#ff667a");
    EXPECT_EQ(temaClaro().primary, "#2563eb");
    EXPECT_EQ(temaClaro().success, "#1f8b4c");
}

TEST(Theme, StyleSheetHoldsItsRulesInOrderWithTheChosenTokens) {
    const QString folha = folhaDeEstilo(temaEscuro(), 36);
    const char* seletores[] = {"QMainWindow {", "QLabel#pageTitle {", "QLabel#pageSubtitle {", "QLabel#statusLabel {",
                               "QLabel#validationLabel {", "QLabel#resultLabel {", "QFrame#mainCard {",
                               "QFrame#profileSelector {", "QRadioButton#profileOption {",
                               "QRadioButton#profileOption::indicator {",
                               "QRadioButton#profileOption::indicator:checked {",
                               "QRadioButton#profileOption:hover {", "QRadioButton#profileOption:checked {",
                               "QLineEdit {", "QLineEdit::placeholder {", "QPushButton {", "QPushButton:hover {",
                               "QPushButton[variant=\"primary\"] {", "QPushButton[variant=\"primary\"]:hover {",
                               "QPushButton[variant=\"primary\"]:pressed {", "QPushButton:disabled {",
                               "QPlainTextEdit#stepsBox, QPlainTextEdit#logBox {", "QProgressBar {",
                               "QProgressBar::chunk {"};
    qsizetype anterior = -1;
    for (const char* s : seletores) {
        const qsizetype pos = folha.indexOf(s);
        ASSERT_GT(pos, anterior) << s;
        anterior = pos;
    }
    EXPECT_TRUE(folha.contains("min-height: 36px;"));
    EXPECT_TRUE(folha.contains("selection-background-color: #4a90ff;"));
    EXPECT_TRUE(folha.contains("background-color: #3b82f6;\n    border-color: #3b82f6;\n    color: #ffffff;"));
}

namespace {
// WCAG's contrast ratio of two colours, from their relative luminance.
double contraste(const QColor& a, const QColor& b) {
    const auto canal = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    const auto luminancia = [&](const QColor& c) {
        return 0.2126 * canal(c.redF()) + 0.7152 * canal(c.greenF()) + 0.0722 * canal(c.blueF());
    };
    const double la = luminancia(a), lb = luminancia(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The value of `propriedade` in the style sheet's rule for `seletor`.
QString valorNaRegra(const QString& folha, const QString& seletor, const QString& propriedade) {
    const auto inicio = folha.indexOf(seletor + " {");
    const auto fim = folha.indexOf("}", inicio);
    const auto p = folha.indexOf(QString("\n    ") + propriedade + ":", inicio);
    if (inicio < 0 || p < 0 || p > fim) return {};
    const auto v = p + 5 + propriedade.size() + 1;
    return folha.mid(v, folha.indexOf(";", v) - v).trimmed();
}
}  // namespace

TEST(Theme, ThePercentageReadsOnTheBarsFilledAndEmptyPartsInBothLooks) {
    for (const auto& [nome, tema] : {std::pair{"claro", temaClaro()}, std::pair{"escuro", temaEscuro()}}) {
        const QString folha = folhaDeEstilo(tema, 36);
        const QColor texto(valorNaRegra(folha, "QProgressBar", "color"));
        const QColor vazio(valorNaRegra(folha, "QProgressBar", "background-color"));
        const QColor cheio(valorNaRegra(folha, "QProgressBar::chunk", "background-color"));
        ASSERT_TRUE(texto.isValid() && vazio.isValid() && cheio.isValid()) << nome;
        EXPECT_GE(contraste(texto, cheio), 4.5) << nome << ": " << cheio.name().toStdString();
        EXPECT_GE(contraste(texto, vazio), 4.5) << nome;
    }
}

// Where the first column of ink of `rotulo` lies in the window's image.
int inicioDaTinta(const QImage& imagem, QWidget& janela, QLabel* rotulo, const QColor& fundo) {
    const QRect r(rotulo->mapTo(&janela, QPoint(0, 0)), rotulo->size());
    for (int x = r.left(); x <= r.right(); ++x)
        for (int y = r.top(); y <= r.bottom(); ++y)
            if (std::abs(qGray(imagem.pixel(x, y)) - qGray(fundo.rgb())) > 80) return x;
    return -1;
}

TEST_F(Window, TheIntroTitleLinesUpWithItsSubtitleWhichShowsWhole) {
    janela.show();
    QApplication::processEvents();
    auto* titulo = janela.page_intro->findChild<QLabel*>("pageTitle");
    auto* subtitulo = janela.page_intro->findChild<QLabel*>("pageSubtitle");
    ASSERT_TRUE(titulo && subtitulo);
    for (const QSize tamanho : {janela.size(), janela.minimumSize()}) {
        janela.resize(tamanho);
        QApplication::processEvents();
        EXPECT_GE(subtitulo->width(), subtitulo->sizeHint().width()) << "cut at " << janela.width();
        const QImage imagem = janela.grab().toImage();
        const QColor fundo(janela._theme.window_bg);
        const int xTitulo = inicioDaTinta(imagem, janela, titulo, fundo);
        const int xSubtitulo = inicioDaTinta(imagem, janela, subtitulo, fundo);
        ASSERT_GE(xTitulo, 0);
        ASSERT_GE(xSubtitulo, 0);
        EXPECT_LE(std::abs(xTitulo - xSubtitulo), 2) << xTitulo << " vs " << xSubtitulo;
    }
}

TEST_F(Window, ResultLineStylesFollowTheOutcome) {
    janela._finalizar_execucao(true, "Processo concluído com sucesso.");
    EXPECT_EQ(janela.lbl_resultado->text(), "Concluído com sucesso. Consulte o log para detalhes.");
    EXPECT_EQ(janela.lbl_resultado->styleSheet(), "color: " + janela._theme.success + "; font-weight: 600;");
    janela._finalizar_execucao(false, "Falha durante: Instalar Servidor");
    EXPECT_EQ(janela.lbl_resultado->text(), "Execução finalizada com falha: Falha durante: Instalar Servidor");
    EXPECT_EQ(janela.lbl_resultado->styleSheet(), "color: " + janela._theme.error + "; font-weight: 600;");
    janela._set_resultado("neutral", "");
    EXPECT_EQ(janela.lbl_resultado->styleSheet(), "color: " + janela._theme.text_muted + "; font-weight: 500;");
}

TEST_F(Window, ARunOnItsThreadReachesThePageInOrderAndEndsOnce) {
    janela.setConstrutorDeFluxo([](const std::string&, const std::string&) {
        return std::vector<Etapa>{{"Instalar Estação", [] { _emit_log("instalando"); _emit_progress(40, 100, "meio"); return true; }},
                                  {"Atualizar Estação", [] { return true; }}};
    });
    janela.radio_estacao->setChecked(true);
    janela.btn_continuar->click();
    QSignalSpy fim(&janela, &TrevaloWindow::execucaoFinalizada);
    janela.btn_iniciar->click();
    janela.btn_iniciar->click();  // a second click starts nothing
    EXPECT_EQ(janela.stack->currentWidget(), janela.page_execucao);
    ASSERT_TRUE(chegou(fim));
    EXPECT_EQ(fim.count(), 1);
    EXPECT_TRUE(fim.at(0).at(0).toBool());
    EXPECT_EQ(janela.log_box->toPlainText(),
              "instalando\nEtapa concluída: Instalar Estação\nEtapa concluída: Atualizar Estação");
    EXPECT_EQ(janela.lbl_status->text(), "Concluído");
    EXPECT_EQ(janela.progress->value(), 100);
    EXPECT_EQ(janela.lbl_resultado->text(), "Concluído com sucesso. Consulte o log para detalhes.");
}

TEST_F(Window, ClosingDuringARunAsksAndEndsTheProcessOnlyWhenConfirmed) {
    std::promise<void> liberar;
    auto liberado = liberar.get_future().share();
    janela.setConstrutorDeFluxo([liberado](const std::string&, const std::string&) {
        return std::vector<Etapa>{{"Instalar Estação", [liberado] { return segurar(liberado); }}};
    });
    bool resposta = false;
    int perguntas = 0;
    std::vector<int> encerramentos;
    janela.setConfirmarEncerramento([&] { ++perguntas; return resposta; });
    janela.setEncerrarProcesso([&](int codigo) { encerramentos.push_back(codigo); });
    janela.show();
    janela.radio_estacao->setChecked(true);
    janela.btn_continuar->click();
    QSignalSpy fim(&janela, &TrevaloWindow::execucaoFinalizada);
    Liberacao liberacao{liberar};
    janela.btn_iniciar->click();

    EXPECT_FALSE(janela.close());  // declined: the window stays and the run goes on
    EXPECT_TRUE(janela.isVisible());
    EXPECT_EQ(perguntas, 1);
    EXPECT_TRUE(encerramentos.empty());

    resposta = true;
    janela.close();
    EXPECT_EQ(encerramentos, std::vector<int>{1});
    EXPECT_NE(runLogBytes().find("encerrado pelo operador"), std::string::npos);

    liberacao();
    ASSERT_TRUE(chegou(fim));
    EXPECT_TRUE(janela.close());  // after the end it closes without asking
    EXPECT_EQ(perguntas, 2);
}

TEST_F(Window, ARunThatEndsWhileTheQuestionIsOpenIsNotInterruptedByTheAnswer) {
    std::promise<void> liberar;
    auto liberado = liberar.get_future().share();
    janela.setConstrutorDeFluxo([liberado](const std::string&, const std::string&) {
        return std::vector<Etapa>{{"Instalar Estação", [liberado] {
                                       segurar(liberado);
                                       return true;
                                   }}};
    });
    std::vector<int> encerramentos;
    janela.setEncerrarProcesso([&](int codigo) { encerramentos.push_back(codigo); });
    janela.show();
    janela.radio_estacao->setChecked(true);
    janela.btn_continuar->click();
    QSignalSpy fim(&janela, &TrevaloWindow::execucaoFinalizada);
    Liberacao liberacao{liberar};
    janela.btn_iniciar->click();

    // The operator answers "Sim" only after the run has ended, its end delivered meanwhile, as
    // the question's own event loop delivers it.
    int perguntas = 0;
    janela.setConfirmarEncerramento([&] {
        ++perguntas;
        liberacao();
        EXPECT_TRUE(chegou(fim));
        return true;
    });
    EXPECT_TRUE(janela.close());
    EXPECT_EQ(perguntas, 1) << "closing during a run asks first";
    liberacao();

    EXPECT_TRUE(encerramentos.empty());
    EXPECT_EQ(runLogBytes().find("interrompida"), std::string::npos);
    EXPECT_EQ(janela.lbl_resultado->text(), "Concluído com sucesso. Consulte o log para detalhes.");
}

namespace {
// The text of a PDF as poppler's pdftotext reads it (the test sees the PDF, not our code's idea
// of it), in a file beside it. Under Wine the test servers' launcher runs it on the Linux side.
std::string textoDoPdf(const QString& pdf) {
    const std::string caminho = pdf.toStdString(), saida = caminho + ".txt";
    if (executar({"/usr/bin/pdftotext", "-layout", "-enc", "UTF-8", caminho, saida}) != 0) return {};
    std::string texto = readFile(platform::caminhoUtf8(saida));
    // Qt draws "fi" and "fl" as the font's ligature glyphs, which pdftotext reads back as U+FB01
    // and U+FB02; the text is the same.
    for (const auto& [lig, letras] : {std::pair<std::string, std::string>{"\uFB00", "ff"}, {"\uFB01", "fi"},
                                      {"\uFB02", "fl"}, {"\uFB03", "ffi"}, {"\uFB04", "ffl"}})
        for (std::size_t p; (p = texto.find(lig)) != std::string::npos;) texto.replace(p, lig.size(), letras);
    return texto;
}

// A server run whose second step fails with a status only, as a wrong FTP password does; the
// first one put a file on drive C whose SHA-256 the report must give.
std::vector<Etapa> fluxoQueFalhaNaSegunda() {
    std::vector<Etapa> etapas{
        {"Baixar arquivo de Banco de Dados",
         [] {
             _emit_log("Arquivo base.zip baixado com sucesso para C:\\Reruzire\\Dados\\base.zip");
             _registrar_fato("Banco de dados", "Arquivo base.zip baixado do FTP para C:\\Reruzire\\Dados\\base.zip.",
                             "C:\\Reruzire\\Dados\\base.zip");
             return true;
         }},
        {"Baixar arquivos de Instalação e Atualização", [] {
             _emit_status("Falha de autenticação FTP.");
             return false;
         }}};
    for (const char* nome : {"Instalar Servidor", "Atualizar Servidor", "Configurar Agendador de Backup"})
        etapas.push_back({nome, [] { return true; }});
    return etapas;
}
}  // namespace

// The last page after a failed run: every step with its outcome (the failed one with its own text),
// where the log and the report are, and a button that opens the report. The HTML and the PDF lie
// beside the run log, name every step with its outcome and the failure's text, give the file's
// SHA-256, and hold no password.
TEST_F(Window, TheLastPageAndTheReportTellEveryStepsOutcome) {
    Settings s = settings();
    s.FTP_DEFAULT_PASS = "Pa55-ftp-secreta";
    s.PRODUCT_LOGIN_PASS = "Pa55-produto-secreta";
    definirSettings(s);
    writeFile(onDriveC("C:\\Reruzire\\Dados\\base.zip"), "abc");
    std::vector<QString> abertos;
    janela.setAbrirRelatorio([&](const QString& html) { abertos.push_back(html); });
    janela.setConstrutorDeFluxo([](const std::string&, const std::string&) { return fluxoQueFalhaNaSegunda(); });
    janela.radio_servidor->setChecked(true);
    janela.edt_codigo->setText(" 12345 ");
    janela.btn_continuar->click();
    EXPECT_FALSE(janela.lbl_resumo_etapas->isVisibleTo(&janela));
    EXPECT_FALSE(janela.btn_relatorio->isVisibleTo(&janela));
    QSignalSpy fim(&janela, &TrevaloWindow::execucaoFinalizada);
    janela.btn_iniciar->click();
    ASSERT_TRUE(chegou(fim));

    EXPECT_EQ(janela.lbl_resultado->text(),
              "Execução finalizada com falha: Falha durante: Baixar arquivos de Instalação e Atualização");
    EXPECT_TRUE(janela.lbl_resumo_etapas->isVisibleTo(&janela));
    const QStringList linhas = janela.lbl_resumo_etapas->toPlainText().split('\n');
    ASSERT_EQ(linhas.size(), 5);
    EXPECT_EQ(linhas[0], "1. Baixar arquivo de Banco de Dados — concluída (0,0 s)");
    EXPECT_EQ(linhas[1], "2. Baixar arquivos de Instalação e Atualização — falhou (0,0 s): Falha de autenticação FTP.");
    EXPECT_EQ(linhas[2], "3. Instalar Servidor — não executada");
    EXPECT_EQ(linhas[4], "5. Configurar Agendador de Backup — não executada");

    const auto& rel = janela.relatorio();
    const QString pasta = QString::fromUtf8(platform::textoUtf8(LOG_PATH().parent_path()));
    const QRegularExpression nome("[/\\\\]Trevalo-relatorio-\\d{4}-\\d{2}-\\d{2}-\\d{6}-12345\\.(html|pdf)$");
    EXPECT_TRUE(nome.match(rel.html).hasMatch()) << rel.html.toStdString();
    EXPECT_TRUE(nome.match(rel.pdf).hasMatch()) << rel.pdf.toStdString();
    EXPECT_TRUE(rel.html.startsWith(pasta) && rel.html.size() > pasta.size() + 1) << rel.html.toStdString();
    EXPECT_TRUE(janela.lbl_arquivos->text().contains("Log: " + QString::fromUtf8(platform::textoUtf8(LOG_PATH()))));
    EXPECT_TRUE(janela.lbl_arquivos->text().contains("Relatório: " + rel.html));
    ASSERT_TRUE(janela.btn_relatorio->isVisibleTo(&janela));
    janela.btn_relatorio->click();
    EXPECT_EQ(abertos, std::vector<QString>{rel.html});

    const std::string html = readFile(platform::caminhoUtf8(rel.html.toStdString()));
    EXPECT_EQ(readFile(platform::caminhoUtf8(rel.pdf.toStdString())).substr(0, 5), "%PDF-");
    const std::string pdf = textoDoPdf(rel.pdf);
    ASSERT_FALSE(pdf.empty()) << "pdftotext (poppler-utils, installed by scripts/setup) read nothing from "
                              << rel.pdf.toStdString();
    // The PDF's lines wrap where the page ends them: its text is compared without white space.
    const auto semEspacos = [](std::string t) {
        std::erase_if(t, [](char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f'; });
        return t;
    };
    const std::string pdfCorrido = semEspacos(pdf);
    for (const char* parte : {"Relatório da execução do Trevalo", "Baixar arquivo de Banco de Dados",
                              "Baixar arquivos de Instalação e Atualização", "Falha de autenticação FTP.",
                              "Instalar Servidor", "Configurar Agendador de Backup", "não executada", "12345",
                              "SERVIDOR", "O que verificar", "Confira o endereço do servidor de downloads",
                              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"})
        EXPECT_NE(pdfCorrido.find(semEspacos(parte)), std::string::npos) << parte << " (PDF)";
    EXPECT_EQ(pdf.find("Pa55-"), std::string::npos);
    for (const std::string* texto : {&html}) {
        for (const char* parte : {"Relatório da execução do Trevalo", "Baixar arquivo de Banco de Dados",
                                  "Baixar arquivos de Instalação e Atualização", "Falha de autenticação FTP.",
                                  "Instalar Servidor", "Configurar Agendador de Backup", "não executada", "12345",
                                  "SERVIDOR", "O que verificar", "Confira o endereço do servidor de downloads"})
            EXPECT_NE(texto->find(parte), std::string::npos) << parte << " (HTML)";
        EXPECT_EQ(texto->find("Pa55-"), std::string::npos);
    }
    // SHA-256 of "abc" (FIPS 180-2's own example).
    EXPECT_NE(html.find("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"), std::string::npos);
    EXPECT_EQ(runLogBytes().find("Pa55-"), std::string::npos);
    EXPECT_NE(runLogBytes().find("RELATORIO: " + rel.html.toStdString()), std::string::npos);
}

// After a failure the last page says what to check, as the report does, for the failure's own
// cause: a file where the step creates the update folder is no download server's fault.
TEST_F(Window, TheLastPageTellsWhatToCheckForTheFailuresCause) {
    struct Caso {
        const char* quando;
        bool arquivoNoLugarDaPasta;
        bool mostra;
        std::vector<QString> diz, naoDiz;
        const char* aviso = nullptr;  // a warning the step notes
    };
    const Caso casos[] = {
        {"a file named Atualiza in C:\\Reruzire", true, true,
         {"O que verificar:", "• Um arquivo ocupa o lugar da pasta C:\\Reruzire\\Atualiza",
          "renomeie ou remova esse arquivo", "Trevalo.LOG"},
         {"DOWNLOAD_HOST", "proxy", "internet"}},
        {"a run that went well", false, false, {}, {}},
        // A warning shows after a success too, with what to change.
        {"a run that went well with a warning", false, true,
         {"Avisos:\n• A rede deste computador está como Pública: mude-a para Privada."},
         {"O que verificar"},
         "A rede deste computador está como Pública: mude-a para Privada."},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.quando);
        std::filesystem::remove_all(driveC_ / "Reruzire");
        if (c.arquivoNoLugarDaPasta) writeFile(onDriveC("C:\\Reruzire\\Atualiza"), "x");
        auto janela = std::make_unique<TrevaloWindow>();
        janela->setConstrutorDeFluxo([aviso = c.aviso](const std::string&, const std::string&) {
            return std::vector<Etapa>{{"Baixar arquivo de Banco de Dados", [] { return true; }},
                                      {"Baixar arquivos de Instalação e Atualização", [aviso] {
                                           // The step itself only as far as its folder.
                                           garantirPastaAtualiza();
                                           if (aviso) _registrar_aviso("Compartilhamento", aviso);
                                           return true;
                                       }}};
        });
        janela->radio_servidor->setChecked(true);
        janela->edt_codigo->setText("4321");
        janela->btn_continuar->click();
        QSignalSpy fim(janela.get(), &TrevaloWindow::execucaoFinalizada);
        janela->btn_iniciar->click();
        ASSERT_TRUE(chegou(fim));

        EXPECT_EQ(janela->lbl_o_que_verificar->isVisibleTo(janela.get()), c.mostra);
        const QString texto = janela->lbl_o_que_verificar->text();
        for (const auto& d : c.diz) EXPECT_TRUE(texto.contains(d)) << d.toStdString() << " in " << texto.toStdString();
        for (const auto& d : c.naoDiz)
            EXPECT_FALSE(texto.contains(d, Qt::CaseInsensitive)) << d.toStdString() << " in " << texto.toStdString();
        if (c.mostra) {
            // The report gives the same advice.
            const std::string html = readFile(platform::caminhoUtf8(janela->relatorio().html.toStdString()));
            const QString primeira = texto.split('\n').value(1).mid(2);
            EXPECT_NE(QString::fromStdString(html).indexOf(primeira.toHtmlEscaped()), -1) << primeira.toStdString();
        }
    }
}

namespace {
const std::string USUARIO_FTP = "tecnico";
const std::string SENHA_FTP = "Pa55-janela";

// Waits, with the event loop running, until `condicao` holds, for as long as only a hang would
// take.
bool ate(const std::function<bool()>& condicao) {
    QDeadlineTimer prazo(std::chrono::minutes(2));
    while (!condicao() && !prazo.hasExpired()) QTest::qWait(10);
    return condicao();
}

bool contemLinha(const std::vector<std::string>& linhas, const std::string& inicio) {
    return std::any_of(linhas.begin(), linhas.end(), [&](const std::string& l) { return l.rfind(inicio, 0) == 0; });
}
}  // namespace

// The window with the program's own checks, against an FTP and an HTTPS server on loopback and
// the simulated LAN.
class WindowChecks : public HttpsTest {
protected:
    void SetUp() override {
        HttpsTest::SetUp();
        ftpRaiz_ = root_.path() / "ftp";
        writeFile(ftpRaiz_ / "clientes/temporario/4321/base.zip", "PK");
        ftpConfig_ = root_.path() / "ftp.json";
        ftp_ = std::make_unique<FtpServer>(ftpRaiz_, USUARIO_FTP, SENHA_FTP, ftpConfig_);
        Settings s = settings();
        s.FTP_HOST = ftp_->host();
        s.FTP_DEFAULT_USER = USUARIO_FTP;
        s.FTP_DEFAULT_PASS = SENHA_FTP;
        definirSettings(s);
        sim().network().setLocal("ESTACAO", "192.168.10.57");
        publicarVersao("instalador", "atualizacao");
    }
    void TearDown() override {
        if (portao_) portao_->liberar();
        sim().network().setLookupGate({});
        ftp_.reset();
        HttpsTest::TearDown();
    }
    std::unique_ptr<TrevaloWindow> janelaVerificando(const std::string& perfil) {
        auto janela = std::make_unique<TrevaloWindow>();
        janela->setVerificador(executarVerificacao);
        // Ending the test's process would hide whatever failed.
        janela->setEncerrarProcesso([](int codigo) { ADD_FAILURE() << "the process would have ended with " << codigo; });
        if (perfil == "servidor") {
            janela->radio_servidor->setChecked(true);
            janela->edt_codigo->setText("4321");
        } else {
            janela->radio_estacao->setChecked(true);
        }
        janela->btn_continuar->click();
        return janela;
    }
    // Every lookup of the sweep held until let go.
    void reterBusca(std::size_t retidas, std::chrono::seconds limite = std::chrono::minutes(2)) {
        portao_ = std::make_shared<PortaoDaBusca>(retidas, limite);
        sim().network().setLookupGate([p = portao_](const std::string& ip) { (*p)(ip); });
    }
    // Whether the FTP server has seen a session end, asked through a session of its own: each
    // reply comes after the server has handled what came before it.
    bool ftpViuFimDeSessao() {
        auto sessao = FtpSession::conectar("127.0.0.1", static_cast<std::uint16_t>(ftp_->porta()), 30);
        sessao->lerBoasVindas();
        sessao->login(USUARIO_FTP, SENHA_FTP);
        for (int i = 0; i < 50; ++i) {
            sessao->enviar("NOOP");
            if (contemLinha(ftp_->comandos(), "-- fim da sessao")) return true;
        }
        return false;
    }

    std::filesystem::path ftpRaiz_, ftpConfig_;
    std::unique_ptr<FtpServer> ftp_;
    std::shared_ptr<PortaoDaBusca> portao_;
};

// "Confirmar e Iniciar" while the checks wait on the FTP server, on the download server or on
// the LAN: they are cancelled and their thread has ended before the first step begins, so that
// no check's entry follows the first INICIO_ETAPA, the FTP server has seen their session end,
// and the sweep took no further address.
TEST_F(WindowChecks, StartingTheRunEndsTheChecksFirst) {
    struct Caso {
        const char* quando;
        const char* perfil;
        std::function<void()> travar;    // where the checks will wait
        std::function<bool()> travadas;  // they wait there
    };
    const Caso casos[] = {
        {"the FTP server does not answer CWD", "servidor",
         [&] { writeFile(ftpConfig_, R"({"sem_resposta": ["CWD"], "marcar_fim_de_sessao": true})"); },
         [&] { return contemLinha(ftp_->comandos(), "CWD "); }},
        {"the download server does not send its listing's body", "servidor",
         [&] {
             writeFile(ftpConfig_, R"({"marcar_fim_de_sessao": true})");
             regras(R"({"/instalacao/contabil/": {"stall_after": 0, "stall_seconds": 60}})");
         },
         [&] {
             const auto pedidos = servidor_->pedidos();
             return std::any_of(pedidos.begin(), pedidos.end(),
                                [](const std::string& p) { return p.find("/instalacao/contabil/\"") != std::string::npos; });
         }},
        {"a hundred lookups of the sweep are under way", "estacao", [&] { reterBusca(100); },
         [&] { return portao_->esperarPedidas(100); }},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.quando);
        const std::size_t entradasAntes = runLogMessages().size();
        c.travar();
        // Written on the run's thread, read here after its end (atomics: ThreadSanitizer does
        // not see Qt's queue in between).
        std::atomic<bool> sessaoEncerrada{false};
        std::atomic<std::size_t> buscasNoInicio{0};
        auto janela = janelaVerificando(c.perfil);
        janela->setConstrutorDeFluxo([&](const std::string&, const std::string&) {
            return std::vector<Etapa>{{"Instalar Estação", [&] {
                                           if (std::string(c.perfil) == "servidor") sessaoEncerrada = ftpViuFimDeSessao();
                                           if (portao_) buscasNoInicio = portao_->pedidas();
                                           return true;
                                       }}};
        });
        ASSERT_TRUE(ate(c.travadas));
        QSignalSpy fim(janela.get(), &TrevaloWindow::execucaoFinalizada);
        janela->btn_iniciar->click();
        // What the system would end on its own: a lookup under way gets its answer.
        if (portao_) portao_->liberar();
        ASSERT_TRUE(chegou(fim));
        EXPECT_TRUE(fim.at(0).at(0).toBool());
        janela.reset();  // and with it whatever of the checks was still going

        auto log = runLogMessages();
        log.erase(log.begin(), log.begin() + static_cast<std::ptrdiff_t>(entradasAntes));
        const auto inicio = std::find_if(log.begin(), log.end(), [](const std::string& m) { return m.rfind("INICIO_ETAPA: ", 0) == 0; });
        ASSERT_NE(inicio, log.end());
        for (auto m = inicio; m != log.end(); ++m) EXPECT_NE(m->rfind("VERIFICACAO: ", 0), 0u) << *m;
        EXPECT_NE(std::find(log.begin(), inicio,
                            "VERIFICACAO: AVISO | máquina | Verificação: interrompida antes do fim (a execução começou ou a "
                            "janela foi fechada); as verificações que faltavam não foram feitas."),
                  inicio);
        if (std::string(c.perfil) == "servidor") {
            EXPECT_TRUE(sessaoEncerrada.load()) << "the checks' FTP session was still open";
        }
        if (portao_) {
            EXPECT_EQ(buscasNoInicio.load(), 100u);
            EXPECT_EQ(portao_->pedidas(), 100u) << "the sweep went on beside the run";
        }

        // Each case on its own: no gate, no rule.
        if (portao_) portao_->liberar();
        portao_.reset();
        sim().network().setLookupGate({});
        std::filesystem::remove(raiz_ / "_regras.json");
        ftp_->limparComandos();
    }
}

// Closing the window while a lookup of the sweep waits on the network: the window does not wait
// for it. The checks are cancelled, and as their thread has not ended a moment later, the process
// ends (with 0, as after any ordinary close) while the lookup is still held.
TEST_F(WindowChecks, ClosingDuringTheChecksDoesNotWaitForTheNetwork) {
    reterBusca(254, std::chrono::seconds(30));
    auto janela = janelaVerificando("estacao");
    std::vector<int> encerramentos;
    std::size_t buscasAoEncerrar = 0;
    janela->setEncerrarProcesso([&](int codigo) {
        encerramentos.push_back(codigo);
        buscasAoEncerrar = portao_->pedidas();
        portao_->liberar();  // the process would be gone: let the test's thread end
    });
    ASSERT_TRUE(portao_->esperarPedidas(100));
    EXPECT_TRUE(janela->close());
    janela.reset();

    EXPECT_EQ(encerramentos, std::vector<int>{0});
    EXPECT_FALSE(portao_->esgotou()) << "the window waited for the held lookups";
    EXPECT_EQ(buscasAoEncerrar, 100u);
    EXPECT_EQ(portao_->pedidas(), 100u) << "the sweep took addresses after the close";
}

// The client code is typed by the operator: only what cannot leave the folder or split the name
// reaches the report's file name.
TEST(RunReport, TheClientCodeCannotSteerTheReportsPath) {
    ResumoDaExecucao r;
    r.perfil = "servidor";
    const std::pair<std::string, std::string> casos[] = {
        {"12345", "-12345"}, {"../x", "-___x"}, {"a\\b:c", "-a_b_c"}, {"ção", "-__o"}, {"", "-sem-codigo"}};
    for (const auto& [codigo, fim] : casos) {
        r.codigo = codigo;
        const QString nome = nomeDoRelatorio(r);
        EXPECT_TRUE(nome.endsWith(QString::fromStdString(fim))) << codigo << " -> " << nome.toStdString();
        EXPECT_TRUE(QRegularExpression("^Trevalo-relatorio-\\d{4}-\\d{2}-\\d{2}-\\d{6}-[A-Za-z0-9_-]+$")
                        .match(nome)
                        .hasMatch())
            << nome.toStdString();
    }
    r.perfil = "estacao";
    r.codigo = "12345";
    EXPECT_TRUE(nomeDoRelatorio(r).endsWith("-estacao"));
}

// Text that comes from the client's machine, the operator or a step (the client code, the
// computer's and the user's names, folders, a failure's text, a step's messages and facts) is
// shown as it is in the report: "<" and "&" in it are escaped, never taken for markup. The report
// is read back from the HTML file the run leaves.
class RunReportTest : public SimMachineTest {};

TEST_F(RunReportTest, ClientTextWithMarkupIsShownAsWrittenInTheHtml) {
    const std::string texto = "Cliente <b>A&B</b> & <script>alert(1)</script> &amp; fim <";
    struct Caso {
        const char* onde;
        std::function<void(ResumoDaExecucao&)> por;
    };
    const Caso casos[] = {
        {"client code", [&](ResumoDaExecucao& r) { r.codigo = texto; }},
        {"computer name", [&](ResumoDaExecucao& r) { r.maquina.computerName = texto; }},
        {"user name", [&](ResumoDaExecucao& r) { r.maquina.userName = texto; }},
        {"program folder", [&](ResumoDaExecucao& r) { r.pastaDoPrograma = "C:\\" + texto; }},
        {"run log", [&](ResumoDaExecucao& r) { r.arquivoDoLog = "C:\\" + texto + "\\Trevalo.LOG"; }},
        {"failure text",
         [&](ResumoDaExecucao& r) {
             r.etapas[1].desfecho = Desfecho::Falhou;
             r.etapas[1].textoDaFalha = texto;
         }},
        {"step message", [&](ResumoDaExecucao& r) { r.etapas[0].mensagens = {texto}; }},
        {"fact", [&](ResumoDaExecucao& r) { r.etapas[0].fatos = {{"Banco de dados", texto, "C:\\" + texto, false}}; }},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.onde);
        ResumoDaExecucao r;
        r.versao = "1.1.0";
        r.perfil = "servidor";
        r.codigo = "12345";
        r.inicio = std::chrono::system_clock::now();
        r.terminou = true;
        r.etapas = {{"Baixar arquivo de Banco de Dados", Desfecho::Concluida, 1.0, {}, {}, {}, {}},
                    {"Baixar arquivos de Instalação e Atualização", Desfecho::Concluida, 1.0, {}, {}, {}, {}}};
        c.por(r);
        r.sucesso = r.etapas[1].desfecho == Desfecho::Concluida;
        TempDir pasta;
        const auto arquivos = gravarRelatorio(r, pasta.path());
        ASSERT_TRUE(arquivos.erro.isEmpty()) << arquivos.erro.toStdString();
        const std::string html = readFile(platform::caminhoUtf8(arquivos.html.toStdString()));
        ASSERT_FALSE(html.empty());
        EXPECT_EQ(html.find("<b>A&"), std::string::npos);
        EXPECT_EQ(html.find("<script"), std::string::npos);
        EXPECT_NE(html.find("Cliente &lt;b&gt;A&amp;B&lt;/b&gt; &amp; &lt;script&gt;alert(1)&lt;/script&gt; &amp;amp; fim &lt;"),
                  std::string::npos);
        // As a browser reads it: the text itself, markup and all.
        QTextDocument lido;
        lido.setHtml(QString::fromUtf8(html));
        EXPECT_TRUE(lido.toPlainText().contains(QString::fromStdString(texto))) << lido.toPlainText().toStdString();
    }
}

// Qt's own texts in Portuguese: the close question's buttons read "Sim" and "Não".
TEST(QtTranslation, TheQuestionsButtonsReadSimAndNao) {
    ASSERT_TRUE(instalarTraducaoDoQt(*QCoreApplication::instance()));
    QMessageBox pergunta(QMessageBox::Question, "t", "?", QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(pergunta.button(QMessageBox::Yes)->text().remove('&'), "Sim");
    EXPECT_EQ(pergunta.button(QMessageBox::No)->text().remove('&'), "Não");
}

namespace {
// A menu's entries as the technician reads them (no separators, no '&', no shortcut), one text.
std::string textosDoMenu(const QMenu& menu) {
    QStringList textos;
    for (const QAction* a : menu.actions())
        if (!a->isSeparator()) textos << a->text().section('\t', 0, 0).remove('&');
    return textos.join(" | ").toStdString();
}
}  // namespace

// The context menus Qt builds for the window's text fields and scroll bars, as Qt's own code asks
// for their texts: an entry whose context or source text the translation misses stays in English.
TEST(QtTranslation, TheContextMenusOfTheFieldsAndScrollBarsAreInPortuguese) {
    ASSERT_TRUE(instalarTraducaoDoQt(*QCoreApplication::instance()));
    // Each menu is deleted before its field, which may be its parent.
    QLineEdit campo;
    QPlainTextEdit registro;
    std::unique_ptr<QMenu> menu(campo.createStandardContextMenu());
    EXPECT_EQ(textosDoMenu(*menu), "Desfazer | Refazer | Recortar | Copiar | Colar | Excluir | Selecionar tudo");
    registro.setReadOnly(true);
    menu.reset(registro.createStandardContextMenu());
    EXPECT_EQ(textosDoMenu(*menu), "Copiar | Selecionar tudo");
    registro.setReadOnly(false);
    menu.reset(registro.createStandardContextMenu());
    EXPECT_EQ(textosDoMenu(*menu), "Desfazer | Refazer | Recortar | Copiar | Colar | Excluir | Selecionar tudo");
    menu.reset();
    // The scroll bar's menu exists only while it is open: read it then, and close it.
    for (const auto orientacao : {Qt::Vertical, Qt::Horizontal}) {
        QScrollBar barra(orientacao);
        barra.resize(20, 200);
        barra.show();
        std::string lidos;
        QTimer::singleShot(0, [&lidos] {
            if (auto* aberto = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                lidos = textosDoMenu(*aberto);
                aberto->close();
            }
        });
        QContextMenuEvent evento(QContextMenuEvent::Mouse, QPoint(5, 5), barra.mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(&barra, &evento);
        if (orientacao == Qt::Vertical)
            EXPECT_EQ(lidos,
                      "Rolar até aqui | Topo | Fim | Página acima | Página abaixo | Rolar para cima | Rolar para baixo");
        else
            EXPECT_EQ(lidos, "Rolar até aqui | Borda esquerda | Borda direita | Página à esquerda | Página à direita | "
                             "Rolar para a esquerda | Rolar para a direita");
    }
}

TEST_F(Window, QtsWarningsReachTheRunLog) {
    encaminharMensagensDoQtAoLog();
    qWarning("QWidget::setLayout: algo de errado");
    qDebug("depuração fica de fora");
    qInstallMessageHandler(nullptr);
    EXPECT_EQ(runLogMessages(), std::vector<std::string>{"QT: aviso: QWidget::setLayout: algo de errado"});
}

// The version at the window's foot, and fonts that Windows and Wine both have before any fallback.
TEST_F(Window, ShowsItsVersionAndNamesFontsWindowsAndWineHave) {
    EXPECT_EQ(janela.lbl_versao->text(), QString("Trevalo v") + VERSAO_TREVALO);
    const QStringList familias = janela.font().families();
    ASSERT_GE(familias.size(), 2);
    EXPECT_EQ(familias[0], "Segoe UI");
    EXPECT_EQ(familias[1], "Tahoma");
}

// The icon is built into the executable (a static Windows build has no other place to find it),
// at the sizes the title bar (16), the taskbar (32, 48) and Alt+Tab or a 200 % display (256) draw:
// each a picture of its own, not one scaled, with the clover's white on the green square.
TEST_F(Window, CarriesItsIconAtEverySizeWindowsDraws) {
    const QIcon icone = janela.windowIcon();
    ASSERT_FALSE(icone.isNull());
    for (const int n : {16, 24, 32, 48, 256}) {
        SCOPED_TRACE(n);
        EXPECT_TRUE(icone.availableSizes().contains(QSize(n, n)));
        const QImage imagem = icone.pixmap(QSize(n, n)).toImage();
        ASSERT_EQ(imagem.size(), QSize(n, n));
        EXPECT_EQ(qAlpha(imagem.pixel(0, 0)), 0) << "the rounded corner is transparent";
        EXPECT_EQ(imagem.pixelColor(n / 2, n / 3), QColor(Qt::white)) << "the clover's top leaf";
        const QColor fundo = imagem.pixelColor(n / 2, n - 1 - n / 10);
        EXPECT_GT(fundo.green(), fundo.red() + 40) << "the green square below the clover";
    }
}

}  // namespace trevalo::test
