#include "ui/UnattendedOperator.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include "engine/RunLog.h"
#include "platform/Utf8Path.h"
#include "ui/TrevaloWindow.h"

namespace trevalo {

UnattendedOperator::UnattendedOperator(TrevaloWindow& janela, QString escolha, std::filesystem::path pasta)
    : QObject(&janela), janela_(janela), escolha_(std::move(escolha)), pasta_(std::move(pasta)) {
    connect(&janela_, &TrevaloWindow::execucaoFinalizada, this, &UnattendedOperator::concluir, Qt::QueuedConnection);
    QTimer::singleShot(0, this, &UnattendedOperator::operar);
}

void UnattendedOperator::operar() {
    const QString perfil = escolha_.section(':', 0, 0).trimmed();
    if (perfil == "retomar") {
        if (!janela_.execucaoARetomar()) {
            _debug_log("Operador automático: escolha recusada (não há execução anterior a retomar neste computador)");
            capturar(CAPTURA_INTRO);
            QApplication::exit(SAIDA_ESCOLHA_INVALIDA);
            return;
        }
        janela_.btn_retomar->click();
        iniciar();
        return;
    }
    if (perfil == "servidor") {
        janela_.radio_servidor->setChecked(true);
        janela_.edt_codigo->setText(escolha_.section(':', 1));
    } else if (perfil == "estacao") {
        janela_.radio_estacao->setChecked(true);
    }
    janela_.btn_continuar->click();
    if (!janela_.lbl_validacao->text().isEmpty()) {
        _debug_log("Operador automático: escolha recusada (" + janela_.lbl_validacao->text().toStdString() + ")");
        capturar(CAPTURA_INTRO);
        QApplication::exit(SAIDA_ESCOLHA_INVALIDA);
        return;
    }
    iniciar();
}

void UnattendedOperator::iniciar() {
    // The checks' entries come before the first step's: the run starts once they have all arrived.
    if (janela_.verificacaoEmAndamento()) {
        connect(&janela_, &TrevaloWindow::verificacaoConcluida, this, &UnattendedOperator::iniciar,
                Qt::SingleShotConnection);
        return;
    }
    if (iniciou_) return;
    iniciou_ = true;
    capturar(CAPTURA_CONFIRMACAO);
    janela_.btn_iniciar->click();
}

void UnattendedOperator::concluir(bool sucesso) {
    capturar(CAPTURA_EXECUCAO);
    // The result line, for the scripts that run rehearsals and print it.
    // Through Qt, which opens it by its UTF-16 name on Windows: fopen would take the UTF-8 bytes
    // for the ANSI code page and miss a folder such as "C:\Técnico Ωμέγα".
    QFile arquivo(QString::fromStdString(platform::textoUtf8(pasta_ / RESULTADO)));
    if (arquivo.open(QIODevice::WriteOnly | QIODevice::Truncate))
        arquivo.write(janela_.lbl_resultado->text().toUtf8() + "\n");
    janela_.close();
    QApplication::exit(sucesso ? SAIDA_SUCESSO : SAIDA_FALHA);
}

void UnattendedOperator::capturar(const char* nome) {
    QApplication::processEvents();  // let the last texts and styles reach the screen
    const auto arquivo = pasta_ / nome;
    if (!janela_.grab().save(QString::fromStdString(platform::textoUtf8(arquivo)), "PNG"))
        _debug_log("Operador automático: não foi possível salvar a captura " + platform::textoUtf8(arquivo));
}

}  // namespace trevalo
