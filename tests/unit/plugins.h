// The plug-ins under test, loaded once (as built, or their portable copy:
// plugin_choice.h), and calls through the loader that check what every call
// must leave behind.
#ifndef LABELMEX_TESTS_PLUGINS_H
#define LABELMEX_TESTS_PLUGINS_H

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "embedded_host.h"

namespace test {

const embedded_host::plugin& marker_flood();
const embedded_host::plugin& fragment_merge();

// A call that must succeed: no error, no leak, no host fault.
embedded_host::call_outcome call_ok(const embedded_host::plugin& p, int nlhs,
                                    const std::vector<const mxArray*>& args,
                                    const embedded_host::call_options& options = {});

// A call that must fail; returns its message. A failing call must not
// misuse the host either.
std::string call_error(const embedded_host::plugin& p, int nlhs,
                       const std::vector<const mxArray*>& args);

}  // namespace test

#endif
