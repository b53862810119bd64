#include "ui/UnattendedOperator.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include "base/Text.h"
#include "base/Version.h"
#include "run/RunLog.h"
#include "run/RunRecord.h"
#include "run/Settings.h"
#include "platform/Machine.h"
#include "platform/Utf8Path.h"
#include "ui/EngineResult.h"
#include "ui/TrevaloWindow.h"

namespace trevalo {

UnattendedOperator::UnattendedOperator(TrevaloWindow& janela, QString escolha, std::filesystem::path pasta)
    : QObject(&janela), janela_(janela), escolha_(std::move(escolha)), pasta_(std::move(pasta)) {
    connect(&janela_, &TrevaloWindow::execucaoFinalizada, this, &UnattendedOperator::concluir, Qt::QueuedConnection);
    QTimer::singleShot(0, this, &UnattendedOperator::operar);
}

void UnattendedOperator::operar() {
    const QString perfil = escolha_.section(':', 0, 0).trimmed();
    const std::string codigo = aparar(escolha_.section(':', 1).toStdString());
    // Windows and clicks cannot reach a session that is locked or disconnected: refused before any
    // step, instead of waiting out every window.
    if (!platform::machine().shell().inputDesktopIsUsers()) {
        recusar(perfil.toStdString(), codigo,
                "a sessão do Windows deste usuário está bloqueada, desconectada ou mostra o aviso do Controle de Conta "
                "de Usuário: as janelas do sistema não receberiam os cliques e as teclas. Desbloqueie a sessão (ou "
                "entre nela) e execute de novo.");
        return;
    }
    if (perfil == "retomar") {
        if (!janela_.execucaoARetomar()) {
            recusar("estacao", "", "não há execução anterior a retomar neste computador");
            return;
        }
        janela_.btn_retomar->click();
        iniciar();
        return;
    }
    // Run again over an office: a machine already set up by this Trevalo for the same profile and
    // client is left as it is.
    if (settings().SOMENTE_SE_NECESSARIO && (perfil == "servidor" || perfil == "estacao")) {
        const auto registro = lerRegistro();
        if (registro && registro->concluida && registro->perfil == perfil.toStdString() &&
            registro->codigo == (perfil == "servidor" ? codigo : std::string()) && registro->versao == VERSAO_TREVALO) {
            nadaAFazer(*registro);
            return;
        }
    }
    if (perfil == "servidor") {
        janela_.radio_servidor->setChecked(true);
        janela_.edt_codigo->setText(escolha_.section(':', 1));
    } else if (perfil == "estacao") {
        janela_.radio_estacao->setChecked(true);
    }
    janela_.btn_continuar->click();
    if (!janela_.lbl_validacao->text().isEmpty()) {
        recusar(perfil.toStdString(), codigo, janela_.lbl_validacao->text().toStdString());
        return;
    }
    iniciar();
}

void UnattendedOperator::recusar(const std::string& perfil, const std::string& codigo, const std::string& motivo) {
    _debug_log("Operador automático: escolha recusada (" + motivo + ")");
    capturar(CAPTURA_INTRO);
    ResultadoParaOMotor m;
    m.resultado = "recusada";
    m.codigoSaida = SAIDA_RECUSADA;
    m.motivo = motivo;
    terminarSemEtapas(relatoSemEtapas(perfil, codigo), m);
}

void UnattendedOperator::nadaAFazer(const RegistroDaExecucao& registro) {
    ResumoDaExecucao relato = relatoSemEtapas(registro.perfil, registro.codigo);
    for (const auto& e : registro.etapas) {
        ResultadoDaEtapa r;
        r.nome = e.nome;
        r.desfecho = Desfecho::FeitaAntes;
        r.feitaEm = instanteDoRegistro(e.quando);
        r.fatos = e.fatos;
        r.mensagens.push_back("Concluída em " + dataLegivel(r.feitaEm) + "; nada a fazer nesta execução.");
        relato.etapas.push_back(std::move(r));
    }
    ResultadoParaOMotor m;
    m.resultado = "nada_a_fazer";
    m.codigoSaida = SAIDA_SUCESSO;
    // A restart that the run asked for is still to be done until Windows starts again; the record
    // does not know, so it is said as that run said it.
    m.reinicioNecessario = reinicioNecessario(relato);
    _debug_log("Operador automático: nada a fazer (esta máquina já foi configurada com sucesso por este Trevalo, "
               "perfil " + registro.perfil + (registro.codigo.empty() ? "" : ", código " + registro.codigo) +
               "; SOMENTE_SE_NECESSARIO=1)");
    terminarSemEtapas(relato, m);
}

void UnattendedOperator::terminarSemEtapas(const ResumoDaExecucao& relato, ResultadoParaOMotor m) {
    m.fim = platform::machine().clock().wallNow();
    m.log = platform::textoUtf8(LOG_PATH());
    gravarResultadoParaOMotor(relato, m, pasta_);
    QApplication::exit(m.codigoSaida);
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
    const auto& resultado = janela_.resultadoParaOMotor();
    QApplication::exit(resultado ? resultado->codigoSaida : sucesso ? SAIDA_SUCESSO : SAIDA_FALHA);
}

void UnattendedOperator::capturar(const char* nome) {
    QApplication::processEvents();  // let the last texts and styles reach the screen
    const auto arquivo = pasta_ / nome;
    if (!janela_.grab().save(QString::fromStdString(platform::textoUtf8(arquivo)), "PNG"))
        _debug_log("Operador automático: não foi possível salvar a captura " + platform::textoUtf8(arquivo));
}

}  // namespace trevalo
