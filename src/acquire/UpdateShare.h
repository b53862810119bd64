// Portable. The folder "C:\Reruzire\Atualiza", its network share "Atualiza", and the two entry
// points that combine them with the vendor download.
#pragma once

namespace trevalo {

void garantirPastaAtualiza();
bool criaPastaAtualiza();
bool baixarArquivosParaEstaMaquina();
// The step "Baixar arquivos de Instalação e Atualização".
bool _etapa_baixar_instalacao_atualizacao();

}  // namespace trevalo
