// The run's record on the machine: what it holds comes back as it was, a record cut short is no
// record, and a write that fails leaves the record before it whole.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/RunRecord.h"
#include "support/SimMachineTest.h"

namespace trevalo::test {
namespace {

namespace fs = std::filesystem;

RegistroDaExecucao exemplo() {
    RegistroDaExecucao r;
    r.perfil = "servidor";
    // Values with the record's own separators in them.
    r.codigo = "12|34%0A\nx";
    r.etapas = {{"Baixar arquivo de Banco de Dados", "concluida",
                 {{"C:\\Reruzire\\Dados\\base|1.zip", 40'123}, {"C:\\Reruzire\\Dados\\Contábil", -1}}},
                {"Baixar arquivos de Instalação e Atualização", "falhou", {}},
                {"Instalar Servidor", "pendente", {}}};
    r.parciais = {{"C:\\Reruzire\\Atualiza/parcial", "https://h/instalacao/contabil/8.1/Instala.exe", 70'000}};
    return r;
}

void esperarIgual(const RegistroDaExecucao& a, const RegistroDaExecucao& b) {
    EXPECT_EQ(a.perfil, b.perfil);
    EXPECT_EQ(a.codigo, b.codigo);
    EXPECT_EQ(a.concluida, b.concluida);
    ASSERT_EQ(a.etapas.size(), b.etapas.size());
    for (std::size_t i = 0; i < a.etapas.size(); ++i) {
        EXPECT_EQ(a.etapas[i].nome, b.etapas[i].nome);
        EXPECT_EQ(a.etapas[i].desfecho, b.etapas[i].desfecho);
        ASSERT_EQ(a.etapas[i].deixou.size(), b.etapas[i].deixou.size());
        for (std::size_t k = 0; k < a.etapas[i].deixou.size(); ++k) {
            EXPECT_EQ(a.etapas[i].deixou[k].caminho, b.etapas[i].deixou[k].caminho);
            EXPECT_EQ(a.etapas[i].deixou[k].tamanho, b.etapas[i].deixou[k].tamanho);
        }
    }
    ASSERT_EQ(a.parciais.size(), b.parciais.size());
    for (std::size_t i = 0; i < a.parciais.size(); ++i) {
        EXPECT_EQ(a.parciais[i].arquivo, b.parciais[i].arquivo);
        EXPECT_EQ(a.parciais[i].origem, b.parciais[i].origem);
        EXPECT_EQ(a.parciais[i].total, b.parciais[i].total);
    }
}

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

class RunRecordOnTheMachine : public SimMachineTest {};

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

TEST_F(RunRecordOnTheMachine, APartialDownloadIsOfferedOnlyToAResumedRun) {
    writeFile(onDriveC("C:\\Reruzire\\Dados\\a.zip"), "abc");
    abrirRegistroDaExecucao(exemplo(), false);
    anotarDownloadParcial({"C:\\Reruzire\\Dados\\a.zip", "ftp://h/a.zip", 10});
    EXPECT_FALSE(downloadParcial("C:\\Reruzire\\Dados\\a.zip"));  // a new run never continues a file
    fecharRegistroDaExecucao();

    const auto gravado = lerRegistro();
    ASSERT_TRUE(gravado);
    abrirRegistroDaExecucao(*gravado, true);
    const auto p = downloadParcial("c:\\reruzire\\dados\\A.ZIP");  // Windows names, any case
    ASSERT_TRUE(p);
    EXPECT_EQ(p->origem, "ftp://h/a.zip");
    EXPECT_EQ(p->total, 10);
    concluirDownloadParcial("C:\\Reruzire\\Dados\\a.zip");
    EXPECT_FALSE(downloadParcial("C:\\Reruzire\\Dados\\a.zip"));
    fecharRegistroDaExecucao();
    ASSERT_TRUE(lerRegistro());
    EXPECT_EQ(lerRegistro()->parciais.size(), 1u);  // the example's own, not the ended one
}

TEST_F(RunRecordOnTheMachine, WhatAStepLeftIsCheckedBySizeAndPresence) {
    writeFile(onDriveC("C:\\Reruzire\\Dados\\base.zip"), std::string(100, 'z'));
    fs::create_directories(onDriveC("C:\\Reruzire\\Dados\\Pasta"));
    _registrar_deixado("C:\\Reruzire\\Dados\\base.zip");
    _registrar_deixado("C:\\Reruzire\\Dados\\Pasta");
    const auto deixou = retirarDeixados();
    ASSERT_EQ(deixou.size(), 2u);
    EXPECT_EQ(deixou[0].tamanho, 100);
    EXPECT_EQ(deixou[1].tamanho, -1);
    EXPECT_TRUE(retirarDeixados().empty());
    EXPECT_FALSE(oQueMudou(deixou));

    writeFile(onDriveC("C:\\Reruzire\\Dados\\base.zip"), std::string(60, 'z'));
    EXPECT_EQ(oQueMudou(deixou).value_or(""),
              "C:\\Reruzire\\Dados\\base.zip mudou de tamanho (100 bytes antes, 60 agora)");
    fs::remove(onDriveC("C:\\Reruzire\\Dados\\base.zip"));
    EXPECT_EQ(oQueMudou(deixou).value_or(""), "C:\\Reruzire\\Dados\\base.zip não existe mais");
    writeFile(onDriveC("C:\\Reruzire\\Dados\\base.zip"), std::string(100, 'z'));
    fs::remove_all(onDriveC("C:\\Reruzire\\Dados\\Pasta"));
    EXPECT_EQ(oQueMudou(deixou).value_or(""), "C:\\Reruzire\\Dados\\Pasta não existe mais");
}

}  // namespace
}  // namespace trevalo::test
