// Portable.
#include "engine/RunRecord.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>
#include <utility>

#include "base/Errors.h"
#include "base/Text.h"
#include "engine/RunLog.h"
#include "platform/Machine.h"

namespace trevalo {

namespace {

// Keeps a text record of a run on the machine's drive, so that a later run can read it and find
// the step to resume at. Records become lines of "key=value" ending in an end marker, and the
// parser refuses a text that breaks that form. The open record lives in memory behind one mutex;
// opening it or changing it rewrites the whole file. Steps note the paths they leave in a separate
// list, which is later taken out and measured, and those sizes can then be compared with the disk.
// Changes made while no record is open are dropped.
constexpr const char* CABECALHO = "TREVALO-REGISTRO 1";
constexpr const char* FIM = "fim";

// The record's fields are separated by "|" and its entries by line ends: those, and "%", are
// escaped in a value.
std::string escapar(const std::string& v) {
    // One pass over the original characters, so the "%" of an escape just written is not escaped
    // again: "50%|a" becomes "50%25%7Ca", and a literal "%7C" becomes "%257C" and comes back
    // intact.
    std::string r;
    for (char c : v) {
        if (c == '%') r += "%25";
        else if (c == '|') r += "%7C";
        else if (c == '\n') r += "%0A";
        else if (c == '\r') r += "%0D";
        else r += c;
    }
    return r;
}

std::string desescapar(const std::string& v) {
    std::string r;
    for (std::size_t i = 0; i < v.size(); ++i) {
        // Two more characters must follow the "%", so one at the end of the value, as in "50%", is
        // copied as it is.
        if (v[i] == '%' && i + 2 < v.size()) {
            const std::string h = v.substr(i + 1, 2);
            if (h == "25") r += '%';
            else if (h == "7C") r += '|';
            else if (h == "0A") r += '\n';
            else if (h == "0D") r += '\r';
            else {
                // An unknown sequence is kept literally: only the "%" is copied here, and skipping
                // the i += 2 below lets its two characters pass as ordinary text.
                r += v[i];
                continue;
            }
            i += 2;
        } else {
            r += v[i];
        }
    }
    return r;
}

std::vector<std::string> campos(const std::string& valor) {
    std::vector<std::string> r;
    std::size_t i = 0;
    for (;;) {
        // Splitting comes before unescaping, so an escaped "|" inside a field does not cut it. An
        // empty value gives one empty field, and "a|" gives two.
        const auto fim = valor.find('|', i);
        r.push_back(desescapar(valor.substr(i, fim == std::string::npos ? std::string::npos : fim - i)));
        if (fim == std::string::npos) break;
        i = fim + 1;
    }
    return r;
}

std::optional<long long> numero(const std::string& s) {
    try {
        std::size_t n = 0;
        const long long v = std::stoll(s, &n);
        // The whole string must be the number: "12x" stops after two characters and is refused.
        // Non-numeric and out-of-range text both throw kinds of logic_error, caught below.
        if (n != s.size()) return std::nullopt;
        return v;
    } catch (const std::logic_error&) {
        return std::nullopt;
    }
}

// Windows paths ignore case, so a download noted under another spelling of the same path is still
// found and replaced.
bool mesmoCaminho(const std::string& a, const std::string& b) { return dobrarCaixa(a) == dobrarCaixa(b); }

// Guards the four variables below. It is not recursive, so code that holds it must not call the
// public functions that lock it.
std::mutex guarda;
std::optional<RegistroDaExecucao> aberto;
bool retomada = false;
bool falhaAnotada = false;
std::vector<std::string> deixados;

// With `guarda` held.
void gravarAberto() {
    if (!aberto) return;
    try {
        gravarRegistro(*aberto);
    } catch (...) {
        // Later changes still try to write the file; only the log entry is limited to one, until
        // the next record is opened.
        if (!falhaAnotada)
            _debug_log("REGISTRO: não foi possível gravar o registro da execução em " + std::string(CAMINHO_DO_REGISTRO) +
                       " (" + textoDaFalha(std::current_exception()) +
                       "); se a execução não terminar, ela não poderá ser retomada.");
        falhaAnotada = true;
    }
}

}  // namespace

// A finished run, an unknown profile or a list with every step concluded gives nothing. With
// outcomes "concluida", "falhou", "pendente" the answer is 1.
std::optional<std::size_t> RegistroDaExecucao::etapaARetomar() const {
    if (concluida || (perfil != "servidor" && perfil != "estacao")) return std::nullopt;
    for (std::size_t i = 0; i < etapas.size(); ++i)
        if (etapas[i].desfecho != "concluida") return i;
    return std::nullopt;
}

std::string serializarRegistro(const RegistroDaExecucao& r) {
    std::string s = std::string(CABECALHO) + "\n";
    s += "perfil=" + escapar(r.perfil) + "\n";
    s += "codigo=" + escapar(r.codigo) + "\n";
    s += std::string("concluida=") + (r.concluida ? "1" : "0") + "\n";
    for (std::size_t i = 0; i < r.etapas.size(); ++i) {
        s += "etapa=" + escapar(r.etapas[i].desfecho) + "|" + escapar(r.etapas[i].nome) + "\n";
        // The step number is 1-based and its line follows the step's own, because the parser
        // accepts only numbers of steps it has already read.
        for (const auto& d : r.etapas[i].deixou)
            s += "deixou=" + std::to_string(i + 1) + "|" + escapar(d.caminho) + "|" + std::to_string(d.tamanho) + "\n";
    }
    for (const auto& p : r.parciais)
        s += "parcial=" + escapar(p.arquivo) + "|" + escapar(p.origem) + "|" + std::to_string(p.total) + "\n";
    return s + FIM + "\n";
}

std::optional<RegistroDaExecucao> registroDeTexto(std::string_view texto) {
    std::istringstream in{std::string(texto)};
    std::string linha;
    if (!std::getline(in, linha) || linha != CABECALHO) return std::nullopt;
    RegistroDaExecucao r;
    bool fim = false;
    while (std::getline(in, linha)) {
        // Tested before the "=" search, since the end marker has none and would be refused as
        // malformed.
        if (linha == FIM) {
            fim = true;
            break;
        }
        const auto igual = linha.find('=');
        if (igual == std::string::npos) return std::nullopt;
        const std::string chave = linha.substr(0, igual), valor = linha.substr(igual + 1);
        const auto c = campos(valor);
        if (chave == "perfil") {
            r.perfil = desescapar(valor);
        } else if (chave == "codigo") {
            r.codigo = desescapar(valor);
        } else if (chave == "concluida") {
            r.concluida = valor == "1";
        } else if (chave == "etapa" && c.size() == 2) {
            // The outcome is held to these three words because the choice of the step to resume at
            // compares it as text.
            if (c[0] != "pendente" && c[0] != "concluida" && c[0] != "falhou") return std::nullopt;
            r.etapas.push_back({.nome = c[1], .desfecho = c[0], .deixou = {}});
        } else if (chave == "deixou" && c.size() == 3) {
            const auto etapa = numero(c[0]);
            const auto tamanho = numero(c[2]);
            // With two steps read so far, 1 and 2 are accepted; 0 and 3 refuse the whole record
            // instead of indexing outside the vector.
            if (!etapa || !tamanho || *etapa < 1 || static_cast<std::size_t>(*etapa) > r.etapas.size()) return std::nullopt;
            r.etapas[static_cast<std::size_t>(*etapa - 1)].deixou.push_back({c[1], *tamanho});
        } else if (chave == "parcial" && c.size() == 3) {
            const auto total = numero(c[2]);
            if (!total) return std::nullopt;
            r.parciais.push_back({c[0], c[1], *total});
        } else {
            // An unknown key or a wrong number of fields voids the whole record, so a
            // half-understood one is not resumed.
            return std::nullopt;
        }
    }
    // Without the end marker the text may have been cut between two lines that are each well
    // formed.
    if (!fim) return std::nullopt;
    return r;
}

std::optional<RegistroDaExecucao> lerRegistro() {
    if (!platform::hasMachine()) return std::nullopt;
    try {
        std::ifstream in(platform::machine().files().native(CAMINHO_DO_REGISTRO), std::ios::binary);
        if (!in) return std::nullopt;
        const std::string texto((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return registroDeTexto(texto);
    } catch (...) {
        return std::nullopt;
    }
}

void gravarRegistro(const RegistroDaExecucao& r) {
    auto& arquivos = platform::machine().files();
    arquivos.createDirectories(PASTA_DO_REGISTRO);
    const std::string temporario = std::string(CAMINHO_DO_REGISTRO) + ".novo";
    // The new text goes in full to a neighbouring file before the replacement, so the record's own
    // path is not written piecemeal. Reversing the steps would leave nothing to put in place.
    arquivos.writeFileDurably(temporario, serializarRegistro(r));
    arquivos.replaceFile(temporario, CAMINHO_DO_REGISTRO);
}

void abrirRegistroDaExecucao(RegistroDaExecucao r, bool eRetomada) {
    std::lock_guard lock(guarda);
    aberto = std::move(r);
    retomada = eRetomada;
    falhaAnotada = false;
    deixados.clear();
    gravarAberto();
}

void fecharRegistroDaExecucao() {
    std::lock_guard lock(guarda);
    aberto.reset();
    retomada = false;
    deixados.clear();
}

// The callback runs with the mutex held, so it must only edit the record it is given; calling back
// into these functions would deadlock.
void atualizarRegistro(const std::function<void(RegistroDaExecucao&)>& mudar) {
    std::lock_guard lock(guarda);
    if (!aberto) return;
    mudar(*aberto);
    gravarAberto();
}

bool execucaoRetomada() {
    std::lock_guard lock(guarda);
    return aberto && retomada;
}

std::optional<DownloadParcial> downloadParcial(const std::string& arquivo) {
    std::lock_guard lock(guarda);
    if (!aberto || !retomada) return std::nullopt;
    for (const auto& p : aberto->parciais)
        if (mesmoCaminho(p.arquivo, arquivo)) return p;
    return std::nullopt;
}

void anotarDownloadParcial(const DownloadParcial& d) {
    atualizarRegistro([&](RegistroDaExecucao& r) {
        // Erasing before adding keeps a single entry per file, with the newest source and size.
        std::erase_if(r.parciais, [&](const DownloadParcial& p) { return mesmoCaminho(p.arquivo, d.arquivo); });
        r.parciais.push_back(d);
    });
}

void concluirDownloadParcial(const std::string& arquivo) {
    atualizarRegistro([&](RegistroDaExecucao& r) {
        std::erase_if(r.parciais, [&](const DownloadParcial& p) { return mesmoCaminho(p.arquivo, arquivo); });
    });
}

void _registrar_deixado(const std::string& caminho) {
    try {
        std::lock_guard lock(guarda);
        deixados.push_back(caminho);
    } catch (...) {
        // The record is an addition: noting what a step left never fails it.
    }
}

std::optional<long long> tamanhoDoArquivo(const std::string& caminho) {
    try {
        std::error_code ec;
        const auto nativo = platform::machine().files().native(caminho);
        if (!std::filesystem::is_regular_file(nativo, ec)) return std::nullopt;
        const auto n = std::filesystem::file_size(nativo, ec);
        if (ec) return std::nullopt;
        return static_cast<long long>(n);
    } catch (...) {
        return std::nullopt;
    }
}

std::vector<ArquivoDeixado> retirarDeixados() {
    std::vector<std::string> caminhos;
    {
        std::lock_guard lock(guarda);
        // The list is emptied under the lock and measured after it is released, so disk access
        // does not hold up other threads.
        caminhos = std::exchange(deixados, {});
    }
    std::vector<ArquivoDeixado> r;
    // Whatever is not a readable regular file gets -1, the mark of a folder; a file already gone
    // by now is therefore later looked for as a folder.
    for (const auto& c : caminhos) r.push_back({c, tamanhoDoArquivo(c).value_or(-1)});
    return r;
}

std::optional<std::string> oQueMudou(const std::vector<ArquivoDeixado>& deixou) {
    auto& arquivos = platform::machine().files();
    for (const auto& d : deixou) {
        if (d.tamanho < 0) {
            if (!arquivos.isDirectory(d.caminho)) return d.caminho + " não existe mais";
            continue;
        }
        const auto tamanho = tamanhoDoArquivo(d.caminho);
        if (!tamanho) return d.caminho + " não existe mais";
        // Existence and size are what is compared, not content, and the first difference ends the
        // search.
        if (*tamanho != d.tamanho)
            return d.caminho + " mudou de tamanho (" + std::to_string(d.tamanho) + " bytes antes, " +
                   std::to_string(*tamanho) + " agora)";
    }
    return std::nullopt;
}

}  // namespace trevalo
