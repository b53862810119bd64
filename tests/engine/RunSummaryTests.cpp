/*
 * Checks how the outcome of a run is put into words: the text of a failed step, the step's
 * outcome, a duration, and the list of things to check afterwards. Messages and summaries are
 * built by hand, so no step is run and no machine is simulated. Failure texts and durations are
 * compared whole, while the advice is searched for fragments, so its remaining wording may change
 * without breaking a case. The advice tests fill in each step's outcome and failure text directly,
 * so they don't depend on the functions that derive these from messages.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/RunSummary.h"

namespace trevalo::test {

namespace {
// The leading false marks a line written to the log; true, in the helper below, marks a status.
// The expectations turn on this flag, since the same words can count in one kind and not in the
// other.
MensagemDaEtapa registro(std::string t) { return {false, std::move(t)}; }
MensagemDaEtapa estado(std::string t) { return {true, std::move(t)}; }
}  // namespace

// A failed step's own text, from what the steps of this program actually say when they fail.
TEST(RunSummary, AFailedStepsOwnTextComesFromItsMessages) {
    struct Caso {
        const char* quando;
        std::vector<MensagemDaEtapa> mensagens;
        std::string texto;
    };
    // Message order and kind both matter here. A logged failure line is preferred even when a
    // failure status follows it, a failure status serves when no logged line tells of a failure,
    // and an empty list still has to give a sentence.
    const Caso casos[] = {
        {"a wrong FTP password leaves a status only",
         {estado("Download banco de dados: 0%"), estado("Falha de autenticação FTP.")},
         "Falha de autenticação FTP."},
        {"the logged failure line carries the failure's text; the shorter status after it does not",
         {registro("Não foi possível baixar/descompactar o arquivo do Banco de Dados. Conexão recusada"),
          estado("Não foi possível baixar/descompactar o arquivo do banco de dados.")},
         "Não foi possível baixar/descompactar o arquivo do Banco de Dados. Conexão recusada"},
        {"the download server down",
         {estado("Executando: Baixar arquivos de instalação e atualização"),
          registro("O caminho da pasta Atualiza na rede é:\n\\\\SERVIDOR\\Atualiza"),
          registro("Erro ao baixar os arquivos de instalação e atualização: Couldn't connect to server")},
         "Erro ao baixar os arquivos de instalação e atualização: Couldn't connect to server"},
        {"an earlier success line does not hide a later failure status",
         {registro("Arquivo x baixado com sucesso para C:\\Reruzire\\Dados\\x"), estado("Falha no FTP (550): 550 nada")},
         "Falha no FTP (550): 550 nada"},
        {"no failure line: the step's last logged line",
         {registro("primeira"), estado("andamento"), registro("última")},
         "última"},
        {"nothing said at all", {}, "A etapa terminou sem ser concluída e não informou o motivo."},
    };
    for (const auto& c : casos) EXPECT_EQ(textoDaFalhaDaEtapa(c.mensagens), c.texto) << c.quando;
}

TEST(RunSummary, AToolAlreadyRunningIsDoneWithoutChangesOnlyWhenTheStepSucceeded) {
    // One message list serves both calls below, so only the success flag can account for their
    // different outcomes.
    const std::vector<MensagemDaEtapa> rodando = {
        registro("O Gerenciador de Atualizações já está em execução. Prosseguindo para a próxima etapa.")};
    EXPECT_EQ(desfechoDaEtapa(true, rodando), Desfecho::JaEmExecucao);
    // A step that failed stays failed, whatever its log says about a tool already running.
    EXPECT_EQ(desfechoDaEtapa(false, rodando), Desfecho::Falhou);
    // The same phrase as a status is not enough: the outcome without changes needs it in a logged
    // line.
    EXPECT_EQ(desfechoDaEtapa(true, {estado("já está em execução. Prosseguindo para a próxima etapa.")}),
              Desfecho::Concluida);
    EXPECT_EQ(desfechoDaEtapa(true, {registro("Gerenciador de Atualizações configurado com sucesso!")}), Desfecho::Concluida);
}

TEST(RunSummary, DurationsReadAsATechnicianSaysThem) {
    // Under a minute there is one decimal, with a comma; from 60 s on, whole minutes and two-digit
    // seconds; from an hour on, the seconds are dropped, so 3720 gives 1 h 02 min. 59.94 and
    // 3599.4 sit just below a change of unit and must not be carried into the next one. A negative
    // duration reads as zero.
    const std::pair<double, const char*> casos[] = {{0, "0,0 s"},          {0.44, "0,4 s"},       {59.94, "59,9 s"},
                                                     {60, "1 min 00 s"},     {125.4, "2 min 05 s"}, {3599.4, "59 min 59 s"},
                                                     {3720, "1 h 02 min"},   {-3, "0,0 s"}};
    for (const auto& [s, texto] : casos) EXPECT_EQ(duracaoLegivel(s), texto) << s;
}

// What to check after a failure follows the failed step and its text, and names no cause that
// the text rules out: a server that answered is no network fault, a file on this machine no
// server's.
TEST(RunSummary, WhatToCheckFollowsTheFailedStepAndItsText) {
    // conselho must appear within some line of the advice; no line may contain a fragment from
    // naoDiz.
    struct Caso {
        std::string etapa, falha, conselho;
        std::vector<std::string> naoDiz;
    };
    // Fragments that belong to network advice, forbidden wherever the failure text shows that the
    // connection was not the cause.
    const std::vector<std::string> rede = {"o proxy e o firewall", "FTP_HOST", "DOWNLOAD_HOST"};
    // The step and the text decide together. Code 183 points to C:\Reruzire\Dados for the database
    // step and to C:\Reruzire\Atualiza for the station step, though neither text names a folder.
    // The backup step gets the general advice to open its tool by hand, unless code 5 in the text
    // shows that Windows denied access. When the FTP folder was found but holds no database, the
    // advice to check the client code is forbidden too, since that code led to an existing folder.
    const Caso casos[] = {
        {"Baixar arquivo de Banco de Dados", "Falha de autenticação FTP.", "Confira a conta do FTP da Solvena", rede},
        {"Baixar arquivo de Banco de Dados",
         "Falha no download do banco via FTP: Diretório '999' não encontrado ao acessar 'clientes/temporario/999'",
         "Confira o código do cliente informado", rede},
        {"Baixar arquivo de Banco de Dados",
         "Falha no download do banco via FTP: Nenhum arquivo de banco (.zip, .rar, .7z, .vrb) encontrado na pasta do FTP.",
         "mas não tem arquivo de banco (.zip, .rar, .7z ou .vrb): confirme com a Solvena que o banco deste cliente foi "
         "publicado",
         {"o proxy e o firewall", "FTP_HOST", "Confira o código do cliente"}},
        {"Baixar arquivo de Banco de Dados",
         "Não foi possível baixar/descompactar o arquivo do Banco de Dados. O diretório C:\\Reruzire\\Dados já existe e "
         "não está vazio. Por favor, avalie seu conteúdo.",
         "Avalie o conteúdo de C:\\Reruzire\\Dados", rede},
        {"Baixar arquivo de Banco de Dados",
         "Não foi possível baixar/descompactar o arquivo do Banco de Dados. CreateDirectoryW falhou com o código 183: "
         "Não é possível criar um arquivo já existente.",
         "Um arquivo ocupa o lugar da pasta C:\\Reruzire\\Dados", rede},
        {"Baixar arquivo de Banco de Dados", "Não foi possível baixar/descompactar o arquivo do Banco de Dados. timeout",
         "o proxy e o firewall", {}},
        {"Baixar arquivos de Instalação e Atualização",
         "Erro ao baixar os arquivos de instalação e atualização: Couldn't connect to server",
         "servidor de downloads (DOWNLOAD_HOST", {}},
        {"Baixar arquivos de Instalação e Atualização",
         "CreateDirectoryW falhou com o código 183: Não é possível criar um arquivo já existente: 'C:/Reruzire/Atualiza'",
         "Um arquivo ocupa o lugar da pasta C:\\Reruzire\\Atualiza", rede},
        {"Baixar arquivos de Instalação e Atualização",
         "Erro ao baixar os arquivos de instalação e atualização: Nenhuma pasta de versão foi encontrada na listagem de "
         "instalação.",
         "O servidor de downloads respondeu, mas sem nenhuma versão", {"o proxy e o firewall"}},
        {"Baixar arquivos de Instalação e Atualização",
         "Erro ao baixar os arquivos de instalação e atualização: Não foi possível gravar o arquivo "
         "'C:\\Reruzire\\Atualiza/Instala.exe': ReplaceFileW falhou com o código 32: O arquivo já está sendo usado por outro processo.",
         "não pôde ser gravado em C:\\Reruzire\\Atualiza", rede},
        {"Baixar arquivos de Instalação e Atualização", "Não foi possível compartilhar a pasta Atualiza na rede. Erro: 5",
         "executado como administrador", rede},
        {"Baixar arquivos de Instalação e Atualização",
         "Não foi possível compartilhar a pasta Atualiza na rede. Erro: o compartilhamento 'Atualiza' já existe e aponta "
         "para 'D:\\Outra', não para 'C:\\Reruzire\\Atualiza'.",
         "Corrija ou remova o compartilhamento 'Atualiza'", rede},
        {"Instalar Estação",
         "Ocorreu um erro: CreateDirectoryW falhou com o código 183: Não é possível criar um arquivo já existente.",
         "Um arquivo ocupa o lugar da pasta C:\\Reruzire\\Atualiza", rede},
        {"Instalar Servidor", "Não foi possível realizar a instalação. Janela 'Instalação' não apareceu",
         "Confira se o instalador (Instala.exe)", rede},
        {"Configurar Agendador de Backup", "Não foi possível configurar o Agendador de Backup. x",
         "a ferramenta desta etapa abre quando executada manualmente", rede},
        {"Configurar Agendador de Backup",
         "Não foi possível configurar o Agendador de Backup. RegSetValueExW falhou com o código 5: Acesso negado.",
         "O Windows negou o acesso (código 5)", rede},
        {"Baixar arquivos de Instalação e Atualização", "Erro ao baixar: o disco não tem espaço livre suficiente",
         "Confira o espaço livre no disco C:.", {}},
    };
    for (const auto& c : casos) {
        ResumoDaExecucao r;
        r.terminou = true;
        r.arquivoDoLog = "C:\\Trevalo\\Trevalo.LOG";
        // The failed step stands between a finished one and one left at its defaults, so the
        // advice has to be taken from the step that failed, not from the first or the last.
        r.etapas = {{.nome = "antes", .desfecho = Desfecho::Concluida},
                    {.nome = c.etapa, .desfecho = Desfecho::Falhou, .textoDaFalha = c.falha},
                    {.nome = "depois"}};
        const auto v = oQueVerificar(r);
        const auto diz = [&v](const std::string& parte) {
            return std::any_of(v.begin(), v.end(), [&](const std::string& linha) { return linha.find(parte) != std::string::npos; });
        };
        EXPECT_TRUE(diz(c.conselho)) << c.etapa << " / " << c.falha << " / " << ::testing::PrintToString(v);
        for (const auto& n : c.naoDiz) EXPECT_FALSE(diz(n)) << n << " in: " << c.falha << " / " << ::testing::PrintToString(v);
        // Whatever the cause, the list ends with the path of the log.
        EXPECT_NE(v.back().find("C:\\Trevalo\\Trevalo.LOG"), std::string::npos);
    }
    ResumoDaExecucao ok;
    ok.terminou = ok.sucesso = true;
    // A success with no facts to report gives an empty list, without even the log line.
    EXPECT_TRUE(oQueVerificar(ok).empty());
}

// A fact that says something was NOT done (DISM that could not enable .NET Framework 3.5, a
// database left packed) reaches "O que verificar", on the last page and in the report, whether
// the run succeeded or failed; a fact of something done does not.
TEST(RunSummary, WhatWasNotDoneIsToCheckEvenAfterASuccess) {
    const std::string dism =
        "NÃO foi ativado: o DISM terminou com o código 2148468767 (0x800F081F): os arquivos de origem do .NET "
        "Framework 3.5 não foram encontrados. Para não depender do Windows Update, indique em DOTNET_ORIGEM...";
    for (const bool sucesso : {true, false}) {
        ResumoDaExecucao r;
        r.terminou = true;
        r.sucesso = sucesso;
        r.arquivoDoLog = "C:\\Trevalo\\Trevalo.LOG";
        // Both facts carry only a subject and a text, so the text is all that tells the thing done
        // from the thing not done.
        r.etapas = {{.nome = "Baixar arquivo de Banco de Dados",
                     .desfecho = Desfecho::Concluida,
                     .fatos = {{"Banco de dados", "Descompactado em C:\\Reruzire\\Dados."}}},
                    {.nome = "Instalar Servidor",
                     .desfecho = sucesso ? Desfecho::Concluida : Desfecho::Falhou,
                     .textoDaFalha = sucesso ? "" : "Não foi possível realizar a instalação. x",
                     .fatos = {{".NET Framework 3.5", dism}}}};
        const auto v = oQueVerificar(r);
        // Stops the test here if lines are missing, because front() and back() below need a list
        // that is not empty. Even a success must give two lines: the fact and the log path.
        ASSERT_GE(v.size(), 2u) << sucesso;
        // The whole line is compared, subject, colon and text, and it must appear exactly once.
        EXPECT_EQ(std::count(v.begin(), v.end(), ".NET Framework 3.5: " + dism), 1) << ::testing::PrintToString(v);
        for (const auto& linha : v) EXPECT_EQ(linha.find("Descompactado"), std::string::npos) << linha;
        EXPECT_NE(v.back().find("C:\\Trevalo\\Trevalo.LOG"), std::string::npos);
        // After a failure the order is the failed step's advice, then the fact, then the log path.
        if (!sucesso) {
            EXPECT_NE(v.front().find("Instala.exe"), std::string::npos) << "the failure's own advice first";
        }
    }
}

}  // namespace trevalo::test
