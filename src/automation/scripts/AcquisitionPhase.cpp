// Portable.
#include "automation/scripts/AcquisitionPhase.h"

#include "acquire/NetworkSearch.h"
#include "acquire/UpdateShare.h"
#include "automation/Controls.h"
#include "base/Errors.h"
#include "run/Channel.h"
#include "platform/Machine.h"

namespace trevalo {

namespace {

// Finds a file to start by trying the local folder, then the network share, then a download, and
// launches the first one obtained. The local look comes before the guard and the final launch
// after it, so only network and download failures become a logged, returned result; a refused
// start is thrown to the step. The messages are picked once per acquisition kind and passed down
// to the search helpers.
struct Textos {
    const char* busca;
    const char* semRede;
    const char* falha;
};

Textos textosDe(Acquisition aquisicao) {
    switch (aquisicao) {
        case Acquisition::InstaladorServidor:
            return {"Localizando o arquivo de instalação na rede...",
                    "O arquivo de instalação não foi encontrado na rede. Baixando para esta máquina...",
                    "Não foi possível localizar/baixar o arquivo de instalação."};
        case Acquisition::InstaladorEstacao:
            return {"Localizando o arquivo de instalação na rede...",
                    "O arquivo de instalação não foi encontrado na rede. Baixando arquivos para esta máquina...",
                    "O arquivo de instalação não foi encontrado localmente nem na rede."};
        case Acquisition::Atualizacao:
            break;
    }
    return {"Localizando o arquivo de atualização na rede...",
            "O arquivo de atualização não foi encontrado na rede. Baixando arquivos para esta máquina...",
            "O arquivo de atualização não foi encontrado localmente nem na rede."};
}

// launchDetached throws when Windows refuses the start, so `iniciado` is true only for an accepted
// launch.
AcquisitionResult iniciar(const std::string& caminho) {
    launchDetached(caminho);
    return {.iniciado = true, .caminho = caminho};
}

// Inside the guard: returns what it started, or throws the acquisition failure.
std::string obterInstalador(const Textos& textos, const BaixarArquivos& baixar) {
    auto& arquivos = platform::machine().files();
    if (const auto host = localizar_arquivo_instalacao()) return compartilhamento(*host) + "\\Instala.exe";
    _ui_print(textos.semRede);
    // A download reported as good is not enough: the installer must also be at its expected path,
    // otherwise the failure text is thrown.
    if (baixar() && arquivos.exists(INSTALADOR_LOCAL)) return INSTALADOR_LOCAL;
    throw NotFoundError(textos.falha);
}

std::string obterAtualizacao(const Textos& textos, const BaixarArquivos& baixar) {
    _ui_print(textos.busca);
    // The pair holds the host first and the file name second; together they make the path on the
    // share, which is started from there without a local copy.
    if (const auto achado = scan_network_for_file(redeLocal()))
        return compartilhamento(achado->first) + "\\" + achado->second;
    _ui_print(textos.semRede);
    // The folder is searched again because the update's file name is not fixed. A listing failure
    // here is inside the guard, unlike on the first look.
    if (baixar())
        if (const auto nome = find_local_file()) return std::string(diretorio_pasta_instalar) + "\\" + *nome;
    throw NotFoundError(textos.falha);
}

}  // namespace

AcquisitionResult _obter_e_iniciar(Acquisition aquisicao, const BaixarArquivos& baixar) {
    const Textos textos = textosDe(aquisicao);
    // An empty std::function would throw when called, so the real download takes its place.
    const BaixarArquivos baixarDeFato = baixar ? baixar : BaixarArquivos(baixarArquivosParaEstaMaquina);

    if (aquisicao == Acquisition::Atualizacao) {
        // Outside the guard: a local folder that cannot be listed is the step's own failure.
        if (const auto nome = find_local_file()) return iniciar(std::string(diretorio_pasta_instalar) + "\\" + *nome);
    } else if (platform::machine().files().exists(INSTALADOR_LOCAL)) {
        return iniciar(INSTALADOR_LOCAL);
    }

    // Declared outside the try so that the launch can follow the guard and its exceptions are not
    // turned into acquisition failures.
    std::string caminho;
    try {
        caminho = aquisicao == Acquisition::Atualizacao ? obterAtualizacao(textos, baixarDeFato)
                                                      : obterInstalador(textos, baixarDeFato);
    } catch (...) {
        // Catches everything, including the NotFoundError the helpers throw once all sources are
        // exhausted; `caminho` stays empty in the result.
        const std::string e = textoDaFalha(std::current_exception());
        _ui_print("Ocorreu um erro: " + e);
        return {.iniciado = false, .falha = e};
    }
    return iniciar(caminho);
}

}  // namespace trevalo
