// Portable. The process's exit codes, in Windows Installer's conventions, which the engines that
// start Trevalo on many machines (Ansible, PDQ Deploy, Intune, an RMM agent) read.
#pragma once

namespace trevalo {

inline constexpr int SAIDA_SUCESSO = 0;
inline constexpr int SAIDA_INICIO = 1;      // start-up failed (elevation)
inline constexpr int SAIDA_RECUSADA = 2;    // a choice refused, nothing to resume, a locked session
inline constexpr int SAIDA_FALHA = 3;       // a step failed
inline constexpr int SAIDA_OCUPADA = 1618;  // another run holds the machine: try again later
inline constexpr int SAIDA_REINICIO = 3010; // success; Windows must restart to finish

}  // namespace trevalo
