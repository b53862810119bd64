// Portable.
#include "acquire/UpdateShare.h"

#include <exception>
#include <string>

#include "acquire/VendorDownload.h"
#include "base/Errors.h"
#include "engine/Channel.h"
#include "engine/RunFacts.h"
#include "platform/Machine.h"

namespace trevalo {

namespace {

constexpr const char* PASTA_ATUALIZA = "C:/Reruzire/Atualiza";
constexpr const char* NOME_COMPARTILHAMENTO = "Atualiza";
// The system's message when a share of that name already exists (Portuguese-language Windows).
constexpr const char* JA_COMPARTILHADO = "O nome já foi compartilhado.";

// NetShareAdd's refusal of a name already in use, which goes to the caller.
struct JaCompartilhado {
    std::exception_ptr falha;
};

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
            if (std::string(e.what()).find(JA_COMPARTILHADO) != std::string::npos)
                throw JaCompartilhado{std::current_exception()};
            throw;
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
        return true;
    } catch (const JaCompartilhado& j) {
        std::rethrow_exception(j.falha);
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
        if (std::string(e.what()).find(JA_COMPARTILHADO) == std::string::npos) throw;
        _ui_print("A pasta Atualiza já está compartilhada. Prosseguindo com o download dos arquivos.");
        _registrar_fato("Compartilhamento", "A pasta Atualiza já estava compartilhada na rede.");
    }
    return baixaArquivos();
}

}  // namespace trevalo
