// What the command says to a slip on its command line: an unknown command
// or option (with the names it most likely meant), a missing argument or
// value, a value out of range, or a request the command cannot carry out
// (two outputs that are one file, a batch written to a file). Each gets one
// line naming the --help that says more, and exit status 2, as from any
// Unix command; CLI11 finds the slips, they are worded here.
#ifndef LABELMEX_CLI_COMMAND_LINE_SLIPS_H
#define LABELMEX_CLI_COMMAND_LINE_SLIPS_H

#include <CLI/CLI.hpp>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace labelmex::commands::command_line_slips {

// The status of every usage error.
constexpr int usage_status = 2;

// Prints the answer to `e`, which app.parse(argc, argv) threw, and returns
// the exit status: CLI11's own for --help and --version (their text on
// standard output), usage_status for the rest.
int answer(const CLI::App& app, const CLI::ParseError& e, int argc, const char* const* argv);

// The first argument that neither `app` nor the subcommand it selects
// knows: a command, or something that looks like an option; "" when there
// is none. CLI11 reports a missing argument before an unknown one, and an
// unknown command as a stray argument, which would hide the real slip.
std::string unknown_argument(const CLI::App& app, int argc, const char* const* argv);

// A check for an option that takes one of `names` (shown in --help as
// {a,b,c}); a value not among them is refused naming the nearest.
CLI::Validator one_of(const std::vector<std::string>& names);

// A command line that parses but asks for what cannot be done, found
// before any work; main prints what() and ends with usage_status.
class usage_error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Runs `check` (the refusals of a command's plan, before any work) and
// turns whatever it throws into a usage_error of the same text.
template <typename Check>
auto before_work(Check&& check) -> decltype(check())
{
    try {
        return std::forward<Check>(check)();
    } catch (const std::exception& e) {
        throw usage_error(e.what());
    }
}

}  // namespace labelmex::commands::command_line_slips

#endif
