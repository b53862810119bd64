// Portable. The folder "C:\Reruzire\Atualiza", its network share "Atualiza", and the two entry
// points that combine them with the vendor download.
#pragma once

namespace trevalo {

// Creates "C:/Reruzire/Atualiza" with its parents; an existing folder is fine. Throws.
void garantirPastaAtualiza();
// The folder and its share "Atualiza" (Everyone, full control). False after a share failure,
// logged, a share of that name for another folder included; a folder failure, and the name
// already shared for this folder (NetShareAdd's code 2118), are thrown.
bool criaPastaAtualiza();
// The folder (without sharing it) and the vendor download; a folder failure is thrown.
bool baixarArquivosParaEstaMaquina();
// The step "Baixar arquivos de Instalação e Atualização".
bool _etapa_baixar_instalacao_atualizacao();

}  // namespace trevalo
