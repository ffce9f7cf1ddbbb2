// zib's command line through CLI11: a subcommand a run, usage errors with status 2.
#include "command_line.h"

#include "platform.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string_view>
#include <thread>

namespace zib {

namespace {

// The status that usage_error hands back through parse_command_line, whose other answers are -1 to
// go on with the run and the status that CLI11 gives for help and version.
constexpr int STATUS_USAGE = 2;

// The keys here and in BODIES must match the words that add_pack lets through its IsMember checks,
// as the lookup after the parse uses at(), which throws for a missing key.
const std::map<std::string, KindChoice> KINDS{
    {"auto", KindChoice::automatic}, {"sound", KindChoice::sound}, {"file", KindChoice::file}};
const std::map<std::string, BodyChoice> BODIES{
    {"coded", BodyChoice::coded}, {"stored", BodyChoice::stored}, {"smaller", BodyChoice::smaller}};

unsigned default_jobs() {
    // The library may answer 0 when it cannot tell the number of cores; the clamp makes that 1, so
    // the default stays in the range that -j accepts.
    unsigned cores = std::thread::hardware_concurrency();
    return std::clamp(cores, 1u, MAX_JOBS);
}

void add_jobs(CLI::App& command, ZibOptions& options) {
    // The parse writes straight into options.jobs, and only when -j is given, so the default set
    // beforehand stands otherwise. The empty description keeps the range's own text out of the
    // help, beside the type name.
    command
        .add_option("-j,--jobs", options.jobs,
                    "threads: a file each, idle ones helping a large file (default: the cores)")
        ->check(CLI::Range(1u, MAX_JOBS).description(""))
        ->type_name("N");
}

void add_quiet_verbose(CLI::App& command, ZibOptions& options) {
    // The option is kept so that --verbose can exclude it; giving both makes CLI11 throw a parse
    // error, which ends as a usage error.
    CLI::Option* quiet = command.add_flag("-q,--quiet", options.quiet,
                                          "no progress, summary or warnings; errors only");
    command.add_flag("-v,--verbose", options.verbose, "one line per file, on standard error")
        ->excludes(quiet);
}

// -k, which gzip needs to keep its inputs: zib never removes one, so the flag only lets scripts
// written for gzip run unchanged.
void add_keep(CLI::App& command) {
    command.add_flag("-k,--keep")->description("keep the inputs (they always are)");
}

// Only pack and unpack call this, so to_stdout stays false for test and info.
void add_to_stdout(CLI::App& command, ZibOptions& options, const char* what) {
    command.add_flag("-c,--stdout", options.to_stdout, what);
}

// The words of --kind and --body, read as they are given and looked up after the parse.
struct ChoiceWords {
    // Both defaults must be keys of KINDS and BODIES, since the lookup runs after each successful
    // parse, also for commands that have no --kind or --body.
    std::string kind = "auto";
    std::string body = "coded";
};

// Binds pack's options to fields of `options` and `words` by reference, so both must live until
// the parse is over. What depends on several options together is left to conflict_of.
void add_pack(CLI::App& app, ZibOptions& options, ChoiceWords& words) {
    CLI::App* pack = app.add_subcommand("pack", "pack files and sounds");
    pack->add_option("-o,--output", options.output_folder, "write the outputs below DIR")
        ->type_name("DIR");
    pack->add_flag("-r,--recursive", options.recursive, "pack every file below a folder");
    pack->add_flag("-f,--force", options.force, "replace existing outputs");
    pack->add_flag(
        "-u,--update", options.update,
        "skip an output that is up to date (newer; with --manifest, by checksums and options)");
    add_jobs(*pack, options);
    add_quiet_verbose(*pack, options);
    add_keep(*pack);
    add_to_stdout(*pack, options, "write the one packed file to standard output");
    pack->add_option("--manifest", options.manifest,
                     "write a JSON list of the outputs, their inputs and checksums to FILE")
        ->type_name("FILE");
    pack->add_flag("--list", options.list,
                   "print each input and the output it would be packed into; write nothing");
    pack->add_flag("--json", options.json, "with --list: one JSON array of objects");
    pack->add_option("--depfile", options.depfile,
                     "write the inputs and folders read to FILE, as make and Ninja read them")
        ->type_name("FILE");
    pack->add_flag("--prune", options.prune,
                   "with --manifest: remove the outputs that it lists and this run no longer "
                   "packs");
    pack->add_option("--kind", words.kind, "auto (by extension), sound or file")
        ->check(CLI::IsMember({"auto", "sound", "file"}).description(""))
        ->type_name("auto|sound|file");
    pack->add_option("--body", words.body, "a sound's body: coded, stored or smaller")
        ->check(CLI::IsMember({"coded", "stored", "smaller"}).description(""))
        ->type_name("coded|stored|smaller");
    pack->add_option("--rate", options.rate,
                     "convert sounds to this rate (by default each keeps its own)")
        ->check(CLI::Range(1u, 65535u).description(""))
        ->type_name("HZ");
    // Both flags set the same field, and without the exclusion below giving both would leave just
    // one of the two choices in force, with no message.
    CLI::Option* smallest = pack->add_flag_callback(
        "--smallest", [&options] { options.parse = ParseChoice::smallest; },
        "files: the smallest stream that reads what zibfile's do");
    pack->add_flag_callback(
            "--smallest-whole-ring",
            [&options] { options.parse = ParseChoice::smallest_whole_ring; },
            "files: smaller still, for readers that take the whole ring")
        ->excludes(smallest);
    // Required, but checked after the parse, so that -c alone can say how to read standard input.
    pack->add_option("PATH", options.paths, "files, or folders with -r; - for standard input");
    // Runs only when this subcommand is on the line; conflict_of later reads the command to choose
    // its rules.
    pack->callback([&options] { options.command = Command::pack; });
}

// Binds many of the same fields as add_pack. They cannot disturb each other, because the app
// requires exactly one subcommand and only the options of that one are parsed.
void add_unpack(CLI::App& app, ZibOptions& options) {
    CLI::App* unpack = app.add_subcommand("unpack", "unpack packed sounds and files");
    unpack->add_option("-o,--output", options.output_folder, "write the outputs below DIR")
        ->type_name("DIR");
    unpack->add_flag("-f,--force", options.force, "replace existing outputs");
    unpack->add_flag("-r,--recursive", options.recursive,
                     "unpack every packed file (name ending in Z) below a folder");
    add_jobs(*unpack, options);
    add_quiet_verbose(*unpack, options);
    add_keep(*unpack);
    add_to_stdout(*unpack, options, "write the one unpacked file to standard output");
    unpack->add_flag("--raw", options.raw, "a sound's raw samples (.SOU) instead of a .WAV file");
    unpack
        ->add_option("--manifest", options.manifest,
                     "unpack the files that FILE lists, under their original names")
        ->type_name("FILE");
    unpack
        ->add_option("--depfile", options.depfile,
                     "with --manifest: write the files read to FILE, as make and Ninja read them")
        ->type_name("FILE");
    // Not marked as required, since --manifest can name the files instead; conflict_of insists on
    // exactly one of the two.
    unpack->add_option("PACKED", options.paths,
                       "packed files, or folders with -r; - for standard input");
    unpack->callback([&options] { options.command = Command::unpack; });
}

void add_test(CLI::App& app, ZibOptions& options) {
    // The test command gets no option for a place to write to: neither -o, -c nor -f is registered
    // here.
    CLI::App* test = app.add_subcommand(
        "test", "check packed sounds and files: well-formed, and with --manifest unchanged");
    test->add_flag("-r,--recursive", options.recursive,
                   "check every packed file (name ending in Z) below a folder");
    add_jobs(*test, options);
    add_quiet_verbose(*test, options);
    test->add_option("--manifest", options.manifest,
                     "check the files that FILE lists against its checksums")
        ->type_name("FILE");
    test->add_option("PACKED", options.paths,
                     "packed files, or folders with -r; - for standard input");
    test->callback([&options] { options.command = Command::test; });
}

void add_info(CLI::App& app, ZibOptions& options) {
    CLI::App* info = app.add_subcommand("info", "what packed sounds and files hold");
    info->add_flag("--json", options.json, "one JSON array of objects");
    info->add_flag("-r,--recursive", options.recursive,
                   "describe every packed file (name ending in Z) below a folder");
    // Required by CLI11 itself, unlike the paths of the other commands, because info has no
    // --manifest that could stand in for them.
    info->add_option("PACKED", options.paths, "packed files, or folders with -r")->required();
    info->callback([&options] { options.command = Command::info; });
}

// These must be the names given to add_subcommand: parse_command_line passes a word found here to
// get_subcommand, which throws for a name it does not have.
constexpr const char* COMMANDS[] = {"pack", "unpack", "test", "info"};

bool is_command(std::string_view word) {
    return std::find(std::begin(COMMANDS), std::end(COMMANDS), word) != std::end(COMMANDS);
}

// The edits (a letter put in, left out, changed, or two side by side swapped) from one word to
// the other.
std::size_t edits_between(std::string_view a, std::string_view b) {
    // d[i][j] holds the edits between the first i letters of a and the first j of b. The extra row
    // and column stand for the empty beginnings, and the last corner is the answer.
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    // Against an empty beginning, i letters differ by i edits; the first row does the same for j.
    for (std::size_t i = 0; i <= a.size(); ++i)
        d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j)
        d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i)
        for (std::size_t j = 1; j <= b.size(); ++j) {
            // The cheapest of leaving out a letter of a, putting in one of b, and changing one
            // into the other, which costs nothing when they are equal.
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1,
                                d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
            // Two neighbours swapped count as one edit, not two changes. For "pakc" and "pack" at
            // i = j = 4, c and k cross over, so the result is d[2][2] + 1 = 1. The tests on i and
            // j keep the indexes from going below zero.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[a.size()][b.size()];
}

// The word of `words` nearest to `word`, or empty when none is near enough to be what was meant:
// at most two edits, and fewer than the word has letters.
std::string nearest_of(std::string_view word, const std::vector<std::string>& words) {
    std::string nearest;
    // One more than the two edits allowed, so that the strict comparison below also enforces the
    // limit.
    std::size_t fewest = 3;
    for (const std::string& candidate : words) {
        std::size_t edits = edits_between(word, candidate);
        // The strict comparison keeps the earlier candidate on a tie. For "unpac", pack is 3 edits
        // away and is passed over, then unpack with 1 is taken.
        if (edits < fewest && edits < candidate.size()) {
            fewest = edits;
            nearest = candidate;
        }
    }
    return nearest;
}

std::string nearest_command(std::string_view word) {
    return nearest_of(word, std::vector<std::string>(std::begin(COMMANDS), std::end(COMMANDS)));
}

// The long options of `command`, each with its two dashes.
std::vector<std::string> long_options(const CLI::App& command) {
    // CLI11 stores long names without their dashes; they are put back so that the names compare
    // directly with words of the command line.
    std::vector<std::string> names;
    for (const CLI::Option* option : command.get_options())
        for (const std::string& name : option->get_lnames())
            names.push_back("--" + name);
    return names;
}

// A long option of the command line that `command` does not have, with the one nearest to it
// ("unknown option --recursiv; did you mean --recursive?"); empty when every one is known or
// none is near.
std::string mistyped_option(const CLI::App& command, int argc, char** argv) {
    std::vector<std::string> known = long_options(command);
    // Starts after the program's name and the command; the caller comes here only when argv[1] is
    // a command.
    for (int i = 2; i < argc; ++i) {
        std::string_view word = argv[i];
        if (word == "--") break; // names follow
        // Leaves out names, values and short options, for which no guess is made.
        if (word.size() < 3 || word.substr(0, 2) != "--") continue;
        // Cuts off a value joined by "=", so --rat=8000 is looked up as --rat and brings up
        // --rate. Without a "=", find gives npos and the whole word stays.
        std::string name(word.substr(0, word.find('=')));
        if (std::find(known.begin(), known.end(), name) != known.end()) continue;
        std::string nearest = nearest_of(name, known);
        // An unknown option with nothing near it does not end the search, as a later one may still
        // have a suggestion.
        if (!nearest.empty()) return "unknown option " + name + "; did you mean " + nearest + "?";
    }
    return {};
}

// gzip's options for what zib has commands for.
struct CommandPointer {
    // The option is compared with the whole first word, and the other two fill in the message: -d
    // gives "unknown option -d: to unpack, use 'zib unpack'".
    const char* option;
    const char* what;
    const char* command;
};
// Only the first word is held against this table, so --list here does not get in the way of 'zib
// pack --list'.
constexpr CommandPointer POINTERS[] = {
    {"-d", "unpack", "unpack"},
    {"--decompress", "unpack", "unpack"},
    {"--uncompress", "unpack", "unpack"},
    {"-t", "check packed files", "test"},
    {"--test", "check packed files", "test"},
    {"-l", "list what packed files hold", "info"},
    {"--list", "list what packed files hold", "info"},
};

// Returns the status so that callers can report and leave in one statement. With an empty command
// the hint is 'zib --help', with "pack" it is 'zib pack --help'.
int usage_error(const std::string& what, const std::string& command) {
    std::fprintf(stderr, "zib: %s\nTry 'zib%s%s --help' for more information.\n", what.c_str(),
                 command.empty() ? "" : " ", command.c_str());
    return STATUS_USAGE;
}

// What the first word shows wrong before CLI11 reads the line: a command that does not exist,
// or one of gzip's options; -1 when there is nothing.
int check_first_word(int argc, char** argv) {
    // Has to come first, since argv[1] is read next.
    if (argc < 2) return usage_error("a command is required: pack, unpack, test or info", "");
    std::string_view first = argv[1];
    for (const CommandPointer& pointer : POINTERS)
        if (first == pointer.option)
            return usage_error("unknown option " + std::string(first) + ": to " + pointer.what +
                                   ", use 'zib " + pointer.command + "'",
                               "");
    // Words with a dash, such as --help and --version, are left to CLI11, as is an empty word; the
    // test for empty must precede the look at the first letter.
    if (first.empty() || first[0] == '-' || is_command(first)) return -1;
    std::string nearest = nearest_command(first);
    std::string what = "unknown command '" + std::string(first) + "'";
    what += !nearest.empty() ? "; did you mean '" + nearest + "'?"
                             : "; the commands are pack, unpack, test and info";
    return usage_error(what, "");
}

// What the options together cannot do, worded for the console; empty when they can.
std::string conflict_of(const ZibOptions& options) {
    // For these two commands a manifest is a source of file names, while for pack it is something
    // to write, so the rules on paths differ.
    bool reads = options.command == Command::unpack || options.command == Command::test;
    bool stdin_named = std::find(options.paths.begin(), options.paths.end(), STANDARD_INPUT) !=
                       options.paths.end();
    // The checks run in order and the first that applies gives the message, so only one conflict
    // is reported at a time.
    if (options.output_folder == "-")
        return "-o - would make a folder named '-': to write to standard output, use -c "
               "(one file at a time)";
    if (reads && options.manifest.empty() && options.paths.empty())
        return "PACKED is required (or --manifest FILE)";
    if (options.command == Command::pack && options.paths.empty())
        return options.to_stdout ? "-c packs one file to standard output: name it, or give - to "
                                   "pack standard input"
                                 : "PATH is required (a file, a folder with -r, or - for "
                                   "standard input)";
    // Pack is left out, as it needs its paths beside the manifest that it writes.
    if (reads && !options.manifest.empty() && !options.paths.empty())
        return "--manifest FILE names the packed files itself; name none besides";
    // For info, --json stands alone; for pack it only shapes the listing.
    if (options.json && options.command == Command::pack && !options.list)
        return "--json goes with --list";
    if (options.prune && options.manifest.empty())
        return "--prune needs --manifest FILE, which tells the outputs that zib wrote";
    // Pack can do without a manifest here, because write_run_depfile then takes the outputs as
    // targets; for unpack it puts the manifest among the prerequisites in any case.
    if (!options.depfile.empty() && options.command == Command::unpack && options.manifest.empty())
        return "--depfile needs --manifest FILE when unpacking";
    if (options.list && (options.to_stdout || stdin_named))
        return "--list names the files of a folder tree; standard input and -c have none";
    if (options.to_stdout || stdin_named) {
        // to_stdout is true here only if -c was given, because the caller turns it on for "-"
        // after this check. The message can therefore name what the user typed, with -c first when
        // both are there.
        const char* what = options.to_stdout ? "-c" : "standard input (-)";
        // With -c and two paths this reads "-c takes one file at a time; 2 are named".
        if (options.paths.size() > 1)
            return std::string(what) + " takes one file at a time; " +
                   std::to_string(options.paths.size()) + " are named";
        if (options.recursive) return std::string(what) + " and -r do not go together";
        if (!options.output_folder.empty() && options.command != Command::test &&
            options.command != Command::info)
            return std::string(what) + " and -o do not go together";
        if (!options.manifest.empty())
            return std::string(what) + " and --manifest do not go together";
        if (!options.depfile.empty())
            return std::string(what) + " and --depfile do not go together";
    }
    return {};
}

} // namespace

