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

// Trevalo.ini as Notepad saves it in each of its encodings: the same settings, accents whole.
TEST(SettingsFile, EveryEncodingNotepadSavesReadsTheSame) {
    const std::u16string texto = u"; configuração\r\nFTP_DEFAULT_USER = técnico.contábil\r\nPRODUCT_LOGIN_PASS=S€nha ção\r\n"
                                 u"DOWNLOAD_HOST=downloads.exemplo\r\n";
    auto utf16 = [&](bool bigEndian) {
        std::string b = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
        for (char16_t c : texto) {
            const char alto = static_cast<char>(c >> 8), baixo = static_cast<char>(c & 0xFF);
            b += bigEndian ? alto : baixo;
            b += bigEndian ? baixo : alto;
        }
        return b;
    };
    auto cp1252 = [&] {
        std::string b;
        for (char16_t c : texto) b += c == u'€' ? '\x80' : static_cast<char>(c);
        return b;
    };
    const std::string utf8 = "; configuração\r\nFTP_DEFAULT_USER = técnico.contábil\r\nPRODUCT_LOGIN_PASS=S€nha ção\r\n"
                             "DOWNLOAD_HOST=downloads.exemplo\r\n";
    const std::vector<std::pair<const char*, std::string>> casos = {
        {"UTF-8", utf8},
        {"UTF-8 com BOM", "\xEF\xBB\xBF" + utf8},
        {"Unicode (UTF-16 LE)", utf16(false)},
        {"Unicode big endian", utf16(true)},
        {"ANSI (1252)", cp1252()},
    };
    for (const auto& [nome, bytes] : casos) {
        TempDir pasta;
        writeFile(pasta.path() / "Trevalo.ini", bytes);
        const auto s = Settings::carregar(pasta.path() / "Trevalo.ini",
                                          [](const char*) -> std::optional<std::string> { return std::nullopt; });
        EXPECT_EQ(s.FTP_DEFAULT_USER, "técnico.contábil") << nome;
        EXPECT_EQ(s.PRODUCT_LOGIN_PASS, "S€nha ção") << nome;
        EXPECT_EQ(s.DOWNLOAD_HOST, "downloads.exemplo") << nome;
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
