/*
 * Callers get TREVALO_COMMIT through a function, without including base/BuildCommit.h themselves.
 */
#include "base/BuildInfo.h"

#include "base/BuildCommit.h"

namespace trevalo {

const char* commitDaCompilacao() { return TREVALO_COMMIT; }

}  // namespace trevalo
