// The server flow's first two steps, as the worker calls them, against local FTP and HTTPS
// servers on the simulated machine.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "acquire/AcquireFixtures.h"
#include "engine/Flows.h"

namespace trevalo::test {
namespace {

using ::testing::ElementsAre;

// Runs the first two steps of _fluxo_servidor one after the other and checks what they leave on
// the simulated drive, among the shares and in the log. The fixture adds an FTP server to what
// HttpsTest sets up and points the settings at it, so the database comes over FTP and the
// installers over HTTPS. The test publishes both sources before it asks for the flow, then expects
// the messages in the order the steps ran.
class ServerFlowTest : public HttpsTest {
protected:
    void SetUp() override {
        HttpsTest::SetUp();
        fs::remove_all(onDriveC("C:\\Reruzire"));
        ftpRaiz_ = root_.path() / "ftp";
        fs::create_directories(ftpRaiz_);
        ftp_ = std::make_unique<FtpServer>(ftpRaiz_, "conta", "s3nha:@", root_.path() / "ftp.json");
        // Starts from a copy of the current settings and changes only the FTP fields, so what the
        // base fixture configured stays in force for the HTTPS step.
        Settings s = settings();
        s.FTP_HOST = ftp_->host();
        s.FTP_DEFAULT_USER = "conta";
        s.FTP_DEFAULT_PASS = "s3nha:@";
        definirSettings(s);
    }
    void TearDown() override {
        // The server's folder and its JSON file lie under root_, so it is destroyed before the
        // base fixture tears down.
        ftp_.reset();
        HttpsTest::TearDown();
    }
    fs::path ftpRaiz_;
    std::unique_ptr<FtpServer> ftp_;
};

TEST_F(ServerFlowTest, FirstTwoStepsFetchTheDatabaseAndTheInstallers) {
    const fs::path fonte = root_.path() / "fonte";
    writeFile(fonte / "SOLVENA.FDB", bytes(50'000, 'd'));
    fs::create_directories(ftpRaiz_ / "clientes/temporario/4321");
    // zip runs inside fonte, so the entry is stored as plain SOLVENA.FDB; a full path would put
    // folders in the entry, and the database would not unpack straight into Dados.
    ASSERT_EQ(executar({"/usr/bin/env", "-C", fonte.string(), "/usr/bin/zip", "-q",
                        (ftpRaiz_ / "clientes/temporario/4321/backup.zip").string(), "SOLVENA.FDB"}),
              0);
    publicarVersao(bytes(120'000, 'i'), bytes(80'000, 'u'));

    const auto fluxo = _fluxo_servidor("4321");
    // A shorter flow must stop the test here, because entries 0 and 1 are read next; further steps
    // are allowed.
    ASSERT_GE(fluxo.size(), 2u);
    EXPECT_EQ(fluxo[0].nome, "Baixar arquivo de Banco de Dados");
    EXPECT_EQ(fluxo[1].nome, "Baixar arquivos de Instalação e Atualização");

    EXPECT_TRUE(fluxo[0].func()) << ::testing::PrintToString(logs());
    EXPECT_TRUE(fluxo[1].func()) << ::testing::PrintToString(logs());

    // Compared whole but not printed: a mismatch would print hundreds of kilobytes.
    EXPECT_TRUE(readFile(onDriveC("C:\\Reruzire\\Dados\\SOLVENA.FDB")) == bytes(50'000, 'd'));
    EXPECT_TRUE(readFile(atualiza("Instala.exe")) == bytes(120'000, 'i'));
    EXPECT_TRUE(readFile(atualiza("Atualiza_02.exe")) == bytes(80'000, 'u'));
    ASSERT_TRUE(sim().shares().find("Atualiza").has_value());
    EXPECT_THAT(logs(), ElementsAre("Arquivo backup.zip baixado com sucesso para C:\\Reruzire\\Dados\\backup.zip",
                                    "Arquivo C:\\Reruzire\\Dados\\backup.zip descompactado com sucesso.",
                                    "O caminho da pasta Atualiza na rede é:\n\\\\SERVIDOR\\Atualiza",
                                    "Baixando o arquivo de instalação.",
                                    "O arquivo de instalação foi baixado com sucesso!",
                                    "Baixando o arquivo de atualização.",
                                    "O arquivo de atualização foi baixado com sucesso!"));
    // The run log holds the same messages, and never the account's password.
    const auto noLog = runLogMessages();
    EXPECT_NE(std::find(noLog.begin(), noLog.end(), "O arquivo de atualização foi baixado com sucesso!"), noLog.end());
    EXPECT_EQ(runLogBytes().find("s3nha:@"), std::string::npos);
}

}  // namespace
}  // namespace trevalo::test
