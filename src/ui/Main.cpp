#include "ui/Main.h"

#include <QApplication>
#include <QPalette>
#include <QTranslator>

#include "run/RunLog.h"
#include "run/Settings.h"
#include "ui/Theme.h"
#include "ui/TrevaloWindow.h"
#include "ui/UnattendedOperator.h"

namespace trevalo {

namespace {

// Qt's own warnings go to the run log, where a technician looks; the process writes nothing to
// its standard streams. Debug and informational messages stay out.
void paraOLog(QtMsgType tipo, const QMessageLogContext&, const QString& mensagem) {
    const char* nome = nullptr;
    switch (tipo) {
        case QtWarningMsg: nome = "aviso"; break;
        case QtCriticalMsg: nome = "erro"; break;
        case QtFatalMsg: nome = "erro fatal"; break;
        default: return;
    }
    _debug_log(std::string("QT: ") + nome + ": " + mensagem.toStdString());
}

}  // namespace

void encaminharMensagensDoQtAoLog() { qInstallMessageHandler(paraOLog); }

bool instalarTraducaoDoQt(QCoreApplication& app) {
    // The project's own translation of the Qt texts the window shows (qt_pt_BR.ts), built into
    // the executable, so that the static Windows build, which ships no translations folder, has it too.
    auto* traducao = new QTranslator(&app);
    if (!traducao->load(":/i18n/qt_pt_BR.qm")) {
        delete traducao;
        _debug_log("QT: aviso: a tradução do Qt para o português não pôde ser carregada; os botões do Qt ficam em inglês.");
        return false;
    }
    return QCoreApplication::installTranslator(traducao);
}

int main(int argc, char** argv) {
    encaminharMensagensDoQtAoLog();
    QApplication app(argc, argv);
    instalarTraducaoDoQt(app);
    const bool janela_escura = corEscura(QApplication::palette().color(QPalette::Window));
    _debug_log(janela_escura ? "TEMA: escuro" : "TEMA: claro");

    TrevaloWindow janela;
    janela.setVerificador(executarVerificacao);
    janela.show();

    std::unique_ptr<UnattendedOperator> operador;
    if (!settings().OPERADOR.empty())
        operador = std::make_unique<UnattendedOperator>(janela, QString::fromStdString(settings().OPERADOR),
                                                        PASTA_DO_LOG());
    const int codigo = QApplication::exec();
    // A person's run ends when the window is closed: the process still says how the run went.
    if (!operador && janela.resultadoParaOMotor()) return janela.resultadoParaOMotor()->codigoSaida;
    return codigo;
}

}  // namespace trevalo
