// Where each thread keeps its ledger, on POSIX systems.
#include "call_ledger.h"

namespace embedded_host::ledger {
namespace {

// Every host operation of a call looks its ledger up, millions of times in
// some calls, so the lookup is a plain pointer in the thread's static TLS
// (8 bytes, which a library loaded later with dlopen can still get);
// the ledger itself is made on the thread's first use and deleted when the
// thread ends. Its tables keep their room from one call to the next.
thread_local call_ledger* current __attribute__((tls_model("initial-exec"))) = nullptr;

struct ledger_owner {
    call_ledger* ledger = nullptr;
    ~ledger_owner()
    {
        current = nullptr;
        delete ledger;
    }
};

call_ledger& first_use()
{
    thread_local ledger_owner owner;
    owner.ledger = new call_ledger;
    current = owner.ledger;
    return *current;
}

}  // namespace

call_ledger& this_thread()
{
    call_ledger* ledger = current;
    return ledger != nullptr ? *ledger : first_use();
}

}  // namespace embedded_host::ledger
