// What the three built programs do with their outputs: devices, FIFOs, sockets and links named as
// the output, outputs replaced whole with their permissions, runs that fail, are interrupted or
// write one output at once, and a console that cannot be written.
#include "program_harness.h"

#include <cstring>
#include <fcntl.h>
#include <functional>
#include <map>
#include <poll.h>
#include <stdexcept>
#include <sys/fanotify.h>

namespace {

const std::string ZIBVOX = ZIBVOX_PATH;
const std::string ZIBFILE = ZIBFILE_PATH;
const std::string UNZIB = UNZIB_PATH;

// Headerless samples with one escape; the last byte of a headerless input is not packed.
const Bytes SOUND = {0x10, 0x12, 0x11, 0x11, 0x30, 0x2E, 0x99};
const std::string TEXT = "Packed files for the module loader, packed again and again.\n";

// One program and the arguments that put its output under a given name.
struct Program {
    // Also the key into Inputs::expected. As a plain pointer it must be compared through a
    // std::string, as program_named does; == on two pointers would compare addresses.
    const char* label;
    std::string path;
    std::vector<std::string> before_output; // the arguments in front of the output name
    bool packer;                            // zibvox or zibfile: their console is on stdout
};

// unzib needs -f to replace an output that exists, while the packers do so unasked; with it the
// three rows behave alike in the loops below. The paths are copied from the constants above, which
// therefore have to be defined first.
const Program PROGRAMS[] = {
    {"zibvox", ZIBVOX, {"A.SOU"}, true},
    {"zibfile", ZIBFILE, {"in.txt"}, true},
    {"unzib", UNZIB, {"-f", "in.txZ"}, false},
};

// The result refers to the static table, so it stays valid for the whole run. An unknown label
// throws and fails the test instead of running some other program.
const Program& program_named(const std::string& label) {
    for (const Program& program : PROGRAMS)
        if (program.label == label) return program;
    throw std::invalid_argument(label);
}

std::vector<std::string> with_output(const Program& program, const std::string& output) {
    std::vector<std::string> args = program.before_output;
    args.push_back(output);
    return args;
}

// A folder with each program's input, and what each writes into a plain new file.
struct Inputs {
    Folder folder;
    std::map<std::string, Bytes> expected;
    Inputs() {
        folder.put("A.SOU", SOUND);
        folder.put("in.txt", TEXT);
        // This step has to come before the loop, because unzib's row reads the in.txZ made here.
        // ASSERT cannot be used, as it would have to return from a constructor.
        EXPECT_EQ(folder.run(ZIBFILE, {"in.txt", "in.txZ"}).status, 0);
        for (const Program& program : PROGRAMS) {
            EXPECT_EQ(folder.run(program.path, with_output(program, "ref")).status, 0);
            expected[program.label] = folder.get("ref");
            // Removed after each run, so the next program also writes into a name that does not
            // exist, and a test starts with just the inputs in its folder.
            std::filesystem::remove(folder.path / "ref");
        }
    }
};

// What stands in the console that matters: the packers' standard output, unzib's errors.
const std::string& console_of(const Program& program, const Ran& ran) {
    // Refers into `ran`, so the result must not be used after that object is gone.
    return program.packer ? ran.out : ran.err;
}

bool root() {
    return ::geteuid() == 0;
}

constexpr uid_t NOBODY = 65534;

// The programs copied into a folder that every user may enter and run from, for runs as another
// user: the build folder may lie in one that only its owner can enter (a 0700 home folder).
struct ProgramCopies {
    Folder bin;
    ProgramCopies() {
        EXPECT_EQ(::chmod(bin.path.c_str(), 0755), 0);
        for (const Program& program : PROGRAMS)
            fs::copy_file(program.path, bin.path / program.label);
    }
    std::string path_of(const Program& program) const {
        return (bin.path / program.label).string();
    }
};

// A process of another user, which may write the output's folder: it waits for a temporary
// file named ".PREFIX-..." and puts a symbolic link to `victim` under its name.
struct Swapper {
    pid_t pid = -1;
    Swapper(const fs::path& folder, const std::string& prefix, const fs::path& victim) {
        pid = ::fork();
        if (pid != 0) return;
        if (::setgid(NOBODY) != 0 || ::setuid(NOBODY) != 0) ::_exit(2);
        auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (std::chrono::steady_clock::now() < deadline) {
            std::error_code error;
            for (const auto& entry : fs::directory_iterator(folder, error)) {
                std::string name = entry.path().filename().string();
                if (name.rfind("." + prefix + "-", 0) != 0) continue;
                if (::unlink(entry.path().c_str()) != 0 ||
                    ::symlink(victim.c_str(), entry.path().c_str()) != 0)
                    ::_exit(3);
                ::_exit(0);
            }
        }
        ::_exit(4);
    }
    int finish() const {
        int raw = 0;
        while (::waitpid(pid, &raw, 0) < 0 && errno == EINTR) {
        }
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }
};

// Holds the opening of files in one folder (fanotify's permission events; needs root): a program
// whose temporary file is held in its opening stands still, the name already made, until it is
// let through. So a swap of that name happens before the program writes, however loaded the
// machine, instead of racing a program that may commit first. Closing the gate lets through
// whatever it still holds.
struct OpenGate {
    int group = -1;
    explicit OpenGate(const fs::path& folder) {
        group = ::fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC, O_RDONLY | O_CLOEXEC);
        if (group >= 0 && ::fanotify_mark(group, FAN_MARK_ADD, FAN_OPEN_PERM | FAN_EVENT_ON_CHILD,
                                          AT_FDCWD, folder.c_str()) != 0)
            close();
    }
    ~OpenGate() { close(); }
    OpenGate(const OpenGate&) = delete;
    OpenGate& operator=(const OpenGate&) = delete;
    void close() {
        if (group >= 0) ::close(group);
        group = -1;
    }
    // Lets every opening through until one of a name that starts with `prefix`, which is held
    // while `meanwhile` runs; false when none came within a minute.
    bool hold_first(const std::string& prefix, const std::function<void()>& meanwhile) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        bool held = false;
        while (!held && group >= 0 && std::chrono::steady_clock::now() < deadline) {
            pollfd ready{group, POLLIN, 0};
            if (::poll(&ready, 1, 100) <= 0) continue;
            alignas(fanotify_event_metadata) char buffer[4096];
            ssize_t got = ::read(group, buffer, sizeof buffer);
            if (got <= 0) continue;
            auto* event = reinterpret_cast<fanotify_event_metadata*>(buffer);
            for (; FAN_EVENT_OK(event, got); event = FAN_EVENT_NEXT(event, got)) {
                if (event->fd < 0) continue;
                std::error_code error;
                fs::path opened =
                    fs::read_symlink("/proc/self/fd/" + std::to_string(event->fd), error);
                if (!held && !error && opened.filename().string().rfind(prefix, 0) == 0) {
                    meanwhile();
                    held = true;
                }
                fanotify_response allow{event->fd, FAN_ALLOW};
                (void)::write(group, &allow, sizeof allow);
                ::close(event->fd);
            }
        }
        return held;
    }
};

