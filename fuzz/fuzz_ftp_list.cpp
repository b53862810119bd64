// The FTP server's LIST lines, the database file chosen from the names they give, and the local
// file that the chosen name becomes. One line of the input per LIST line.
// Properties: a name is a part of its line with no blank at its start (the ninth field keeps the
// rest of the line); the chosen file is the first .zip, else the first name whose last component
// has another database extension, one of the names, with one of the database extensions;
// the local file is one plain name inside "C:\Reruzire\Dados", or the name is refused.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "acquire/ClientDatabase.h"
#include "base/Errors.h"
#include "base/Text.h"

using namespace trevalo;
using trevalo::fuzz::propriedade;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
    const std::string texto(reinterpret_cast<const char*>(dados), tamanho);
    std::vector<std::string> nomes;
    for (std::size_t i = 0; i <= texto.size();) {
        const std::size_t fim = std::min(texto.find('\n', i), texto.size());
        const std::string linha = texto.substr(i, fim - i);
        i = fim + 1;
        const auto nome = _nome_da_linha_list(linha);
        bool soBrancos = true;
        for (const char c : linha) soBrancos = soBrancos && std::isspace(static_cast<unsigned char>(c));
        propriedade(nome.has_value() == !soBrancos, "only a blank line gives no name");
        if (!nome) continue;
        propriedade(!nome->empty() && !std::isspace(static_cast<unsigned char>(nome->front())),
                    "a name starts with no blank");
        propriedade(linha.find(*nome) != std::string::npos, "a name is a part of its line");
        nomes.push_back(*nome);
    }

    // The selection rule: the first .zip; else the first name whose last component has another
    // database extension; letter case aside.
    const auto termina = [](const std::string& n, const std::string& ext) {
        const std::string f = dobrarCaixa(n);
        return f.size() >= ext.size() && f.compare(f.size() - ext.size(), ext.size(), ext) == 0;
    };
    const auto ultimo = [](const std::string& n) {
        const auto barra = n.find_last_of("/\\");
        return barra == std::string::npos ? n : n.substr(barra + 1);
    };
    std::optional<std::string> esperado;
    for (const auto& n : nomes)
        if (!esperado && termina(n, ".zip")) esperado = n;
    for (const auto& n : nomes)
        for (const auto& ext : EXTENSOES_BANCO)
            if (!esperado && termina(ultimo(n), ext)) esperado = n;

    const auto escolhido = _escolher_arquivo_banco(nomes);
    propriedade(escolhido == esperado, "the chosen file is the first .zip, else the first other database file");
    if (!escolhido) return 0;
    propriedade(std::find(nomes.begin(), nomes.end(), *escolhido) != nomes.end(), "the chosen file is one of the names");
    bool extensao = false;
    for (const auto& ext : EXTENSOES_BANCO) {
        const std::string n = dobrarCaixa(*escolhido);
        extensao = extensao || (n.size() >= ext.size() && n.compare(n.size() - ext.size(), ext.size(), ext) == 0);
    }
    propriedade(extensao, "the chosen file has a database extension");

    std::string local;
    try {
        local = _arquivo_local_do_banco(*escolhido);
    } catch (const IoError&) {
        return 0;
    }
    const std::string pasta = "C:\\Reruzire\\Dados\\";
    propriedade(local.compare(0, pasta.size(), pasta) == 0, "the local file is in the data folder");
    const std::string final = local.substr(pasta.size());
    propriedade(!final.empty() && final != "." && final != ".." && final.find_first_of("/\\:") == std::string::npos,
                "the local file is one plain name");
    return 0;
}
