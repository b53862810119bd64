#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "run/Settings.h"
#include "support/SimMachineTest.h"

namespace trevalo::test {

TEST(SettingsFile, FileThenEnvironmentWhichWins) {
    TempDir pasta;
    writeFile(pasta.path() / "Trevalo.ini",
              "\xEF\xBB\xBF; comentário\n[Trevalo]\nFTP_HOST = ftp.exemplo\r\nFTP_DEFAULT_USER=conta\n"
              "DOWNLOAD_HOST=127.0.0.1:8443\nACELERACAO = 20\nDESCONHECIDA = x\nlinha sem igual\n");
    const std::map<std::string, std::string> ambiente = {{"TREVALO_FTP_HOST", "127.0.0.1:2121"},
                                                         {"TREVALO_PRODUCT_PASS", "segredo"},
                                                         {"TREVALO_ACELERACAO", "-3"}};
    const auto s = Settings::carregar(pasta.path() / "Trevalo.ini", [&](const char* nome) -> std::optional<std::string> {
        const auto it = ambiente.find(nome);
        if (it == ambiente.end()) return std::nullopt;
        return it->second;
    });
    EXPECT_EQ(s.FTP_HOST, "127.0.0.1:2121");
    EXPECT_EQ(s.FTP_DEFAULT_USER, "conta");
    EXPECT_EQ(s.DOWNLOAD_HOST, "127.0.0.1:8443");
    EXPECT_EQ(s.PRODUCT_LOGIN_PASS, "segredo");
    EXPECT_DOUBLE_EQ(s.ACELERACAO, 20.0);  // a negative factor from the environment is refused
    // What the environment gave is named (a refused value gave nothing), never a password's value.
    EXPECT_EQ(s.doAmbiente, (std::vector<std::string>{"TREVALO_FTP_HOST", "TREVALO_PRODUCT_PASS"}));
    const std::string aviso = s.avisoDoAmbiente();
    EXPECT_NE(aviso.find("TREVALO_FTP_HOST e TREVALO_PRODUCT_PASS vêm de variáveis de ambiente"), std::string::npos) << aviso;
    EXPECT_EQ(aviso.find("segredo"), std::string::npos) << aviso;
}

// Where only Trevalo.ini may name an extra trusted CA (Windows), a TREVALO_CA_FILE is refused and
// said to be; the other variables still count. The build's own rule is checked on the process
// environment: the Windows build under Wine must refuse it.
TEST(SettingsFile, TheCaFileComesFromTheEnvironmentOnlyWhereAllowed) {
    TempDir pasta;
    writeFile(pasta.path() / "Trevalo.ini", "CA_FILE=C:\\Trevalo\\ac-do-ini.pem\n");
    const auto ambiente = [](const char* nome) -> std::optional<std::string> {
        if (std::string(nome) == "TREVALO_CA_FILE") return "C:\\ensaio\\ac.pem";
        if (std::string(nome) == "TREVALO_OPERADOR") return "estacao";
        return std::nullopt;
    };
    struct Caso {
        bool permitido;
        const char* caFile;
        std::vector<std::string> doAmbiente, recusadas;
    };
    for (const Caso& c : {Caso{true, "C:\\ensaio\\ac.pem", {"TREVALO_CA_FILE", "TREVALO_OPERADOR"}, {}},
                          Caso{false, "C:\\Trevalo\\ac-do-ini.pem", {"TREVALO_OPERADOR"}, {"TREVALO_CA_FILE"}}}) {
        const auto s = Settings::carregar(pasta.path() / "Trevalo.ini", ambiente, c.permitido);
        EXPECT_EQ(s.CA_FILE, c.caFile) << c.permitido;
        EXPECT_EQ(s.OPERADOR, "estacao");
        EXPECT_EQ(s.doAmbiente, c.doAmbiente) << c.permitido;
        EXPECT_EQ(s.recusadasDoAmbiente, c.recusadas) << c.permitido;
        EXPECT_EQ(s.avisoDoAmbiente().find("TREVALO_CA_FILE foi ignorada") != std::string::npos, !c.permitido)
            << s.avisoDoAmbiente();
    }
    EXPECT_EQ(Settings::carregar(pasta.path() / "Trevalo.ini", [](const char*) -> std::optional<std::string> {
                  return std::nullopt;
              }).avisoDoAmbiente(),
              "");

#ifdef _WIN32
    ASSERT_EQ(_wputenv(L"TREVALO_CA_FILE=C:\\ensaio\\ac.pem"), 0);
    const auto s = Settings::carregar(pasta.path() / "Trevalo.ini");
    _wputenv(L"TREVALO_CA_FILE=");
    EXPECT_EQ(s.CA_FILE, "C:\\Trevalo\\ac-do-ini.pem");
    EXPECT_EQ(s.recusadasDoAmbiente, std::vector<std::string>{"TREVALO_CA_FILE"});
#endif
}

// Trevalo.ini as Notepad saves it in each of its encodings: the same settings, accents whole. A
// key may be the file's first line, right after the byte order mark; a character beyond U+FFFF
// (a surrogate pair in UTF-16) is read whole.
TEST(SettingsFile, EveryEncodingNotepadSavesReadsTheSame) {
    const std::u16string comentario = u"; configuração\r\n";
    const std::u16string chaves = u"FTP_DEFAULT_USER = técnico.contábil\r\nPRODUCT_LOGIN_PASS=S€nha ção\r\n"
                                  u"DOWNLOAD_HOST=downloads.exemplo\r\n";
    auto utf16 = [](const std::u16string& texto, bool bigEndian) {
        std::string b = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
        for (char16_t c : texto) {
            const char alto = static_cast<char>(c >> 8), baixo = static_cast<char>(c & 0xFF);
            b += bigEndian ? alto : baixo;
            b += bigEndian ? baixo : alto;
        }
        return b;
    };
    auto cp1252 = [](const std::u16string& texto) {
        std::string b;
        for (char16_t c : texto) b += c == u'€' ? '\x80' : static_cast<char>(c);
        return b;
    };
    const std::string utf8Comentario = "; configuração\r\n";
    const std::string utf8 = "FTP_DEFAULT_USER = técnico.contábil\r\nPRODUCT_LOGIN_PASS=S€nha ção\r\n"
                             "DOWNLOAD_HOST=downloads.exemplo\r\n";
    // U+1D11E (musical G clef) and U+1F511 (key): D834 DD1E and D83D DD11 in UTF-16.
    const std::u16string senhaAstral = u"PRODUCT_LOGIN_PASS=S\U0001D11Enha\U0001F511\r\n";
    const std::string senhaAstralUtf8 = "PRODUCT_LOGIN_PASS=S\U0001D11Enha\U0001F511\r\n";
    struct Caso {
        const char* nome;
        std::string bytes;
        std::string senha = "S€nha ção";
    };
    const Caso casos[] = {
        {"UTF-8", utf8Comentario + utf8},
        {"UTF-8 com BOM", "\xEF\xBB\xBF" + utf8Comentario + utf8},
        {"UTF-8 com BOM, chave na primeira linha", "\xEF\xBB\xBF" + utf8},
        {"Unicode (UTF-16 LE)", utf16(comentario + chaves, false)},
        {"Unicode (UTF-16 LE), chave na primeira linha", utf16(chaves, false)},
        {"Unicode big endian", utf16(comentario + chaves, true)},
        {"Unicode big endian, chave na primeira linha", utf16(chaves, true)},
        {"ANSI (1252)", cp1252(comentario + chaves)},
        {"ANSI (1252), chave na primeira linha", cp1252(chaves)},
        {"Unicode (UTF-16 LE), pares substitutos", utf16(chaves + senhaAstral, false), "S\U0001D11Enha\U0001F511"},
        {"Unicode big endian, pares substitutos", utf16(chaves + senhaAstral, true), "S\U0001D11Enha\U0001F511"},
        {"UTF-8 com BOM, fora do plano básico", "\xEF\xBB\xBF" + utf8 + senhaAstralUtf8, "S\U0001D11Enha\U0001F511"},
    };
    for (const auto& c : casos) {
        TempDir pasta;
        writeFile(pasta.path() / "Trevalo.ini", c.bytes);
        const auto s = Settings::carregar(pasta.path() / "Trevalo.ini",
                                          [](const char*) -> std::optional<std::string> { return std::nullopt; });
        EXPECT_EQ(s.FTP_DEFAULT_USER, "técnico.contábil") << c.nome;
        EXPECT_EQ(s.PRODUCT_LOGIN_PASS, c.senha) << c.nome;
        EXPECT_EQ(s.DOWNLOAD_HOST, "downloads.exemplo") << c.nome;
    }
}

TEST(SettingsFile, ASpeedFactorThatIsNoFinitePositiveNumberKeepsTheFilesValue) {
    // "inf" is the fuzzer's finding (fuzz/fuzz_settings): it divided every pause down to nothing.
    TempDir pasta;
    writeFile(pasta.path() / "Trevalo.ini", "ACELERACAO=20\n");
    for (const char* valor : {"inf", "-inf", "INFINITY", "nan", "1e999", "-3", "0", "2x", ""}) {
        const auto s = Settings::carregar(pasta.path() / "Trevalo.ini", [&](const char* nome) -> std::optional<std::string> {
            if (std::string(nome) == "TREVALO_ACELERACAO") return valor;
            return std::nullopt;
        });
        EXPECT_DOUBLE_EQ(s.ACELERACAO, 20.0) << valor;
    }
}

TEST(SettingsFile, ProcessEnvironmentKeepsAccentsWhole) {
    // On Windows the environment is UTF-16: read through the ANSI code page, "técnico" came out
    // as bytes that are no UTF-8, and the product's login refused the account typed from them.
#ifdef _WIN32
    ASSERT_EQ(_wputenv(L"TREVALO_PRODUCT_USER=técnico"), 0);
#else
    ASSERT_EQ(setenv("TREVALO_PRODUCT_USER", "técnico", 1), 0);
#endif
    const auto s = Settings::carregar({});
#ifdef _WIN32
    _wputenv(L"TREVALO_PRODUCT_USER=");
#else
    unsetenv("TREVALO_PRODUCT_USER");
#endif
    EXPECT_EQ(s.PRODUCT_LOGIN_USER, "técnico");
}

TEST(SettingsFile, ShippedFileCarriesTheDefaultAccounts) {
    const auto s = Settings::carregar(std::filesystem::path(TREVALO_SOURCE_DIR) / "Trevalo.ini",
                                      [](const char*) { return std::nullopt; });
    EXPECT_EQ(s.FTP_DEFAULT_USER, "xmlvyst.zusry");
    EXPECT_EQ(s.FTP_DEFAULT_PASS, "qh41nr73");
    EXPECT_EQ(s.PRODUCT_LOGIN_USER, "tolvipa");
    EXPECT_EQ(s.PRODUCT_LOGIN_PASS, "tolvipa");
    EXPECT_FALSE(s.FTP_HOST.empty());
    EXPECT_FALSE(s.DOWNLOAD_HOST.empty());
}

}  // namespace trevalo::test
