#include "engine/ExecucaoWorker.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <limits>
#include <mutex>
#include <optional>
#include <stdexcept>

#include "acquire/FileDigest.h"
#include "base/Errors.h"
#include "base/Text.h"
#include "run/Channel.h"
#include "run/CurrentClient.h"
#include "run/RunFacts.h"
#include "run/RunLog.h"
#include "run/RunRecord.h"
#include "run/Settings.h"
#include "engine/RunResult.h"
#include "engine/StartUp.h"
#include "platform/Machine.h"
#include "platform/Utf8Path.h"

namespace trevalo {

namespace {
QString q(const std::string& s) { return QString::fromStdString(s); }

// The signal carries ints: a larger value stays at the end of their range instead of wrapping
// (4294967346 would otherwise arrive as 50).
int paraInt(long long v) {
    return static_cast<int>(std::clamp<long long>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}
// Durations on the wall clock, as the run log's timestamps count them: a rehearsal's speed factor
// shortens its pauses and lengthens the clock's `now`, not the time the technician waited. (The
// virtual clock of the tests moves both together.)
std::chrono::system_clock::time_point agoraNaParede() {
    return platform::hasMachine() ? platform::machine().clock().wallNow() : std::chrono::system_clock::now();
}
double agora() { return std::chrono::duration<double>(agoraNaParede().time_since_epoch()).count(); }

// The run's header: who, where and what, before anything of the run happens.
ResumoDaExecucao inicioDoRelato(const std::string& perfil, const std::string& codigo) {
    ResumoDaExecucao r = relatoSemEtapas(perfil, codigo);
    r.administrador = is_admin();
    r.pastaDoPrograma = platform::textoUtf8(BASE_DIR());
    r.arquivoDoLog = platform::textoUtf8(LOG_PATH());
    r.logNaPastaAlternativa = logNaPastaAlternativa();
    return r;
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

ExecucaoWorker::ExecucaoWorker(QString perfil_, const QString& codigo, ConstrutorDeFluxo construtor, bool retomar_)
    : perfil(std::move(perfil_)),
      codigo_cliente(q(aparar(codigo.toStdString()))),
      retomar(retomar_),
      construtor_(std::move(construtor)) {}

namespace {

// The record of this run: its steps pending, or, when it takes up the recorded run of the same
// profile and code, that run's outcomes up to the first step that did not end well and the
// downloads it left under way.
RegistroDaExecucao registroInicial(const std::string& perfil, const std::string& codigo,
                                   const std::vector<Etapa>& etapas, const std::optional<RegistroDaExecucao>& anterior) {
    RegistroDaExecucao r;
    r.versao = VERSAO_TREVALO;
    r.perfil = perfil;
    r.codigo = codigo;
    r.inicio = segundosDoRegistro(agoraNaParede());
    for (const auto& e : etapas) r.etapas.push_back({.nome = e.nome, .desfecho = "pendente", .deixou = {}});
    if (!anterior) return r;
    const std::size_t ate = anterior->etapaARetomar().value_or(0);
    for (std::size_t i = 0; i < ate && i < r.etapas.size() && i < anterior->etapas.size(); ++i) {
        if (anterior->etapas[i].nome != r.etapas[i].nome) break;
        r.etapas[i] = anterior->etapas[i];
    }
    r.parciais = anterior->parciais;
    return r;
}

}  // namespace

void ExecucaoWorker::run() {
    std::optional<Acordado> acordado(std::in_place);
    bool sucesso = true;
    QString resumo = "Processo concluído com sucesso.";
    const double inicio = agora();
    ResumoDaExecucao relato = inicioDoRelato(perfil.toStdString(), codigo_cliente.toStdString());
    // What the current step says, for its outcome and its own failure text. A step may log from a
    // helper thread of its own (a child process's output), hence the lock.
    std::mutex guarda;
    std::vector<MensagemDaEtapa> mensagens;
    const auto anotar = [&](bool ehStatus, const std::string& texto) {
        std::lock_guard lock(guarda);
        mensagens.push_back({ehStatus, texto});
    };
    try {
        configure_ui_callbacks(
            [this, &anotar](const std::string& texto) {
                anotar(false, texto);
                emit log(q(texto));
            },
            [this](long long valor, long long total) { emit progresso(paraInt(valor), paraInt(total)); },
            [this, &anotar](const std::string& texto) {
                anotar(true, texto);
                emit status(q(texto));
            });
        const std::string codigo = codigo_cliente.toStdString();
        definir_codigo_cliente(codigo);
        _debug_log(entradaDeInicio(relato));
        if (const std::string aviso = settings().avisoDoAmbiente(); !aviso.empty()) _debug_log("AMBIENTE: AVISO | " + aviso);
        retirarFatos();  // what an earlier run of this process left is not this run's
        retirarDeixados();
        std::optional<RegistroDaExecucao> anterior;
        if (retomar) {
            std::string problema;
            anterior = lerRegistro(&problema);
            if (!problema.empty()) throw std::runtime_error(problema);
            if (!anterior || !anterior->etapaARetomar() || anterior->perfil != perfil.toStdString() ||
                anterior->codigo != codigo)
                throw std::runtime_error("Não há execução anterior deste perfil e código a retomar neste computador.");
        }
        const std::vector<Etapa> etapas = construtor_(perfil.toStdString(), codigo);
        const int total = static_cast<int>(etapas.size());
        for (const auto& etapa : etapas) relato.etapas.push_back({.nome = etapa.nome});
        RegistroDaExecucao registro = registroInicial(perfil.toStdString(), codigo, etapas, anterior);
        if (anterior)
            _debug_log("RETOMADA: execução anterior retomada a partir da etapa " +
                       std::to_string(anterior->etapaARetomar().value_or(0) + 1) + " (registro " +
                       CAMINHO_DO_REGISTRO + ")");
        abrirRegistroDaExecucao(registro, anterior.has_value());

        for (int idx = 1; idx <= total; ++idx) {
            const Etapa& etapa = etapas[static_cast<std::size_t>(idx - 1)];
            const QString nome = q(etapa.nome);
            const EtapaRegistrada& registrada = registro.etapas[static_cast<std::size_t>(idx - 1)];
            if (anterior && registrada.desfecho == "concluida") {
                // Skipped only while what it left is still there as it left it.
                if (const auto mudou = oQueMudou(registrada.deixou, sha256DoArquivo)) {
                    const QString texto =
                        QString("Etapa %1/%2 (%3) concluída na execução anterior, mas %4: ela será executada de novo.")
                            .arg(idx)
                            .arg(total)
                            .arg(nome, q(*mudou));
                    emit log(texto);
                    _debug_log("ETAPA_RETOMADA: " + texto.toStdString());
                } else {
                    const auto feitaEm = instanteDoRegistro(registrada.quando ? registrada.quando : anterior->inicio);
                    const QString texto = QString("Etapa %1/%2 já concluída na execução anterior (%3): %4. O que ela "
                                                  "deixou continua no lugar; ela não será executada de novo.")
                                              .arg(idx)
                                              .arg(total)
                                              .arg(q(dataLegivel(feitaEm)), nome);
                    emit log(texto);
                    _debug_log("ETAPA_RETOMADA: " + texto.toStdString());
                    ResultadoDaEtapa& resultado = relato.etapas[static_cast<std::size_t>(idx - 1)];
                    resultado.desfecho = Desfecho::FeitaAntes;
                    resultado.feitaEm = feitaEm;
                    resultado.mensagens.push_back("Concluída na execução anterior, em " + dataLegivel(feitaEm) +
                                                  "; não executada de novo.");
                    // What it put on the machine, as that run's report said it.
                    resultado.fatos = registrada.fatos;
                    _debug_log(entradaDeFimDeEtapa(resultado, static_cast<std::size_t>(idx), static_cast<std::size_t>(total)));
                    emit progresso(idx * 100 / total, 100);
                    continue;
                }
            }
            emit status(QString("Executando etapa %1/%2: %3").arg(idx).arg(total).arg(nome));
            emit progresso((idx - 1) * 100 / total, 100);
            _debug_log("INICIO_ETAPA: " + etapa.nome);
            {
                std::lock_guard lock(guarda);
                mensagens.clear();
            }
            retirarDeixados();
            const double inicioDaEtapa = agora();

            bool ok = false;
            std::string textoDaExcecao;
            try {
                ok = etapa.func();
            } catch (...) {
                const auto falha = std::current_exception();
                ok = false;
                textoDaExcecao = textoDaFalha(falha);
                emit log(QString("Erro na etapa '%1': %2").arg(nome, q(textoDaExcecao)));
                _debug_log(diagnostico(falha));
            }

            ResultadoDaEtapa& resultado = relato.etapas[static_cast<std::size_t>(idx - 1)];
            resultado.duracao = agora() - inicioDaEtapa;
            {
                std::lock_guard lock(guarda);
                resultado.desfecho = desfechoDaEtapa(ok, mensagens);
                if (!ok) resultado.textoDaFalha = textoDaExcecao.empty() ? textoDaFalhaDaEtapa(mensagens) : textoDaExcecao;
                for (const auto& m : mensagens)
                    if (!m.status) resultado.mensagens.push_back(m.texto);
            }
            resultado.fatos = retirarFatos();
            {
                auto deixou = retirarDeixados();
                // A step that failed and left nothing has not changed the machine: the record of
                // an earlier run stays for a resume.
                const bool mudou = ok || !deixou.empty();
                atualizarRegistro(
                    [&](RegistroDaExecucao& r) {
                        auto& e = r.etapas.at(static_cast<std::size_t>(idx - 1));
                        e.desfecho = ok ? "concluida" : "falhou";
                        e.quando = segundosDoRegistro(agoraNaParede());
                        e.deixou = std::move(deixou);
                        e.fatos = resultado.fatos;
                    },
                    mudou);
            }
            _debug_log(entradaDeFimDeEtapa(resultado, static_cast<std::size_t>(idx), static_cast<std::size_t>(total)));
            // The run log is kept open only while a step's entries come.
            fecharRunLog();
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
    atualizarRegistro([&](RegistroDaExecucao& r) { r.concluida = sucesso; }, false);
    fecharRegistroDaExecucao();
    relato.terminou = true;
    relato.sucesso = sucesso;
    relato.resumo = resumo.toStdString();
    relato.duracao = agora() - inicio;
    _debug_log(entradaDeResumo(relato));
    // Let go of the machine before the window hears of the end: whoever waits for it may take the
    // machine away at once.
    acordado.reset();
    configure_ui_callbacks();
    emit execucaoResumida(relato);
    fecharRunLog();
    emit finalizado(sucesso, resumo);
}

}  // namespace trevalo
