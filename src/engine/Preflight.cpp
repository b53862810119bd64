// Portable.
#include "engine/Preflight.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string_view>

#include "acquire/ClientDatabase.h"
#include "acquire/HttpsClient.h"
#include "acquire/NetworkSearch.h"
#include "acquire/VendorDownload.h"
#include "base/Errors.h"
#include "base/Text.h"
#include "base/TimeLimits.h"
#include "engine/Flows.h"
#include "run/RunLog.h"
#include "run/RunRecord.h"
#include "run/Settings.h"
#include "engine/StartUp.h"
#include "platform/Clock.h"
#include "platform/Machine.h"
#include "system/DotNetFramework.h"
#include "system/Processes.h"

namespace trevalo {

namespace {

using R = ResultadoDaVerificacao;

// Looks at the machine, the FTP server, the download server and the network before a run, and
// turns each finding into a result with a reason in Portuguese. The entry point builds the
// profile's flow just for its step names and hands it to a runner object, which times, logs and
// announces one check after another. The server checks have an order to keep: the database size
// and the download offer found by the network checks feed the later disk space check. Failures
// inside a check become results, so one broken check does not stop those after it.
constexpr const char* PASTA_DADOS = "C:\\Reruzire\\Dados";
constexpr const char* PASTA_ATUALIZA = "C:\\Reruzire\\Atualiza";

std::string segundos(double s) { return std::to_string(std::lround(s)) + " s"; }

// Divides by 1024 until the value fits its unit, stopping at TB because the array ends there. 1536
// bytes become 1.5 and print as "1,5 KB"; below 1024 the count is given whole.
std::string legivel(long long bytes) {
    if (bytes < 1024) return std::to_string(bytes) + " bytes";
    const char* unidades[] = {"KB", "MB", "GB", "TB"};
    double v = static_cast<double>(bytes) / 1024;
    int u = 0;
    while (v >= 1024 && u < 3) {
        v /= 1024;
        ++u;
    }
    char texto[32];
    std::snprintf(texto, sizeof texto, "%.1f %s", v, unidades[u]);
    std::string r = texto;
    // snprintf may write a point as the decimal mark; the texts are in Portuguese, so it becomes a
    // comma.
    for (char& c : r)
        if (c == '.') c = ',';
    return r;
}

// A server's or a library's text may repeat what it was given: the password never reaches a
// check's reason.
std::string semSenha(std::string texto) {
    const std::string& senha = settings().FTP_DEFAULT_PASS;
    // Searching for an empty string succeeds at position 0 each time, so without this return the
    // loop below would not end.
    if (senha.empty()) return texto;
    for (std::size_t p; (p = texto.find(senha)) != std::string::npos;) texto.replace(p, senha.size(), "***");
    return texto;
}

// Shared by the catch blocks of this file: the failure's text is trimmed first, then the password
// is masked, so it can be placed inside a longer sentence.
std::string falhaEmTexto(const std::exception_ptr& p) { return semSenha(aparar(textoDaFalha(p))); }

// The first part of `pasta` that is a file: the step cannot create the folder through it.
std::optional<std::string> arquivoNoCaminho(const std::string& pasta) {
    auto& arquivos = platform::machine().files();
    // The search starts at index 3 to step over "C:\". For C:\Reruzire\Dados it tests C:\Reruzire,
    // then, with no separator left, the whole path, since substr with npos takes everything. The
    // end test comes after the look at the path, otherwise the last part would go unchecked.
    for (std::size_t barra = pasta.find('\\', 3);; barra = pasta.find('\\', barra + 1)) {
        const std::string parte = pasta.substr(0, barra);
        if (arquivos.exists(parte) && !arquivos.isDirectory(parte)) return parte;
        if (barra == std::string::npos) return std::nullopt;
    }
}

std::string textoDoBloqueio(const std::string& arquivo, const std::string& pasta) {
    return arquivo + " é um arquivo, não uma pasta: a etapa não pode criar " + pasta +
           ". Renomeie ou remova esse arquivo antes de iniciar.";
}

// What the download server offers: the newest release's installer and update, with sizes.
struct OfertaDoServidor {
    std::string versao;
    long long instalador = -1;  // -1: not offered (status other than 200)
    std::string atualizacao;    // empty: none for the release
    long long tamanhoDaAtualizacao = -1;
    std::string erro;           // the server could not be read
    // Lets the report tell a wrong address, where something answered, from a network that could
    // not be reached.
    bool respondeu = false;     // with `erro`: it answered, but not with a release listing
};

// Keeps two cases apart: -1 means the file is not offered, 0 means it is offered but its size is
// unknown. Callers test for below zero, so a missing length header does not turn into "not
// offered".
long long tamanhoOferecido(HttpsClient& cliente, const std::string& url) {
    const auto resposta = cliente.cabecalhos(url);
    if (resposta->status() != 200) return -1;
    const auto cabecalho = resposta->header("content-length");
    try {
        // stoll throws invalid_argument for text that is no number and out_of_range for one too
        // large; both are logic_error, and both end as an unknown size.
        return cabecalho ? std::stoll(*cabecalho) : 0;
    } catch (const std::logic_error&) {
        return 0;
    }
}

// Throws InterruptedError when `parar` stops it.
OfertaDoServidor consultarServidorDeDownloads(const DeveParar& parar) {
    // Filled in step by step, so a failure midway keeps what was already read next to the error.
    // The report looks at the error first.
    OfertaDoServidor o;
    try {
        HttpsClient cliente;
        cliente.limitarTempo(limites::VERIFICACAO_ESPERA);
        // The time limit and the stop condition are set before the first request, so they cover
        // the listings as well as the size queries.
        cliente.pararQuando(parar);
        const std::string base = "https://" + settings().DOWNLOAD_HOST;
        const std::string urlInstalacao = base + "/instalacao/contabil/";
        // Reads one listing into memory and returns its links. A status other than 200 is raised
        // as NotFoundError, the type that the handler below takes as proof that the server
        // answered.
        const auto ler = [&](const std::string& url) {
            const auto resposta = cliente.get(url);
            if (resposta->status() != 200)
                throw NotFoundError("a listagem " + url + " respondeu " + std::to_string(resposta->status()));
            std::string corpo;
            resposta->lerCorpo(BLOCO_HTTPS, [&](std::string_view b) { corpo.append(b); });
            return _links_da_listagem(corpo);
        };
        const auto pasta = _pasta_mais_recente(ler(urlInstalacao));
        if (!pasta) throw NotFoundError("nenhuma pasta de versão na listagem de instalação");
        // The last character of the folder name is dropped for display only; the addresses below
        // are built from the full name.
        o.versao = pasta->substr(0, pasta->size() - 1);
        o.instalador = tamanhoOferecido(cliente, urlInstalacao + _segmento_da_url(*pasta) + "Instala.exe");
        const std::string urlAtualizacao = base + "/atualizacao/contabil/" + _segmento_da_url(*pasta) + "atualizacoes/";
        // Having no update for the release is not an error: the name stays empty and the report
        // makes a warning of it.
        if (const auto atualizacao = _atualizacao_mais_recente(ler(urlAtualizacao))) {
            o.atualizacao = *atualizacao;
            o.tamanhoDaAtualizacao = tamanhoOferecido(cliente, urlAtualizacao + _segmento_da_url(*atualizacao));
        }
    } catch (const InterruptedError&) {
        // Passed on before the catch-all below can take it; otherwise a cancelled or timed-out
        // check would be reported as a server failure.
        throw;
    } catch (const NotFoundError&) {
        o.erro = falhaEmTexto(std::current_exception());
        o.respondeu = true;
    } catch (...) {
        o.erro = falhaEmTexto(std::current_exception());
    }
    return o;
}

// Starts at OK and only lowers the result. An unreadable server is a failure and ends the report
// at once; a missing installer or update is a warning, and both parts are still described in the
// same sentence. With both present it reads like "versão X: Instala.exe (300,0 MB) e Y (50,0 MB)."
Verificacao verificacaoDoServidorDeDownloads(std::size_t etapa, const OfertaDoServidor& o) {
    Verificacao v{etapa, "Servidor de downloads", R::OK, {}};
    if (!o.erro.empty()) {
        v.resultado = R::FALHA;
        // A server that answered is reachable: what it answered is not the network's fault.
        v.razao = o.respondeu ? settings().DOWNLOAD_HOST + " respondeu, mas não com a listagem das versões: " + o.erro +
                                    ". Verifique se DOWNLOAD_HOST no Trevalo.ini aponta para o servidor de downloads "
                                    "da Solvena."
                              : "não foi possível ler as listagens de " + settings().DOWNLOAD_HOST + ": " + o.erro +
                                    ". Verifique a conexão com a Internet, o proxy e DOWNLOAD_HOST no Trevalo.ini.";
        return v;
    }
    v.razao = "versão " + o.versao + ": ";
    if (o.instalador < 0) {
        v.resultado = R::AVISO;
        v.razao += "o servidor não oferece o Instala.exe desta versão";
    } else {
        v.razao += "Instala.exe (" + legivel(o.instalador) + ")";
    }
    if (o.atualizacao.empty()) {
        v.resultado = R::AVISO;
        v.razao += "; nenhuma atualização para esta versão";
    } else if (o.tamanhoDaAtualizacao < 0) {
        v.resultado = R::AVISO;
        v.razao += "; o servidor não oferece a atualização " + o.atualizacao;
    } else {
        v.razao += " e " + o.atualizacao + " (" + legivel(o.tamanhoDaAtualizacao) + ")";
    }
    v.razao += ".";
    return v;
}

// Runs the checks under one common deadline and one cancellation. It keeps references to the
// callback and the cancellation, so both must outlive it. The clock is declared before the
// deadline because members are initialised in declaration order and the deadline is computed from
// the clock.
class Verificador {
public:
    Verificador(const std::vector<Etapa>& etapas, const std::function<void(const Verificacao&)>& ao,
                const Cancellation& cancelamento)
        : ao_(ao),
          cancelamento_(cancelamento),
          relogio_(platform::machine().clock()),
          prazo_(relogio_.now() + emSegundosDoRelogio(limites::VERIFICACAO_TOTAL)) {
        // Only the names are copied; the step functions are not called during the checks.
        for (const auto& e : etapas) nomes_.push_back(e.nome);
    }

