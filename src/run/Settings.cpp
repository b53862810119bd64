// Portable.
#include "run/Settings.h"

#include "base/CodePages.h"
#include "base/Text.h"
#include "platform/Utf8Path.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string_view>

namespace trevalo {

namespace {

// Builds the run's settings in layers and keeps the result for the whole program. Defaults come
// first, then the lines of the ini file, then the environment, and both sources pass through the
// same key-by-key assignment, so a later value replaces an earlier one. Variables taken or refused
// are noted on the way, and the warning text is made from those two lists. Loading returns a value
// and does not touch the shared copy: the caller must store it with definirSettings before
// settings() shows it.
Settings atuais;

// Whether the value was taken.
bool aplicar(Settings& s, const std::string& chave, const std::string& valor) {
    // Keys are matched exactly, case included. Text values are taken as they come, even empty. For
    // SOMENTE_SE_NECESSARIO anything but "1" or "sim" (in any case) means false and still counts
    // as taken, so a variable holding "0" turns off what the ini file turned on.
    if (chave == "FTP_HOST") s.FTP_HOST = valor;
    else if (chave == "FTP_DEFAULT_USER") s.FTP_DEFAULT_USER = valor;
    else if (chave == "FTP_DEFAULT_PASS") s.FTP_DEFAULT_PASS = valor;
    else if (chave == "DOWNLOAD_HOST") s.DOWNLOAD_HOST = valor;
    else if (chave == "PRODUCT_LOGIN_USER") s.PRODUCT_LOGIN_USER = valor;
    else if (chave == "PRODUCT_LOGIN_PASS") s.PRODUCT_LOGIN_PASS = valor;
    else if (chave == "DRIVE_C") s.DRIVE_C = valor;
    else if (chave == "CA_FILE") s.CA_FILE = valor;
    else if (chave == "OPERADOR") s.OPERADOR = valor;
    else if (chave == "SOMENTE_SE_NECESSARIO") s.SOMENTE_SE_NECESSARIO = valor == "1" || dobrarCaixa(valor) == "sim";
    else if (chave == "PASTA_RESULTADOS") s.PASTA_RESULTADOS = valor;
    else if (chave == "DOTNET_ORIGEM") s.DOTNET_ORIGEM = valor;
    else if (chave == "ACELERACAO") {
        // stod throws on text that is no number or is out of range, and accepts a number followed
        // by other text; comparing `usado` with the length refuses "10x". In each refusal the
        // previous factor stays.
        try {
            std::size_t usado = 0;
            const double v = std::stod(valor, &usado);
            // "inf" reads as a number too, but divides every pause down to nothing.
            if (usado == valor.size() && std::isfinite(v) && v > 0) {
                s.ACELERACAO = v;
                return true;
            }
        } catch (...) {
        }
        return false;
    } else return false;
    return true;
}

}  // namespace

Settings Settings::carregar(const std::filesystem::path& ini,
                            const std::function<std::optional<std::string>(const char*)>& getenv,
                            bool caFileDoAmbiente) {
    Settings s;
    // A file that cannot be opened yields no bytes, hence no lines, and the defaults stand.
    std::ifstream in(ini, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // As Notepad may have saved it: UTF-8, "Unicode" (UTF-16) or ANSI.
    std::istringstream texto(textoDeArquivo(bytes));
    std::string linha;
    while (std::getline(texto, linha)) {
        const std::string t = aparar(linha);
        // Section headings are skipped like comments: keys count the same under whichever section
        // they stand.
        if (t.empty() || t[0] == ';' || t[0] == '#' || t[0] == '[') continue;
        // Split at the first "=", so a password may contain that character. A ";" or "#" is a
        // comment only at the start of a line; later on it belongs to the value.
        const auto igual = t.find('=');
        if (igual == std::string::npos) continue;
        // The answer is not needed: an unknown key or unreadable value changes nothing. Of two
        // lines with the same key, the last one wins.
        aplicar(s, aparar(t.substr(0, igual)), aparar(t.substr(igual + 1)));
    }

    const auto ler = [&](const char* nome) -> std::optional<std::string> {
        // When a reader is supplied, the process environment is not consulted at all, not even for
        // names it does not know.
        if (getenv) return getenv(nome);
#ifdef _WIN32
        // Windows keeps the environment in UTF-16; getenv would give it in the ANSI code page,
        // which turns an accented account name into bytes that are no UTF-8.
        if (const wchar_t* v = _wgetenv(platform::caminhoUtf8(nome).c_str()))
            return platform::textoUtf8(std::filesystem::path(v));
#else
        if (const char* v = std::getenv(nome)) return std::string(v);
#endif
        return std::nullopt;
    };
    // Pairs each variable with its ini key; some differ by more than the prefix, as
    // TREVALO_FTP_USER and FTP_DEFAULT_USER do. The order here is the order in which the warning
    // names them.
    const std::pair<const char*, const char*> variaveis[] = {
        {"TREVALO_FTP_HOST", "FTP_HOST"},
        {"TREVALO_FTP_USER", "FTP_DEFAULT_USER"},
        {"TREVALO_FTP_PASS", "FTP_DEFAULT_PASS"},
        {"TREVALO_DOWNLOAD_HOST", "DOWNLOAD_HOST"},
        {"TREVALO_PRODUCT_USER", "PRODUCT_LOGIN_USER"},
        {"TREVALO_PRODUCT_PASS", "PRODUCT_LOGIN_PASS"},
        {"TREVALO_DRIVE_C", "DRIVE_C"},
        {"TREVALO_CA_FILE", "CA_FILE"},
        {"TREVALO_OPERADOR", "OPERADOR"},
        {"TREVALO_SOMENTE_SE_NECESSARIO", "SOMENTE_SE_NECESSARIO"},
        {"TREVALO_PASTA_RESULTADOS", "PASTA_RESULTADOS"},
        {"TREVALO_DOTNET_ORIGEM", "DOTNET_ORIGEM"},
        {"TREVALO_ACELERACAO", "ACELERACAO"},
    };
    for (const auto& [variavel, chave] : variaveis) {
        const auto v = ler(variavel);
        if (!v) continue;
        // Checked before aplicar, so a CA_FILE given in the ini file stays in force while the
        // variable is only noted as refused.
        if (!caFileDoAmbiente && std::string_view(chave) == "CA_FILE") {
            s.recusadasDoAmbiente.emplace_back(variavel);
            continue;
        }
        // A variable whose value was not taken, such as TREVALO_ACELERACAO=0, is left out, since
        // it changed nothing.
        if (aplicar(s, chave, *v)) s.doAmbiente.emplace_back(variavel);
    }
    return s;
}

std::string Settings::avisoDoAmbiente() const {
    // Joins names as Portuguese does: "A", "A e B", "A, B e C".
    const auto lista = [](const std::vector<std::string>& nomes) {
        std::string t;
        for (std::size_t i = 0; i < nomes.size(); ++i)
            t += (i == 0 ? "" : i + 1 == nomes.size() ? " e " : ", ") + nomes[i];
        return t;
    };
    std::string aviso;
    if (!doAmbiente.empty())
        aviso = lista(doAmbiente) + (doAmbiente.size() == 1 ? " vem" : " vêm") +
                " de variáveis de ambiente deste computador e vale" + (doAmbiente.size() == 1 ? "" : "m") +
                " nesta execução no lugar do Trevalo.ini";
    // Singular wording is enough: only TREVALO_CA_FILE can enter this list, and at most once.
    if (!recusadasDoAmbiente.empty())
        aviso += (aviso.empty() ? "" : "; ") + lista(recusadasDoAmbiente) +
                 " foi ignorada: no Windows, CA_FILE só vale no Trevalo.ini";
    if (aviso.empty()) return aviso;
    return aviso + ". Se sobraram de um ensaio ou de outro cliente, remova-as (Sistema > Configurações avançadas "
                   "do sistema > Variáveis de Ambiente) e execute o Trevalo de novo.";
}

// A reference to the one shared object, so a later definirSettings shows through references
// already held. There is no lock: store the settings before other threads read them.
const Settings& settings() { return atuais; }

void definirSettings(const Settings& s) { atuais = s; }

}  // namespace trevalo
