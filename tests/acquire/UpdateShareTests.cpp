// The update folder, its share on the simulated machine, and the download that follows.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "acquire/AcquireFixtures.h"
#include "acquire/UpdateShare.h"
#include "base/Errors.h"
#include "run/RunFacts.h"

namespace trevalo::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Checks how the update folder is created and shared, and how the outcome of sharing affects the
// download that follows. The full step, _etapa_baixar_instalacao_atualizacao, shares and then
// downloads; criaPastaAtualiza is also called alone to see its own answer, and
// baixarArquivosParaEstaMaquina downloads without sharing. A refused or conflicting share is
// logged and the download still goes on, while a folder that cannot be created ends both entry
// points with an exception. The tests clear events between runs, so that logs() shows just the
// latest one.
const char* const CAMINHO_NA_REDE = "O caminho da pasta Atualiza na rede é:\n\\\\SERVIDOR\\Atualiza";
const char* const JA_COMPARTILHADA = "A pasta Atualiza já está compartilhada. Prosseguindo com o download dos arquivos.";

class UpdateShareTest : public HttpsTest {
protected:
    void SetUp() override {
        HttpsTest::SetUp();
        // Each test begins without the folder, so one that needs it already there has to create
        // it.
        fs::remove_all(onDriveC("C:\\Reruzire"));
        publicarVersao("instalador", "atualizacao");
    }
    // The folder and share messages, without the download's own.
    std::vector<std::string> mensagensDaPasta() const {
        std::vector<std::string> r;
        // The match is case-sensitive: "Baixando o arquivo de atualização." has no capital
        // "Atualiza" and is dropped, while JA_COMPARTILHADA passes because its "arquivos" is not
        // followed by " de".
        for (const auto& l : logs())
            if (l.find("Atualiza") != std::string::npos && l.find("arquivo de") == std::string::npos) r.push_back(l);
        return r;
    }
};

TEST_F(UpdateShareTest, FirstRunCreatesAndSharesTheFolderThenDownloads) {
    EXPECT_TRUE(_etapa_baixar_instalacao_atualizacao());

    EXPECT_TRUE(fs::is_directory(onDriveC("C:\\Reruzire\\Atualiza")));
    const auto share = sim().shares().find("Atualiza");
    ASSERT_TRUE(share.has_value());
    EXPECT_EQ(share->info.netname, "Atualiza");
    EXPECT_EQ(share->info.type, 0u);
    EXPECT_EQ(share->info.remark, "Pasta compartilhada Atualiza");
    EXPECT_EQ(share->info.permissions, 0u);
    EXPECT_EQ(share->info.maxUses, -1);
    EXPECT_EQ(share->info.currentUses, 0u);
    // Compared as text, so the share must be registered with forward slashes, exactly as written
    // here.
    EXPECT_EQ(share->info.path, "C:/Reruzire/Atualiza");
    EXPECT_FALSE(share->info.passwd.has_value());
    ASSERT_TRUE(share->security.has_value());
    EXPECT_TRUE(share->security->daclPresent);
    EXPECT_FALSE(share->security->daclDefaulted);
    // The size is asserted before entry 0 is read, and it also proves that no second entry grants
    // or denies anything more.
    ASSERT_EQ(share->security->dacl.size(), 1u);
    EXPECT_EQ(share->security->dacl[0].sid, "S-1-1-0");
    EXPECT_EQ(share->security->dacl[0].accessMask, 0x10000000u);
    EXPECT_EQ(share->security->dacl[0].flags, 0u);

    ASSERT_FALSE(logs().empty());
    // First and last messages together fix the order: the share is announced before the download
    // reports anything.
    EXPECT_EQ(logs().front(), CAMINHO_NA_REDE);
    EXPECT_EQ(logs().back(), "O arquivo de atualização foi baixado com sucesso!");
    EXPECT_EQ(readFile(atualiza("Instala.exe")), "instalador");
}