TEST(SpecialOutputs, DevicesAreWrittenIntoAndStayDevices) {
    if (!root()) GTEST_SKIP() << "making device nodes needs root";
    struct Case {
        const char* program;
        const char* device;
        int status;
        std::string last_line; // of the console
    } cases[] = {
        // The packers measure their output, and a device has no length.
        {"zibvox", "null", 1, "Can't open file null to get size.\n"},
        {"zibfile", "null", 1, "Can't open file null to get size.\n"},
        {"unzib", "null", 0, ""},
        {"zibvox", "full", 1, "Can't write output file: full\n"},
        {"zibfile", "full", 1, "Can't write output file: full\n"},
        {"unzib", "full", 1, "unzib: full: cannot write: No space left on device\n"},
    };
    Inputs inputs;
    const Folder& folder = inputs.folder;
    // On Linux, character device 1,3 is the null device and 1,7 the full one, where a write fails
    // with no space left. The nodes are made in the test's own folder, apart from the system's.
    ASSERT_TRUE(folder.make_device("null", S_IFCHR, 1, 3));
    ASSERT_TRUE(folder.make_device("full", S_IFCHR, 1, 7));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.program) + " into " + c.device);
        const Program& program = program_named(c.program);
        Ran ran = folder.run(program.path, with_output(program, c.device));
        EXPECT_EQ(ran.status, c.status);
        EXPECT_EQ(last_line(console_of(program, ran)), c.last_line);
        // A run that put a new file in the place of its output would turn the node into a regular
        // file. The type and numbers show that both nodes are still there after each case.
        EXPECT_EQ(folder.node("null"), "char 1,3");
        EXPECT_EQ(folder.node("full"), "char 1,7");
        EXPECT_FALSE(folder.has_hidden());
    }
}

