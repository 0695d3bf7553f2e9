// Where each thread keeps its ledger, on Windows (see per_thread.h).
#include "call_ledger.h"
#include "per_thread.h"

namespace embedded_host::ledger {

call_ledger& this_thread() { return this_threads<call_ledger>(); }

}  // namespace embedded_host::ledger
