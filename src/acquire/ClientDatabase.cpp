// Portable.
#include "acquire/ClientDatabase.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <functional>
#include <memory>
#include <stdexcept>

#include "acquire/Archive.h"
#include "acquire/FileDigest.h"
#include "acquire/FtpSession.h"
#include "acquire/OutputFile.h"
#include "acquire/VendorDownload.h"
#include "base/Errors.h"
#include "base/Text.h"
#include "run/Channel.h"
#include "run/CurrentClient.h"
#include "run/RunFacts.h"
#include "run/RunRecord.h"
#include "run/Settings.h"
#include "platform/Machine.h"

namespace trevalo {

namespace {

// Both the downloaded archive and its unpacked contents go into this one folder, which is why
// baixarEDescompactar insists on finding it empty, or holding just its own partial download,
// before it starts.
constexpr const char* PASTA_DADOS = "C:\\Reruzire\\Dados";
// Used by alvoDoCliente when the address it takes apart yields an empty user name.
constexpr const char* USUARIO_PADRAO = "xmlvyst.zusry";
// The file is written to the system in pieces of this size rather than block by block.
constexpr std::size_t BUFFER_DO_ARQUIVO = 1 << 20;

// The length test comes first because the subtraction is unsigned and would wrap for an `s`
// shorter than `fim`. The comparison is exact, so callers fold the letter case beforehand.
bool terminaCom(const std::string& s, const std::string& fim) {
    return s.size() >= fim.size() && s.compare(s.size() - fim.size(), fim.size(), fim) == 0;
}

// The part after the last "/" or "\".
std::string componenteFinal(const std::string& nome) {
    const auto i = nome.find_last_of("/\\");
    return i == std::string::npos ? nome : nome.substr(i + 1);
}

// An FTP error reply (4xx or 5xx) or a network failure: what the folder fallbacks retry on.
bool falhaTolerada(const std::exception_ptr& p) {
    // An exception_ptr can't be inspected directly, so it is rethrown here and sorted by the catch
    // clauses. A reply error that is neither 4xx nor 5xx counts as not tolerated.
    try {
        std::rethrow_exception(p);
    } catch (const FtpReplyError& e) {
        return e.permanent() || e.temporary();
    } catch (const NetworkError&) {
        return true;
    } catch (...) {
        return false;
    }
}

// `f`, with the FTP error replies and network failures swallowed.
template <typename F>
void ignorandoFalhas(F&& f) {
    try {
        f();
    } catch (...) {
        // By now the exception rethrown inside falhaTolerada has been handled there, so this bare
        // throw passes on the one that `f` raised.
        if (!falhaTolerada(std::current_exception())) throw;
    }
}

// Keeps RFC 3986's unreserved characters and writes any other byte as "%" and two hex digits: "/"
// (0x2F) becomes "%2F".
std::string percentEscapado(const std::string& s) {
    static const char* hex = "0123456789ABCDEF";
    std::string r;
    // The bytes are read as unsigned: a negative char would be an invalid argument to isalnum, and
    // its shift would index outside `hex`.
    for (unsigned char c : s) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            r += static_cast<char>(c);
        } else {
            r += '%';
            r += hex[c >> 4];
            r += hex[c & 15];
        }
    }
    return r;
}

std::string percentDecodificado(const std::string& s) {
    const auto valor = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string r;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // Both hex digits must exist and be valid, otherwise the "%" is copied as it stands. "%2F"
        // gives 2 * 16 + 15 = 47, which is "/", while "50%" and "%zz" come out unchanged.
        if (s[i] == '%' && i + 2 < s.size() && valor(s[i + 1]) >= 0 && valor(s[i + 2]) >= 0) {
            r += static_cast<char>(valor(s[i + 1]) * 16 + valor(s[i + 2]));
            i += 2;
        } else {
            r += s[i];
        }
    }
    return r;
}

// What a session needs to reach one client's folder. The values are already unescaped, `host` has
// no IPv6 brackets, and `remote_dir` has neither a leading nor a trailing slash.
struct AlvoFtp {
    std::string host;
    std::uint16_t porta = 21;
    std::string usuario;
    std::string senha;
    std::string remote_dir;
};

