// Which copy of the plug-ins a test program loads: the plug-ins as built
// (plugins/), or, with LABELMEX_TEST_PLUGINS=portable in its environment,
// their portable copy (plugins-portable/), which never takes a
// processor-specific path. CTest runs the plug-in suites both ways; the
// plug-ins themselves read no environment.
#ifndef LABELMEX_TESTS_PLUGIN_CHOICE_H
#define LABELMEX_TESTS_PLUGIN_CHOICE_H

namespace test {

// `built` or `portable`, by the environment, read once per process;
// std::invalid_argument for any other value than "portable" or nothing.
const char* chosen_plugin(const char* built, const char* portable);

}  // namespace test

#endif
