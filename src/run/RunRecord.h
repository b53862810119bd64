// Portable. The run's record on the machine, so that a run that did not finish can be taken up
// again: the Trevalo version that wrote it, the profile, the client code, each step's outcome with
// when it ended, what it left and the facts it noted, and the downloads under way with the
// server's validators. It lives on drive C (not beside the executable: a stick goes from machine
// to machine) and is replaced whole at every change (a durable temporary file, then a rename), so
// that a crash or a power cut leaves the old record or the new one, never a torn one. A new run
// replaces the record only once it changes the machine: a run refused before it did anything
// leaves the one that can still be resumed.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "run/RunFacts.h"

namespace trevalo {

inline constexpr const char* PASTA_DO_REGISTRO = "C:\\ProgramData\\Trevalo";
inline constexpr const char* CAMINHO_DO_REGISTRO = "C:\\ProgramData\\Trevalo\\Trevalo-execucao.txt";

// What a step left, and how a resumed run knows it is still there.
enum class TipoDeixado {
    Pasta,     // a folder that must still exist
    Presente,  // a file that must still exist, whatever it holds now (the unpacked database,
               // which the product's database server changes once it opens it)
    Baixado,   // a download: the same only with the same size and SHA-256
};

struct ArquivoDeixado {
    std::string caminho;  // a Windows path
    TipoDeixado tipo = TipoDeixado::Presente;
    long long tamanho = -1;  // bytes, for a download
    std::string sha256;      // lower-case hex, for a download
};

struct EtapaRegistrada {
    std::string nome;
    std::string desfecho = "pendente";  // "pendente", "concluida" or "falhou"
    std::int64_t quando = 0;            // when it ended: seconds since 1970 (UTC); 0 while pending
    std::vector<ArquivoDeixado> deixou;
    std::vector<FatoDaExecucao> fatos;  // what its report said, for a resumed run to say again
};

// A download that began and has not ended: the file Trevalo writes it into, where it comes from,
// its whole size (0 when the server did not say) and what the server said of the file's version
// when it began, so that a continuation never joins the bytes of two versions.
struct DownloadParcial {
    std::string arquivo;
    std::string origem;
    long long total = 0;
    std::string dataNoServidor;      // FTP: MDTM's answer
    std::string etag;                // HTTP: ETag
    std::string ultimaModificacao;   // HTTP: Last-Modified
};

struct RegistroDaExecucao {
    std::string versao;  // of the Trevalo that wrote it
    std::string perfil;  // "servidor" or "estacao"
    std::string codigo;
    std::int64_t inicio = 0;  // the run's start: seconds since 1970 (UTC)
    bool concluida = false;   // the run ended well
    std::vector<EtapaRegistrada> etapas;
    std::vector<DownloadParcial> parciais;

    // The first step that did not end well (0-based), when the run can be taken up again.
    std::optional<std::size_t> etapaARetomar() const;
};

// The record's times (seconds since 1970, UTC) as instants, and back.
inline std::chrono::system_clock::time_point instanteDoRegistro(std::int64_t segundos) {
    return std::chrono::system_clock::time_point(std::chrono::seconds(segundos));
}
inline std::int64_t segundosDoRegistro(std::chrono::system_clock::time_point instante) {
    return std::chrono::duration_cast<std::chrono::seconds>(instante.time_since_epoch()).count();
}

std::string serializarRegistro(const RegistroDaExecucao& r);
// Nothing for a text that is no whole record of this format; `razao` then says why, in Portuguese.
std::optional<RegistroDaExecucao> registroDeTexto(std::string_view texto, std::string* razao = nullptr);

// The record on this machine; nothing when there is none or it cannot be read. `problema`, when
// given, gets the technician's text for a record that is there but cannot be read (torn, of
// another format, unreadable), and stays empty otherwise.
std::optional<RegistroDaExecucao> lerRegistro(std::string* problema = nullptr);
// Replaces the record on this machine. Throws Error.
void gravarRegistro(const RegistroDaExecucao& r);

// The record of the run under way, written again at every change. The worker opens it at the
// run's start and closes it at its end; the steps add what they begin and leave. Any thread.
// A new run's record is written first when the run changes the machine (a step leaves something,
// a download begins, or a step ends well); a resumed run's at once.
void abrirRegistroDaExecucao(RegistroDaExecucao r, bool retomada);
void fecharRegistroDaExecucao();
// Changes the open record; nothing when none is open. It is written unless a new run has not yet
// changed the machine and `mudaAMaquina` is false. A failure to write is noted in the run log
// once and never fails the run.
void atualizarRegistro(const std::function<void(RegistroDaExecucao&)>& mudar, bool mudaAMaquina = true);
// Whether the run under way takes up an earlier one.
bool execucaoRetomada();

// In a resumed run, the download of the earlier run that broke off into `arquivo`; nothing in a
// new run, so that a new run never continues a file.
std::optional<DownloadParcial> downloadParcial(const std::string& arquivo);
// A download begins into `d.arquivo` (replaces one noted for the same file), and has ended or was
// discarded.
void anotarDownloadParcial(const DownloadParcial& d);
void concluirDownloadParcial(const std::string& arquivo);

// What the current step left on the machine: a file or folder that must still be there
// (measured when taken), and a finished download with its size and SHA-256.
void _registrar_deixado(const std::string& caminho);
void _registrar_baixado(const std::string& caminho, long long tamanho, const std::string& sha256);
std::vector<ArquivoDeixado> retirarDeixados();
// The SHA-256 of a file (a Windows path), lower-case hex; nothing when it cannot be read.
using Sha256DeArquivo = std::function<std::optional<std::string>(const std::string& caminho)>;
// Whether what a step left is all still there as it left it: the first that is missing or
// changed, told in Portuguese; nothing when all is there. A download is compared by its size,
// then by `sha256` when given.
std::optional<std::string> oQueMudou(const std::vector<ArquivoDeixado>& deixou, const Sha256DeArquivo& sha256 = {});
// The size of a file (a Windows path); nothing when it is no file.
std::optional<long long> tamanhoDoArquivo(const std::string& caminho);

}  // namespace trevalo
