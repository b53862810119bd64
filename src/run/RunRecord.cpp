// Portable.
#include "run/RunRecord.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>
#include <utility>

#include "base/Errors.h"
#include "base/Text.h"
#include "run/RunLog.h"
#include "platform/FileInUse.h"
#include "platform/Machine.h"

namespace trevalo {

namespace {

// The format's name and number; a record of another number (another Trevalo) is not read.
constexpr const char* CABECALHO = "TREVALO-REGISTRO 2";
// Must stay the leading part of CABECALHO without its number: registroDeTexto uses it to tell a
// record in another format from a file that is no record at all.
constexpr const char* NOME_DO_FORMATO = "TREVALO-REGISTRO ";
// Closes the text. A record without this line is refused as incomplete, so a file cut exactly at a
// line end is noticed too.
constexpr const char* FIM = "fim";

// The record's fields are separated by "|" and its entries by line ends: those, and "%", are
// escaped in a value.
std::string escapar(const std::string& v) {
    // One pass over the original characters, so the "%" of an escape just written is not escaped
    // again: "50%|" becomes "50%25%7C".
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

// Undoes escapar in a single pass, never looking again at what it has produced: "%257C" gives
// "%7C", not "|". A "%" that starts none of the four escapes is kept as it stands.
std::string desescapar(const std::string& v) {
    std::string r;
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (v[i] == '%' && i + 2 < v.size()) {
            const std::string h = v.substr(i + 1, 2);
            if (h == "25") r += '%';
            else if (h == "7C") r += '|';
            else if (h == "0A") r += '\n';
            else if (h == "0D") r += '\r';
            else {
                r += v[i];
                continue;
            }
            // Skips the two hex digits; the loop's own increment skips the "%".
            i += 2;
        } else {
            r += v[i];
        }
    }
    return r;
}

// Splits first and unescapes each piece afterwards; the other way round, a "|" inside a value
// would become a separator. Empty fields are kept, and an empty value gives one empty field, so
// the caller can demand an exact count: "a||" has three.
std::vector<std::string> campos(const std::string& valor) {
    std::vector<std::string> r;
    std::size_t i = 0;
    for (;;) {
        const auto fim = valor.find('|', i);
        r.push_back(desescapar(valor.substr(i, fim == std::string::npos ? std::string::npos : fim - i)));
        if (fim == std::string::npos) break;
        i = fim + 1;
    }
    return r;
}

// The whole text must be the number: "12x" gives nothing because stoll stops at 2 of 3 characters.
// Text with no number and a value out of range both throw kinds of std::logic_error, and give
// nothing as well.
std::optional<long long> numero(const std::string& s) {
    try {
        std::size_t n = 0;
        const long long v = std::stoll(s, &n);
        if (n != s.size()) return std::nullopt;
        return v;
    } catch (const std::logic_error&) {
        return std::nullopt;
    }
}

// Windows paths differ in case without naming another file, so both sides are folded before they
// are compared.
bool mesmoCaminho(const std::string& a, const std::string& b) { return dobrarCaixa(a) == dobrarCaixa(b); }

// These words go into the file and are read back by tipoDeTexto: a new type needs its word in both
// functions, or records holding it are refused as corrupt.
const char* textoDoTipo(TipoDeixado t) {
    switch (t) {
        case TipoDeixado::Pasta: return "pasta";
        case TipoDeixado::Baixado: return "baixado";
        case TipoDeixado::Presente: break;
    }
    return "presente";
}

std::optional<TipoDeixado> tipoDeTexto(const std::string& s) {
    if (s == "pasta") return TipoDeixado::Pasta;
    if (s == "presente") return TipoDeixado::Presente;
    if (s == "baixado") return TipoDeixado::Baixado;
    return std::nullopt;
}

// Guards the variables below it. It is not recursive, so code that holds it must not call a
// function here that locks it again.
std::mutex guarda;
std::optional<RegistroDaExecucao> aberto;
bool retomada = false;
// Set at the first failed write and cleared only when another record is opened; until then it
// limits later writes to one try and keeps the log to one message.
bool falhaAnotada = false;
// A new run's record waits until the run changes the machine.
bool adiado = false;
// What the current step left; a file or folder is measured when taken.
std::vector<ArquivoDeixado> deixados;

// The record through a temporary file. `esperarRetencao`: the rename waits for an antivirus
// that examines the record just written, or the one before while it is read, as a download's
// does (platform::aposArquivoEmUso); without it, one try.
void gravarNoDisco(const RegistroDaExecucao& r, bool esperarRetencao) {
    auto& arquivos = platform::machine().files();
    arquivos.createDirectories(PASTA_DO_REGISTRO);
    // In the same folder as the record, so that the replacement is a rename within one volume and
    // not a copy.
    const std::string temporario = std::string(CAMINHO_DO_REGISTRO) + ".novo";
    arquivos.writeFileDurably(temporario, serializarRegistro(r));
    // Only the rename is repeated while the file is held; the temporary file is already complete
    // and is not written again.
    const auto substituir = [&] { arquivos.replaceFile(temporario, CAMINHO_DO_REGISTRO); };
    if (esperarRetencao)
        platform::aposArquivoEmUso(platform::machine().clock(), substituir);
    else
        substituir();
}

// With `guarda` held. Once a write has failed after the whole wait (a folder this user may not
// write in refuses every later one the same way), the run's later writes are tried once each:
// each step would otherwise wait out the bound again.
void gravarAberto() {
    if (!aberto || adiado) return;
    // A failed write loses nothing in memory: `aberto` keeps the change, and since each write
    // carries the whole record, the next one that succeeds brings the file up to date.
    try {
        gravarNoDisco(*aberto, !falhaAnotada);
    } catch (...) {
        if (!falhaAnotada)
            _debug_log("REGISTRO: não foi possível gravar o registro da execução em " + std::string(CAMINHO_DO_REGISTRO) +
                       " (" + textoDaFalha(std::current_exception()) +
                       "); se a execução não terminar, ela não poderá ser retomada.");
        falhaAnotada = true;
    }
}

}  // namespace

// A step marked "falhou" is taken up again just like a pending one. With outcomes concluida,
// falhou, pendente the answer is 1. Nothing comes back for a run that ended well, for an unknown
// profile, or when each step is already "concluida".
std::optional<std::size_t> RegistroDaExecucao::etapaARetomar() const {
    if (concluida || (perfil != "servidor" && perfil != "estacao")) return std::nullopt;
    for (std::size_t i = 0; i < etapas.size(); ++i)
        if (etapas[i].desfecho != "concluida") return i;
    return std::nullopt;
}

// Each step's line comes before its "deixou" and "fato" lines, which name it by its 1-based
// position; the reader resolves that number against the steps read so far, so this order must
// hold. A new field changes the count the reader checks, and so needs a new format number.
std::string serializarRegistro(const RegistroDaExecucao& r) {
    std::string s = std::string(CABECALHO) + "\n";
    s += "versao=" + escapar(r.versao) + "\n";
    s += "perfil=" + escapar(r.perfil) + "\n";
    s += "codigo=" + escapar(r.codigo) + "\n";
    s += "inicio=" + std::to_string(r.inicio) + "\n";
    s += std::string("concluida=") + (r.concluida ? "1" : "0") + "\n";
    for (std::size_t i = 0; i < r.etapas.size(); ++i) {
        const auto& e = r.etapas[i];
        const std::string n = std::to_string(i + 1);
        s += "etapa=" + escapar(e.desfecho) + "|" + escapar(e.nome) + "|" + std::to_string(e.quando) + "\n";
        for (const auto& d : e.deixou)
            s += "deixou=" + n + "|" + escapar(d.caminho) + "|" + textoDoTipo(d.tipo) + "|" + std::to_string(d.tamanho) +
                 "|" + escapar(d.sha256) + "\n";
        for (const auto& f : e.fatos)
            s += "fato=" + n + "|" + escapar(f.assunto) + "|" + escapar(f.texto) + "|" + escapar(f.arquivo) + "|" +
                 (f.reinicio ? "1" : "0") + "\n";
    }
    for (const auto& p : r.parciais)
        s += "parcial=" + escapar(p.arquivo) + "|" + escapar(p.origem) + "|" + std::to_string(p.total) + "|" +
             escapar(p.dataNoServidor) + "|" + escapar(p.etag) + "|" + escapar(p.ultimaModificacao) + "\n";
    return s + FIM + "\n";
}

std::optional<RegistroDaExecucao> registroDeTexto(std::string_view texto, std::string* razao) {
    // Gives each refusal one shape: the reason goes to the caller if asked for, and no half-read
    // record gets out.
    const auto recusar = [&](std::string porque) -> std::optional<RegistroDaExecucao> {
        if (razao) *razao = std::move(porque);
        return std::nullopt;
    };
    std::istringstream in{std::string(texto)};
    std::string linha;
    // Also rules out an empty text before back() is called on it below.
    if (!std::getline(in, linha)) return recusar("está vazio");
    if (linha != CABECALHO) {
        if (linha.rfind(NOME_DO_FORMATO, 0) == 0)
            return recusar("foi gravado por outra versão do Trevalo, num formato que esta versão não lê (" + linha + ")");
        return recusar("não é um registro do Trevalo ou está corrompido");
    }
    // A file cut in the middle of a line ends without its line end: torn, not corrupt.
    if (texto.back() != '\n') return recusar("está incompleto (a gravação foi interrompida)");
    RegistroDaExecucao r;
    std::size_t numeroDaLinha = 1;
    // Turns the 1-based number of a "deixou" or "fato" line into the step it belongs to. Zero, a
    // number beyond the steps read so far, or no number gives null, which the callers treat as
    // corruption. The pointer is good only until the next step is added, since the vector may
    // move.
    const auto etapa = [&](const std::string& n) -> EtapaRegistrada* {
        const auto i = numero(n);
        if (!i || *i < 1 || static_cast<std::size_t>(*i) > r.etapas.size()) return nullptr;
        return &r.etapas[static_cast<std::size_t>(*i - 1)];
    };
    while (std::getline(in, linha)) {
        ++numeroDaLinha;
        const auto corrompido = [&] { return recusar("está corrompido (linha " + std::to_string(numeroDaLinha) + ")"); };
        // The only way to succeed. Whatever follows this line is not looked at.
        if (linha == FIM) return r;
        // The first "=" separates key from value, so a value may hold others; escapar leaves them
        // alone.
        const auto igual = linha.find('=');
        if (igual == std::string::npos) return corrompido();
        const std::string chave = linha.substr(0, igual), valor = linha.substr(igual + 1);
        // Used by the keys with several fields; the single-value keys take `valor` itself. A known
        // key with the wrong number of fields falls through to the last branch and is refused like
        // an unknown key.
        const auto c = campos(valor);
        if (chave == "versao") {
            r.versao = desescapar(valor);
        } else if (chave == "perfil") {
            r.perfil = desescapar(valor);
        } else if (chave == "codigo") {
            r.codigo = desescapar(valor);
        } else if (chave == "inicio") {
            const auto v = numero(valor);
            if (!v) return corrompido();
            r.inicio = *v;
        } else if (chave == "concluida") {
            r.concluida = valor == "1";
        } else if (chave == "etapa" && c.size() == 3) {
            const auto quando = numero(c[2]);
            // The outcome is checked here because etapaARetomar compares these words: a misspelt
            // one would otherwise pass for a step still to be done.
            if ((c[0] != "pendente" && c[0] != "concluida" && c[0] != "falhou") || !quando) return corrompido();
            r.etapas.push_back({.nome = c[1], .desfecho = c[0], .quando = *quando, .deixou = {}, .fatos = {}});
        } else if (chave == "deixou" && c.size() == 5) {
            EtapaRegistrada* e = etapa(c[0]);
            const auto tipo = tipoDeTexto(c[2]);
            const auto tamanho = numero(c[3]);
            if (!e || !tipo || !tamanho) return corrompido();
            e->deixou.push_back({.caminho = c[1], .tipo = *tipo, .tamanho = *tamanho, .sha256 = c[4]});
        } else if (chave == "fato" && c.size() == 5) {
            EtapaRegistrada* e = etapa(c[0]);
            if (!e || (c[4] != "0" && c[4] != "1")) return corrompido();
            e->fatos.push_back({c[1], c[2], c[3], c[4] == "1"});
        } else if (chave == "parcial" && c.size() == 6) {
            const auto total = numero(c[2]);
            if (!total) return corrompido();
            r.parciais.push_back({.arquivo = c[0], .origem = c[1], .total = *total, .dataNoServidor = c[3],
                                  .etag = c[4], .ultimaModificacao = c[5]});
        } else {
            return corrompido();
        }
    }
    // The lines ran out before the closing one.
    return recusar("está incompleto (a gravação foi interrompida)");
}

std::optional<RegistroDaExecucao> lerRegistro(std::string* problema) {
    if (problema) problema->clear();
    if (!platform::hasMachine()) return std::nullopt;
    std::string razao;
    try {
        // The record is named by its Windows path; native() gives the path to open on this
        // machine, which may be a simulated one.
        const auto nativo = platform::machine().files().native(CAMINHO_DO_REGISTRO);
        std::error_code ec;
        // No record is the ordinary case of a first run, so `problema` stays empty.
        if (!std::filesystem::exists(nativo, ec)) return std::nullopt;
        std::ifstream in(nativo, std::ios::binary);
        if (!in) {
            razao = "não pôde ser aberto";
        } else {
            const std::string texto((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            if (in.bad()) razao = "não pôde ser lido";
            else if (auto r = registroDeTexto(texto, &razao)) return r;
        }
    } catch (...) {
        // A failure while reading becomes text like the other reasons, so the caller has no
        // exception to handle and can still start a new run.
        razao = "não pôde ser lido (" + textoDaFalha(std::current_exception()) + ")";
    }
    if (problema)
        *problema = "O registro da execução anterior (" + std::string(CAMINHO_DO_REGISTRO) + ") " + razao +
                    ": a execução anterior não pode ser retomada. Uma nova execução o substitui.";
    return std::nullopt;
}

// Writes the record given, apart from the one open in memory: it neither takes `guarda` nor heeds
// `adiado`, and a failure reaches the caller.
void gravarRegistro(const RegistroDaExecucao& r) { gravarNoDisco(r, true); }

void abrirRegistroDaExecucao(RegistroDaExecucao r, bool eRetomada) {
    std::lock_guard lock(guarda);
    aberto = std::move(r);
    retomada = eRetomada;
    // A new run holds its record back, so the gravarAberto below writes nothing and the earlier
    // record survives; a resumed run writes at once. This must be set before that call.
    adiado = !eRetomada;
    falhaAnotada = false;
    // Drops what an earlier run noted and nobody took, which would otherwise be credited to this
    // run's first step.
    deixados.clear();
    gravarAberto();
}

// Writes nothing: each change was already written when it was made. A new run closed while still
// held back therefore leaves the earlier run's record on disk.
void fecharRegistroDaExecucao() {
    std::lock_guard lock(guarda);
    aberto.reset();
    retomada = false;
    adiado = false;
    deixados.clear();
}

// `mudar` runs with `guarda` held, so it must only touch the record it is given; calling back into
// the functions here that lock would deadlock.
void atualizarRegistro(const std::function<void(RegistroDaExecucao&)>& mudar, bool mudaAMaquina) {
    std::lock_guard lock(guarda);
    if (!aberto) return;
    mudar(*aberto);
    // Lifts the hold for the rest of the run. Changes made before, with `mudaAMaquina` false, are
    // already in `aberto` and go out with this write.
    if (mudaAMaquina) adiado = false;
    gravarAberto();
}

bool execucaoRetomada() {
    std::lock_guard lock(guarda);
    return aberto && retomada;
}

// Returns a copy, which stays good after the lock is released even if another thread changes the
// list.
std::optional<DownloadParcial> downloadParcial(const std::string& arquivo) {
    std::lock_guard lock(guarda);
    if (!aberto || !retomada) return std::nullopt;
    for (const auto& p : aberto->parciais)
        if (mesmoCaminho(p.arquivo, arquivo)) return p;
    return std::nullopt;
}

void anotarDownloadParcial(const DownloadParcial& d) {
    atualizarRegistro([&](RegistroDaExecucao& r) {
        // Removing before adding keeps one entry per file, so downloadParcial cannot find
        // validators from an earlier attempt.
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
        // Noted as a file without looking at the disk; retirarDeixados settles later whether it is
        // a folder.
        deixados.push_back({.caminho = caminho, .tipo = TipoDeixado::Presente, .tamanho = -1, .sha256 = {}});
    } catch (...) {
        // The record is an addition: noting what a step left never fails it.
    }
}

void _registrar_baixado(const std::string& caminho, long long tamanho, const std::string& sha256) {
    try {
        std::lock_guard lock(guarda);
        deixados.push_back({.caminho = caminho, .tipo = TipoDeixado::Baixado, .tamanho = tamanho, .sha256 = sha256});
    } catch (...) {
    }
}

// Nothing for a folder as well as for a missing path, which retirarDeixados relies on to recognise
// folders. Errors also count as no file.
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
    std::vector<ArquivoDeixado> r;
    {
        std::lock_guard lock(guarda);
        // Taken and emptied in one step under the lock, so an entry noted meanwhile belongs to
        // this call or the next, never to both. The disk is examined after the lock is released,
        // so that other threads need not wait for it.
        r = std::exchange(deixados, {});
    }
    for (auto& d : r)
        if (d.tipo == TipoDeixado::Presente && !tamanhoDoArquivo(d.caminho)) d.tipo = TipoDeixado::Pasta;
    return r;
}

std::optional<std::string> oQueMudou(const std::vector<ArquivoDeixado>& deixou, const Sha256DeArquivo& sha256) {
    auto& arquivos = platform::machine().files();
    for (const auto& d : deixou) {
        switch (d.tipo) {
            case TipoDeixado::Pasta:
                if (!arquivos.isDirectory(d.caminho)) return d.caminho + " não existe mais";
                break;
            case TipoDeixado::Presente:
                if (!tamanhoDoArquivo(d.caminho)) return d.caminho + " não existe mais";
                break;
            case TipoDeixado::Baixado: {
                const auto tamanho = tamanhoDoArquivo(d.caminho);
                if (!tamanho) return d.caminho + " não existe mais";
                // Size comes first because it is cheap; the hash has to read the whole file and is
                // asked for only when the sizes agree.
                if (*tamanho != d.tamanho)
                    return d.caminho + " mudou de tamanho (" + std::to_string(d.tamanho) + " bytes antes, " +
                           std::to_string(*tamanho) + " agora)";
                // A file whose hash cannot be computed counts as changed, since the empty text
                // differs from a recorded hash. The comparison is exact, so both sides must use
                // lower-case hex.
                if (sha256 && sha256(d.caminho).value_or("") != d.sha256)
                    return d.caminho + " mudou de conteúdo (o SHA-256 não é mais o do download)";
                break;
            }
        }
    }
    return std::nullopt;
}

}  // namespace trevalo
