// The DISM of the simulated machine: a host program that prints what the Windows servicing tool
// prints while it enables .NET Framework 3.5 — code page 850 text with accents, CR LF line
// ends, blank lines, and a progress bar rewritten in place with a bare CR — and exits with the
// code it is asked for. Its texts are written here as code page 850 bytes on purpose, so that
// it does not share the reader's decoding table.
//
// Environment:
//   TREVALO_DISM_CODIGO     exit code, unsigned 32-bit decimal (default 0)
//   TREVALO_DISM_PROGRESSO  percentages to show, comma-separated texts ("10.0,45,100.0");
//                           the default is the real tool's 10.0 to 100.0
//   TREVALO_DISM_ERRO_BYTES bytes of error output to write before the progress (default 0)
//   TREVALO_DISM_SINAL      after the first progress line, wait until this file exists (at most
//                           10 s; otherwise fail with 99): proves that the reader gets the output
//                           while the tool still runs
//   TREVALO_DISM_ORIGEM     the only command line taken is then the four options followed by
//                           "/Source:{this}" and "/LimitAccess" (a Windows medium's folder)
//   TREVALO_SIM_EXIT_FD     descriptor on which the full 32-bit exit code is reported (off
//                           Windows, where an exit status has 8 bits)
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <unistd.h>
#endif

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

void escrever(int fd, const std::string& bytes) {
    std::size_t feito = 0;
    while (feito < bytes.size()) {
#ifdef _WIN32
        const int n = ::_write(fd, bytes.data() + feito, static_cast<unsigned>(bytes.size() - feito));
#else
        const ssize_t n = ::write(fd, bytes.data() + feito, bytes.size() - feito);
#endif
        if (n <= 0) std::_Exit(120);
        feito += static_cast<std::size_t>(n);
    }
}

std::string variavel(const char* nome, const std::string& padrao = {}) {
    const char* v = std::getenv(nome);
    return v ? std::string(v) : padrao;
}

std::vector<std::string> separar(const std::string& texto) {
    std::vector<std::string> partes;
    std::string atual;
    for (char c : texto) {
        if (c == ',') {
            partes.push_back(atual);
            atual.clear();
        } else {
            atual += c;
        }
    }
    if (!atual.empty()) partes.push_back(atual);
    return partes;
}

// "[=====        45.0%         ]": 58 columns, filled in proportion, the figure in the middle. Past
// about half the bar the figure touches the "=" on both sides, as in the real tool.
std::string barra(const std::string& figura) {
    const double valor = std::strtod(figura.c_str(), nullptr);
    const int largura = 58;
    const int cheias = static_cast<int>(valor * largura / 100.0 + 0.5);
    std::string b(largura, ' ');
    for (int i = 0; i < cheias && i < largura; ++i) b[static_cast<std::size_t>(i)] = '=';
    const std::string rotulo = figura + "%";
    const std::size_t inicio = (largura - rotulo.size()) / 2;
    b.replace(inicio, rotulo.size(), rotulo);
    return "[" + b + "]";
}

[[noreturn]] void sair(std::uint32_t codigo) {
#ifdef _WIN32
    // A Windows exit code has all 32 bits.
    std::exit(static_cast<int>(codigo));
#endif
    const std::string fd = variavel("TREVALO_SIM_EXIT_FD");
    if (!fd.empty()) escrever(std::atoi(fd.c_str()), std::to_string(codigo));
    std::exit(codigo == 0 ? 0 : ((codigo & 0xFFu) != 0 ? static_cast<int>(codigo & 0xFFu) : 1));
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
    // The bytes as they stand: no CR added before LF.
    _setmode(1, _O_BINARY);
    _setmode(2, _O_BINARY);
#endif
    const std::string cabecalho =
        "\r\n"
        "Ferramenta de Gerenciamento e Manuten\x87\xC6o de Imagens de Implanta\x87\xC6o\r\n"
        "Vers\xC6o: 10.0.19041.3636\r\n"
        "\r\n";
    escrever(1, cabecalho);

    std::vector<std::string> esperados{"/Online", "/Enable-Feature", "/FeatureName:NetFx3", "/All"};
    if (const std::string origem = variavel("TREVALO_DISM_ORIGEM"); !origem.empty()) {
        esperados.push_back("/Source:" + origem);
        esperados.push_back("/LimitAccess");
    }
    const std::vector<std::string> recebidos(argv + 1, argv + argc);
    if (recebidos != esperados) {
        // The first option that differs from what was expected.
        std::size_t i = 0;
        while (i < recebidos.size() && i < esperados.size() && recebidos[i] == esperados[i]) ++i;
        escrever(1, "\r\nErro: 87\r\n\r\nA op\x87\xC6o " + (i < recebidos.size() ? recebidos[i] : std::string("(nenhuma)")) +
                        " \x82 desconhecida.\r\n\r\n");
        sair(87);
    }

    escrever(1, "Vers\xC6o da Imagem: 10.0.19045.3803\r\n\r\nHabilitando recurso(s)\r\n");

    if (const auto bytes = std::strtoull(variavel("TREVALO_DISM_ERRO_BYTES", "0").c_str(), nullptr, 10); bytes > 0) {
        const std::string linha = "Aviso: a\x87\xC6o n\xC6o conclu\xA1" "da na origem \\\\servidor\\fonte\r\n";
        std::string erro;
        while (erro.size() < bytes) erro += linha;
        escrever(2, erro);
    }

    const std::string sinal = variavel("TREVALO_DISM_SINAL");
    const auto figuras = separar(variavel("TREVALO_DISM_PROGRESSO", "10.0,20.0,30.0,40.0,50.0,60.0,70.0,80.0,90.0,100.0"));
    for (std::size_t i = 0; i < figuras.size(); ++i) {
        escrever(1, barra(figuras[i]) + (i + 1 == figuras.size() ? "\r\n" : "\r"));
        if (i == 0 && !sinal.empty()) {
            const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!std::filesystem::exists(sinal)) {
                if (std::chrono::steady_clock::now() > limite) {
                    escrever(2, "sinal n\xC6o recebido\r\n");
                    sair(99);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
    }

    const std::uint32_t codigo =
        static_cast<std::uint32_t>(std::strtoull(variavel("TREVALO_DISM_CODIGO", "0").c_str(), nullptr, 10));
    if (codigo == 0) {
        escrever(1, "A opera\x87\xC6o foi conclu\xA1" "da com \x88xito.\r\n");
    } else if (codigo == 3010) {
        // Enabled, with a restart still to come (ERROR_SUCCESS_REBOOT_REQUIRED).
        escrever(1, "A opera\x87\xC6o foi conclu\xA1" "da com \x88xito.\r\nReinicie o Windows para concluir esta "
                    "opera\x87\xC6o.\r\n");
    } else {
        char hexa[16];
        std::snprintf(hexa, sizeof hexa, "0x%08x", codigo);
        escrever(1, std::string("\r\nErro: ") + hexa + "\r\n\r\nN\xC6o foi poss\xA1vel encontrar os arquivos de origem.\r\n" +
                        "\r\nO arquivo de log do DISM pode ser encontrado em C:\\Windows\\Logs\\DISM\\dism.log\r\n");
    }
    sair(codigo);
}
