// A bwlabel that answers from the fuzzer's bytes, standing in for a wrong
// function of that name earlier on the host's path: each answer is the
// host's own, then optionally spoiled (a failure status, a changed number
// or count, another class or size, a missing result, pieces renumbered or
// merged). The plug-in must refuse every answer that breaks the labeller's
// contract and may use the others.
#ifndef LABELMEX_FUZZ_FUZZED_LABELLER_H
#define LABELMEX_FUZZ_FUZZED_LABELLER_H

#include "byte_reader.h"

struct labeller_record {
    bool broken = false;   // an answer broke the contract (the call must end with the labeller's message)
    bool altered = false;  // an answer kept the contract but not the host's numbering or grouping
};

// Registers the fuzzed labeller as "bwlabel", reading its choices from
// `script` and noting into `record`; both must outlive the call.
// register_builtin_functions() puts the host's own back.
void install_fuzzed_labeller(byte_reader* script, labeller_record* record);

#endif
