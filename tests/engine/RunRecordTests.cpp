// The run's record on the machine: what it holds comes back as it was, a record cut short is no
// record, and a write that fails leaves the record before it whole.
#include <gtest/gtest.h>

#include <filesystem>

#include "run/RunRecord.h"
#include "support/SimMachineTest.h"

namespace trevalo::test {
namespace {

namespace fs = std::filesystem;

RegistroDaExecucao exemplo() {
    RegistroDaExecucao r;
    r.versao = "1.1.0";
    r.perfil = "servidor";
    // Values with the record's own separators in them.
    r.codigo = "12|34%0A\nx";
    r.inicio = 1'797'000'000;
    r.etapas = {{"Baixar arquivo de Banco de Dados", "concluida", 1'797'000'090,
                 {{"C:\\Reruzire\\Dados\\base|1.zip", TipoDeixado::Baixado, 40'123, std::string(64, 'a')},
                  {"C:\\Reruzire\\Dados\\contabil.db", TipoDeixado::Presente, -1, ""},
                  {"C:\\Reruzire\\Dados\\Contábil", TipoDeixado::Pasta, -1, ""}},
                 {{"Banco de dados", "Arquivo base|1.zip baixado.\nLinha 2", "C:\\Reruzire\\Dados\\base|1.zip"},
                  {"Banco de dados", "Descompactado em C:\\Reruzire\\Dados.", ""},
                  {".NET Framework 3.5", "Ativado; o Windows precisa ser reiniciado.", "", true}}},
                {"Baixar arquivos de Instalação e Atualização", "falhou", 1'797'000'100, {}, {}},
                {"Instalar Servidor", "pendente", 0, {}, {}}};
    r.parciais = {{"C:\\Reruzire\\Atualiza/parcial.instalador", "https://h/instalacao/contabil/8.1/Instala.exe", 70'000,
                   "", "\"abc|1\"", "Tue, 15 Dec 2026 10:00:00 GMT"},
                  {"C:\\Reruzire\\Dados\\base|1.zip", "ftp://h:21/clientes/temporario/1/base|1.zip", 40'123,
                   "20261215100000", "", ""}};
    return r;
}

void esperarIgual(const RegistroDaExecucao& a, const RegistroDaExecucao& b) {
    EXPECT_EQ(a.versao, b.versao);
    EXPECT_EQ(a.perfil, b.perfil);
    EXPECT_EQ(a.codigo, b.codigo);
    EXPECT_EQ(a.inicio, b.inicio);
    EXPECT_EQ(a.concluida, b.concluida);
    ASSERT_EQ(a.etapas.size(), b.etapas.size());
    for (std::size_t i = 0; i < a.etapas.size(); ++i) {
        EXPECT_EQ(a.etapas[i].nome, b.etapas[i].nome);
        EXPECT_EQ(a.etapas[i].desfecho, b.etapas[i].desfecho);
        EXPECT_EQ(a.etapas[i].quando, b.etapas[i].quando);
        ASSERT_EQ(a.etapas[i].deixou.size(), b.etapas[i].deixou.size());
        for (std::size_t k = 0; k < a.etapas[i].deixou.size(); ++k) {
            EXPECT_EQ(a.etapas[i].deixou[k].caminho, b.etapas[i].deixou[k].caminho);
            EXPECT_EQ(a.etapas[i].deixou[k].tipo, b.etapas[i].deixou[k].tipo);
            EXPECT_EQ(a.etapas[i].deixou[k].tamanho, b.etapas[i].deixou[k].tamanho);
            EXPECT_EQ(a.etapas[i].deixou[k].sha256, b.etapas[i].deixou[k].sha256);
        }
        ASSERT_EQ(a.etapas[i].fatos.size(), b.etapas[i].fatos.size());
        for (std::size_t k = 0; k < a.etapas[i].fatos.size(); ++k) {
            EXPECT_EQ(a.etapas[i].fatos[k].assunto, b.etapas[i].fatos[k].assunto);
            EXPECT_EQ(a.etapas[i].fatos[k].texto, b.etapas[i].fatos[k].texto);
            EXPECT_EQ(a.etapas[i].fatos[k].arquivo, b.etapas[i].fatos[k].arquivo);
            EXPECT_EQ(a.etapas[i].fatos[k].reinicio, b.etapas[i].fatos[k].reinicio);
        }
    }
    ASSERT_EQ(a.parciais.size(), b.parciais.size());
    for (std::size_t i = 0; i < a.parciais.size(); ++i) {
        EXPECT_EQ(a.parciais[i].arquivo, b.parciais[i].arquivo);
        EXPECT_EQ(a.parciais[i].origem, b.parciais[i].origem);
        EXPECT_EQ(a.parciais[i].total, b.parciais[i].total);
        EXPECT_EQ(a.parciais[i].dataNoServidor, b.parciais[i].dataNoServidor);
        EXPECT_EQ(a.parciais[i].etag, b.parciais[i].etag);
        EXPECT_EQ(a.parciais[i].ultimaModificacao, b.parciais[i].ultimaModificacao);
    }
}

class RunRecordOnTheMachine : public SimMachineTest {};

TEST(RunRecordText, EveryValueComesBackAndEveryCutShortTextIsNoRecord) {
    const std::string texto = serializarRegistro(exemplo());
    const auto lido = registroDeTexto(texto);
    ASSERT_TRUE(lido);
    esperarIgual(*lido, exemplo());
    EXPECT_EQ(lido->etapaARetomar(), 1u);
    // A file torn at any byte (what a write in place could leave after a power cut) is refused,
    // never read as a shorter run.
    for (std::size_t n = 0; n + 1 < texto.size(); ++n)
        EXPECT_FALSE(registroDeTexto(texto.substr(0, n))) << n << ": " << texto.substr(0, n);
}

// A record that is there but cannot be read is named to the technician, with why, and is never
// taken for no record at all.
TEST_F(RunRecordOnTheMachine, ARecordThatCannotBeReadIsNamedWithWhy) {
    const std::string bom = serializarRegistro(exemplo());
    const std::pair<std::string, std::string> casos[] = {
        {"TREVALO-REGISTRO 1\nperfil=servidor\ncodigo=1\nconcluida=0\nfim\n",
         "foi gravado por outra versão do Trevalo, num formato que esta versão não lê (TREVALO-REGISTRO 1)"},
        {bom.substr(0, bom.size() / 2), "está incompleto (a gravação foi interrompida)"},
        {"TREVALO-REGISTRO 2\nversao=1.1.0\netapa=talvez|Instalar Servidor|0\nfim\n", "está corrompido (linha 3)"},
        {"\x89PNG\r\n", "não é um registro do Trevalo ou está corrompido"},
    };
    for (const auto& [texto, razao] : casos) {
        writeFile(onDriveC(CAMINHO_DO_REGISTRO), texto);
        std::string problema;
        EXPECT_FALSE(lerRegistro(&problema));
        EXPECT_EQ(problema, "O registro da execução anterior (C:\\ProgramData\\Trevalo\\Trevalo-execucao.txt) " + razao +
                                ": a execução anterior não pode ser retomada. Uma nova execução o substitui.");
    }
    fs::remove(onDriveC(CAMINHO_DO_REGISTRO));
    std::string problema = "x";
    EXPECT_FALSE(lerRegistro(&problema));
    EXPECT_EQ(problema, "");  // no record is no problem
}

// A new run's record replaces the one on the machine only once the run changes something: a run
// refused before it did anything leaves the earlier run resumable.
TEST_F(RunRecordOnTheMachine, ANewRunReplacesTheRecordOnlyOnceItChangesTheMachine) {
    gravarRegistro(exemplo());
    RegistroDaExecucao nova;
    nova.perfil = "servidor";
    nova.codigo = "999";
    nova.etapas = {{"Baixar arquivo de Banco de Dados", "pendente", 0, {}, {}}};
    abrirRegistroDaExecucao(nova, false);
    atualizarRegistro([](RegistroDaExecucao& r) { r.etapas[0].desfecho = "falhou"; }, false);
    ASSERT_TRUE(lerRegistro());
    EXPECT_EQ(lerRegistro()->codigo, exemplo().codigo);
    anotarDownloadParcial({"C:\\Reruzire\\Dados\\a.zip", "ftp://h/a.zip", 10, "20261215100000", "", ""});
    ASSERT_TRUE(lerRegistro());
    EXPECT_EQ(lerRegistro()->codigo, "999");
    EXPECT_EQ(lerRegistro()->etapas[0].desfecho, "falhou");
    fecharRegistroDaExecucao();
}

TEST(RunRecordText, OnlyARunThatDidNotEndWellIsTakenUp) {
    RegistroDaExecucao r = exemplo();
    EXPECT_EQ(r.etapaARetomar(), 1u);
    r.etapas[1].desfecho = "concluida";
    EXPECT_EQ(r.etapaARetomar(), 2u);  // a crash left the third step pending
    r.concluida = true;
    EXPECT_FALSE(r.etapaARetomar());
    r.concluida = false;
    for (auto& e : r.etapas) e.desfecho = "concluida";
    EXPECT_FALSE(r.etapaARetomar());
}

TEST_F(RunRecordOnTheMachine, LivesOnDriveCAndAFailedWriteLeavesTheOneBeforeIt) {
    EXPECT_FALSE(lerRegistro());
    gravarRegistro(exemplo());
    EXPECT_TRUE(fs::is_regular_file(driveC_ / "ProgramData" / "Trevalo" / "Trevalo-execucao.txt"));
    ASSERT_TRUE(lerRegistro());
    esperarIgual(*lerRegistro(), exemplo());

    // The next write cannot be made (a folder stands where its temporary file goes): it fails,
    // and the record on the machine is still the one before, whole.
    fs::create_directories(onDriveC(std::string(CAMINHO_DO_REGISTRO) + ".novo") / "x");
    RegistroDaExecucao outro = exemplo();
    outro.etapas[1].desfecho = "concluida";
    EXPECT_ANY_THROW(gravarRegistro(outro));
    ASSERT_TRUE(lerRegistro());
    esperarIgual(*lerRegistro(), exemplo());
}

TEST_F(RunRecordOnTheMachine, AnAntivirusHoldingTheRecordIsWaitedForWithinItsBound) {
    // An antivirus holds the record while the next one replaces it: a hold that ends within the
    // bound is waited for (virtual time) and the new record takes its place; one that does not end
    // fails the write, and the record before it is still there, whole.
    struct Caso { double segundos; unsigned long codigo; bool gravado; };
    for (const Caso c : {Caso{12, 32, true}, Caso{12, 5, true}, Caso{3600, 32, false}}) {
        SCOPED_TRACE(testing::Message() << c.segundos << " s, código " << c.codigo);
        gravarRegistro(exemplo());
        RegistroDaExecucao outro = exemplo();
        outro.etapas[1].desfecho = "concluida";
        sim().files().holdFile(CAMINHO_DO_REGISTRO, c.segundos, c.codigo);
        const double inicio = clock().now();
        if (c.gravado) {
            EXPECT_NO_THROW(gravarRegistro(outro));
            EXPECT_GE(clock().now() - inicio, c.segundos);
        } else {
            EXPECT_ANY_THROW(gravarRegistro(outro));
        }
        ASSERT_TRUE(lerRegistro());
        esperarIgual(*lerRegistro(), c.gravado ? outro : exemplo());
        sim().files().holdFile(CAMINHO_DO_REGISTRO, 0);
    }
}

// A record the run cannot replace for good (a folder this user may not write in) costs the run
// one wait of the bound, not one at every later change.
TEST_F(RunRecordOnTheMachine, ARecordThatCannotBeReplacedIsWaitedForOnceARun) {
    gravarRegistro(exemplo());
    sim().files().holdFile(CAMINHO_DO_REGISTRO, 3600, 5);
    const double inicio = clock().now();
    abrirRegistroDaExecucao(exemplo(), true);
    EXPECT_GE(clock().now() - inicio, 60.0);
    const double depois = clock().now();
    for (int i = 0; i < 3; ++i) atualizarRegistro([](RegistroDaExecucao& r) { r.etapas[1].desfecho = "falhou"; });
    EXPECT_LT(clock().now() - depois, 1.0);
    fecharRegistroDaExecucao();
    ASSERT_TRUE(lerRegistro());
    esperarIgual(*lerRegistro(), exemplo());
}

TEST_F(RunRecordOnTheMachine, APartialDownloadIsOfferedOnlyToAResumedRun) {
    writeFile(onDriveC("C:\\Reruzire\\Dados\\a.zip"), "abc");
    abrirRegistroDaExecucao(exemplo(), false);
    anotarDownloadParcial({"C:\\Reruzire\\Dados\\a.zip", "ftp://h/a.zip", 10, "20261215100000", "", ""});
    EXPECT_FALSE(downloadParcial("C:\\Reruzire\\Dados\\a.zip"));  // a new run never continues a file
    fecharRegistroDaExecucao();

    const auto gravado = lerRegistro();
    ASSERT_TRUE(gravado);
    abrirRegistroDaExecucao(*gravado, true);
    const auto p = downloadParcial("c:\\reruzire\\dados\\A.ZIP");  // Windows names, any case
    ASSERT_TRUE(p);
    EXPECT_EQ(p->origem, "ftp://h/a.zip");
    EXPECT_EQ(p->total, 10);
    EXPECT_EQ(p->dataNoServidor, "20261215100000");
    concluirDownloadParcial("C:\\Reruzire\\Dados\\a.zip");
    EXPECT_FALSE(downloadParcial("C:\\Reruzire\\Dados\\a.zip"));
    fecharRegistroDaExecucao();
    ASSERT_TRUE(lerRegistro());
    EXPECT_EQ(lerRegistro()->parciais.size(), 2u);  // the example's own, not the ended one
}

// A download is the same only with its size and SHA-256; what was unpacked only has to be there
// (the product's database server changes its files once it opens them); a folder has to exist.
TEST_F(RunRecordOnTheMachine, WhatAStepLeftIsCheckedByItsKind) {
    writeFile(onDriveC("C:\\Reruzire\\Dados\\base.zip"), std::string(100, 'z'));
    writeFile(onDriveC("C:\\Reruzire\\Dados\\contabil.db"), std::string(50, 'd'));
    fs::create_directories(onDriveC("C:\\Reruzire\\Dados\\Pasta"));
    _registrar_baixado("C:\\Reruzire\\Dados\\base.zip", 100, "sha-do-zip");
    _registrar_deixado("C:\\Reruzire\\Dados\\contabil.db");
    _registrar_deixado("C:\\Reruzire\\Dados\\Pasta");
    const auto deixou = retirarDeixados();
    ASSERT_EQ(deixou.size(), 3u);
    EXPECT_EQ(deixou[0].tipo, TipoDeixado::Baixado);
    EXPECT_EQ(deixou[1].tipo, TipoDeixado::Presente);
    EXPECT_EQ(deixou[2].tipo, TipoDeixado::Pasta);
    EXPECT_TRUE(retirarDeixados().empty());
    std::string sha = "sha-do-zip";
    const Sha256DeArquivo lerSha = [&](const std::string&) { return std::optional<std::string>(sha); };
    EXPECT_FALSE(oQueMudou(deixou, lerSha));

    writeFile(onDriveC("C:\\Reruzire\\Dados\\contabil.db"), std::string(80, 'e'));
    EXPECT_FALSE(oQueMudou(deixou, lerSha)) << "the database the product opened is still there";
    sha = "outro";
    EXPECT_EQ(oQueMudou(deixou, lerSha).value_or(""),
              "C:\\Reruzire\\Dados\\base.zip mudou de conteúdo (o SHA-256 não é mais o do download)");
    sha = "sha-do-zip";
    writeFile(onDriveC("C:\\Reruzire\\Dados\\base.zip"), std::string(60, 'z'));
    EXPECT_EQ(oQueMudou(deixou, lerSha).value_or(""),
              "C:\\Reruzire\\Dados\\base.zip mudou de tamanho (100 bytes antes, 60 agora)");
    writeFile(onDriveC("C:\\Reruzire\\Dados\\base.zip"), std::string(100, 'z'));
    fs::remove(onDriveC("C:\\Reruzire\\Dados\\contabil.db"));
    EXPECT_EQ(oQueMudou(deixou, lerSha).value_or(""), "C:\\Reruzire\\Dados\\contabil.db não existe mais");
    writeFile(onDriveC("C:\\Reruzire\\Dados\\contabil.db"), "");
    fs::remove_all(onDriveC("C:\\Reruzire\\Dados\\Pasta"));
    EXPECT_EQ(oQueMudou(deixou, lerSha).value_or(""), "C:\\Reruzire\\Dados\\Pasta não existe mais");
}

}  // namespace
}  // namespace trevalo::test
