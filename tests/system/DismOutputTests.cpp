#include <gtest/gtest.h>
#ifdef _WIN32
#include "platform/win32/WindowsSupport.h"
#else
#include <iconv.h>
#endif

#include <optional>
#include <string>
#include <vector>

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
        Cp850Lines leitor([&](const std::string& l) { linhas.push_back(l); });
        for (const auto& p : c.pedacos) leitor.receber(p);
        leitor.terminar();
        EXPECT_EQ(linhas, c.esperadas) << "primeiro pedaço: '" << c.pedacos.front() << "'";
    }
}

#ifdef _WIN32
// The system's converter here is Windows' own code page 850 table.
TEST(DismLinhas, Cp850UpperHalfMatchesTheSystemConverter) {
    for (int b = 0x20; b <= 0xFF; ++b) {
        const char entrada = static_cast<char>(b);
        wchar_t largo[4] = {};
        const int n = MultiByteToWideChar(850, 0, &entrada, 1, largo, 4);
        ASSERT_GT(n, 0) << "byte " << b;
        EXPECT_EQ(cp850ParaUtf8(std::string(1, entrada)), platform::win32::toUtf8(std::wstring(largo, n)))
            << "byte " << b;
    }
}
#else
TEST(DismLinhas, Cp850UpperHalfMatchesTheSystemConverter) {
    iconv_t conversor = iconv_open("UTF-8", "CP850");
    ASSERT_NE(conversor, reinterpret_cast<iconv_t>(-1));
    for (int b = 0x20; b <= 0xFF; ++b) {
        char entrada = static_cast<char>(b);
        char saida[8] = {};
        char* pe = &entrada;
        char* ps = saida;
        std::size_t restaEntrada = 1, restaSaida = sizeof saida;
        ASSERT_NE(iconv(conversor, &pe, &restaEntrada, &ps, &restaSaida), static_cast<std::size_t>(-1));
        EXPECT_EQ(cp850ParaUtf8(std::string(1, entrada)), std::string(saida, ps)) << "byte " << b;
    }
    iconv_close(conversor);
}
#endif

}  // namespace
}  // namespace trevalo::test
