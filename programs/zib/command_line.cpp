// zib's command line through CLI11: a subcommand a run, usage errors with status 2.
#include "command_line.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdio>
#include <map>
#include <thread>

namespace zib {

namespace {

constexpr int STATUS_USAGE = 2;

const std::map<std::string, KindChoice> KINDS{
    {"auto", KindChoice::automatic}, {"sound", KindChoice::sound}, {"file", KindChoice::file}};
const std::map<std::string, BodyChoice> BODIES{
    {"coded", BodyChoice::coded}, {"stored", BodyChoice::stored}, {"smaller", BodyChoice::smaller}};

unsigned default_jobs() {
    unsigned cores = std::thread::hardware_concurrency();
    return std::clamp(cores, 1u, MAX_JOBS);
}

void add_jobs(CLI::App& command, ZibOptions& options) {
    command.add_option("-j,--jobs", options.jobs, "files at once (default: the machine's cores)")
        ->check(CLI::Range(1u, MAX_JOBS).description(""))
        ->type_name("N");
}

void add_quiet_verbose(CLI::App& command, ZibOptions& options) {
    CLI::Option* quiet =
        command.add_flag("-q,--quiet", options.quiet, "no progress and no summary; errors only");
    command.add_flag("-v,--verbose", options.verbose, "one line per file")->excludes(quiet);
}

// The words of --kind and --body, read as they are given and looked up after the parse.
struct ChoiceWords {
    std::string kind = "auto";
    std::string body = "coded";
};

void add_pack(CLI::App& app, ZibOptions& options, ChoiceWords& words) {
    CLI::App* pack = app.add_subcommand("pack", "pack files and sounds");
    pack->add_option("-o,--output", options.output_folder, "write the outputs below DIR")
        ->type_name("DIR");
    pack->add_flag("-r,--recursive", options.recursive, "pack every file below a folder");
    pack->add_flag("-f,--force", options.force, "replace existing outputs");
    pack->add_flag("-u,--update", options.update,
                   "skip an input whose output is newer; replace an older one");
    add_jobs(*pack, options);
    add_quiet_verbose(*pack, options);
    pack->add_option("--kind", words.kind, "auto (by extension), sound or file")
        ->check(CLI::IsMember({"auto", "sound", "file"}).description(""))
        ->type_name("auto|sound|file");
    pack->add_option("--body", words.body, "a sound's body: coded, stored or smaller")
        ->check(CLI::IsMember({"coded", "stored", "smaller"}).description(""))
        ->type_name("coded|stored|smaller");
    pack->add_option("--rate", options.rate, "convert sounds to this rate")
        ->check(CLI::Range(1u, 65535u).description(""))
        ->type_name("HZ");
    pack->add_option("PATH", options.paths, "files, or folders with -r")->required();
    pack->callback([&options] { options.command = Command::pack; });
}

void add_unpack(CLI::App& app, ZibOptions& options) {
    CLI::App* unpack = app.add_subcommand("unpack", "unpack packed sounds and files");
    unpack->add_option("-o,--output", options.output_folder, "write the outputs below DIR")
        ->type_name("DIR");
    unpack->add_flag("-f,--force", options.force, "replace existing outputs");
    add_jobs(*unpack, options);
    add_quiet_verbose(*unpack, options);
    unpack->add_flag("--raw", options.raw, "a sound's raw samples (.SOU) instead of a .WAV file");
    unpack->add_option("PACKED", options.paths, "packed files")->required();
    unpack->callback([&options] { options.command = Command::unpack; });
}

void add_test(CLI::App& app, ZibOptions& options) {
    CLI::App* test = app.add_subcommand("test", "check packed sounds and files");
    add_jobs(*test, options);
    add_quiet_verbose(*test, options);
    test->add_option("PACKED", options.paths, "packed files")->required();
    test->callback([&options] { options.command = Command::test; });
}

void add_info(CLI::App& app, ZibOptions& options) {
    CLI::App* info = app.add_subcommand("info", "what packed sounds and files hold");
    info->add_flag("--json", options.json, "one JSON array of objects");
    info->add_option("PACKED", options.paths, "packed files")->required();
    info->callback([&options] { options.command = Command::info; });
}

} // namespace

int parse_command_line(int argc, char** argv, ZibOptions& options) {
    options = ZibOptions{};
    options.jobs = default_jobs();
    CLI::App app{"zib: packs and unpacks the sounds and files of Tessivane modules, many at once",
                 "zib"};
    app.set_version_flag("--version", "zib " ZIB_VERSION);
    app.require_subcommand(1);
    ChoiceWords words;
    add_pack(app, options, words);
    add_unpack(app, options);
    add_test(app, options);
    add_info(app, options);
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        std::fprintf(stderr, "zib: %s\nTry 'zib --help' for more information.\n", e.what());
        return STATUS_USAGE;
    }
    options.kind = KINDS.at(words.kind);
    options.body = BODIES.at(words.body);
    return -1;
}

} // namespace zib