// Forms the URL of the client's folder and takes it apart again (RFC 3986). The account's values
// and the code are escaped first, so that none of their characters can move the URL's parts: the
// code names one folder, the one it spells ("12345#x" is no fragment, "../1" no other folder).
AlvoFtp alvoDoCliente(const std::string& codigo) {
    const Settings& s = settings();
    // FTP_HOST is the one setting inserted unescaped, so it may carry a port, as in "host:2121",
    // which the URL parser then separates.
    const std::string url = "ftp://" + percentEscapado(s.FTP_DEFAULT_USER) + ":" + percentEscapado(s.FTP_DEFAULT_PASS) +
                            "@" + s.FTP_HOST + "/clientes/temporario/" + percentEscapado(codigo);
    // The deleter frees the handle on each exit, including the throws below. curl_url may return
    // null, which the next test covers.
    std::unique_ptr<CURLU, void (*)(CURLU*)> u(curl_url(), curl_url_cleanup);
    const auto invalido = [&] { return NetworkError("Endereço do servidor FTP inválido: '" + s.FTP_HOST + "'"); };
    // CURLU_PATH_AS_IS stops libcurl from collapsing dot segments. Without it a code of ".." would
    // be resolved away to the parent folder here, and the segment check at the end would have
    // nothing left to refuse.
    if (!u || curl_url_set(u.get(), CURLUPART_URL, url.c_str(), CURLU_PATH_AS_IS | CURLU_ALLOW_SPACE) != CURLUE_OK)
        throw invalido();
    // An absent part reads as an empty string, and each caller decides what that means. libcurl
    // allocates the text, so it is copied and then released with curl_free.
    const auto parte = [&](CURLUPart p, unsigned flags) -> std::string {
        char* v = nullptr;
        if (curl_url_get(u.get(), p, &v, flags) != CURLUE_OK || !v) return {};
        std::string r(v);
        curl_free(v);
        return r;
    };
    AlvoFtp alvo;
    // Host names ignore letter case. Folding also keeps the download's recorded source the same
    // when only the case of the setting changes.
    alvo.host = dobrarCaixa(parte(CURLUPART_HOST, 0));
    if (alvo.host.size() > 2 && alvo.host.front() == '[' && alvo.host.back() == ']')
        alvo.host = alvo.host.substr(1, alvo.host.size() - 2);
    if (alvo.host.empty()) throw invalido();
    // With CURLU_DEFAULT_PORT an address without a port yields the scheme's own, 21 for ftp, so
    // the conversion below has digits to read.
    const std::string porta = parte(CURLUPART_PORT, CURLU_DEFAULT_PORT);
    try {
        // stoi reports text that is no number and a value too large for int with two exceptions
        // that both derive from logic_error, so the single catch below turns either into the
        // invalid address error.
        const int p = std::stoi(porta);
        if (p <= 0 || p > 65535) throw invalido();
        alvo.porta = static_cast<std::uint16_t>(p);
    } catch (const std::logic_error&) {
        throw invalido();
    }
    alvo.usuario = parte(CURLUPART_USER, CURLU_URLDECODE);
    if (alvo.usuario.empty()) alvo.usuario = USUARIO_PADRAO;
    alvo.senha = parte(CURLUPART_PASSWORD, CURLU_URLDECODE);
    // The path is fetched still escaped, since unescaping before the split would turn a "%2F"
    // inside the code into a real separator. The code "../1" travels as "..%2F1", stays one
    // segment, and is refused below once it reads "../1".
    std::string caminho = parte(CURLUPART_PATH, 0);
    caminho.erase(0, caminho.find_first_not_of('/') == std::string::npos ? caminho.size() : caminho.find_first_not_of('/'));
    while (!caminho.empty() && caminho.back() == '/') caminho.pop_back();
    // Unescaped segment by segment: a segment that would be a separator, the folder itself or its
    // parent once unescaped names no folder of the server.
    std::vector<std::string> segmentos;
    // `find` gives npos for the last segment, which min clamps to the path's length; `i` then
    // passes the end and the loop stops.
    for (std::size_t i = 0; i <= caminho.size();) {
        const std::size_t fim = std::min(caminho.find('/', i), caminho.size());
        segmentos.push_back(percentDecodificado(caminho.substr(i, fim - i)));
        i = fim + 1;
    }
    // The whole path is joined before any segment is checked, so that the error message can show
    // it complete.
    for (const auto& segmento : segmentos) alvo.remote_dir += (alvo.remote_dir.empty() ? "" : "/") + segmento;
    for (const auto& segmento : segmentos)
        if (segmento == "." || segmento == ".." || segmento.find_first_of("/\\") != std::string::npos)
            throw NotFoundError("Diretório '" + segmento + "' não encontrado ao acessar '" + alvo.remote_dir + "'");
    return alvo;
}

}  // namespace

