// Portable.
#include "acquire/UpdateShare.h"

#include "engine/EtapaIndisponivel.h"

namespace trevalo {

void garantirPastaAtualiza() {}
bool criaPastaAtualiza() { return false; }
bool baixarArquivosParaEstaMaquina() { return false; }
bool _etapa_baixar_instalacao_atualizacao() { return etapaIndisponivel(); }

}  // namespace trevalo
