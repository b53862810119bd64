// Portable. The first phase of the installer and update steps: find the installer or the newest
// update in "C:\Reruzire\Atualiza", else on the "Atualiza" share of another host of the local /24
// network, else download it; then start it.
#pragma once

#include <functional>
#include <string>

namespace trevalo {

// What the phase obtains.
enum class Acquisition {
    InstaladorServidor,  // "Instalar Servidor"
    InstaladorEstacao,   // "Instalar Estação"
    Atualizacao,         // "Atualizar Servidor", "Atualizar Estação"
};

struct AcquisitionResult {
    bool iniciado = false;  // true: the file was started and the wizard comes next
    std::string caminho;    // what was started
    std::string falha;      // otherwise the failure's text, already logged as "Ocorreu um erro: {e}"
};

// Stands for baixarArquivosParaEstaMaquina: true when the download went well.
using BaixarArquivos = std::function<bool()>;

// Obtains the file and starts it with launchDetached. An acquisition failure is logged and
// returned; the one failure outside the phase's guard — the update folder that cannot be listed
// on the first look — is thrown to the step. `baixar` replaces the download (tests).
AcquisitionResult _obter_e_iniciar(Acquisition aquisicao, const BaixarArquivos& baixar = {});

}  // namespace trevalo