// Walks the line field by field and returns the untouched rest at the ninth. In "-rw-r--r-- 1 ftp
// ftp 2048 Jan 05 10:00 base dados.zip" the ninth field starts at "base", so the blank in the name
// survives. The shorter "01-05-24 10:00AM 2048 base.zip" has four fields and gives the last one.
std::optional<std::string> _nome_da_linha_list(const std::string& l) {
    std::string ultimo;
    std::size_t i = 0;
    int campos = 0;
    while (i < l.size()) {
        while (i < l.size() && std::isspace(static_cast<unsigned char>(l[i]))) ++i;
        if (i >= l.size()) break;
        ++campos;
        if (campos == 9) return l.substr(i);
        const std::size_t inicio = i;
        while (i < l.size() && !std::isspace(static_cast<unsigned char>(l[i]))) ++i;
        ultimo = l.substr(inicio, i - inicio);
    }
    if (campos == 0) return std::nullopt;
    return ultimo;
}

std::vector<std::string> _ftp_listdir(FtpSession& ftp, const std::optional<std::string>& caminho) {
    std::vector<std::string> nomes;
    try {
        nomes = ftp.linhas(caminho ? "NLST " + *caminho : std::string("NLST"));
    } catch (const FtpReplyError& e) {
        // Only a 4xx or 5xx reply to NLST leads to LIST; other failures go to the caller, as does
        // any failure of LIST itself.
        if (!e.permanent() && !e.temporary()) throw;
        nomes.clear();
        for (const std::string& l : ftp.linhas("LIST " + (caminho ? *caminho : std::string("."))))
            if (auto nome = _nome_da_linha_list(l)) nomes.push_back(std::move(*nome));
    }
    std::vector<std::string> r;
    for (auto& n : nomes)
        if (n != "." && n != "..") r.push_back(std::move(n));
    return r;
}

void _mudar_diretorio_ftp(FtpSession& ftp, const std::string& caminho) {
    if (caminho.empty()) return;
    // Remembered so that each failed attempt can return to it: the first path may be relative, and
    // would mean another folder if tried from elsewhere.
    const std::string original = ftp.pwd();

    const auto semBarras = caminho.find_first_not_of('/');
    std::string absoluto = "/";
    if (semBarras != std::string::npos) absoluto.append(caminho, semBarras, std::string::npos);
    // For "clientes/temporario/123" the second attempt is "/clientes/temporario/123", which helps
    // when the login folder is not the root.
    const std::string tentativas[] = {caminho, absoluto};
    for (const std::string& alvo : tentativas) {
        try {
            ftp.cwd(alvo);
            return;
        } catch (...) {
            if (!falhaTolerada(std::current_exception())) throw;
            ignorandoFalhas([&] { ftp.cwd(original); });
        }
    }

    std::vector<std::string> segmentos;
    for (std::size_t i = 0; i <= caminho.size();) {
        const std::size_t fim = std::min(caminho.find('/', i), caminho.size());
        if (fim > i) segmentos.push_back(caminho.substr(i, fim - i));
        i = fim + 1;
    }
    // The walk starts at the root. If the server refuses that, it goes on from the folder where
    // the session stands.
    ignorandoFalhas([&] { ftp.cwd("/"); });
    // Each segment is first tried as written, and the folder is listed only after a refusal. Every
    // step relies on the previous one having changed the current folder.
    for (const std::string& segmento : segmentos) {
        try {
            ftp.cwd(segmento);
            continue;
        } catch (...) {
            if (!falhaTolerada(std::current_exception())) throw;
        }
        std::vector<std::string> nomes;
        try {
            nomes = _ftp_listdir(ftp);
        } catch (const InterruptedError&) {
            throw;  // told to stop: nothing is known of the folder
        } catch (...) {
            throw NotFoundError("Não foi possível listar o diretório para localizar '" + segmento + "'");
        }
        const std::string procurado = dobrarCaixa(segmento);
        const std::string* achado = nullptr;
        for (const std::string& nome : nomes) {
            // Servers may list a folder as "Name/" or with its path, as "dir/Name", so the
            // comparison uses the bare last component. The cwd afterwards uses the entry exactly
            // as listed, with the server's own letter case.
            std::string n = nome;
            while (!n.empty() && n.back() == '/') n.pop_back();
            const auto barra = n.rfind('/');
            if (barra != std::string::npos) n = n.substr(barra + 1);
            if (dobrarCaixa(n) == procurado) {
                achado = &nome;
                break;
            }
        }
        if (!achado) throw NotFoundError("Diretório '" + segmento + "' não encontrado ao acessar '" + caminho + "'");
        // `achado` points into `nomes`, which must therefore outlive this call. A refusal here is
        // not tolerated: the name came from the server's own list, and no further fallback exists.
        ftp.cwd(*achado);
    }
}

