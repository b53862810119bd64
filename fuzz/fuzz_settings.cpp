// Trevalo.ini and the environment. The input up to its first NUL byte is the file; after it, each
// further NUL-separated piece is the value of the next TREVALO_* variable, in a fixed order.
// Properties: a value read from the file has no blank at either end and no line end; the file's
// last line (one the target adds, in UTF-16 after a UTF-16 byte order mark) is read, whatever comes
// before it; a value from the environment
// is taken whole; the speed factor is always a finite number above 0.
#include <unistd.h>

#include <cmath>
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "FuzzSupport.h"
#include "run/Settings.h"

using namespace trevalo;
using trevalo::fuzz::propriedade;

namespace {

const char* const VARIAVEIS[] = {"TREVALO_FTP_HOST",     "TREVALO_FTP_USER",     "TREVALO_FTP_PASS",
                                 "TREVALO_DOWNLOAD_HOST", "TREVALO_PRODUCT_USER", "TREVALO_PRODUCT_PASS",
                                 "TREVALO_DRIVE_C",      "TREVALO_CA_FILE",      "TREVALO_OPERADOR",
                                 "TREVALO_ACELERACAO"};

const std::filesystem::path& arquivoIni() {
    static const std::filesystem::path p =
        std::filesystem::temp_directory_path() / ("trevalo-fuzz-settings-" + std::to_string(getpid()) + ".ini");
    return p;
}

// `linha` (ASCII) as it must follow `arquivo`: in UTF-16 after a UTF-16 byte order mark, since the
// loader then reads the whole file as UTF-16, as Notepad's "Unicode" would be; an odd byte left by
// the fuzzer gets a NUL for its pair first.
std::string naCodificacaoDe(const std::string& arquivo, const std::string& linha) {
    const bool le = arquivo.starts_with("\xFF\xFE"), be = arquivo.starts_with("\xFE\xFF");
    if (!le && !be) return linha;
    std::string r;
    if (arquivo.size() % 2) r.push_back('\0');
    for (const char c : linha) {
        r.push_back(le ? c : '\0');
        r.push_back(le ? '\0' : c);
    }
    return r;
}

bool aparado(const std::string& v) {
    const auto branco = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; };
    return v.empty() || (!branco(v.front()) && !branco(v.back()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
    const std::string entrada(reinterpret_cast<const char*>(dados), tamanho);
    const std::size_t nul = std::min(entrada.find('\0'), entrada.size());
    std::map<std::string, std::string> ambiente;
    for (std::size_t i = nul + 1, k = 0; i <= entrada.size() && k < std::size(VARIAVEIS); ++k) {
        const std::size_t fim = std::min(entrada.find('\0', i), entrada.size());
        ambiente[VARIAVEIS[k]] = entrada.substr(i, fim - i);
        i = fim + 1;
    }
    // After the fuzzer's file, a line of our own: whatever comes before it, the file's last value
    // of a key is the one read (a loader that ignored the file, or stopped early, fails here).
    const std::string CANARIO = "canario do fuzz";
    {
        const std::string arquivo = entrada.substr(0, nul);
        std::ofstream(arquivoIni(), std::ios::binary | std::ios::trunc)
            << arquivo << naCodificacaoDe(arquivo, "\r\n \t CA_FILE \t= " + CANARIO + " \t\r\n");
    }
    const Settings s = Settings::carregar(arquivoIni(), [&](const char* nome) -> std::optional<std::string> {
        const auto it = ambiente.find(nome);
        if (it == ambiente.end()) return std::nullopt;
        return it->second;
    });

    const std::pair<const char*, const std::string*> textos[] = {
        {"TREVALO_FTP_HOST", &s.FTP_HOST},         {"TREVALO_FTP_USER", &s.FTP_DEFAULT_USER},
        {"TREVALO_FTP_PASS", &s.FTP_DEFAULT_PASS}, {"TREVALO_DOWNLOAD_HOST", &s.DOWNLOAD_HOST},
        {"TREVALO_PRODUCT_USER", &s.PRODUCT_LOGIN_USER}, {"TREVALO_PRODUCT_PASS", &s.PRODUCT_LOGIN_PASS},
        {"TREVALO_DRIVE_C", &s.DRIVE_C},           {"TREVALO_CA_FILE", &s.CA_FILE},
        {"TREVALO_OPERADOR", &s.OPERADOR}};
    for (const auto& [variavel, valor] : textos) {
        if (const auto it = ambiente.find(variavel); it != ambiente.end()) {
            propriedade(*valor == it->second, "a value from the environment is taken whole");
        } else {
            propriedade(aparado(*valor), "a value from the file has no blank at either end");
            propriedade(valor->find('\n') == std::string::npos, "a value from the file holds no line end");
        }
    }
    if (!ambiente.count("TREVALO_CA_FILE"))
        propriedade(s.CA_FILE == CANARIO, "the file's last line is read, its value trimmed");
    propriedade(std::isfinite(s.ACELERACAO) && s.ACELERACAO > 0, "the speed factor is a finite number above 0");
    return 0;
}
