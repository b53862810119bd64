// Portable.
#include "engine/RunResult.h"

#include <cmath>
#include <cstdio>

#include "base/BuildInfo.h"
#include "base/LocalTime.h"
#include "base/Version.h"
#include "platform/Machine.h"

namespace trevalo {

namespace {

// Turns a run's summary into what an outside caller reads: an outcome word with an exit code, and
// a JSON text. The outcome is derived first from the end flags and the restart facts of the steps;
// the caller then completes the end time, reason and paths before the JSON is built from both
// structures. A run refused before its steps gets a bare summary with the same header fields, so
// it goes through the same JSON writer. The JSON is assembled by hand, so strings must pass
// through the quoting helpers.
std::string texto(const std::string& s) {
    std::string r = "\"";
    for (const char ch : s) {
        // Bytes of UTF-8 letters are negative where char is signed; without the cast they would
        // pass the test below 0x20 and be written as escapes.
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"': r += "\\\""; break;
            case '\\': r += "\\\\"; break;
            case '\n': r += "\\n"; break;
            case '\r': r += "\\r"; break;
            case '\t': r += "\\t"; break;
            default:
                if (c < 0x20) {
                    char u[8];
                    std::snprintf(u, sizeof u, "\\u%04x", c);
                    r += u;
                } else {
                    r += ch;  // UTF-8 passes as it is
                }
        }
    }
    return r + "\"";
}

// An absent value is the bare word null, so a reader can tell it from an empty text.
std::string textoOuNulo(const std::string& s) { return s.empty() ? "null" : texto(s); }

std::string segundos(double s) {
    // JSON has no NaN or infinity. The negated comparison catches NaN as well as negatives, and
    // these all become "0.0".
    if (!(s >= 0) || !std::isfinite(s)) s = 0;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", s);
    return buf;
}

// What the engine's summary shows of a step: a failed step's own text, else its last message.
std::string mensagemDaEtapa(const ResultadoDaEtapa& e) {
    if (e.desfecho == Desfecho::Falhou) return e.textoDaFalha;
    return e.mensagens.empty() ? std::string() : e.mensagens.back();
}

}  // namespace

// Looks at the facts of every step whatever its outcome, so a failed run can also report a needed
// restart.
bool reinicioNecessario(const ResumoDaExecucao& r) {
    for (const auto& e : r.etapas)
        for (const auto& f : e.fatos)
            if (f.reinicio) return true;
    return false;
}

ResultadoParaOMotor resultadoDaExecucao(const ResumoDaExecucao& r) {
    ResultadoParaOMotor m;
    m.reinicioNecessario = reinicioNecessario(r);
    // Both flags are required. The restart changes the exit code only on success: a failed run
    // keeps the failure code and reports the restart in its own field.
    if (r.terminou && r.sucesso) {
        m.resultado = "sucesso";
        m.codigoSaida = m.reinicioNecessario ? SAIDA_REINICIO : SAIDA_SUCESSO;
    } else {
        m.resultado = "falha";
        m.codigoSaida = SAIDA_FALHA;
    }
    return m;
}

ResumoDaExecucao relatoSemEtapas(const std::string& perfil, const std::string& codigo) {
    ResumoDaExecucao r;
    r.versao = VERSAO_TREVALO;
    r.commit = commitDaCompilacao();
    // Any profile other than "servidor" is reported as a station, and a station's client code is
    // dropped.
    r.perfil = perfil == "servidor" ? "servidor" : "estacao";
    r.codigo = r.perfil == "servidor" ? codigo : "";
    // Set before the machine is asked, so the start time is valid even when reading its facts or
    // clock throws.
    r.inicio = std::chrono::system_clock::now();
    if (platform::hasMachine()) {
        try {
            r.maquina = platform::machine().facts();
            r.inicio = platform::machine().clock().wallNow();
        } catch (...) {
        }
    }
    return r;
}

const char* desfechoParaOMotor(Desfecho d) {
    switch (d) {
        case Desfecho::Concluida: return "concluida";
        case Desfecho::JaEmExecucao: return "concluida_sem_alteracoes";
        case Desfecho::Falhou: return "falhou";
        case Desfecho::FeitaAntes: return "feita_antes";
        case Desfecho::NaoExecutada: break;
    }
    // Reached by the step that did not run, and by a value outside the enumeration.
    return "nao_executada";
}

std::string resultadoEmJson(const ResumoDaExecucao& r, const ResultadoParaOMotor& m) {
    std::string s = "{\n";
    s += "  \"versao\": " + texto(r.versao) + ",\n";
    s += "  \"maquina\": " + texto(r.maquina.computerName) + ",\n";
    s += "  \"usuario\": " + texto(r.maquina.userName) + ",\n";
    s += "  \"perfil\": " + texto(r.perfil == "servidor" ? "servidor" : "estacao") + ",\n";
    s += "  \"codigo_cliente\": " + (r.perfil == "servidor" ? textoOuNulo(r.codigo) : std::string("null")) + ",\n";
    s += "  \"inicio\": " + texto(dataIso8601(r.inicio)) + ",\n";
    s += "  \"fim\": " + texto(dataIso8601(m.fim)) + ",\n";
    s += "  \"codigo_saida\": " + std::to_string(m.codigoSaida) + ",\n";
    s += "  \"resultado\": " + texto(m.resultado) + ",\n";
    s += "  \"motivo\": " + textoOuNulo(m.motivo) + ",\n";
    s += std::string("  \"reinicio_necessario\": ") + (m.reinicioNecessario ? "true" : "false") + ",\n";
    s += "  \"etapas\": [";
    for (std::size_t i = 0; i < r.etapas.size(); ++i) {
        const auto& e = r.etapas[i];
        // The comma goes before each item but the first, so none trails the last; with no steps
        // the list closes at once as "[]".
        s += i ? ",\n" : "\n";
        s += "    {\"nome\": " + texto(e.nome) + ", \"desfecho\": " + texto(desfechoParaOMotor(e.desfecho)) +
             ", \"mensagem\": " + texto(mensagemDaEtapa(e)) + ", \"duracao_s\": " + segundos(e.duracao) + "}";
    }
    s += r.etapas.empty() ? "],\n" : "\n  ],\n";
    s += "  \"log\": " + textoOuNulo(m.log) + ",\n";
    s += "  \"relatorio_html\": " + textoOuNulo(m.relatorioHtml) + ",\n";
    s += "  \"relatorio_pdf\": " + textoOuNulo(m.relatorioPdf) + "\n";
    return s + "}\n";
}

}  // namespace trevalo
