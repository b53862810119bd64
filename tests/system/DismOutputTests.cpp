#include <gtest/gtest.h>
#ifdef _WIN32
#include "platform/win32/WindowsSupport.h"
#else
#include <iconv.h>
#endif

#include <optional>
#include <string>
#include <vector>

#include "base/CodePages.h"
#include "system/DismOutput.h"

namespace trevalo::test {
namespace {

struct CasoProgresso {
    std::string linha;
    std::optional<long long> esperado;
};

TEST(DismProgresso, LastTokenEndingInPercentCountsWhenItIsAWholeNumber) {
    const std::vector<CasoProgresso> casos = {
        {"10% 20% 30%", 30},
        {"[=====                     45%                          ]", 45},
        {"  7%  ", 7},
        {"50%%", 50},
        {"%5%", 5},
        {"10% feito", 10},
        {"12.5%", std::nullopt},
        {"[=====                     10.0%                        ]", std::nullopt},
        {"[==========================100.0%==========================]", std::nullopt},
        {"50%a 60%b", std::nullopt},
        {"%", std::nullopt},
        {"%% x", std::nullopt},
        {"+%", std::nullopt},
        {"--5%", std::nullopt},
        {"0x1F%", std::nullopt},
        {"Habilitando recurso(s)", std::nullopt},
        {"", std::nullopt},
        {"99999999999999999999999%", std::nullopt},
        {"30%\xC2\xA0" "40%", 40},  // a no-break space separates tokens too
        {"-5%", -5},
    };
    for (const auto& c : casos) EXPECT_EQ(progressoDaLinha(c.linha), c.esperado) << "linha: '" << c.linha << "'";
}

struct CasoLinhas {
    std::vector<std::string> pedacos;
    std::vector<std::string> esperadas;
};

TEST(DismLinhas, LinesEndAtCrLfOrCrLfEvenAcrossPieces) {
    const std::vector<CasoLinhas> casos = {
        {{"a\r\nb\n"}, {"a", "b"}},
        {{"a\r", "\nb\r\n"}, {"a", "b"}},     // CR LF split between two reads
        {{"[= 1%]\r[== 2%]\r[=== 3%]\r\n"}, {"[= 1%]", "[== 2%]", "[=== 3%]"}},
        {{"a\r\r\nb"}, {"a", "", "b"}},       // CR, then CR LF: one empty line between
        {{"\r\n\r\n", "\n"}, {"", "", ""}},   // blank lines are lines
        {{"a\n\rb"}, {"a", "", "b"}},         // LF CR is two ends
        {{"sem fim"}, {"sem fim"}},           // the last line needs no end
        {{"a\r"}, {"a"}},                     // a final CR gives no extra line
        {{"Manuten\x87", "\xC6o"}, {"Manutenção"}},
    };
    for (const auto& c : casos) {
        std::vector<std::string> linhas;
        ConsoleLines leitor([&](const std::string& l) { linhas.push_back(l); });
        for (const auto& p : c.pedacos) leitor.receber(p);
        leitor.terminar();
        EXPECT_EQ(linhas, c.esperadas) << "primeiro pedaço: '" << c.pedacos.front() << "'";
    }
}

// Each code page's upper half against the system's converter: Windows' own tables under Wine,
// glibc's iconv on Linux (which has no character for 1252's five unassigned bytes; Windows gives
// them the C1 control of the same value, and so do we).
TEST(CodePages, UpperHalvesMatchTheSystemConverter) {
    for (const unsigned pagina : {437u, 850u, 1252u}) {
        ASSERT_TRUE(codePageConhecida(pagina));
#ifndef _WIN32
        iconv_t conversor = iconv_open("UTF-8", ("CP" + std::to_string(pagina)).c_str());
        ASSERT_NE(conversor, reinterpret_cast<iconv_t>(-1)) << pagina;
#endif
        for (int b = 0x20; b <= 0xFF; ++b) {
            const char entrada = static_cast<char>(b);
#ifdef _WIN32
            wchar_t largo[4] = {};
            const int n = MultiByteToWideChar(pagina, 0, &entrada, 1, largo, 4);
            ASSERT_GT(n, 0) << "byte " << b;
            const std::string esperado = platform::win32::toUtf8(std::wstring(largo, n));
#else
            char copia = entrada;
            char saida[8] = {};
            char* pe = &copia;
            char* ps = saida;
            std::size_t restaEntrada = 1, restaSaida = sizeof saida;
            std::string esperado;
            if (iconv(conversor, &pe, &restaEntrada, &ps, &restaSaida) != static_cast<std::size_t>(-1)) {
                esperado.assign(saida, ps);
            } else {
                ASSERT_EQ(pagina, 1252u) << "byte " << b;
                esperado = {static_cast<char>(0xC2), entrada};
            }
#endif
            EXPECT_EQ(deCodePage(std::string(1, entrada), pagina), esperado) << "página " << pagina << " byte " << b;
        }
#ifndef _WIN32
        iconv_close(conversor);
#endif
    }
    EXPECT_EQ(cp850ParaUtf8("Manuten\x87\xC6o"), "Manutenção");
}

TEST(CodePages, Utf8ValidityTakesOnlyShortestFormsOfScalarValues) {
    struct Caso {
        std::string bytes;
        bool valido;
    };
    const std::vector<Caso> casos = {
        {"", true},
        {"FTP_HOST=ftp.exemplo\r\n", true},
        {"Contábil ção Ω 𝄞", true},
        {"Cont\xE1" "bil", false},       // 1252's á alone
        {"\xC3", false},                 // cut short
        {"\xC0\xAF", false},            // overlong '/'
        {"\xED\xA0\x80", false},       // a surrogate
        {"\xF4\x90\x80\x80", false},  // past U+10FFFF
        {"\xE2\x82", false},
    };
    for (const auto& c : casos) EXPECT_EQ(ehUtf8Valido(c.bytes), c.valido) << c.bytes;
}

}  // namespace
}  // namespace trevalo::test