TEST(SpecialOutputs, AFifoGetsTheBytesAsTheyAreWritten) {
    Inputs inputs;
    const Folder& folder = inputs.folder;
    folder.make_fifo("fifo");
    for (const Program& program : PROGRAMS) {
        SCOPED_TRACE(program.label);
        // The reader has to exist before the program starts: opening a FIFO for writing waits
        // until somebody reads, and without a reader the run would hang.
        FifoReader reader(folder.path / "fifo");
        Ran ran = folder.run(program.path, with_output(program, "fifo"));
        Bytes got = reader.finish();
        Bytes expected = inputs.expected[program.label];
        if (program.packer) {
            // The packers have sent their bytes by the time they try to measure the output, so
            // they fail and the data is still compared below.
            EXPECT_EQ(ran.status, 1);
            EXPECT_EQ(last_line(ran.out), "Can't open file fifo to get size.\n");
        } else {
            EXPECT_EQ(ran.status, 0);
            EXPECT_EQ(ran.err, "");
        }
        if (program.label == std::string("zibfile")) {
            // The final sizes never reach a stream: the placeholder gives the input's length
            // twice.
            ASSERT_EQ(got.size(), expected.size());
            // The three-argument std::equal needs a second range at least as long as the first,
            // hence the ASSERT before it. TEXT has 60 bytes, so both four-byte fields of the
            // placeholder are 60, while the bytes from 8 on are the finished body.
            EXPECT_TRUE(std::equal(got.begin() + 8, got.end(), expected.begin() + 8));
            EXPECT_TRUE(std::equal(got.begin(), got.begin() + 4, got.begin() + 4));
        } else {
            EXPECT_EQ(got, expected);
        }
        EXPECT_EQ(folder.node("fifo"), "fifo");
        EXPECT_FALSE(folder.has_hidden());
    }
}

TEST(SpecialOutputs, BlockDevicesSocketsFoldersAndDanglingLinksAreRefused) {
    Inputs inputs;
    const Folder& folder = inputs.folder;
    folder.make_socket("socket");
    std::filesystem::create_directory(folder.path / "folder");
    std::filesystem::create_symlink("nothing-here", folder.path / "dangling");
    std::vector<std::pair<std::string, std::string>> refused = {
        {"socket", "is a socket"},
        {"folder", "is a folder"},
        {"dangling", "is a symbolic link that leads nowhere"},
    };
    // A block device joins the list where the test is root and the node can be made; elsewhere the
    // other three are still tried.
    if (root() && folder.make_device("block", S_IFBLK, 7, 200))
        refused.push_back({"block", "is a block device"});
    std::map<std::string, std::string> nodes;
    for (const auto& [name, why] : refused)
        nodes[name] = folder.node(name);
    // Taken after the last node is made, so that a later difference comes from a program: a
    // leftover temporary file, or a `nothing-here` created through the dangling link.
    const std::vector<std::string> before = folder.names();

    for (const auto& [name, why] : refused) {
        for (const Program& program : PROGRAMS) {
            SCOPED_TRACE(std::string(program.label) + " into " + name);
            Ran ran = folder.run(program.path, with_output(program, name));
            EXPECT_EQ(ran.status, 1);
            if (program.packer) { // refused before the ZIBing line
                EXPECT_EQ(last_line(ran.out), "Can't open output file: " + name + "\n");
                EXPECT_EQ(ran.out.find("ZIBing"), std::string::npos);
            } else {
                EXPECT_EQ(ran.err, "unzib: " + name + ": " + why + "; nothing written\n");
            }
            EXPECT_EQ(folder.node(name), nodes[name]);
            EXPECT_EQ(folder.names(), before);
        }
    }
}

TEST(SpecialOutputs, ALinkIsFollowedAndStaysALink) {
    Inputs inputs;
    const Folder& folder = inputs.folder;
    std::filesystem::create_directory(folder.path / "real");
    for (const Program& program : PROGRAMS) {
        SCOPED_TRACE(program.label);
        folder.put("real/target", std::string("old"));
        // create_symlink fails on a name that exists, so the link of the previous round goes
        // first; removing it leaves its target alone.
        std::filesystem::remove(folder.path / "link");
        std::filesystem::create_symlink("real/target", folder.path / "link");
        Ran ran = folder.run(program.path, with_output(program, "link"));
        EXPECT_EQ(ran.status, 0);
        EXPECT_EQ(folder.node("link"), "link");
        EXPECT_EQ(folder.get("real/target"), inputs.expected[program.label]);
        EXPECT_FALSE(folder.has_hidden());
    }
    // Without -f, unzib keeps what the link leads to.
    folder.put("real/target", std::string("old"));
    Ran ran = folder.run(UNZIB, {"in.txZ", "link"});
    EXPECT_EQ(ran.status, 1);
    EXPECT_EQ(ran.err, "unzib: link: already exists; not overwritten (use -f)\n");
    EXPECT_EQ(folder.get("real/target"), Bytes({'o', 'l', 'd'}));
}