TEST_F(UpdateShareTest, SecondRunSaysTheFolderIsAlreadySharedAndTakesTheDownloadsResult) {
    ASSERT_TRUE(_etapa_baixar_instalacao_atualizacao());
    events.clear();

    EXPECT_TRUE(_etapa_baixar_instalacao_atualizacao());
    EXPECT_THAT(mensagensDaPasta(), ElementsAre(JA_COMPARTILHADA));

    // The download's result is the step's.
    events.clear();
    fs::remove(raiz_ / "instalacao/contabil/index.html");
    // A listing with just the parent link offers no release folder, so the download fails. The
    // step must then return false, even though the share itself was fine.
    pagina("instalacao/contabil/index.html", listagem({"../"}));
    EXPECT_FALSE(_etapa_baixar_instalacao_atualizacao());
    EXPECT_EQ(logs().front(), JA_COMPARTILHADA);
}

// After sharing (and on a second run, the share already there), each setting that would keep a
// workstation out is a warning saying what to change; what Windows could not tell warns of nothing.
TEST_F(UpdateShareTest, WhatWouldKeepAWorkstationOutOfTheShareIsAWarningSayingWhatToChange) {
    using Alcance = platform::ShareReach;
    struct Caso {
        const char* nome;
        Alcance alcance;
        std::vector<std::string> avisos;  // a phrase of each, in order
    };
    // The three values of alcance are, in order, public network, firewall blocking and password
    // protection. An unknown value adds no warning and does not hide another one: {false, nullopt,
    // true} still gives the password warning alone.
    const Caso casos[] = {
        {"tudo certo", {false, false, false}, {}},
        {"nada se sabe", {std::nullopt, std::nullopt, std::nullopt}, {}},
        {"rede pública", {true, false, false}, {"está como Pública"}},
        {"firewall", {false, true, false}, {"Compartilhamento de Arquivos e Impressoras estão desativadas"}},
        {"senha em grupo de trabalho", {false, std::nullopt, true}, {"compartilhamento protegido por senha ativado"}},
        {"os três", {true, true, true}, {"Pública", "Firewall", "protegido por senha"}},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        sim().shares().setReach(c.alcance);
        // The first pass starts with the folder removed and the second on what the first left
        // behind; both must give the same warnings.
        for (const bool segunda : {false, true}) {
            SCOPED_TRACE(segunda ? "já compartilhada" : "compartilhada agora");
            if (!segunda) fs::remove_all(onDriveC("C:\\Reruzire"));
            events.clear();
            // Discards facts left by the previous pass, so that those taken after the step belong
            // to it alone.
            retirarFatos();
            EXPECT_TRUE(_etapa_baixar_instalacao_atualizacao());
            std::vector<std::string> noLog;
            // rfind limited to position 0 is a prefix test, so "AVISO: " in the middle of a
            // message does not count.
            for (const auto& l : logs())
                if (l.rfind("AVISO: ", 0) == 0) noLog.push_back(l);
            std::vector<FatoDaExecucao> avisos;
            for (const auto& f : retirarFatos())
                if (f.aviso) avisos.push_back(f);
            // Both counts are asserted before the loop indexes the lists. In the rows that expect
            // no warning, they are the whole check.
            ASSERT_EQ(noLog.size(), c.avisos.size());
            ASSERT_EQ(avisos.size(), c.avisos.size());
            for (std::size_t i = 0; i < c.avisos.size(); ++i) {
                EXPECT_THAT(noLog[i], HasSubstr(c.avisos[i]));
                EXPECT_THAT(noLog[i], HasSubstr("\\\\SERVIDOR\\Atualiza"));
                // Log lines and facts must pair up in the same order, the log adding just the
                // prefix.
                EXPECT_EQ(noLog[i], "AVISO: " + avisos[i].texto);
                EXPECT_EQ(avisos[i].assunto, "Compartilhamento");
            }
        }
    }
}