// Two passes make a ".zip" win wherever it stands: "a.rar", "b.ZIP" gives "b.ZIP". In the second
// pass the folder's order decides, not that of the extensions: "x.vrb", "y.7z" gives "x.vrb". The
// name is returned as listed, because later commands send it back to the server.
std::optional<std::string> _escolher_arquivo_banco(const std::vector<std::string>& nomes) {
    for (const auto& nome : nomes)
        if (terminaCom(dobrarCaixa(nome), ".zip")) return nome;
    for (const auto& nome : nomes) {
        if (nome.empty()) continue;
        const std::string fim = dobrarCaixa(componenteFinal(nome));
        for (const auto& ext : EXTENSOES_BANCO)
            if (terminaCom(fim, ext)) return nome;
    }
    return std::nullopt;
}

std::string _selecionar_arquivo_banco(FtpSession& ftp) {
    if (auto nome = _escolher_arquivo_banco(_ftp_listdir(ftp))) return *nome;
    throw NotFoundError("Nenhum arquivo de banco (.zip, .rar, .7z, .vrb) encontrado na pasta do FTP.");
}

std::string _arquivo_local_do_banco(const std::string& nome) {
    // Folders in the server's name are dropped, so "sub/base.zip" is written as "base.zip"
    // directly in the data folder.
    const std::string final = componenteFinal(nome);
    // A colon would make Windows write to a stream of another file or to another drive.
    if (final.find(':') != std::string::npos)
        throw IoError("O nome do arquivo no FTP não serve como nome de arquivo local: '" + final + "'");
    return std::string(PASTA_DADOS) + "\\" + final;
}

BancoNoFtp _consultar_banco_no_ftp(const std::string& codigo, double limite, const DeveParar& parar) {
    const AlvoFtp alvo = alvoDoCliente(aparar(codigo));
    // The limit and the stop test are handed to the session here and so cover the commands that
    // follow, not just the connection.
    auto ftp = FtpSession::conectar(alvo.host, alvo.porta, limite, parar);
    ftp->lerBoasVindas();
    ftp->login(alvo.usuario, alvo.senha);
    BancoNoFtp r;
    r.pasta = alvo.remote_dir;
    _mudar_diretorio_ftp(*ftp, alvo.remote_dir);
    r.arquivo = _selecionar_arquivo_banco(*ftp);
    // The size of a file can depend on the transfer type, and many servers refuse SIZE in ASCII
    // mode, so binary is set first.
    ftp->comandoConcluido("TYPE I");
    try {
        const std::string resposta = ftp->enviar("SIZE " + r.arquivo);
        // For "213 1048576" the text after the code is " 1048576", whose leading blank stoll
        // skips. A refusal or an unreadable number leaves the size at 0, meaning unknown.
        if (resposta.compare(0, 3, "213") == 0) r.tamanho = std::stoll(resposta.substr(3));
    } catch (const FtpReplyError&) {
    } catch (const std::logic_error&) {
    }
    try {
        ftp->quit();
    } catch (...) {
        // Whatever the server says to QUIT, the answers are in.
    }
    return r;
}

std::string _data_no_ftp(FtpSession& ftp, const std::string& nome) {
    try {
        // The date is kept as text because _ponto_de_continuacao only compares it for equality
        // with the recorded one.
        const std::string r = ftp.enviar("MDTM " + nome);
        if (r.compare(0, 4, "213 ") != 0) return {};
        std::string data = aparar(r.substr(4));
        // "YYYYMMDDHHMMSS", with or without a fraction: digits and one dot, nothing else.
        if (data.size() < 14 || data.find_first_not_of("0123456789.") != std::string::npos) return {};
        return data;
    } catch (const FtpReplyError& e) {
        if (!e.permanent() && !e.temporary()) throw;
        return {};
    }
}