TEST(ReplacedOutputs, KeepTheirPermissionsAndOwner) {
    Inputs inputs;
    const Folder& folder = inputs.folder;
    for (const Program& program : PROGRAMS) {
        for (mode_t mode : {mode_t{0600}, mode_t{0640}, mode_t{0755}}) {
            SCOPED_TRACE(std::string(program.label) + " " + std::to_string(mode));
            folder.put("OUT", std::string("old"));
            ASSERT_EQ(::chmod((folder.path / "OUT").c_str(), mode), 0);
            // Giving a file to another user takes root, so the owner is set and checked there
            // alone. Numbers that are not the runner's own show that they were carried over from
            // the old file.
            if (root()) {
                ASSERT_EQ(::chown((folder.path / "OUT").c_str(), 1234, 5678), 0);
            }
            EXPECT_EQ(folder.run(program.path, with_output(program, "OUT")).status, 0);
            struct stat info {};
            ASSERT_EQ(::stat((folder.path / "OUT").c_str(), &info), 0);
            // The mask drops the file type bits of st_mode and keeps the permissions with setuid,
            // setgid and sticky.
            EXPECT_EQ(info.st_mode & 07777, mode);
            if (root()) {
                EXPECT_EQ(info.st_uid, 1234u);
                EXPECT_EQ(info.st_gid, 5678u);
            }
            EXPECT_EQ(folder.get("OUT"), inputs.expected[program.label]);
        }
    }
}

