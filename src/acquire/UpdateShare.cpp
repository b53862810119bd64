// Portable.
#include "acquire/UpdateShare.h"

#include <exception>
#include <string>

#include "acquire/VendorDownload.h"
#include "base/Errors.h"
#include "base/Text.h"
#include "run/Channel.h"
#include "run/RunFacts.h"
#include "platform/Machine.h"

namespace trevalo {

namespace {

constexpr const char* PASTA_ATUALIZA = "C:/Reruzire/Atualiza";
constexpr const char* NOME_COMPARTILHAMENTO = "Atualiza";

// NetShareAdd's refusal of a name already in use, told by its code: the system's message changes
// with the language of Windows.
bool ehJaCompartilhado(const std::exception& e) {
    const auto* w = dynamic_cast<const WindowsCallError*>(&e);
    return w && w->call() == "NetShareAdd" && w->code() == platform::NERR_DUPLICATE_SHARE_;
}

// A folder as Windows compares two of them: either slash, letter case aside, no trailing slash.
std::string comparavel(std::string caminho) {
    for (char& c : caminho)
        if (c == '/') c = '\\';
    while (caminho.size() > 3 && caminho.back() == '\\') caminho.pop_back();
    return dobrarCaixa(caminho);
}

std::string comBarrasInvertidas(std::string caminho) {
    for (char& c : caminho)
        if (c == '/') c = '\\';
    return caminho;
}

// The name already shared, and publishing this folder: the run goes on as on a second run.
struct JaCompartilhado {
    std::exception_ptr falha;
};

// The name already shared, but for another folder: workstations would take their files from
// there, so the share counts as failed, with both folders named.
struct CompartilhadoEmOutraPasta {
    std::string caminho;
};

}  // namespace

namespace {

// What a workstation will meet when it opens the share, as far as this machine can tell: each
// setting that would keep it out, as a warning that says what to change. The share stays as made.
void avisarDoAlcance() {
    const platform::ShareReach alcance = platform::machine().shares().reach();
    std::string caminho = "a pasta Atualiza";
    try {
        caminho = "\\\\" + platform::machine().network().localHostName() + "\\Atualiza";
    } catch (...) {
    }
    if (alcance.publicNetwork.value_or(false))
        _registrar_aviso("Compartilhamento",
                         "A rede deste computador está como Pública, e nela o Windows bloqueia o compartilhamento de "
                         "arquivos: nenhuma estação abrirá " + caminho + ". Mude o perfil da rede para Privada "
                         "(Configurações > Rede e Internet > Propriedades da conexão > Perfil de rede: Privada).");
    if (alcance.sharingRuleOff.value_or(false))
        _registrar_aviso("Compartilhamento",
                         "O Firewall do Windows está ativo e as regras de Compartilhamento de Arquivos e Impressoras "
                         "estão desativadas no perfil da rede atual: as estações não alcançarão " + caminho +
                         ". Ative-as (Firewall do Windows Defender > Permitir um aplicativo ou recurso pelo Firewall > "
                         "Compartilhamento de Arquivos e Impressoras, no perfil da rede atual).");
    if (alcance.passwordInWorkgroup.value_or(false))
        _registrar_aviso("Compartilhamento",
                         "Este computador está num grupo de trabalho com o compartilhamento protegido por senha "
                         "ativado: cada estação só abrirá " + caminho + " com um usuário e senha deste computador. "
                         "Crie esse usuário para as estações ou desative o compartilhamento protegido por senha "
                         "(Central de Rede e Compartilhamento > Alterar as configurações de compartilhamento "
                         "avançadas > Todas as redes).");
}

}  // namespace

void garantirPastaAtualiza() { platform::machine().files().createDirectories(PASTA_ATUALIZA); }

bool criaPastaAtualiza() {
    garantirPastaAtualiza();
    try {
        platform::ShareInfo2 share;
        share.netname = NOME_COMPARTILHAMENTO;
        share.type = platform::STYPE_DISKTREE_;
        share.remark = "Pasta compartilhada Atualiza";
        share.permissions = 0;
        share.maxUses = platform::SHI_USES_UNLIMITED_;
        share.currentUses = 0;
        share.path = PASTA_ATUALIZA;
        share.passwd = std::nullopt;
        try {
            platform::machine().shares().netShareAdd(share);
        } catch (const std::exception& e) {
            if (!ehJaCompartilhado(e)) throw;
            const auto falha = std::current_exception();
            const std::string existente = platform::machine().shares().netSharePath(NOME_COMPARTILHAMENTO);
            if (comparavel(existente) != comparavel(PASTA_ATUALIZA)) throw CompartilhadoEmOutraPasta{existente};
            throw JaCompartilhado{falha};
        }

        // Everyone, full control: the one entry of the share's DACL.
        platform::ShareSecurity seguranca;
        seguranca.daclPresent = true;
        seguranca.daclDefaulted = false;
        seguranca.dacl.push_back({"S-1-1-0", platform::GENERIC_ALL_, 0});
        platform::machine().shares().netShareSetSecurity(NOME_COMPARTILHAMENTO, seguranca);

        const std::string hostname = platform::machine().network().localHostName();
        _ui_print("O caminho da pasta Atualiza na rede é:\n\\\\" + hostname + "\\Atualiza");
        _registrar_fato("Compartilhamento", std::string("C:\\Reruzire\\Atualiza") + " compartilhada na rede como \\\\" + hostname +
                                                "\\Atualiza (Todos: controle total).");
        avisarDoAlcance();
        return true;
    } catch (const JaCompartilhado& j) {
        std::rethrow_exception(j.falha);
    } catch (const CompartilhadoEmOutraPasta& outra) {
        _ui_print("Não foi possível compartilhar a pasta Atualiza na rede. Erro: o compartilhamento 'Atualiza' já "
                  "existe e aponta para '" +
                  comBarrasInvertidas(outra.caminho) + "', não para '" + comBarrasInvertidas(PASTA_ATUALIZA) +
                  "'. Verifique as pastas compartilhadas desta máquina (compmgmt.msc) e remova ou corrija o "
                  "compartilhamento 'Atualiza'.");
        return false;
    } catch (...) {
        _ui_print("Não foi possível compartilhar a pasta Atualiza na rede. Erro: " +
                  textoDaFalha(std::current_exception()));
        return false;
    }
}

bool baixarArquivosParaEstaMaquina() {
    garantirPastaAtualiza();
    return baixaArquivos();
}

bool _etapa_baixar_instalacao_atualizacao() {
    try {
        criaPastaAtualiza();
    } catch (const std::exception& e) {
        if (!ehJaCompartilhado(e)) throw;
        _ui_print("A pasta Atualiza já está compartilhada. Prosseguindo com o download dos arquivos.");
        _registrar_fato("Compartilhamento", "A pasta Atualiza já estava compartilhada na rede.");
        avisarDoAlcance();
    }
    return baixaArquivos();
}

}  // namespace trevalo
