#include "engine/ExecucaoWorker.h"

#include <algorithm>
#include <limits>

#include "base/Errors.h"
#include "base/Text.h"
#include "engine/Channel.h"
#include "engine/CurrentClient.h"
#include "engine/RunLog.h"
#include "platform/Machine.h"

namespace trevalo {

namespace {
QString q(const std::string& s) { return QString::fromStdString(s); }

// The signal carries ints: a larger value stays at the end of their range instead of wrapping
// (4294967346 would otherwise arrive as 50).
int paraInt(long long v) {
    return static_cast<int>(std::clamp<long long>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// The machine stays awake, display on, from the run's start to its end, whichever way it ends:
// a machine that sleeps, or a screen that locks, takes the target of the keystrokes away.
class Acordado {
public:
    Acordado() { pedir(true); }
    ~Acordado() { pedir(false); }
    Acordado(const Acordado&) = delete;
    Acordado& operator=(const Acordado&) = delete;

private:
    static void pedir(bool ligado) {
        try {
            if (platform::hasMachine()) platform::machine().shell().keepAwake(ligado);
        } catch (...) {
        }
    }
};
}  // namespace

std::vector<Etapa> fluxoPadrao(const std::string& perfil, const std::string& codigo) {
    return perfil == "servidor" ? _fluxo_servidor(codigo) : _fluxo_estacao();
}

ExecucaoWorker::ExecucaoWorker(QString perfil_, const QString& codigo, ConstrutorDeFluxo construtor)
    : perfil(std::move(perfil_)), codigo_cliente(q(aparar(codigo.toStdString()))), construtor_(std::move(construtor)) {}

void ExecucaoWorker::run() {
    const Acordado acordado;
    bool sucesso = true;
    QString resumo = "Processo concluído com sucesso.";
    try {
        configure_ui_callbacks([this](const std::string& texto) { emit log(q(texto)); },
                               [this](long long valor, long long total) {
                                   emit progresso(paraInt(valor), paraInt(total));
                               },
                               [this](const std::string& texto) { emit status(q(texto)); });
        const std::string codigo = codigo_cliente.toStdString();
        definir_codigo_cliente(codigo);
        const std::vector<Etapa> etapas = construtor_(perfil.toStdString(), codigo);
        const int total = static_cast<int>(etapas.size());

        for (int idx = 1; idx <= total; ++idx) {
            const Etapa& etapa = etapas[static_cast<std::size_t>(idx - 1)];
            const QString nome = q(etapa.nome);
            emit status(QString("Executando etapa %1/%2: %3").arg(idx).arg(total).arg(nome));
            emit progresso((idx - 1) * 100 / total, 100);
            _debug_log("INICIO_ETAPA: " + etapa.nome);

            bool ok = false;
            try {
                ok = etapa.func();
            } catch (...) {
                const auto falha = std::current_exception();
                ok = false;
                emit log(QString("Erro na etapa '%1': %2").arg(nome, q(textoDaFalha(falha))));
                _debug_log(diagnostico(falha));
            }
            if (!ok) {
                sucesso = false;
                resumo = "Falha durante: " + nome;
                break;
            }
            emit progresso(idx * 100 / total, 100);
            emit log("Etapa concluída: " + nome);
        }

        if (sucesso) {
            emit status("Concluído");
            emit progresso(100, 100);
        } else {
            emit status("Falha");
        }
    } catch (...) {
        const auto falha = std::current_exception();
        sucesso = false;
        resumo = "Erro inesperado: " + q(textoDaFalha(falha));
        emit log(resumo);
        _debug_log(diagnostico(falha));
    }
    configure_ui_callbacks();
    emit finalizado(sucesso, resumo);
}

}  // namespace trevalo