long long _ponto_de_continuacao(const std::string& local_file, const std::string& origem, const std::string& nome,
                                long long tamanho, const std::string& data) {
    // The record must name the same source, or the local bytes may belong to another client or
    // server. That case returns 0 without a message, as does an empty or absent partial.
    const auto parcial = downloadParcial(local_file);
    if (!parcial || parcial->origem != origem) return 0;
    const long long n = tamanhoDoArquivo(local_file).value_or(0);
    if (n <= 0) return 0;
    if (tamanho <= 0 || data.empty()) {
        _ui_print("O servidor FTP não informa o tamanho e a data de " + nome +
                  ", sem os quais não se pode saber se o arquivo é o mesmo do download interrompido: ele será baixado "
                  "desde o início.");
        return 0;
    }
    // Both values must match: a database replaced by one of equal length would otherwise be joined
    // to the old beginning. With 400 bytes on disk, a total of 1000 and the same date, the result
    // is 400; with 1000 on disk it is 0.
    if (parcial->total != tamanho || parcial->dataNoServidor != data) {
        _ui_print("O arquivo " + nome + " mudou no servidor FTP desde o download interrompido (" +
                  std::to_string(parcial->total) + " bytes de " + parcial->dataNoServidor + " antes, " +
                  std::to_string(tamanho) + " bytes de " + data +
                  " agora): o que foi baixado foi descartado e ele será baixado desde o início.");
        return 0;
    }
    // A partial as long as the file may be whole, or may be a longer one cut to size: taken again.
    return n < tamanho ? n : 0;
}

