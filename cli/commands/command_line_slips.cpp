#include "command_line_slips.h"

#include <algorithm>
#include <cctype>
#include <iostream>

#include "file_error.h"
#include "near_miss.h"

namespace labelmex::commands::command_line_slips {
namespace {

// The subcommand the command line chose, or the command itself.
const CLI::App& chosen(const CLI::App& app)
{
    for (const CLI::App* sub : app.get_subcommands()) return *sub;
    return app;
}

// " (see labelmex fragment-merge --help)"
std::string help_of(const CLI::App& app, const CLI::App& command)
{
    return std::string(" (see labelmex ") + (&command == &app ? "" : command.get_name() + " ") + "--help)";
}

// Every name of the options of `command` and of labelmex itself, once
// (both have --help).
std::vector<std::string> option_names(const CLI::App& app, const CLI::App& command)
{
    std::vector<std::string> names;
    const auto add = [&names](const std::string& n) {
        if (std::find(names.begin(), names.end(), n) == names.end()) names.push_back(n);
    };
    for (const CLI::App* a : {&command, &app}) {
        for (const CLI::Option* o : a->get_options()) {
            for (const std::string& n : o->get_snames()) add("-" + n);
            for (const std::string& n : o->get_lnames()) add("--" + n);
        }
        if (a == &app) break;
    }
    return names;
}

std::vector<std::string> command_names(const CLI::App& app)
{
    std::vector<std::string> names;
    for (const CLI::App* sub : app.get_subcommands({})) names.push_back(sub->get_name());
    return names;
}

// How a user writes `o`: "-o", "--json", "images".
std::string written_name(const CLI::Option& o)
{
    if (!o.get_snames().empty()) return "-" + o.get_snames().front();
    if (!o.get_lnames().empty()) return "--" + o.get_lnames().front();
    return o.get_name();
}

// The option `name` (as CLI11 names it in its messages) of the command or
// of labelmex, or null.
const CLI::Option* option_named(const CLI::App& app, const CLI::App& command, const std::string& name)
{
    const CLI::Option* o = command.get_option_no_throw(name);
    return o != nullptr ? o : app.get_option_no_throw(name);
}

// "fragment-merge needs -o: output file ..." for the first required
// argument not given, in the order --help lists them; "" when none is
// missing.
std::string missing_argument(const CLI::App& command)
{
    for (const bool positional : {true, false}) {
        for (const CLI::Option* o : command.get_options()) {
            if (o->get_required() && o->count() == 0 && o->get_positional() == positional) {
                return command.get_name() + " needs " + written_name(*o) + ": " + o->get_description();
            }
        }
    }
    return "";
}

// The slip `e` reports, in a line.
std::string worded(const CLI::App& app, const CLI::ParseError& e)
{
    const CLI::App& command = chosen(app);
    const std::string help = help_of(app, command);
    if (dynamic_cast<const CLI::RequiredError*>(&e) != nullptr) {
        const std::string missing = missing_argument(command);
        return (missing.empty() ? std::string(e.what()) : missing) + help;
    }
    if (dynamic_cast<const CLI::ExtrasError*>(&e) != nullptr) {
        // Arguments past the command's last positional are left to labelmex.
        std::vector<std::string> extras = command.remaining();
        if (extras.empty()) extras = app.remaining();
        if (!extras.empty()) {
            return (&command == &app ? "" : command.get_name() + ": ") + "unexpected argument " + extras.front() + help;
        }
    }
    if (dynamic_cast<const CLI::ArgumentMismatch*>(&e) != nullptr) {
        // "--output: 1 required TEXT missing": the option given last, without its value.
        const std::string text = e.what();
        const CLI::Option* o = option_named(app, command, text.substr(0, text.find(':')));
        if (o != nullptr && o->get_items_expected_min() > 0 && text.find("missing") != std::string::npos) {
            return written_name(*o) + " needs a value: " + o->get_description() + help;
        }
    }
    return std::string(e.what()) + help;
}

// Whether `a` is a number (a negative value such as -5 is not an option).
bool is_number(const std::string& a)
{
    return a.size() > 1 && a[0] == '-' && (std::isdigit(static_cast<unsigned char>(a[1])) != 0 || a[1] == '.');
}

}  // namespace

std::string unknown_argument(const CLI::App& app, int argc, const char* const* argv)
{
    const CLI::App* current = &app;
    for (int k = 1; k < argc; ++k) {
        const std::string a = argv[k];
        if (a == "--") break;
        if (a.size() < 2 || a[0] != '-' || is_number(a)) {
            // A subcommand's name moves the lookup to its options; labelmex
            // itself takes no other word.
            const CLI::App* sub = nullptr;
            for (const CLI::App* s : current->get_subcommands({})) {
                if (s->check_name(a)) sub = s;
            }
            if (sub != nullptr) current = sub;
            if (sub == nullptr && current == &app) {
                const std::string hint = near_miss::did_you_mean(a, command_names(app));
                return "unknown command " + a + "; " +
                       (hint.empty() ? "the commands are " + near_miss::listed(command_names(app), "and") : hint) +
                       help_of(app, app);
            }
            continue;
        }
        const bool long_name = a.compare(0, 2, "--") == 0;
        const std::string name = long_name ? a.substr(0, a.find('=')) : a.substr(0, 2);  // -j4
        const CLI::Option* o = option_named(app, *current, name);
        if (o == nullptr && current == &app) {
            // An option written before its command ("labelmex --json - fragment-merge ...").
            std::vector<std::string> owners;
            for (const CLI::App* sub : app.get_subcommands({})) {
                if (sub->get_option_no_throw(name) != nullptr) owners.push_back(sub->get_name());
            }
            if (!owners.empty()) {
                return name + " is an option of " + near_miss::listed(owners, "and") + ": write it after the command" +
                       help_of(app, app);
            }
        }
        if (o == nullptr) {
            const std::string hint = long_name ? near_miss::did_you_mean(name, option_names(app, *current)) : "";
            return "unknown option " + a + (hint.empty() ? "" : "; " + hint) + help_of(app, *current);
        }
        // Its value is not an argument of its own: "--plugin-dir fragment-merge" names a folder.
        const bool value_attached = long_name ? a.find('=') != std::string::npos : a.size() > 2;
        if (o->get_items_expected_min() > 0 && !value_attached) ++k;
    }
    return "";
}

int answer(const CLI::App& app, const CLI::ParseError& e, int argc, const char* const* argv)
{
    if (e.get_exit_code() == 0) return app.exit(e);  // --help, --version
    std::string text = unknown_argument(app, argc, argv);
    if (text.empty()) text = worded(app, e);
    std::cerr << "labelmex: " << files::one_line(text) << "\n";
    return usage_status;
}

CLI::Validator one_of(const std::vector<std::string>& names)
{
    std::string shown = "{";
    for (const std::string& n : names) shown += (shown.size() > 1 ? "," : "") + n;
    shown += "}";
    return CLI::Validator(
        [names](std::string& value) -> std::string {
            for (const std::string& n : names) {
                if (value == n) return "";
            }
            const std::string hint = near_miss::did_you_mean(value, names);
            return value + " is not one of " + near_miss::listed(names) + (hint.empty() ? "" : "; " + hint);
        },
        shown);
}

}  // namespace labelmex::commands::command_line_slips