int parse_command_line(int argc, char** argv, ZibOptions& options) {
    // Clears what the caller's object held, then sets the thread default; both must precede the
    // parse, which overwrites only the fields whose options are given.
    options = ZibOptions{};
    options.jobs = default_jobs();
    CLI::App app{"zib: packs and unpacks the sounds and files of Tessivane modules, many at once",
                 "zib"};
    app.set_version_flag("--version", "zib " ZIB_VERSION);
    app.require_subcommand(1);
    // CLI11 keeps references to these strings, so they stay in this function's scope until the
    // parse and the lookups are done.
    ChoiceWords words;
    add_pack(app, options, words);
    add_unpack(app, options);
    add_test(app, options);
    add_info(app, options);
    // Runs before the parse so that these messages take the place of CLI11's own for the same
    // mistakes; -1 means that nothing was found.
    int early = check_first_word(argc, argv);
    if (early >= 0) return early;
    // Empty when the line starts with an option such as --version; usage errors then point to the
    // general help.
    std::string command = argc >= 2 && is_command(argv[1]) ? argv[1] : "";
    try {
        // CLI11 reports help and version by throwing too. Those types and ExtrasError derive from
        // ParseError, so their handlers must stand before the general one, or a request for help
        // would end as a usage error.
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ExtrasError& e) {
        // Words that CLI11 could not place. The test for an empty command matters because
        // get_subcommand throws for a name that it does not know.
        std::string mistyped =
            command.empty() ? "" : mistyped_option(*app.get_subcommand(command), argc, argv);
        return usage_error(mistyped.empty() ? e.what() : mistyped, command);
    } catch (const CLI::ParseError& e) {
        return usage_error(e.what(), command);
    }
    // Neither lookup can fail: the words are either the defaults or have passed the IsMember
    // checks.
    options.kind = KINDS.at(words.kind);
    options.body = BODIES.at(words.body);
    std::string conflict = conflict_of(options);
    if (!conflict.empty()) return usage_error(conflict, command);
    // Comes after conflict_of, which by now has made sure that "-" is the only path and that
    // neither -o nor -r is given with it. Test and info are left out, as they have no output to
    // redirect.
    if (options.command != Command::test && options.command != Command::info &&
        std::find(options.paths.begin(), options.paths.end(), STANDARD_INPUT) !=
            options.paths.end())
        options.to_stdout = true; // as gzip: what comes from standard input goes to its output
    // Must follow the step above, so that 'zib pack -' is caught as well as -c. Descriptor 1 is
    // standard output. Unpacked data is not held back, as the check is for pack alone.
    if (options.command == Command::pack && options.to_stdout && !options.force && is_terminal(1))
        return usage_error(
            "packed data is not written to a terminal (use -f to write it all the same)", command);
    // The options are complete and agree with each other; the caller goes on with the run.
    return -1;
}

} // namespace zib