TEST(ReplacedOutputs, ANewOutputTakesTheUmask) {
    Inputs inputs;
    const Folder& folder = inputs.folder;
    // The programs inherit the umask from this process. A new file asked for with 0666 loses the
    // bits of 027 and ends as 0640. The mask holds for the whole test process, so it is put back
    // at the end.
    mode_t previous = ::umask(027);
    for (const Program& program : PROGRAMS) {
        SCOPED_TRACE(program.label);
        std::filesystem::remove(folder.path / "NEW");
        EXPECT_EQ(folder.run(program.path, with_output(program, "NEW")).status, 0);
        struct stat info {};
        ASSERT_EQ(::stat((folder.path / "NEW").c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0640u);
    }
    ::umask(previous);
}

TEST(FailedRuns, LeaveNoOutputAndKeepTheOldOne) {
    Folder folder;
    // A stereo .WAV, which zibvox refuses after it has opened its output.
    Bytes stereo = {'R',  'I',  'F', 'F', 40,   0,    0, 0, 'W', 'A', 'V', 'E',
                    'f',  'm',  't', ' ', 16,   0,    0, 0, 1,   0,   2,   0,
                    0x22, 0x56, 0,   0,   0x44, 0xAC, 0, 0, 2,   0,   8,   0,
                    'd',  'a',  't', 'a', 4,    0,    0, 0, 1,   2,   3,   4};
    // The 48 bytes are a complete file: the RIFF length 40 is the size less 8, followed by two
    // channels, 22050 Hz, 8 bits and four data bytes. So the channel count is what zibvox refuses.
    folder.put("ST.WAV", stereo);
    // /proc/self is the process that opens it, so the program gets its own memory: the open works,
    // but a read at offset 0 fails because nothing is mapped there.
    std::filesystem::create_symlink("/proc/self/mem", folder.path / "mem.txt");
    struct Case {
        std::string program;
        std::vector<std::string> args;
        std::string last_line;
    } cases[] = {
        {ZIBVOX, {"ST.WAV", "OUT"}, "\n"}, // the refusal's message ends with a blank line
        {ZIBVOX, {"mem.txt", "OUT"}, "Can't read input file: MEM.TXT\n"},
        {ZIBFILE, {"mem.txt", "OUT"}, "Can't read input file: mem.txt\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front());
        for (bool old : {false, true}) {
            if (old) folder.put("OUT", std::string("old"));
            Ran ran = folder.run(c.program, c.args);
            EXPECT_EQ(ran.status, 1);
            EXPECT_EQ(last_line(ran.out), c.last_line);
            std::vector<std::string> left = {"ST.WAV", "mem.txt"}; // nothing hidden stays
            // Capital letters sort before small ones, so OUT belongs in front of ST.WAV.
            if (old) left.insert(left.begin(), "OUT");
            EXPECT_EQ(folder.names(), left);
            if (old) {
                EXPECT_EQ(folder.get("OUT"), Bytes({'o', 'l', 'd'}));
            }
            // Clears the way for the next case, whose first pass must start without an OUT. When
            // there is none, remove just returns false.
            std::filesystem::remove(folder.path / "OUT");
        }
    }
}

// Big inputs, so that a run is still writing when the signal comes.
struct BigInputs {
    Folder folder;
    BigInputs() {
        folder.put("BIG.SOU", noise(std::size_t{64} << 20, 1));
        folder.put("big.bin", noise(std::size_t{24} << 20, 2));
        // A packed sound of 64 MiB stored samples: a 44-byte header, then the samples.
        Bytes packed = {1, 0, 0x11, 0x2B, 0, 0, 0, 4, 'V', 'e', 'x', 'o'};
        // Fills the rest of the header with zeros. Bytes 2 and 3 are the rate, 0x2B11 = 11025, and
        // bytes 4 to 7 the count, 0x04000000 = 67108864, low byte first. The count has to match
        // the 64 << 20 samples appended below.
        packed.resize(44);
        Bytes samples = noise(std::size_t{64} << 20, 3);
        packed.insert(packed.end(), samples.begin(), samples.end());
        folder.put("BIG.SOZ", packed);
    }
};

TEST(InterruptedRuns, RemoveTheirTemporaryFileAndKeepTheOldOutput) {
    BigInputs big;
    const Folder& folder = big.folder;
    const std::vector<std::string> inputs = {"BIG.SOU", "BIG.SOZ", "big.bin"};
    struct Case {
        std::string program;
        std::vector<std::string> args;
        bool by_signal; // ends by the signal itself; the packers end with status 1, as always
    } cases[] = {
        {ZIBVOX, {"BIG.SOU", "OUT"}, false},
        {ZIBFILE, {"big.bin", "OUT"}, false},
        {UNZIB, {"-f", "BIG.SOZ", "OUT"}, true},
    };
    for (const Case& c : cases) {
        for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
            SCOPED_TRACE(c.args.front() + " " + std::to_string(signal));
            folder.put("OUT", std::string("old"));
            pid_t pid = folder.start(c.program, c.args);
            ASSERT_TRUE(folder.wait_for_hidden());
            ASSERT_EQ(::kill(pid, signal), 0);
            Ran ran = folder.finish(pid);
            EXPECT_EQ(ran.status, c.by_signal ? -1 : 1);
            EXPECT_EQ(ran.signal, c.by_signal ? signal : 0);
            std::vector<std::string> left = inputs;
            left.insert(left.begin() + 2, "OUT");
            EXPECT_EQ(folder.names(), left);
            EXPECT_EQ(folder.get("OUT"), Bytes({'o', 'l', 'd'}));
        }
    }
}

TEST(FailedRuns, OutputsThatMayNotBeWrittenAreRefusedUntouched) {
    if (!root()) GTEST_SKIP() << "running as another user needs root";
    ProgramCopies copies; // the checkout may lie in a folder that the user cannot enter
    Inputs inputs;
    const Folder& folder = inputs.folder;
    folder.put("OUT", std::string("old")); // root's, 0644
    std::filesystem::create_directory(folder.path / "shut");
    ASSERT_EQ(::chmod(folder.path.c_str(), 0777), 0);
    ASSERT_EQ(::chmod((folder.path / "OUT").c_str(), 0644), 0);
    ASSERT_EQ(::chmod((folder.path / "shut").c_str(), 0755), 0);
    const std::vector<std::string> before = folder.names();
    for (const char* label : {"zibvox", "zibfile"}) {
        for (const std::string output : {"OUT", "shut/NEW"}) {
            SCOPED_TRACE(std::string(label) + " into " + output);
            const Program& program = program_named(label);
            Ran ran =
                folder.run(copies.path_of(program), with_output(program, output), {.user = NOBODY});
            EXPECT_EQ(ran.status, 1);
            EXPECT_EQ(last_line(ran.out), "Can't open output file: " + output + "\n");
            EXPECT_EQ(folder.names(), before);
            EXPECT_EQ(folder.get("OUT"), Bytes({'o', 'l', 'd'}));
            EXPECT_TRUE(std::filesystem::is_empty(folder.path / "shut"));
        }
    }
}

TEST(FailedRuns, AnInputThatShrinksWhilePackedLeavesNoOutput) {
    Folder folder;
    folder.put("BIG.SOU", noise(std::size_t{64} << 20, 8));
    for (const char* option : {"-n", "-x"}) { // copied, then coded
        SCOPED_TRACE(option);
        folder.put("OUT", std::string("old"));
        pid_t pid = folder.start(ZIBVOX, {option, "BIG.SOU", "OUT"});
        ASSERT_TRUE(folder.wait_for_hidden());
        // The 64 MiB there at the start shrink to 1000 bytes during the run, so the samples end
        // early. A cut before the start would just make a small valid input.
        std::filesystem::resize_file(folder.path / "BIG.SOU", 1000);
        Ran ran = folder.finish(pid);
        EXPECT_EQ(ran.status, 1);
        EXPECT_EQ(last_line(ran.out),
                  "Input file BIG.SOU ended before all its samples were read.\n");
        EXPECT_EQ(folder.names(), (std::vector<std::string>{"BIG.SOU", "OUT"}));
        EXPECT_EQ(folder.get("OUT"), Bytes({'o', 'l', 'd'}));
        // The second option needs the full input again.
        folder.put("BIG.SOU", noise(std::size_t{64} << 20, 8));
    }
}

TEST(ConcurrentRuns, OneOutputEndsWholeFromOneOfThem) {
    Folder folder;
    folder.put("a.bin", noise(std::size_t{1} << 20, 4));
    folder.put("b.bin", noise(std::size_t{1} << 20, 5));
    folder.put("A.SOU", noise(std::size_t{8} << 20, 6));
    folder.put("B.SOU", noise(std::size_t{8} << 20, 7));
    struct Case {
        std::string program;
        std::string first, second;
    } cases[] = {{ZIBFILE, "a.bin", "b.bin"}, {ZIBVOX, "A.SOU", "B.SOU"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first);
        // Each input is packed alone first, to have both possible results at hand.
        ASSERT_EQ(folder.run(c.program, {c.first, "ref1"}).status, 0);
        ASSERT_EQ(folder.run(c.program, {c.second, "ref2"}).status, 0);
        for (int round = 0; round < 2; ++round) {
            // Both are started before either is waited for, so their writing can overlap.
            pid_t first = folder.start(c.program, {c.first, "OUT"});
            pid_t second = folder.start(c.program, {c.second, "OUT"});
            EXPECT_EQ(folder.finish(first).status, 0);
            EXPECT_EQ(folder.finish(second).status, 0);
            Bytes out = folder.get("OUT");
            // Which run finishes last is open, so either result is right; a mixture of the two, or
            // a cut one, is not.
            EXPECT_TRUE(out == folder.get("ref1") || out == folder.get("ref2"));
            EXPECT_FALSE(folder.has_hidden());
        }
    }
}

TEST(UnzibConsole, ALineThatCannotBeWrittenFailsTheRun) {
    if (!root()) GTEST_SKIP() << "making device nodes needs root";
    Inputs inputs;
    const Folder& folder = inputs.folder;
    ASSERT_TRUE(folder.make_device("full", S_IFCHR, 1, 7));
    const std::string no_space =
        "unzib: (standard output): cannot write: No space left on device\n";
    struct Case {
        std::vector<std::string> args;
        Console console;
        std::string err;
    } cases[] = {
        {{"-t", "in.txZ"}, Console::into_file, no_space},
        {{"in.txZ", "-"}, Console::into_file, no_space}, // the unpacked file itself
        {{"--help"}, Console::into_file, no_space},
        {{"--version"}, Console::into_file, no_space},
        {{"-t", "in.txZ"},
         Console::closed,
         "unzib: (standard output): cannot write: Bad file descriptor\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front());
        // Standard output goes to the full device or is closed, while the errors are still
        // captured in ran.err. A program that ignored failed writes would end with status 0 here.
        Ran ran = folder.run(UNZIB, c.args, {.console = c.console, .console_file = "full"});
        EXPECT_EQ(ran.status, 1);
        EXPECT_EQ(ran.err, c.err);
    }
    EXPECT_EQ(folder.node("full"), "char 1,7");
}

TEST(HostileFolders, ATemporaryFileSwappedForALinkWritesNothingThroughIt) {
    if (!root()) GTEST_SKIP() << "a second user needs root";
    Folder folder;
    folder.put("big.bin", noise(std::size_t{8} << 20, 11));
    folder.put("BIG.SOU", noise(std::size_t{16} << 20, 12)); // codes larger: stored with -m
    Folder keep; // the root-owned file that the other user wants written
    const std::string PRECIOUS = "a root-owned file that nobody else may write";
    keep.put("victim", PRECIOUS);
    ASSERT_EQ(::chmod(keep.path.c_str(), 0755), 0);
    std::filesystem::create_directory(folder.path / "shared");
    ASSERT_EQ(::chmod(folder.path.c_str(), 0755), 0);
    ASSERT_EQ(::chmod((folder.path / "shared").c_str(), 0777), 0);
    ASSERT_EQ(folder.run(ZIBFILE, {"big.bin", "BIG.BIZ"}).status, 0);
    struct Case {
        std::string program;
        std::vector<std::string> args;
        std::string prefix;
        std::string before, after; // the line's words around the temporary name's tail
    } cases[] = {
        {ZIBFILE,
         {"big.bin", "shared/OUT"},
         "zibfile",
         "Temporary file shared/.zibfile-",
         " was replaced by another file; shared/OUT not written.\n"},
        {ZIBVOX,
         {"-m", "BIG.SOU", "shared/OUT"},
         "zibvox",
         "Temporary file shared/.zibvox-",
         " was replaced by another file; shared/OUT not written.\n"},
        {UNZIB,
         {"-f", "BIG.BIZ", "shared/OUT"},
         "unzib",
         "unzib: shared/.unzib-",
         ": was replaced by another file; shared/OUT not written\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prefix);
        fs::remove(folder.path / "shared/OUT"); // never through a link that a case left there
        folder.put("shared/OUT", std::string("old"));
        keep.put("victim", PRECIOUS);
        Swapper swapper(folder.path / "shared", c.prefix, keep.path / "victim");
        OpenGate gate(folder.path / "shared");
        ASSERT_GE(gate.group, 0) << "fanotify: " << std::strerror(errno);
        pid_t pid = folder.start(c.program, c.args);
        int swapped = -1;
        EXPECT_TRUE(gate.hold_first("." + c.prefix + "-", [&] { swapped = swapper.finish(); }));
        gate.close();
        Ran ran = folder.finish(pid);
        if (swapped == -1) swapped = swapper.finish();
        EXPECT_EQ(swapped, 0);
        EXPECT_EQ(ran.status, 1);
        std::string line = last_line(c.program == UNZIB ? ran.err : ran.out);
        EXPECT_EQ(line.rfind(c.before, 0), 0u) << line;
        EXPECT_EQ(line.size(), c.before.size() + 6 + c.after.size()) << line;
        EXPECT_NE(line.find(c.after), std::string::npos) << line;
        EXPECT_EQ(keep.get("victim"), Bytes(PRECIOUS.begin(), PRECIOUS.end()));
        EXPECT_EQ(folder.node("shared/OUT"), "file"); // not the other user's link
        EXPECT_EQ(folder.get("shared/OUT"), Bytes({'o', 'l', 'd'}));
        for (const auto& entry : fs::directory_iterator(folder.path / "shared"))
            if (entry.path().filename() != "OUT") fs::remove(entry.path());
    }
}

TEST(InterruptedRuns, ASignalAfterTheOutputIsInPlaceEndsAsACompletedRun) {
    Folder folder;
    folder.put("A.SOU", noise(4096, 13));
    Ran reference = folder.run(ZIBVOX, {"A.SOU", "OUT"});
    ASSERT_EQ(reference.status, 0);
    fs::rename(folder.path / "OUT", folder.path / "REF");
    std::size_t report = reference.out.find("Size In :");
    ASSERT_NE(report, std::string::npos);
    // A pipe of one page, filled so that the lines before the commit fill it exactly: the size
    // report after the commit waits until the test reads, and the signal comes meanwhile.
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0); // the program gets the write end only
    int capacity = ::fcntl(ends[1], F_SETPIPE_SZ, 4096);
    ASSERT_EQ(capacity, 4096);
    std::string filler(static_cast<std::size_t>(capacity) - report, '.');
    ASSERT_EQ(::write(ends[1], filler.data(), filler.size()), static_cast<ssize_t>(filler.size()));
    folder.put("OUT", std::string("old"));
    pid_t pid = folder.start(ZIBVOX, {"A.SOU", "OUT"},
                             {.console = Console::into_descriptor, .console_descriptor = ends[1]});
    ::close(ends[1]);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (folder.get("OUT") != folder.get("REF") && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    ASSERT_EQ(folder.get("OUT"), folder.get("REF"));
    ASSERT_EQ(::kill(pid, SIGINT), 0);
    std::string shown;
    char buffer[4096];
    ssize_t got;
    while ((got = ::read(ends[0], buffer, sizeof buffer)) > 0)
        shown.append(buffer, static_cast<std::size_t>(got));
    ::close(ends[0]);
    Ran ran = folder.finish(pid, Console::into_descriptor);
    EXPECT_EQ(ran.status, 0);
    EXPECT_EQ(shown, filler + reference.out);
    EXPECT_FALSE(folder.has_hidden());
}

// Reads the program's console until `seen` has shown, then closes it, as `| head` does. The
// program gets the write end only, so that the pipe has no reader left.
struct EarlyClosedConsole {
    int ends[2] = {-1, -1};
    EarlyClosedConsole() { EXPECT_EQ(::pipe2(ends, O_CLOEXEC), 0); }
    Start start() const {
        return {.console = Console::into_descriptor, .console_descriptor = ends[1]};
    }
    void read_until(const std::string& seen) {
        ::close(ends[1]);
        std::string shown;
        char c;
        while (shown.find(seen) == std::string::npos && ::read(ends[0], &c, 1) == 1)
            shown.push_back(c);
        ::close(ends[0]);
    }
};

TEST(ClosedConsoles, APackerWritesItsOutputWholeAndLeavesNoTemporaryFile) {
    Folder folder;
    folder.put("big.bin", noise(std::size_t{4} << 20, 14));
    folder.put("BIG.SOU", noise(std::size_t{16} << 20, 15));
    ASSERT_EQ(folder.run(ZIBFILE, {"big.bin", "REF1"}).status, 0);
    ASSERT_EQ(folder.run(ZIBVOX, {"BIG.SOU", "REF2"}).status, 0);
    struct Case {
        std::string program;
        std::vector<std::string> args;
        std::string reference;
    } cases[] = {
        {ZIBFILE, {"big.bin", "OUT"}, "REF1"},
        {ZIBVOX, {"BIG.SOU", "OUT"}, "REF2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reference);
        folder.put("OUT", std::string("old"));
        EarlyClosedConsole console;
        pid_t pid = folder.start(c.program, c.args, console.start());
        console.read_until("into OUT\n");
        Ran ran = folder.finish(pid, Console::into_descriptor);
        // The console's lines are lost; the run itself completes.
        EXPECT_EQ(ran.signal, 0);
        EXPECT_EQ(ran.status, 0);
        EXPECT_EQ(folder.get("OUT"), folder.get(c.reference));
        EXPECT_FALSE(folder.has_hidden());
    }
}

TEST(FailedRuns, AFileSizeLimitFailsTheWriteAndLeavesNoTemporaryFile) {
    BigInputs big;
    const Folder& folder = big.folder;
    struct Case {
        std::string program;
        std::vector<std::string> args;
        std::string line; // the last line of the console that matters
        bool packer;
    } cases[] = {
        {ZIBVOX, {"BIG.SOU", "OUT"}, "Can't write output file: OUT\n", true},
        {ZIBFILE, {"big.bin", "OUT"}, "Can't write output file: OUT\n", true},
        {UNZIB, {"-f", "BIG.SOZ", "OUT"}, "unzib: OUT: cannot write: File too large\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front());
        folder.put("OUT", std::string("old"));
        Ran ran = folder.run(c.program, c.args, {.file_size_limit = off_t{1} << 20});
        EXPECT_EQ(ran.signal, 0);
        EXPECT_EQ(ran.status, 1);
        EXPECT_EQ(last_line(c.packer ? ran.out : ran.err), c.line);
        EXPECT_FALSE(folder.has_hidden());
        EXPECT_EQ(folder.get("OUT"), Bytes({'o', 'l', 'd'}));
    }
}

TEST(HostileFolders, AnOutputInAFolderThatTakesNoNewFileIsWrittenInPlace) {
    if (!root()) GTEST_SKIP() << "a second user needs root";
    ProgramCopies copies;
    Inputs inputs;
    const Folder& folder = inputs.folder;
    ASSERT_EQ(::chmod(folder.path.c_str(), 0755), 0);
    std::filesystem::create_directory(folder.path / "shut"); // root's, 0755
    ASSERT_EQ(::chmod((folder.path / "shut").c_str(), 0755), 0);
    for (const Program& program : PROGRAMS) {
        SCOPED_TRACE(program.label);
        folder.put("shut/OUT", std::string("old, the user's own"));
        ASSERT_EQ(::chown((folder.path / "shut/OUT").c_str(), NOBODY, NOBODY), 0);
        Ran ran =
            folder.run(copies.path_of(program), with_output(program, "shut/OUT"), {.user = NOBODY});
        EXPECT_EQ(ran.status, 0) << console_of(program, ran);
        EXPECT_EQ(folder.get("shut/OUT"), inputs.expected[program.label]);
        EXPECT_EQ(folder.names(), (std::vector<std::string>{"A.SOU", "in.txZ", "in.txt", "shut"}));
        // A new file there cannot be made at all: the message names the folder.
        ran =
            folder.run(copies.path_of(program), with_output(program, "shut/NEW"), {.user = NOBODY});
        EXPECT_EQ(ran.status, 1);
        EXPECT_EQ(last_line(console_of(program, ran)),
                  program.packer ? "Can't open output file: shut/NEW\n"
                                 : "unzib: shut/NEW: cannot create a file in the folder shut: "
                                   "Permission denied\n");
        EXPECT_FALSE(folder.has("shut/NEW"));
    }
}

TEST(UnzibOutputs, APackedFileThatChecksOutIsNeverReplaced) {
    Inputs inputs;
    const Folder& folder = inputs.folder;
    ASSERT_EQ(folder.run(ZIBVOX, {"A.SOU", "B.SOZ"}).status, 0);
    const Bytes packed_sound = folder.get("B.SOZ");
    const Bytes packed_file = folder.get("in.txZ");
    const std::string refused =
        "is a packed file that checks out; not replaced (unzib unpacks one packed file: for "
        "many, use zib unpack)\n";
    for (const std::vector<std::string>& args : {std::vector<std::string>{"in.txZ", "B.SOZ"},
                                                 {"-f", "in.txZ", "B.SOZ"},
                                                 {"-f", "B.SOZ", "in.txZ"},
                                                 {"B.SOZ", "in.txZ"}}) {
        SCOPED_TRACE(args.back() + (args.size() == 3 ? " -f" : ""));
        Ran ran = folder.run(UNZIB, args);
        EXPECT_EQ(ran.status, 1);
        EXPECT_EQ(ran.err, "unzib: " + args.back() + ": " + refused);
        EXPECT_EQ(folder.get("B.SOZ"), packed_sound);
        EXPECT_EQ(folder.get("in.txZ"), packed_file);
    }
    // One that does not check out is an ordinary output: replaced with -f only.
    Bytes broken = packed_sound;
    broken.push_back(0);
    folder.put("C.SOZ", broken);
    EXPECT_EQ(folder.run(UNZIB, {"in.txZ", "C.SOZ"}).err,
              "unzib: C.SOZ: already exists; not overwritten (use -f)\n");
    EXPECT_EQ(folder.run(UNZIB, {"-f", "in.txZ", "C.SOZ"}).status, 0);
    EXPECT_EQ(folder.get("C.SOZ"), Bytes(TEXT.begin(), TEXT.end()));
}

} // namespace
