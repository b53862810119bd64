// The worker that runs one flow on its own thread and tells the window what happens through
// four signals. One worker serves exactly one run.
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <string>
#include <vector>

#include "engine/Flows.h"
#include "engine/RunSummary.h"

namespace trevalo {

// Builds the flow for a profile and a client code; the default picks the server or the
// workstation flow. Tests give their own.
using ConstrutorDeFluxo = std::function<std::vector<Etapa>(const std::string& perfil, const std::string& codigo)>;

std::vector<Etapa> fluxoPadrao(const std::string& perfil, const std::string& codigo);

class ExecucaoWorker : public QObject {
    Q_OBJECT
public:
    // `retomar`: take up the run recorded on this machine that did not finish (its profile and
    // code are this run's), skipping the steps that ended well while what they left is there.
    ExecucaoWorker(QString perfil, const QString& codigo_cliente, ConstrutorDeFluxo construtor = fluxoPadrao,
                   bool retomar = false);

    const QString perfil;
    const QString codigo_cliente;
    const bool retomar;

public slots:
    void run();

signals:
    void progresso(int valor, int total);
    void status(const QString& texto);
    void log(const QString& texto);
    void finalizado(bool sucesso, const QString& resumo);
    // How each step went, for the window's last page and the client's report; emitted once, just
    // before `finalizado`.
    void execucaoResumida(const trevalo::ResumoDaExecucao& relato);

private:
    ConstrutorDeFluxo construtor_;
};

}  // namespace trevalo

