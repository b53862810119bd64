// Simulated office. The product's main program "contabil.exe", started with "/folha": its login
// "Conectando ...", the dialogs after the login ("Aviso" of an old version, "Cópia de
// segurança"), the main window "Solvena Folha" with the logged-in user in capitals, its
// "Configurar Atualização" window (Alt+U, then T) and the dialogs on leaving (Alt+C, S, S,
// Enter): "Atenção" about the Backup em Nuvem service, "Backup" and "Sair".
//
// LoginDialog: Edit1 user, Edit2 password (shown masked), Edit3 database, Button4 "Conectar". The edit
// boxes behave as Windows' do: a click puts the caret at the end, {HOME} and +{END} select, a
// typed character replaces the selection. A wrong account gets an "Aviso" ("Usuário ou senha
// inválidos.") in front of the login. Each dialog after the login shows once the one before it
// is answered, the main window after the last; a dialog's message is its Static2.
// "Cópia de segurança": Button1/Button2 choose to copy now or not, Button7 "OK", then an "Aviso".
// "Configurar Atualização": check box Button3, update location Edit2, Button7 "Gravar" (saved in
// the record and in the registry), Button9 "Fechar". Leaving: "Atenção" and "Backup" answer
// with Button1 "Sim" or Button2 "Não", "Sair" with Button1 "Sim" (the program ends).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/sim/SimMachine.h"

namespace trevalo::office {

using namespace platform;
using namespace platform::sim;

struct ProductUpdateSettingOptions {
    // The account the product accepts: the user without regard to letter case, the password exactly.
    std::string usuario = "tolvipa";
    std::string senha = "tolvipa";
    // What the login fields hold when it opens, left from an earlier login.
    std::string usuarioAnterior = "supervisor";
    std::string senhaAnterior = "antiga";
    std::string baseAnterior = "Modelo";
    double atrasoLogin = 2.001;  // from the launch
    // After the login, in this order.
    bool avisoDeVersao = true;
    std::string textoDoAviso = "Sua versão (2024.10.1) está desatualizada. Atualize o sistema.";
    bool copiaDeSeguranca = true;
    bool mostraUsuario = true;              // the main window shows the user in capitals
    bool itemConfigurarAtualizacao = true;  // the "Utilitários" menu has "Configurar Atualização"
    // "Configurar Atualização" as it opens.
    bool atualizacaoMarcada = false;
    std::string localAnterior = "C:\\Reruzire\\Atualiza";
    // On leaving, in this order.
    bool atencaoBackupEmNuvem = true;
    std::string textoDaAtencao = "O serviço Backup em Nuvem não está ativo para esta empresa. Deseja conhecê-lo agora?";
    bool perguntaBackup = true;
    bool perguntaSair = true;
};

struct ProductUpdateSettingRecord {
    int inicios = 0;
    std::string parametros;      // of the last launch
    int tentativasDeLogin = 0;   // clicks of "Conectar"
    std::string usuario;         // typed at the last "Conectar"
    std::string base;            // typed at the last "Conectar"
    bool senhaConferiu = false;  // the password typed at the last "Conectar" was the account's
    bool conectado = false;
    // The dialogs answered, "título: botão", in order ("Aviso: OK", "Cópia de segurança: OK"…).
    std::vector<std::string> dialogos;
    int gravacoes = 0;                // clicks of "Gravar" in "Configurar Atualização"
    bool atualizacaoMarcada = false;  // as saved
    std::string localDaAtualizacao;   // as saved
    bool encerrado = false;           // left through "Sair"
};

// The registry key of the update setting (values "AtualizacaoPelaRede", a DWORD, and
// "LocalDaAtualizacao", written by "Gravar").
inline constexpr const char* CHAVE_CONTABIL = "SOFTWARE\\Solvena Sistemas\\Solvena Folha";

// Registers the program; the record tells what it was given.
std::shared_ptr<const ProductUpdateSettingRecord> registrarContabil(SimMachine& machine, ProductUpdateSettingOptions opcoes);
void registrarContabil(SimMachine& machine);

}  // namespace trevalo::office