// The two refusals strike at different moments: recusarAdd stops NetShareAdd, so no share exists
// afterwards, while recusarSeguranca stops the later NetShareSetInfo, so the share remains. The
// field compartilhada holds which of the two is expected.
struct CasoDeCompartilhamento {
    const char* nome;
    bool recusarAdd, recusarSeguranca;
    std::string mensagem;
    bool compartilhada;
};
// Cases print as their name (gtest's output and the test names).
void PrintTo(const CasoDeCompartilhamento& c, std::ostream* os) { *os << c.nome; }

class FalhaDeCompartilhamentoTest : public UpdateShareTest,
                                    public ::testing::WithParamInterface<CasoDeCompartilhamento> {};

TEST_P(FalhaDeCompartilhamentoTest, LogsTheSystemsReasonAndStillDownloads) {
    const auto& caso = GetParam();
    sim().shares().refuseAdds(caso.recusarAdd);
    sim().shares().refuseSecurity(caso.recusarSeguranca);

    // A refusal by the system is a false result with one logged message, not an exception.
    EXPECT_FALSE(criaPastaAtualiza());
    EXPECT_THAT(logs(), ElementsAre(caso.mensagem));
    EXPECT_EQ(sim().shares().find("Atualiza").has_value(), caso.compartilhada);
    if (caso.compartilhada) {
        // The share was added before its permissions were refused, so it is there without a
        // security descriptor.
        EXPECT_FALSE(sim().shares().find("Atualiza")->security.has_value());
    }

    events.clear();
    // The refusals are still in force here, so this shows that the step succeeds on the download's
    // result alone.
    EXPECT_TRUE(_etapa_baixar_instalacao_atualizacao()) << ::testing::PrintToString(logs());
    EXPECT_EQ(readFile(atualiza("Atualiza_02.exe")), "atualizacao");
}

INSTANTIATE_TEST_SUITE_P(
    Recusas, FalhaDeCompartilhamentoTest,
    ::testing::Values(
        CasoDeCompartilhamento{"noRightToShare", true, false,
                               "Não foi possível compartilhar a pasta Atualiza na rede. Erro: NetShareAdd falhou com o "
                               "código 5: Acesso negado.",
                               false},
        CasoDeCompartilhamento{"permissionsRefused", false, true,
                               "Não foi possível compartilhar a pasta Atualiza na rede. Erro: NetShareSetInfo falhou "
                               "com o código 5: Acesso negado.",
                               true}),
    [](const auto& info) { return std::string(info.param.nome); });

// A share "Atualiza" that exists before the run: told by NetShareAdd's code (the system's message
// may be in any language), then by the folder it publishes.
struct CasoDeJaCompartilhada {
    const char* nome;
    std::string pastaExistente;
    bool mensagensEmIngles;
    bool compartilhou;  // criaPastaAtualiza's answer
    std::string mensagem;
};
void PrintTo(const CasoDeJaCompartilhada& c, std::ostream* os) { *os << c.nome; }

class JaCompartilhadaTest : public UpdateShareTest, public ::testing::WithParamInterface<CasoDeJaCompartilhada> {};

TEST_P(JaCompartilhadaTest, SameFolderGoesOnAnotherFolderFailsNamingBoth) {
    const auto& caso = GetParam();
    sim().shares().setMessagesInEnglish(caso.mensagensEmIngles);
    sim().files().createDirectories(caso.pastaExistente);
    // The name is registered in capitals, yet the lookups by "Atualiza" below must find it: share
    // names are matched without regard to case.
    sim().shares().netShareAdd({.netname = "ATUALIZA", .path = caso.pastaExistente});

    EXPECT_TRUE(_etapa_baixar_instalacao_atualizacao());
    EXPECT_THAT(mensagensDaPasta(), ElementsAre(caso.mensagem));
    // The existing share is left as it was; the download went on either way.
    EXPECT_EQ(sim().shares().find("Atualiza")->info.path, caso.pastaExistente);
    EXPECT_EQ(readFile(atualiza("Atualiza_02.exe")), "atualizacao");

    events.clear();
    // For the same state that the step reported as JA_COMPARTILHADA, the direct call throws
    // WindowsCallError; with a share on another folder it returns false. A caller of
    // criaPastaAtualiza has to handle both.
    if (caso.compartilhou) {
        EXPECT_THROW(criaPastaAtualiza(), WindowsCallError);
    } else {
        EXPECT_FALSE(criaPastaAtualiza());
    }
}