    bool cancelado() const { return cancelamento_.cancelado(); }
    double agora() const { return relogio_.now(); }
    // The bounds are for the network, which a rehearsal's speed factor does not speed up.
    double emSegundosDoRelogio(double segundosReais) const { return segundosReais * relogio_.aceleracao(); }
    // When the checks as a whole end.
    double prazo() const { return prazo_; }
    // What each wait asks: the checks were cancelled, or `ate` (their end unless said) has come.
    DeveParar parar(double ate) const {
        // The returned function captures this object, so it must not be kept beyond the object's
        // life. It reads the clock anew at each call.
        return [this, ate] { return cancelado() || relogio_.now() >= ate; };
    }
    DeveParar parar() const { return parar(prazo_); }

    // The 1-based position of the step of that name; 0 when the flow has none.
    std::size_t etapa(const std::string& nome) const {
        for (std::size_t i = 0; i < nomes_.size(); ++i)
            if (nomes_[i] == nome) return i + 1;
        return 0;
    }

    // Once cancelled, nothing more is told: the run may already be on its way.
    void anunciar(Verificacao v) {
        // Looked at again here because the cancellation may come while a check is working; its
        // result is then dropped and the interruption remembered for the closing entry.
        if (cancelado()) {
            interrompida_ = true;
            return;
        }
        v.razao = semSenha(v.razao);
        _debug_log(entradaDeVerificacao(v, nomes_));
        if (ao_) ao_(v);
    }