namespace {

// `ftp` belongs to the caller, which can then send QUIT even when this function throws. The result
// is false only for a missing code; other failures before the extraction throw, and a failed
// extraction still returns true unless it is an IoError.
bool baixarEDescompactar(std::unique_ptr<FtpSession>& ftp, const std::string& ftp_dir_code) {
    auto& arquivos = platform::machine().files();
    const std::string local_dir = PASTA_DADOS;
    if (!arquivos.exists(local_dir)) {
        arquivos.createDirectories(local_dir);
    } else {
        // A resumed run may find there the one file whose download the earlier run began and
        // recorded; anything else is the client's, and is never touched.
        const auto entradas = arquivos.list(local_dir);
        // The count is tested first so that `entradas[0]` exists. The file must also have a record
        // of an unfinished download; a lone file without one is treated as the client's.
        const bool soOParcial = entradas.size() == 1 && downloadParcial(local_dir + "\\" + entradas[0]).has_value() &&
                                tamanhoDoArquivo(local_dir + "\\" + entradas[0]).has_value();
        if (!entradas.empty() && !soOParcial)
            throw IoError("O diretório " + local_dir + " já existe e não está vazio. Por favor, avalie seu conteúdo.");
    }

    std::string codigo = !ftp_dir_code.empty() ? ftp_dir_code : CLIENTE_CODIGO_ATUAL();
    codigo = aparar(codigo);
    // An empty code would leave the path at "clientes/temporario", the parent of the clients'
    // folders, so the step stops before connecting.
    if (codigo.empty()) {
        _emit_status("Falha: código do cliente não informado.");
        return false;
    }

    const AlvoFtp alvo = alvoDoCliente(codigo);
    ftp = FtpSession::conectar(alvo.host, alvo.porta);
    ftp->lerBoasVindas();
    ftp->login(alvo.usuario, alvo.senha);

    _mudar_diretorio_ftp(*ftp, alvo.remote_dir);
    const std::string nome_arquivo = _selecionar_arquivo_banco(*ftp);

    const std::string local_file = _arquivo_local_do_banco(nome_arquivo);

    // Binary mode matters for the transfer as well: ASCII mode may rewrite line endings, which
    // would corrupt the archive and make byte offsets useless for resuming.
    ftp->comandoConcluido("TYPE I");
    // Zero stands for an unknown size. The transfer then shows bytes instead of a percentage, has
    // no check for excess or missing bytes, and cannot be resumed later.
    long long tamanho = 0;
    try {
        const std::string r = ftp->enviar("SIZE " + nome_arquivo);
        if (r.compare(0, 3, "213") == 0) {
            try {
                tamanho = std::stoll(r.substr(3));
            } catch (const std::logic_error&) {
                tamanho = 0;
            }
        }
    } catch (const FtpReplyError& e) {
        // Only a permanent refusal means that the server won't tell the size; a temporary one
        // fails the step.
        if (!e.permanent()) throw;
    } catch (const NetworkError&) {
    }
    if (tamanho < 0) tamanho = 0;
    const std::string data = _data_no_ftp(*ftp, nome_arquivo);

    // The server's file, as the record names the download's source.
    const std::string origem =
        "ftp://" + alvo.host + ":" + std::to_string(alvo.porta) + "/" + alvo.remote_dir + "/" + nome_arquivo;
    // Must run before the next statement, which replaces the earlier run's record that this call
    // compares with.
    const long long desde = _ponto_de_continuacao(local_file, origem, nome_arquivo, tamanho, data);
    // Written before the first byte arrives, so that an interruption at any later moment leaves a
    // record that describes the partial file.
    anotarDownloadParcial({.arquivo = local_file, .origem = origem, .total = tamanho, .dataNoServidor = data,
                           .etag = {}, .ultimaModificacao = {}});

    // Opened only when the transfer begins, since whether to continue the file or start it over
    // depends on where the server agrees to start.
    std::optional<OutputFile> arquivo;
    long long baixado = 0;
    bool excedeu = false;
    try {
        ftp->transferir(
            "RETR " + nome_arquivo, BLOCO_FTP,
            [&](const char* bloco, std::size_t n) {
                // More than the file holds: the server sent something else than the rest asked for
                // (the whole file again, after REST), which must never be joined to the partial.
                if (tamanho > 0 && baixado + static_cast<long long>(n) > tamanho) {
                    excedeu = true;
                    throw NetworkError("O servidor FTP enviou mais bytes de " + nome_arquivo + " do que os " +
                                       std::to_string(tamanho) + " que ele informou ter.");
                }
                arquivo->escrever(bloco, n);
                baixado += static_cast<long long>(n);
                if (tamanho > 0) {
                    // Truncated rather than rounded, so 999 of 1000 bytes shows 99% and 100%
                    // appears only with the last byte.
                    const long long perc = static_cast<long long>(
                        std::trunc(static_cast<double>(baixado) / static_cast<double>(tamanho) * 100.0));
                    _emit_progress(static_cast<double>(perc), 100, "Download banco de dados: " + std::to_string(perc) + "%");
                } else {
                    _emit_status("Baixando banco de dados... " + std::to_string(baixado) + " bytes");
                }
            },
            desde,
            [&](long long comeca) {
                if (desde > 0)
                    _ui_print(comeca > 0 ? "Continuando o download interrompido de " + nome_arquivo + " a partir de " +
                                               std::to_string(comeca) + " de " + std::to_string(tamanho) + " bytes."
                                         : "O servidor FTP não permite continuar o download interrompido de " +
                                               nome_arquivo + "; ele será baixado desde o início.");
                // This must run before any block arrives, because the block callback writes
                // through `arquivo`. A start of 0 means the server declined the offset, and the
                // old partial is not continued.
                arquivo.emplace(local_file, BUFFER_DO_ARQUIVO, comeca > 0);
                // Counts from the start of the file, not of this transfer, so the progress and
                // both size checks compare like with like after a resume.
                baixado = comeca;
            });
        // Closed inside the try, so that a failure to close the file takes the same path as a
        // failed write.
        arquivo->fechar();
    } catch (...) {
        // Other failures skip this cleanup on purpose: the partial and its record stay, and the
        // next run can continue from them.
        if (excedeu) {
            // What was written after the partial is not the file's: nothing of it is kept.
            arquivo.reset();
            concluirDownloadParcial(local_file);
            std::error_code ec;
            // The error_code form does not throw on a failed removal, so the transfer's own
            // exception is still the one passed on below.
            std::filesystem::remove(arquivos.native(local_file), ec);
            _ui_print("O download parcial de " + nome_arquivo +
                      " foi descartado: o servidor não enviou a parte pedida. A próxima execução o baixará desde o início.");
        }
        throw;
    }
    // The file on the disk is the whole file, or the step fails: a transfer that the server ended
    // early, even with a 226, is no download; what came stays for a resumed run to continue.
    _conferir_gravado(local_file, baixado);
    if (tamanho > 0 && baixado != tamanho)
        throw NetworkError("O download de " + nome_arquivo + " terminou com " + std::to_string(baixado) + " de " +
                           std::to_string(tamanho) +
                           " bytes: o servidor FTP encerrou a transferência antes do fim. O que foi recebido ficou "
                           "guardado; escolha \"Retomar\" para continuar o download.");
    // The record is dropped only after the length checks have passed. Dropping it earlier would
    // leave a short file that a resumed run could no longer recognise as its own.
    concluirDownloadParcial(local_file);
    _registrar_download_concluido(local_file);
    _ui_print("Arquivo " + nome_arquivo + " baixado com sucesso para " + local_file);
    _registrar_fato("Banco de dados", "Arquivo " + nome_arquivo + " baixado do FTP para " + local_file + ".", local_file);

    try {
        _emit_status("Descompactando " + nome_arquivo + "...");
        _emit_progress(95, 100, "Descompactando banco de dados");
        // Unpacks beside the archive, which stays in the folder; the loop below therefore leaves
        // the archive's own name out when it registers what was unpacked.
        extrairArquivo(local_file, local_dir);
        // What it unpacked, for a resumed run to find in place.
        for (const auto& entrada : arquivos.list(local_dir))
            if (dobrarCaixa(entrada) != dobrarCaixa(componenteFinal(local_file))) _registrar_deixado(local_dir + "\\" + entrada);
        _emit_progress(100, 100, "Banco de dados descompactado");
        _ui_print("Arquivo " + local_file + " descompactado com sucesso.");
        _registrar_fato("Banco de dados", "Descompactado em " + local_dir + ".");
        return true;
    } catch (const IoError&) {
        // The disk refused what was unpacked: the database is not there, and the step says so.
        throw;
    } catch (...) {
        const std::string e = textoDaFalha(std::current_exception());
        _ui_print("Erro ao descompactar o arquivo " + local_file + ": " + e);
        // The step goes on, so the report says it plainly.
        const bool vrb = minusculasAscii(local_file).ends_with(".vrb");
        _registrar_fato("Banco de dados",
                        vrb ? "NÃO foi descompactado: um arquivo .vrb não é um arquivo compactado. Ficou em " +
                                  local_file + " como foi baixado."
                            : "NÃO foi descompactado (" + e + "). O arquivo baixado ficou em " + local_file + ".");
        return true;
    }
}

}  // namespace

