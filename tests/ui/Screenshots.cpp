// Saves the intro and execution pages in both looks (under Xvfb, as a person would see them) and
// checks that each palette gets the look it calls for, painted in that look's window colour (the
// expected look's tokens, not the ones the window chose); then the last page after a server run
// that succeeded and after one that failed at its second step (fim-sucesso-*, fim-falha-*), whose
// reports land in OUTDIR too; the intro page offering to resume a run that stopped at its second
// step (retomar-*) and the confirmation page with its checks (confirmacao-*). Usage:
// trevalo_screenshots OUTDIR
#include <QApplication>
#include <QEventLoop>
#include <QImage>
#include <QLineEdit>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleFactory>
#include <QTimer>
#include <chrono>
#include <cstdio>

#include "base/Version.h"
#include "engine/Flows.h"
#include "run/RunLog.h"
#include "ui/Theme.h"
#include "ui/TrevaloWindow.h"

using trevalo::TrevaloWindow;

namespace {

// A screenshot that was not written fails the run: a folder that cannot be written must not pass
// for a run that took its pictures.
bool salvar(const QImage& imagem, const QString& arquivo) {
    if (imagem.isNull() || !imagem.save(arquivo, "PNG")) {
        std::printf("não foi possível salvar a captura %s: verifique se a pasta existe e aceita escrita\n",
                    arquivo.toUtf8().constData());
        return false;
    }
    return true;
}

// A server run as the program reports it: every step done, or the second one failed with the
// download server down.
trevalo::ResumoDaExecucao relatoDeExemplo(bool sucesso) {
    using namespace trevalo;
    ResumoDaExecucao r;
    r.versao = VERSAO_TREVALO;
    r.perfil = "servidor";
    r.codigo = "4521";
    r.maquina = {"SERVIDOR01", "Windows 10 Pro 22H2 (10.0.19045)", "pt-BR", "tecnico", ""};
    r.administrador = true;
    r.pastaDoPrograma = "C:\\Suporte\\Trevalo";
    r.arquivoDoLog = "C:\\Suporte\\Trevalo\\Trevalo.LOG";
    r.inicio = std::chrono::system_clock::now();
    r.terminou = true;
    r.sucesso = sucesso;
    const double duracoes[] = {14.2, 21.7, 50.3, 24.1, 14.0, 28.4, 13.2, 17.0, 19.3, 12.1};
    std::size_t i = 0;
    for (const auto& etapa : _fluxo_servidor("4521")) {
        ResultadoDaEtapa e;
        e.nome = etapa.nome;
        if (sucesso || i < 2) {
            e.desfecho = Desfecho::Concluida;
            e.duracao = duracoes[i];
            r.duracao += e.duracao;
        }
        if (i == 7 && sucesso) e.desfecho = Desfecho::JaEmExecucao;
        if (i == 1 && !sucesso) {
            e.desfecho = Desfecho::Falhou;
            e.duracao = 0.4;
            e.textoDaFalha = "Erro ao baixar os arquivos de instalação e atualização: Não foi possível conectar ao "
                             "servidor de downloads (localhost): Couldn't connect to server";
        }
        r.etapas.push_back(e);
        ++i;
    }
    r.resumo = sucesso ? "Processo concluído com sucesso." : "Falha durante: Baixar arquivos de Instalação e Atualização";
    return r;
}

bool capturarFim(const QString& pasta, const QString& look, bool sucesso) {
    TrevaloWindow janela;
    janela.show();
    janela.stack->setCurrentWidget(janela.page_execucao);
    janela._set_status(sucesso ? "Concluído" : "Falha");
    janela._set_progress(sucesso ? 100 : 10, 100);
    janela._append_log("Arquivo backup.zip baixado com sucesso para C:\\Reruzire\\Dados\\backup.zip");
    janela._append_log("Arquivo C:\\Reruzire\\Dados\\backup.zip descompactado com sucesso.");
    janela._append_log("Etapa concluída: Baixar arquivo de Banco de Dados");
    if (!sucesso)
        janela._append_log("Erro ao baixar os arquivos de instalação e atualização: Não foi possível conectar ao "
                           "servidor de downloads (localhost): Couldn't connect to server");
    janela._receber_resumo(relatoDeExemplo(sucesso));
    janela._finalizar_execucao(sucesso, QString::fromStdString(relatoDeExemplo(sucesso).resumo));
    QApplication::processEvents();
    return salvar(janela.grab().toImage(), pasta + "/fim-" + (sucesso ? "sucesso-" : "falha-") + look + ".png");
}

// The checks of a server run as they come on a client's server: one warning, one failure.
void verificacoesDeExemplo(const std::string&, const std::string&, bool,
                           const std::function<void(const trevalo::Verificacao&)>& ao, const trevalo::Cancellation&) {
    using trevalo::ResultadoDaVerificacao;
    ao({0, "Direitos de administrador", ResultadoDaVerificacao::OK, "o Trevalo roda como administrador."});
    ao({0, "Windows", ResultadoDaVerificacao::OK, "Windows 10 Pro 22H2 (10.0.19045), idioma pt-BR."});
    ao({1, "Pasta de dados", ResultadoDaVerificacao::OK, "C:\\Reruzire\\Dados ainda não existe; será criada."});
    ao({1, "Servidor FTP", ResultadoDaVerificacao::OK,
        "conta aceita; pasta clientes/temporario/4521 encontrada; banco backup.zip (812,4 MB)."});
    ao({2, "Servidor de downloads", ResultadoDaVerificacao::FALHA,
        "não foi possível ler as listagens de downloads.solvena.com.br: Could not resolve host. Verifique a conexão "
        "com a Internet, o proxy e DOWNLOAD_HOST no Trevalo.ini."});
    ao({1, "Espaço em disco", ResultadoDaVerificacao::OK,
        "C: tem 41,7 GB livres; a execução vai gravar cerca de 4,0 GB (o banco de 812,4 MB e ele descompactado, estimado em 4 "
        "vezes o arquivo, mais o instalador e a atualização)."});
    ao({3, ".NET Framework 3.5", ResultadoDaVerificacao::AVISO,
        "ausente: a etapa vai habilitá-lo pelo DISM, o que pode levar minutos e precisa do Windows Update ou da "
        "mídia do Windows."});
    ao({8, "Em execução", ResultadoDaVerificacao::AVISO,
        "ServicoAgendador.exe já está em execução: a etapa só dirá isso, sem configurá-lo de novo."});
}

bool capturarRetomadaEVerificacao(const QString& pasta, const QString& look) {
    using namespace trevalo;
    TrevaloWindow janela;
    RegistroDaExecucao registro;
    registro.perfil = "servidor";
    registro.codigo = "4521";
    for (const auto& etapa : _fluxo_servidor("4521")) registro.etapas.push_back({etapa.nome, "pendente", {}});
    registro.etapas[0].desfecho = "concluida";
    registro.etapas[1].desfecho = "falhou";
    janela.oferecerRetomada(registro);
    janela.show();
    QApplication::processEvents();
    const bool retomada = salvar(janela.grab().toImage(), pasta + "/retomar-" + look + ".png");

    janela.setVerificador(verificacoesDeExemplo);
    janela.radio_servidor->setChecked(true);
    janela.edt_codigo->setText("4521");
    // The picture is of the page with every check in: taken when the window says they have all
    // arrived. A window that never says so fails the run instead of leaving a picture of a page
    // still checking; only a hang waits out the bound.
    bool concluida = false;
    QEventLoop espera;
    QObject::connect(&janela, &TrevaloWindow::verificacaoConcluida, &espera, [&] {
        concluida = true;
        espera.quit();
    });
    QTimer prazo;
    prazo.setSingleShot(true);
    QObject::connect(&prazo, &QTimer::timeout, &espera, &QEventLoop::quit);
    janela.btn_continuar->click();
    if (!concluida) {
        prazo.start(std::chrono::minutes(2));
        espera.exec();
    }
    constexpr std::size_t VERIFICACOES = 8;  // as verificacoesDeExemplo gives them
    if (!concluida || janela.verificacaoEmAndamento() || janela.verificacoes().size() != VERIFICACOES) {
        std::printf("a página de confirmação (%s) não terminou suas verificações em 2 minutos (%s; %zu de %zu "
                    "chegaram): a captura não foi tirada; verifique o verificador e o sinal verificacaoConcluida da "
                    "janela\n",
                    look.toUtf8().constData(), concluida ? "a janela disse que terminaram" : "a janela não disse que terminaram",
                    janela.verificacoes().size(), VERIFICACOES);
        return false;
    }
    QApplication::processEvents();
    const bool confirmacao = salvar(janela.grab().toImage(), pasta + "/confirmacao-" + look + ".png");
    return retomada && confirmacao;
}

bool capturar(const QString& pasta, const QString& look, const QPalette& paleta, const trevalo::ThemeTokens& esperado) {
    QApplication::setPalette(paleta);
    TrevaloWindow janela;
    janela.radio_servidor->setChecked(true);
    janela.edt_codigo->setText("4521");
    janela.show();
    QApplication::processEvents();
    const QImage intro = janela.grab().toImage();
    const bool introSalva = salvar(intro, pasta + "/intro-" + look + ".png");

    janela.stack->setCurrentWidget(janela.page_execucao);
    janela._set_status("Executando etapa 3/10: Instalar Servidor");
    janela._set_progress(47, 100);
    janela._append_log("O arquivo de instalação foi baixado com sucesso!");
    janela._append_log("Etapa concluída: Baixar arquivos de Instalação e Atualização");
    janela._finalizar_execucao(true, "");
    QApplication::processEvents();
    const bool execucaoSalva = salvar(janela.grab().toImage(), pasta + "/execucao-" + look + ".png");

    const QColor canto = intro.pixelColor(3, 3);
    const bool ok = canto.name() == esperado.window_bg && janela._theme == esperado;
    std::printf("%s: window colour %s (expected %s), %s look's tokens %s\n", look.toUtf8().constData(),
                canto.name().toUtf8().constData(), esperado.window_bg.toUtf8().constData(), look.toUtf8().constData(),
                janela._theme == esperado ? "in use" : "NOT in use");
    const bool fimSucesso = capturarFim(pasta, look, true);
    const bool fimFalha = capturarFim(pasta, look, false);
    const bool retomadaEVerificacao = capturarRetomadaEVerificacao(pasta, look);
    return ok && introSalva && execucaoSalva && fimSucesso && fimFalha && retomadaEVerificacao;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setStyle(QStyleFactory::create("Fusion"));
    const QString pasta = argc > 1 ? QString::fromLocal8Bit(argv[1]) : ".";
    // The last pages write their reports beside the run log: here, beside the screenshots.
    trevalo::fixarLocalDoLog(std::filesystem::path(pasta.toStdWString()));

    QPalette clara = QApplication::style()->standardPalette();
    QPalette escura = clara;
    escura.setColor(QPalette::Window, QColor("#202020"));
    escura.setColor(QPalette::WindowText, QColor("#e0e0e0"));
    escura.setColor(QPalette::Base, QColor("#2a2a2a"));
    escura.setColor(QPalette::Text, QColor("#e0e0e0"));

    const bool claro = capturar(pasta, "claro", clara, trevalo::temaClaro());
    const bool escuro = capturar(pasta, "escuro", escura, trevalo::temaEscuro());
    const bool ok = claro && escuro;
    return ok ? 0 : 1;
}