    // A check that fails unexpectedly is told as a warning: it proves nothing either way. One that
    // the checks' time ended is told as not made.
    template <typename F>
    void verificar(std::size_t etapa, const std::string& assunto, F&& f) {
        // Only cancellation skips a check here. Once the deadline has passed, later checks are
        // still called: those that just look at the machine give their answer, while those that
        // wait on the network are cut by their stop condition.
        if (cancelado()) {
            interrompida_ = true;
            return;
        }
        try {
            anunciar(f());
        } catch (const InterruptedError&) {
            // InterruptedError stands for both cancellation and the deadline. If it was a
            // cancellation, anunciar drops this text and marks the interruption, so the time limit
            // is named only when it was the cause.
            anunciar({etapa, assunto, R::AVISO,
                      "não foi verificado: a verificação antes do início chegou ao seu limite de " +
                          segundos(limites::VERIFICACAO_TOTAL) + "."});
        } catch (...) {
            anunciar({etapa, assunto, R::AVISO,
                      "não foi possível verificar: " + falhaEmTexto(std::current_exception()) + "."});
        }
    }

    // The run log says when the checks did not all end: those missing were not made.
    void encerrar() {
        // The flag is set when a check was skipped or its result dropped. A cancellation that
        // comes after the last announcement leaves it unset, and no entry is written, since
        // nothing was missed.
        if (interrompida_)
            _debug_log(entradaDeVerificacao({0, "Verificação", R::AVISO,
                                             "interrompida antes do fim (a execução começou ou a janela foi fechada); "
                                             "as verificações que faltavam não foram feitas."},
                                            nomes_));
    }

private:
    const std::function<void(const Verificacao&)>& ao_;
    const Cancellation& cancelamento_;
    platform::Clock& relogio_;
    double prazo_;
    bool interrompida_ = false;
    std::vector<std::string> nomes_;
};

// Concerns the machine as a whole, hence step 0. A failure here is only told; the checks after it
// still run.
Verificacao administrador() {
    if (is_admin()) return {0, "Direitos de administrador", R::OK, "o Trevalo roda como administrador."};
    return {0, "Direitos de administrador", R::FALHA,
            "o Trevalo não roda como administrador: a instalação e as configurações vão falhar. Feche-o e abra-o de "
            "novo aceitando o pedido de elevação do Windows."};
}

Verificacao windows() {
    const auto f = platform::machine().facts();
    Verificacao v{0, "Windows", R::OK, {}};
    const std::string versao = f.windowsVersion.empty() ? "versão desconhecida" : f.windowsVersion;
    if (f.language.empty()) {
        v.resultado = R::AVISO;
        v.razao = versao + ", idioma desconhecido: as janelas do sistema Solvena são conduzidas em português.";
    } else if (minusculasAscii(f.language).rfind("pt", 0) != 0) {
        v.resultado = R::AVISO;
        v.razao = versao + ", idioma " + f.language +
                  ": as janelas do sistema Solvena são conduzidas em português; em outro idioma, textos do Windows "
                  "nelas podem não ser reconhecidos.";
    } else {
        v.razao = versao + ", idioma " + f.language + ".";
    }
    return v;
}

// The data folder as the database step will find it.
Verificacao pastaDeDados(std::size_t etapa, bool retomada) {
    auto& arquivos = platform::machine().files();
    Verificacao v{etapa, "Pasta de dados", R::OK, {}};
    // Comes before the existence test, because a file standing in for a parent folder would
    // otherwise read as a folder that does not exist yet and will be created.
    if (const auto arquivo = arquivoNoCaminho(PASTA_DADOS))
        return {etapa, "Pasta de dados", R::FALHA, textoDoBloqueio(*arquivo, PASTA_DADOS)};
    if (!arquivos.exists(PASTA_DADOS)) {
        v.razao = std::string(PASTA_DADOS) + " ainda não existe; será criada.";
        return v;
    }
    const auto entradas = arquivos.list(PASTA_DADOS);
    if (entradas.empty()) {
        v.razao = std::string(PASTA_DADOS) + " existe e está vazia.";
        return v;
    }
    if (retomada) {
        // A resumed run may find its own files here. The first recorded step is taken as the
        // database download, which holds as long as that step comes first in the server flow.
        const auto registro = lerRegistro();
        if (registro && !registro->etapas.empty() && registro->etapas[0].desfecho == "concluida") {
            v.razao = "o banco de dados já foi baixado na execução anterior; a etapa confere o que ela deixou.";
            return v;
        }
        // Exactly one entry is required: a partial download next to anything else is still a
        // folder the step refuses. Names are compared with case folded, since Windows paths ignore
        // case.
        if (registro && entradas.size() == 1)
            for (const auto& p : registro->parciais)
                if (dobrarCaixa(p.arquivo) == dobrarCaixa(std::string(PASTA_DADOS) + "\\" + entradas[0])) {
                    v.razao = "o download interrompido de " + entradas[0] + " será continuado.";
                    return v;
                }
    }
    // Reached with a folder that is not empty and whose content the record does not explain, and
    // in a fresh run with any content at all.
    v.resultado = R::FALHA;
    v.razao = std::string(PASTA_DADOS) + " já existe e não está vazia (" + std::to_string(entradas.size()) +
              " itens): a etapa vai recusá-la. Avalie seu conteúdo antes de iniciar.";
    return v;
}

// The text the database step gives when the client's folder holds no database file.
constexpr std::string_view SEM_ARQUIVO_DE_BANCO = "Nenhum arquivo de banco";

// Also hands the database size back through `tamanhoDoBanco`, for the disk space check. On failure
// it keeps the caller's value, 0, which stands for unknown. The specific errors are caught before
// the general ones so that the reason names the setting to look at.
Verificacao servidorFtp(std::size_t etapa, const std::string& codigo, long long& tamanhoDoBanco, const DeveParar& parar) {
    Verificacao v{etapa, "Servidor FTP", R::OK, {}};
    try {
        const BancoNoFtp banco = _consultar_banco_no_ftp(codigo, limites::VERIFICACAO_ESPERA, parar);
        tamanhoDoBanco = banco.tamanho;
        v.razao = "conta aceita; pasta " + banco.pasta + " encontrada; banco " + banco.arquivo +
                  (banco.tamanho > 0 ? " (" + legivel(banco.tamanho) + ")." : " (o servidor não informou o tamanho).");
    } catch (const InterruptedError&) {
        // Rethrown so that verificar can tell it as a check not made, rather than as a server that
        // answered badly.
        throw;
    } catch (const FtpReplyError& e) {
        v.resultado = R::FALHA;
        // 530 is the FTP reply for a login that was not accepted, so the reason points to the
        // account settings; other codes show the server's own text with the password masked.
        v.razao = e.code() == 530 ? "o servidor FTP recusou o usuário ou a senha (530). Verifique FTP_DEFAULT_USER e "
                                    "FTP_DEFAULT_PASS no Trevalo.ini."
                                  : "o servidor FTP respondeu " + semSenha(aparar(e.what())) + ".";
    } catch (const NotFoundError& e) {
        v.resultado = R::FALHA;
        const std::string texto = semSenha(aparar(e.what()));
        // The folder is there, so the code is right: the database was not published in it.
        v.razao = texto.starts_with(SEM_ARQUIVO_DE_BANCO)
                      ? "a pasta do cliente " + aparar(codigo) + " está no FTP, mas sem arquivo de banco (.zip, .rar, .7z "
                        "ou .vrb). Confirme com a Solvena que o banco deste cliente foi publicado."
                      : texto + " Verifique o código do cliente.";
    } catch (const HostNotFoundError&) {
        v.resultado = R::FALHA;
        v.razao = "o nome do servidor FTP " + settings().FTP_HOST + " não foi encontrado: " +
                  falhaEmTexto(std::current_exception()) +
                  ". Verifique FTP_HOST no Trevalo.ini e a conexão desta máquina com a Internet.";
    } catch (const NetworkError&) {
        v.resultado = R::FALHA;
        v.razao = "não foi possível conectar ao servidor FTP " + settings().FTP_HOST + ": " +
                  falhaEmTexto(std::current_exception()) + ". Verifique a rede e FTP_HOST no Trevalo.ini.";
    } catch (...) {
        v.resultado = R::FALHA;
        v.razao = "o servidor FTP " + settings().FTP_HOST + " não respondeu como esperado: " +
                  falhaEmTexto(std::current_exception()) + ".";
    }
    return v;
}

// The update folder, which the downloads step creates and shares.
Verificacao pastaAtualiza(std::size_t etapa) {
    if (const auto arquivo = arquivoNoCaminho(PASTA_ATUALIZA))
        return {etapa, "Pasta Atualiza", R::FALHA, textoDoBloqueio(*arquivo, PASTA_ATUALIZA)};
    if (platform::machine().files().isDirectory(PASTA_ATUALIZA))
        return {etapa, "Pasta Atualiza", R::OK, std::string(PASTA_ATUALIZA) + " existe; será compartilhada."};
    return {etapa, "Pasta Atualiza", R::OK, std::string(PASTA_ATUALIZA) + " ainda não existe; será criada e compartilhada."};
}

// Adds up what the run will write and compares it with the free space on the drive of the data
// folder. It must run after the FTP and download checks, which supply the sizes.
Verificacao espacoLivre(std::size_t etapa, long long banco, const OfertaDoServidor& o) {
    const auto espaco = platform::machine().files().diskSpace(PASTA_DADOS);
    // Not offered is -1, which would lower the sum, so it is raised to 0.
    const long long instalador = std::max(0LL, o.instalador), atualizacao = std::max(0LL, o.tamanhoDaAtualizacao);
    // The archive and its unpacked content lie on the disk together: a 2 GB archive counts as 2 ×
    // (1 + 4) = 10 GB, plus the installer and the update.
    const long long precisa = banco * (1 + FATOR_DE_DESCOMPACTACAO) + instalador + atualizacao;
    const auto livre = static_cast<long long>(espaco.available);
    Verificacao v{etapa, "Espaço em disco", livre >= precisa ? R::OK : R::FALHA, {}};
    v.razao = "C: tem " + legivel(livre) + " livres; a execução vai gravar cerca de " + legivel(precisa) + " (o banco de " +
              legivel(banco) + " e ele descompactado, estimado em " + std::to_string(FATOR_DE_DESCOMPACTACAO) +
              " vezes o arquivo, mais o instalador e a atualização)" +
              (livre >= precisa ? "." : ". Libere espaço em C: antes de iniciar.");
    // With an unknown size the sum is too low, so enough space proves little and OK becomes a
    // warning. A failure stands: if even the smaller sum does not fit, the full one will not.
    if (banco == 0 && v.resultado == R::OK) {
        v.resultado = R::AVISO;
        v.razao += " O tamanho do banco não é conhecido.";
    }
    return v;
}

// Absence is a warning and not a failure, because the step can enable the component itself.
Verificacao dotNet(std::size_t etapa) {
    if (check_net_framework()) return {etapa, ".NET Framework 3.5", R::OK, "presente."};
    return {etapa, ".NET Framework 3.5", R::AVISO,
            "ausente: a etapa vai habilitá-lo pelo DISM, o que pode levar minutos e precisa do Windows Update ou "
            "da mídia do Windows."};
}

// Ties a step to the processes that show its tool is already running; one of them is enough.
struct Ferramenta {
    const char* etapa;
    std::vector<const char*> processos;
};

// The step names must match those of the server flow letter for letter, as the position is looked
// up by name and a tool whose step is not found is passed over.
const std::vector<Ferramenta>& ferramentas() {
    static const std::vector<Ferramenta> f = {
        {"Configurar Servidor de Banco de Dados", {"dbsrv16.exe", "dbsrv17.exe"}},
        {"Configurar Gerenciador de Atualizações", {"ServicoGerenciadorAtualizacao.exe"}},
        {"Configurar Agendador de Backup", {"ServicoAgendador.exe"}},
        {"Configurar Agente de Comunicação", {"Agente_comunicacao.exe"}},
        {"Configurar Agente de Execução do Assistente Virtual", {"AgenteExecucaoAssistenteVirtual.exe"}},
    };
    return f;
}

// The two local variables carry results between checks: the size from FTP and the offer from the
// download server are captured by reference and read by the disk space check. If either network
// check is cut short, its variable keeps the starting value and counts as nothing in the sum.
void verificarServidor(Verificador& v, const std::string& codigo, bool retomada) {
    const std::size_t banco = v.etapa("Baixar arquivo de Banco de Dados");
    const std::size_t downloads = v.etapa("Baixar arquivos de Instalação e Atualização");
    v.verificar(banco, "Pasta de dados", [&] { return pastaDeDados(banco, retomada); });
    long long tamanhoDoBanco = 0;
    v.verificar(banco, "Servidor FTP", [&] { return servidorFtp(banco, codigo, tamanhoDoBanco, v.parar()); });
    v.verificar(downloads, "Pasta Atualiza", [&] { return pastaAtualiza(downloads); });
    OfertaDoServidor oferta;  // unknown sizes when the server could not be asked
    v.verificar(downloads, "Servidor de downloads", [&] {
        oferta = consultarServidorDeDownloads(v.parar());
        return verificacaoDoServidorDeDownloads(downloads, oferta);
    });
    v.verificar(banco, "Espaço em disco", [&] { return espacoLivre(banco, tamanhoDoBanco, oferta); });
    const std::size_t instalar = v.etapa("Instalar Servidor");
    v.verificar(instalar, ".NET Framework 3.5", [&] { return dotNet(instalar); });
    for (const auto& f : ferramentas()) {
        const std::size_t etapa = v.etapa(f.etapa);
        if (etapa == 0) continue;
        // Stops at the first process found, so the warning names one even if several run.
        v.verificar(etapa, "Em execução", [&] {
            for (const char* p : f.processos)
                if (is_process_running(p))
                    return Verificacao{etapa, "Em execução", R::AVISO,
                                       std::string(p) + " já está em execução: a etapa só dirá isso, sem configurá-lo "
                                                        "de novo."};
            return Verificacao{etapa, "Em execução", R::OK, "não está em execução; a etapa vai configurá-lo."};
        });
    }
}

// Finds where the workstation's two files would come from, in order of preference: the local
// folder, another machine on the network, then the download server. The places are searched once
// up front and both checks use the answers.
void verificarEstacao(Verificador& v) {
    const std::size_t instalar = v.etapa("Instalar Estação");
    const std::size_t atualizar = v.etapa("Atualizar Estação");
    const std::string pasta = diretorio_pasta_instalar;
    auto& arquivos = platform::machine().files();
    const bool instaladorLocal = arquivos.exists(pasta + "\\Instala.exe");
    std::optional<std::string> atualizacaoLocal;
    // A failed local search is treated like a file that is not there, and the check goes on to the
    // other sources.
    try {
        atualizacaoLocal = find_local_file();
    } catch (...) {
    }
    std::optional<std::string> host;
    bool buscaCortada = false;  // the sweep reached its bound without an answer
    // The network sweep is slow, so it is skipped when both files are local; one missing file is
    // enough to need it.
    if ((!instaladorLocal || !atualizacaoLocal) && !v.cancelado()) {
        // The sweep takes no new address after its own bound, which leaves time for the server.
        const double prazo = std::min(v.agora() + v.emSegundosDoRelogio(limites::VERIFICACAO_VARREDURA), v.prazo());
        try {
            host = _host_com_instalador_na_rede(v.parar(prazo));
        } catch (...) {
        }
        // A cancelled sweep or one that finished early without a find leaves this false; the
        // reason then says the file is not on the network, not that the search was cut.
        buscaCortada = !host && v.agora() >= prazo;
    }
    std::optional<OfertaDoServidor> oferta;  // asked once, when a file has to come from it
    // Answers for one file with the first source that has it. The network host serves for both
    // files, since the sweep returns a host and not a file.
    const auto deOnde = [&](std::size_t etapa, const std::string& assunto, bool local, const std::string& nomeLocal) {
        if (local) return Verificacao{etapa, assunto, R::OK, nomeLocal + " está na pasta local " + pasta + "."};
        if (host)
            return Verificacao{etapa, assunto, R::OK,
                               "não está na pasta local; a pasta Atualiza de \\\\" + *host + " na rede o oferece."};
        const std::string busca = buscaCortada ? "não está na pasta local, e a busca na rede parou no seu limite de " +
                                                     segundos(limites::VERIFICACAO_VARREDURA) +
                                                     " sem encontrá-lo (a etapa procura de novo)"
                                               : std::string("não está na pasta local nem na rede");
        // Looked at only once a download is the last source left, as only then must the folder be
        // created. A file blocking it fails the check without asking the server.
        if (const auto arquivo = arquivoNoCaminho(PASTA_ATUALIZA))
            return Verificacao{etapa, assunto, R::FALHA,
                               busca + "; seria baixado para " + PASTA_ATUALIZA + ", mas " +
                                   textoDoBloqueio(*arquivo, PASTA_ATUALIZA)};
        // The second check reuses the first one's answer, error included. If the question is
        // interrupted, nothing is stored and the check is told as not made.
        if (!oferta) oferta = consultarServidorDeDownloads(v.parar());
        // The server report covers installer and update together, so both checks show the same
        // result and differ in subject; a warning about a missing update also shows under the
        // installer.
        Verificacao d = verificacaoDoServidorDeDownloads(etapa, *oferta);
        d.assunto = assunto;
        d.razao = busca + "; " + (d.resultado == R::FALHA ? d.razao : "será baixado do servidor de downloads: " + d.razao);
        return d;
    };
    v.verificar(instalar, "Instalador", [&] { return deOnde(instalar, "Instalador", instaladorLocal, "Instala.exe"); });
    v.verificar(atualizar, "Atualização", [&] {
        return deOnde(atualizar, "Atualização", atualizacaoLocal.has_value(), atualizacaoLocal.value_or(""));
    });
    v.verificar(instalar, ".NET Framework 3.5", [&] { return dotNet(instalar); });
}

}  // namespace

const char* textoDoResultado(ResultadoDaVerificacao r) {
    switch (r) {
        case R::OK: return "OK";
        case R::AVISO: return "AVISO";
        case R::FALHA: return "FALHA";
    }
    // Reached only by a value outside the enumeration; the neutral word is returned so that the
    // log entry still has one.
    return "AVISO";
}

// Step 0, or a position beyond the names given, is written as "máquina", which also keeps the
// index in range. Positions count from 1: step 3 of the server flow reads names[2] and gives
// "etapa 3 – Instalar Servidor".
std::string entradaDeVerificacao(const Verificacao& v, const std::vector<std::string>& nomes) {
    std::string onde = v.etapa == 0 || v.etapa > nomes.size()
                           ? std::string("máquina")
                           : "etapa " + std::to_string(v.etapa) + " – " + nomes[v.etapa - 1];
    return std::string("VERIFICACAO: ") + textoDoResultado(v.resultado) + " | " + onde + " | " + v.assunto + ": " + v.razao;
}

void executarVerificacao(const std::string& perfil, const std::string& codigo, bool retomada,
                         const std::function<void(const Verificacao&)>& aoVerificar, const Cancellation& cancelamento) {
    try {
        // Any profile other than "servidor" gets the workstation checks.
        const bool servidor = perfil == "servidor";
        const auto etapas = servidor ? _fluxo_servidor(codigo) : _fluxo_estacao();
        Verificador v(etapas, aoVerificar, cancelamento);
        v.verificar(0, "Direitos de administrador", administrador);
        v.verificar(0, "Windows", windows);
        // Told only when there is something to warn about; no OK entry is written for the
        // environment.
        if (const std::string aviso = settings().avisoDoAmbiente(); !aviso.empty())
            v.verificar(0, "Variáveis de ambiente", [&] { return Verificacao{0, "Variáveis de ambiente", R::AVISO, aviso}; });
        if (servidor) verificarServidor(v, codigo, retomada);
        else verificarEstacao(v);
        // Comes after the last check, when it is known whether any was skipped.
        v.encerrar();
    } catch (...) {
        // The checks add to the run; they never stop the program.
    }
}

}  // namespace trevalo
