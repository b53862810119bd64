// Portable. The two polling idioms on the foreground window that every script uses, and the
// rows they are made of, so that a script reads as its table.
//
// A script is a sequence of rows; a row is an operation and the pause after it:
//
//     esperaTitulo("Agente de Comunicação");              pausa(1);
//     clique("[CLASSNN:Button1]");                         pausa(0.1);
//     teclas("{TAB}{TAB}");                                pausa(0.1);
//     _click_141b42a_control("EDIT", "ad11");              pausa(0.1);
//
// (one row to a line: put "// clang-format off" and "// clang-format on" around a script body.)
//
// The foreground wait (the tables' Wait rows): every pass reads the foreground window's title,
// then its text (unless it reads the title alone), and tests the branches in order; the first
// that holds runs its rows, and either leaves the wait or starts the next pass at once. When none
// holds, the miss pause, then the next pass:
//
//     esperaEmPrimeiroPlano({
//         .ramos = {
//             {tituloContem("Segurança do Windows"),                                 // a
//              [] { pausa(1); teclas("{DOWN}"); pausa(0.1); teclas("{ENTER}"); pausa(0.1); },
//              After::Continua},
//             {tituloETextoContem("Assistente de Instalação", "Para completar"),      // c
//              [] { pausa(1); clique("[CLASSNN:TNewButton5]"); pausa(0.1); },
//              After::Sai},
//         },
//         .pausaNaFalta = 1,
//         .limite = TimeLimit{limites::INSTALACAO_CONCLUIR, "A instalação não terminou …"},
//     });
//
// The dialog sweep (the tables' Sweep rows): answers the dialogs that may show within a time
// limit, each at most once and at most one per pass:
//
//     varreDialogos({
//         .limite = 3,
//         .dialogos = {{tituloContem("Atenção"), [] { pausa(1); clique("[CLASSNN:Button3]"); }}},
//         .regraDeFalha = FailureRule::Termina,
//     });
//
// Every substring test is case-sensitive and compares characters exactly, accents included. Time
// is the platform clock's; every pause goes through it. Nothing here logs.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Errors.h"
#include "base/TimeLimits.h"

namespace trevalo {

// The Windows session's input went to another desktop (the session locked, the UAC prompt, a
// remote session disconnected): no click or keystroke reaches a program until it comes back.
// Every wait pass and every click and keystroke row looks first, so that a step fails at once
// saying so instead of waiting out its windows.
class SessionLockedError : public AutomationError {
public:
    using AutomationError::AutomationError;
};

// --- Rows ---

void pausa(double segundos);
// controlClick; the empty window description is the foreground window.
void clique(const std::string& controle, const std::string& janela = "");
// sendKeys in the library's key notation, to the foreground window.
void teclas(const std::string& keys);
// sendKeys of a text typed character by character, none read as notation: for values from
// outside the script (settings, names the system reports), where a "+", "^", "!", "#" or brace
// must not act as a key.
void teclasLiterais(const std::string& texto);
bool contem(std::string_view texto, std::string_view parte);

// --- The edge of a step ---

// Inside a step's catch: the failure's diagnostic to the run log, then "{mensagem}{e}" as the
// step's message, with {e} the failure's text; returns false, the step's result. `ocultar`, when
// given, is applied to both texts first (a password must reach neither).
bool falhaDaEtapa(const std::string& mensagem,
                  const std::function<std::string(const std::string&)>& ocultar = {});

// --- What one pass read of the foreground window ---

struct Reading {
    std::string titulo;
    std::string texto;                // empty when the wait reads the title alone
    std::vector<std::string> extras;  // a sweep's further reads, in their order
};
using Condicao = std::function<bool(const Reading&)>;
using Linhas = std::function<void()>;

Condicao tituloContem(std::string titulo);
Condicao tituloETextoContem(std::string titulo, std::string texto);
Condicao textoContem(std::string texto);

// A bound of a wait: when a pass would start more than `segundos` after the wait began, the wait
// fails with TimeoutError(`textoDaFalha`), which the step reports by its own failure path.
struct TimeLimit {
    double segundos;
    std::string textoDaFalha;
};
// "Janela '{titulo}' não apareceu dentro do tempo limite.", after `segundos`.
TimeLimit janelaNaoApareceu(const std::string& titulo, double segundos = limites::JANELA_APARECER);

// --- Bounded polls ---

// The bound of a poll, counted from when it is made, on the machine's clock. Times are compared
// to the microsecond, so that a sum of pauses that lands on the bound (30 × 0.1 s) counts as on
// it, not past it.
class Deadline {
public:
    explicit Deadline(double segundos);
    // More than the bound has passed: a pass that would start now does not start.
    bool passou() const;
    // The bound has been reached: the poll takes no look at the very bound.
    bool alcancado() const;

private:
    long long decorridoUs() const;
    double inicio_;
    long long limiteUs_;
};

// --- The foreground wait ---

enum class After {
    Sai,       // the wait ends
    Continua,  // the next pass starts at once
};
struct Branch {
    Condicao condicao;
    Linhas linhas;
    After depois = After::Sai;
};
enum class ReadingMode {
    TituloETexto,  // winGetTitle then winGetText on every pass, whatever the branches test
    SoTitulo,      // winGetTitle alone
};
struct ForegroundWait {
    std::vector<Branch> ramos;
    double pausaNaFalta = 0;  // when no branch holds; 0 for none
    ReadingMode leitura = ReadingMode::TituloETexto;
    std::optional<TimeLimit> limite;  // checked at the start of each pass
};

// Returns the index of the branch that left the wait. A failing read or row is not caught.
std::size_t esperaEmPrimeiroPlano(const ForegroundWait& espera);

// The common Wait row: one branch, title contains `titulo`, which leaves the wait; no miss pause
// unless given; bounded by limites::JANELA_APARECER with "Janela '{titulo}' não apareceu dentro
// do tempo limite.".
void esperaTitulo(const std::string& titulo, ReadingMode leitura = ReadingMode::TituloETexto,
                  double pausaNaFalta = 0);

// --- The dialog sweep ---

enum class FailureRule {
    Termina,      // a failing read or row ends the sweep
    TentaDeNovo,  // it starts the next pass at once, without the pass pause
};
struct Dialog {
    Condicao condicao;
    Linhas linhas;
};
struct DialogSweep {
    double limite = 0;  // a pass that would start more than this many seconds in does not start
    std::vector<Dialog> dialogos;
    FailureRule regraDeFalha = FailureRule::Termina;
    double pausaEntrePassadas = 0;
    // Read on every pass after the title and the text, into Reading::extras. A read that should
    // not count as a failure of the pass catches its own failure (and gives, say, "").
    std::vector<std::function<std::string()>> leiturasExtras;
};

// Never fails. Returns the indexes of the dialogs answered, in the order they were answered. A
// dialog counts as answered once its rows have run to the end; under TentaDeNovo a dialog whose
// rows failed may be answered on a later pass.
std::vector<std::size_t> varreDialogos(const DialogSweep& varredura);

}  // namespace trevalo