// Runs the download and turns its exceptions into a message and a false result. The session is
// declared outside the try so that it can still be closed after a failure.
bool baixaBanco(const std::string& ftp_dir_code) {
    std::unique_ptr<FtpSession> ftp;
    bool resultado = false;
    try {
        resultado = baixarEDescompactar(ftp, ftp_dir_code);
    } catch (const NotFoundError& e) {
        std::string detalhe = aparar(e.what());
        if (detalhe.empty()) detalhe = "Pasta do cliente não encontrada no FTP ou sem arquivo de banco.";
        const std::string texto = "Falha no download do banco via FTP: " + detalhe;
        _emit_status(texto);
        _ui_print(texto);
        resultado = false;
    } catch (const FtpReplyError& e) {
        const std::string texto = e.what();
        // The reply's code is the text before the first blank: "550 Not found" gives "550".
        // Without a blank, find returns npos and the whole text is taken.
        const std::string error_code = texto.substr(0, texto.find(' '));
        if (error_code == "530") {
            _emit_status("Falha de autenticação FTP.");
        } else if (error_code == "550" || error_code == "450") {
            std::string detalhe = aparar(texto);
            if (detalhe.empty()) detalhe = "Pasta do cliente não encontrada ou sem permissão.";
            const std::string linha = "Falha no FTP (" + error_code + "): " + detalhe;
            _emit_status(linha);
            _ui_print(linha);
        } else {
            _emit_status("Erro no FTP: " + texto + ".");
        }
        resultado = false;
    } catch (...) {
        _ui_print("Não foi possível baixar/descompactar o arquivo do Banco de Dados. " +
                  textoDaFalha(std::current_exception()));
        _emit_status("Não foi possível baixar/descompactar o arquivo do banco de dados.");
        resultado = false;
    }

    // Null when the step ended before connecting, for instance because the data folder was not
    // empty or the code was missing; there is then no session to close.
    if (ftp) {
        // A refusal, a network failure or a closed connection does not matter now; anything else
        // (a temporary refusal) is the step's failure.
        try {
            ftp->quit();
        } catch (const FtpReplyError& e) {
            if (!e.permanent()) throw;
        } catch (const NetworkError&) {
        } catch (const FtpConnectionClosed&) {
        }
    }
    return resultado;
}

}  // namespace trevalo
