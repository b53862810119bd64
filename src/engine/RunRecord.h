// Portable. The run's record on the machine, so that a run that did not finish can be taken up
// again: the profile, the client code, each step's outcome and what it left, and the download
// under way. It lives on drive C (not beside the executable: a stick goes from machine to machine)
// and is replaced whole at every change (a durable temporary file, then a rename), so that a crash
// or a power cut leaves the old record or the new one, never a torn one.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trevalo {

inline constexpr const char* PASTA_DO_REGISTRO = "C:\\ProgramData\\Trevalo";
inline constexpr const char* CAMINHO_DO_REGISTRO = "C:\\ProgramData\\Trevalo\\Trevalo-execucao.txt";

struct ArquivoDeixado {
    std::string caminho;    // a Windows path
    long long tamanho = -1;  // bytes; -1 for a folder
};

struct EtapaRegistrada {
    std::string nome;
    std::string desfecho = "pendente";  // "pendente", "concluida" or "falhou"
    std::vector<ArquivoDeixado> deixou;
};

// A download that began and has not ended: the file Trevalo writes it into, where it comes from
// and its whole size (0 when the server did not say).
struct DownloadParcial {
    std::string arquivo;
    std::string origem;
    long long total = 0;
};

struct RegistroDaExecucao {
    std::string perfil;  // "servidor" or "estacao"
    std::string codigo;
    bool concluida = false;  // the run ended well
    std::vector<EtapaRegistrada> etapas;
    std::vector<DownloadParcial> parciais;

    // The first step that did not end well (0-based), when the run can be taken up again.
    std::optional<std::size_t> etapaARetomar() const;
};

std::string serializarRegistro(const RegistroDaExecucao& r);
// Nothing for a text that is no whole record.
std::optional<RegistroDaExecucao> registroDeTexto(std::string_view texto);

// The record on this machine; nothing when there is none or it cannot be read.
std::optional<RegistroDaExecucao> lerRegistro();
// Replaces the record on this machine. Throws Error.
void gravarRegistro(const RegistroDaExecucao& r);

// The record of the run under way, written again at every change. The worker opens it at the
// run's start and closes it at its end; the steps add what they begin and leave. Any thread.
void abrirRegistroDaExecucao(RegistroDaExecucao r, bool retomada);
void fecharRegistroDaExecucao();
// Changes the open record and writes it; nothing when none is open. A failure to write is noted
// in the run log once and never fails the run.
void atualizarRegistro(const std::function<void(RegistroDaExecucao&)>& mudar);
// Whether the run under way takes up an earlier one.
bool execucaoRetomada();

// In a resumed run, the download of the earlier run that broke off into `arquivo`; nothing in a
// new run, so that a new run never continues a file.
std::optional<DownloadParcial> downloadParcial(const std::string& arquivo);
// A download begins into `d.arquivo` (replaces one noted for the same file), and has ended.
void anotarDownloadParcial(const DownloadParcial& d);
void concluirDownloadParcial(const std::string& arquivo);

// What the current step left on the machine (a file or a folder); measured when taken.
void _registrar_deixado(const std::string& caminho);
std::vector<ArquivoDeixado> retirarDeixados();
// Whether what a step left is all still there as it left it: the first that is missing or
// changed, told in Portuguese; nothing when all is there.
std::optional<std::string> oQueMudou(const std::vector<ArquivoDeixado>& deixou);
// The size of a file (a Windows path); nothing when it is no file.
std::optional<long long> tamanhoDoArquivo(const std::string& caminho);

}  // namespace trevalo