// Folders are compared as Windows paths, not as text: "c:\\reruzire\\ATUALIZA\\" counts as the
// same folder despite its case, slashes and trailing separator. "Atualiza2019" begins with the
// expected path and must still count as another folder, so a prefix comparison would fail here.
INSTANTIATE_TEST_SUITE_P(
    Casos, JaCompartilhadaTest,
    ::testing::Values(
        CasoDeJaCompartilhada{"sameFolderPortuguese", "C:/Reruzire/Atualiza", false, true, JA_COMPARTILHADA},
        CasoDeJaCompartilhada{"sameFolderEnglishSystem", "C:/Reruzire/Atualiza", true, true, JA_COMPARTILHADA},
        CasoDeJaCompartilhada{"sameFolderWrittenAsWindowsKeepsIt", "c:\\reruzire\\ATUALIZA\\", true, true,
                              JA_COMPARTILHADA},
        CasoDeJaCompartilhada{
            "anotherFolder", "C:\\Reruzire\\Atualiza2019", true, false,
            "Não foi possível compartilhar a pasta Atualiza na rede. Erro: o compartilhamento 'Atualiza' já existe e "
            "aponta para 'C:\\Reruzire\\Atualiza2019', não para 'C:\\Reruzire\\Atualiza'. Verifique as pastas "
            "compartilhadas desta máquina (compmgmt.msc) e remova ou corrija o compartilhamento 'Atualiza'."}),
    [](const auto& info) { return std::string(info.param.nome); });

TEST_F(UpdateShareTest, ExistingFolderIsFine) {
    sim().files().createDirectories("C:\\Reruzire\\Atualiza");
    // The old file shows that an existing folder is reused with its contents, not emptied or
    // recreated.
    writeFile(atualiza("antigo.txt"), "fica");
    EXPECT_TRUE(criaPastaAtualiza());
    EXPECT_THAT(logs(), ElementsAre(CAMINHO_NA_REDE));
    EXPECT_EQ(readFile(atualiza("antigo.txt")), "fica");
}

TEST_F(UpdateShareTest, FileInTheWayOfTheFolderFailsBothEntryPointsBeforeAnyDownload) {
    // A plain file takes the folder's name, so the folder cannot be created.
    writeFile(onDriveC("C:\\Reruzire") / "Atualiza", "um arquivo");

    EXPECT_THROW(_etapa_baixar_instalacao_atualizacao(), WindowsCallError);
    EXPECT_THROW(baixarArquivosParaEstaMaquina(), WindowsCallError);
    EXPECT_TRUE(logs().empty());
    // No request reached the server, which proves that the folder is dealt with before the network
    // is used.
    EXPECT_TRUE(servidor_->pedidos().empty());
    EXPECT_FALSE(sim().shares().find("Atualiza").has_value());
}

TEST_F(UpdateShareTest, DownloadForThisMachineDoesNotShare) {
    EXPECT_TRUE(baixarArquivosParaEstaMaquina());
    EXPECT_FALSE(sim().shares().find("Atualiza").has_value());
    EXPECT_EQ(readFile(atualiza("Instala.exe")), "instalador");
    // An empty ElementsAre accepts just an empty list, so not even a message about the share may
    // appear.
    EXPECT_THAT(mensagensDaPasta(), ElementsAre());
}

}  // namespace
}  // namespace trevalo::test
