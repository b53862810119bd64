#pragma once

namespace trevalo {

// The commit the program was built from (12 hex digits, "-modificado" when the tree had
// uncommitted changes, "desconhecido" without git): the run log's header and the executable's
// version information name it, so that a log sent to support says which code wrote it.
const char* commitDaCompilacao();

}  // namespace trevalo
