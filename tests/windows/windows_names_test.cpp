// What Windows users meet that Linux users do not: names with letters beyond ASCII, paths over
// 260 characters, '\' and "X:" in names, names that differ only in case, read-only outputs and
// outputs that another program holds open. The built programs run in a temporary folder.
#include "program_harness.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

namespace {

// The tests start the four built programs in a temporary folder and check exit status, messages
// and the files that result, mostly by unpacking an output again and comparing it with the bytes
// that went in. TEXT and SOUND are the shared inputs. Names beyond ASCII go through under(), while
// plain names go straight to the Folder. Where a test needs a state that the standard library
// cannot make, such as a file held open or a name ending in a dot, it calls the Windows API itself
// and must close its handle at the right moment.
constexpr const char* ZIBVOX = ZIBVOX_PATH;
constexpr const char* ZIBFILE = ZIBFILE_PATH;
constexpr const char* UNZIB = UNZIB_PATH;
constexpr const char* ZIB = ZIB_PATH;

// Repetitive on purpose of packing: the words cycle through the numbers 0 to 16. A full cycle is
// 10 * 7 + 7 * 8 = 126 bytes, and 300 words make 17 cycles and 11 words more, 2220 bytes in all.
const Bytes TEXT = [] {
    std::string words;
    for (int i = 0; i < 300; ++i)
        words += "word " + std::to_string(i % 17) + " ";
    return Bytes(words.begin(), words.end());
}();

// A headerless sound of a few samples.
const Bytes SOUND = {0x80, 0x81, 0x83, 0x86, 0x8a, 0x8f, 0x95, 0x9c, 0xa4, 0xad};

// Copies byte for byte, so line ends and control characters stay as they are. A literal passed in
// ends at its first zero byte.
Bytes text_bytes(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// A path made from a plain narrow string is read in the code page of the system on Windows; u8path
// reads the bytes as UTF-8, which is how the names stand in these tests.
fs::path under(const Folder& folder, const std::string& utf8) {
    return folder.path / fs::u8path(utf8);
}

// Counts only lines that end in a newline: "a\nb" gives just "a", and empty text gives no lines.
std::vector<std::string> lines_of_err(const Ran& ran) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = ran.err.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(ran.err.substr(start, end - start));
    return lines;
}

// Leaves CHECK.OUT in the folder, so a test that checks names() has to do so before calling this.
// The -f lets a test call it more than once.
Bytes unpacked(const Folder& folder, const std::string& packed) {
    Ran ran = folder.run(UNZIB, {"-f", packed, "CHECK.OUT"});
    EXPECT_EQ(ran.status, 0) << ran.err;
    return folder.get("CHECK.OUT");
}

TEST(WindowsNames, LettersBeyondAsciiInNamesAndOnTheConsole) {
    Folder folder;
    // The unnamed stream closes at the end of this statement, so the bytes are on disk before the
    // program starts.
    std::ofstream(under(folder, "grüße звук.txt"), std::ios::binary)
        .write(reinterpret_cast<const char*>(TEXT.data()),
               static_cast<std::streamsize>(TEXT.size()));
    Ran ran = folder.run(ZIBFILE, {"grüße звук.txt"});
    EXPECT_EQ(ran.status, 0) << ran.console();
    // rfind with position 0 can match only at the start, so this asks whether the output begins
    // with the text.
    EXPECT_EQ(ran.out.rfind("ZIBing grüße звук.txt...into grüße звук.txZ\n", 0), 0u) << ran.out;
    ASSERT_TRUE(fs::exists(under(folder, "grüße звук.txZ")));
    ran = folder.run(UNZIB, {"grüße звук.txZ", "日本.out"});
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(read_bytes(under(folder, "日本.out")), TEXT);
}

TEST(WindowsNames, PathsOver260Characters) {
    Folder folder;
    // Three folders of 100 characters and two separators make 302 characters. Each single name
    // stays under the 255 that Windows allows for one part, so only the length of the whole path
    // is tested.
    std::string deep =
        std::string(100, 'a') + "\\" + std::string(100, 'b') + "\\" + std::string(100, 'c');
    fs::create_directories(folder.path / deep);
    folder.put("TEXT.TXT", TEXT);
    ASSERT_EQ(folder.run(ZIBFILE, {"TEXT.TXT"}).status, 0);
    // Packed under a short name and then copied, so only unzib has to cope with the long path
    // here.
    fs::copy_file(folder.path / "TEXT.TXZ", folder.path / deep / "PACKED.TXZ");
    std::string packed = deep + "\\PACKED.TXZ", output = deep + "\\UNPACKED.TXT";
    ASSERT_GT((folder.path / output).string().size(), 300u);
    Ran ran = folder.run(UNZIB, {"-t", packed});
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(ran.out, packed + ": ok, packed file, " + std::to_string(TEXT.size()) + " bytes\n");
    ran = folder.run(UNZIB, {packed, output});
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(read_bytes(folder.path / output), TEXT);
    // Given again it is an existing output, kept without -f and replaced with it.
    ran = folder.run(UNZIB, {packed, output});
    EXPECT_EQ(ran.status, 1);
    EXPECT_EQ(ran.err, "unzib: " + output + ": already exists; not overwritten (use -f)\n");
    EXPECT_EQ(folder.run(UNZIB, {"-f", packed, output}).status, 0);
    EXPECT_EQ(read_bytes(folder.path / output), TEXT);
}

TEST(WindowsNames, BackslashesAndDrivesEndFolders) {
    Folder folder;
    folder.put("sub.d/NOEXT", SOUND);
    // A packed sound whose name has no extension, in a folder whose name has one: unzib adds
    // .WAV to the file's own name.
    Ran ran = folder.run(ZIBVOX, {"sub.d\\NOEXT", "sub.d\\NOEXTZ"});
    ASSERT_EQ(ran.status, 0) << ran.console();
    ran = folder.run(UNZIB, {"sub.d\\NOEXTZ"});
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_TRUE(folder.has("sub.d/NOEXTZ.WAV"));
    // A search for the last dot in the whole name would find the one in "sub.d" and give sub.WAV.
    EXPECT_FALSE(folder.has("sub.WAV"));
    // A name after a drive is in the current folder of that drive.
    std::string drive = folder.path.string().substr(0, 2);
    // The next step needs a drive letter; a temporary folder on a network share would have none.
    ASSERT_EQ(drive[1], ':');
    // There is no separator behind the colon, so the name is relative to the current folder of
    // that drive, which is the folder of the run. It needs -f because the run before already wrote
    // NOEXTZ.WAV.
    ran = folder.run(UNZIB, {"-f", drive + "sub.d\\NOEXTZ"});
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"sub.d"}));
    // NOEXT, NOEXTZ and NOEXTZ.WAV: the run with the drive name replaced the same output and added
    // no file.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path / "sub.d"), {}), 3);
}

TEST(WindowsNames, ANameThatDiffersOnlyInCaseIsFoundAndKeepsItsCase) {
    Folder folder;
    folder.put("Mixed.Txt", TEXT);
    Ran ran = folder.run(ZIBFILE, {"MIXED.TXT", "Packed.Out"});
    EXPECT_EQ(ran.status, 0) << ran.out;
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"Mixed.Txt", "Packed.Out"}));
    // Replacing an output given in other letters keeps a single file.
    ran = folder.run(ZIBFILE, {"mixed.txt", "PACKED.OUT"});
    EXPECT_EQ(ran.status, 0) << ran.out;
    // Has to come before unpacked(), which adds CHECK.OUT.
    EXPECT_EQ(folder.names().size(), 2u);
    EXPECT_EQ(unpacked(folder, "packed.out"), TEXT);
    // The same file under another case is the input itself.
    ran = folder.run(ZIBFILE, {"Mixed.Txt", "MIXED.TXT"});
    EXPECT_EQ(ran.status, 1);
    EXPECT_EQ(ran.out, "Output file MIXED.TXT is the input file; nothing written.\n");
}

TEST(WindowsNames, ZibWalksFoldersOfAnyNamesAndDepths) {
    Folder folder;
    // From "Klänge" to "Glocke.sou" the path has 259 characters; the temporary folder in front of
    // it takes it over 260.
    std::string deep = "Klänge\\" + std::string(120, 'd') + "\\" + std::string(120, 'e');
    fs::create_directories(under(folder, deep));
    std::ofstream(under(folder, deep + "\\Glocke.sou"), std::ios::binary)
        .write(reinterpret_cast<const char*>(SOUND.data()),
               static_cast<std::streamsize>(SOUND.size()));
    std::ofstream(under(folder, "Klänge\\日本.txt"), std::ios::binary)
        .write(reinterpret_cast<const char*>(TEXT.data()),
               static_cast<std::streamsize>(TEXT.size()));
    ASSERT_GT(under(folder, deep + "\\Glocke.sou").string().size(), 260u);
    Ran ran = folder.run(ZIB, {"pack", "-r", "Klänge"});
    EXPECT_EQ(ran.status, 0) << ran.console();
    EXPECT_TRUE(fs::exists(under(folder, deep + "\\Glocke.soZ")));
    EXPECT_TRUE(fs::exists(under(folder, "Klänge\\日本.txZ")));
    ran = folder.run(ZIB, {"test", "-r", "-v", "Klänge"});
    EXPECT_EQ(ran.status, 0) << ran.console();
    // One packed sound and one packed file are found, at different depths of the tree.
    EXPECT_EQ(last_line(ran.err).rfind("zib: 2 ok", 0), 0u) << ran.console();
    // With the original gone, unzib can write that name without -f, and the comparison below sees
    // only what it wrote.
    fs::remove(under(folder, "Klänge\\日本.txt"));
    ran = folder.run(UNZIB, {"Klänge\\日本.txZ", "Klänge\\日本.txt"});
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(read_bytes(under(folder, "Klänge\\日本.txt")), TEXT);
}

// Creates missing parent folders first, since an ofstream does not, and writes in binary mode so
// that line ends are not changed.
void put_under(const Folder& folder, const std::string& utf8, const Bytes& bytes) {
    fs::create_directories(under(folder, utf8).parent_path());
    std::ofstream(under(folder, utf8), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

TEST(WindowsNames, ZibMakesAndRecordsNamesBeyondAsciiAsTheyAre) {
    Folder folder;
    put_under(folder, "Töne\\große Datei\\lied ä.txt", TEXT);
    put_under(folder, "Töne\\piep é.txt", text_bytes("piep piep piep piep piep"));
    // The folder named on the command line is not repeated under -o: "Töne\piep é.txt" becomes
    // "gepackt\piep é.txZ".
    Ran ran = folder.run(ZIB, {"pack", "-r", "-o", "gepackt", "--manifest", "m.json", "Töne"});
    EXPECT_EQ(ran.status, 0) << ran.console();
    EXPECT_TRUE(fs::exists(under(folder, "gepackt\\große Datei\\lied ä.txZ")));
    EXPECT_TRUE(fs::exists(under(folder, "gepackt\\piep é.txZ")));
    std::string manifest = read_text(folder.path / "m.json");
    EXPECT_NE(manifest.find("\"output\": \"gepackt/große Datei/lied ä.txZ\""), std::string::npos)
        << manifest;
    EXPECT_NE(manifest.find("\"output\": \"gepackt/piep é.txZ\""), std::string::npos) << manifest;
    ran = folder.run(ZIB, {"test", "--manifest", "m.json"});
    EXPECT_EQ(ran.status, 0) << ran.console();
    // The packed files lie under gepackt, and the original names, extension included, come from
    // the manifest.
    ran = folder.run(ZIB, {"unpack", "--manifest", "m.json", "-o", "zurück"});
    EXPECT_EQ(ran.status, 0) << ran.console();
    EXPECT_EQ(read_bytes(under(folder, "zurück\\große Datei\\lied ä.txt")), TEXT);
}

// cmd and PowerShell pass '*' and '?' on: each program expands them as the C runtime's globbing
// would, without case, and leaves options alone.
TEST(WindowsNames, EveryProgramExpandsWildcards) {
    Folder folder;
    for (const char* name : {"a.txt", "b.txt", "C.TXT"})
        folder.put(name, TEXT);
    folder.put("NOTE.MD", TEXT);
    Ran ran = folder.run(ZIB, {"pack", "*.txt"});
    EXPECT_EQ(ran.status, 0) << ran.console();
    // Only the last letter changes, to a capital Z, and the rest keeps its case: a.txt gives
    // a.txZ, C.TXT gives C.TXZ.
    for (const char* packed : {"a.txZ", "b.txZ", "C.TXZ"})
        EXPECT_TRUE(folder.has(packed)) << packed;
    EXPECT_FALSE(folder.has("NOTE.MDZ"));
    ran = folder.run(ZIB, {"info", "*.TXZ"});
    EXPECT_EQ(ran.status, 0) << ran.console();
    // Matches come in byte order, where 'C' (43) is before 'a' (61); an order that ignores case
    // would begin with a.txZ.
    EXPECT_EQ(ran.out.rfind("C.TXZ: file, packed ", 0), 0u) << ran.out;
    EXPECT_NE(ran.out.find("\nb.txZ: file, packed "), std::string::npos) << ran.out;
    ran = folder.run(UNZIB, {"-t", "?.TXZ"}); // a, b and C: more than unzib takes
    EXPECT_EQ(ran.status, 2);
    EXPECT_EQ(ran.err.rfind("unzib: too many names: ", 0), 0u) << ran.err;
    // Only b.txZ fits: the small z matches its capital Z, and b.txt ends in another letter. One
    // match is what unzib can take.
    ran = folder.run(UNZIB, {"-t", "b.*z"});
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(ran.out, "b.txZ: ok, packed file, " + std::to_string(TEXT.size()) + " bytes\n");
    // NOTE.* matches only NOTE.MD at this point. Once NOTE.MDZ exists the same pattern would give
    // two names.
    ran = folder.run(ZIBFILE, {"NOTE.*", "NOTE.MDZ"});
    EXPECT_EQ(ran.status, 0) << ran.out;
    EXPECT_EQ(unpacked(folder, "NOTE.MDZ"), TEXT);
    folder.put("BEEP.SOU", SOUND);
    ran = folder.run(ZIBVOX, {"-n", "BEEP.S*"});
    EXPECT_EQ(ran.status, 0) << ran.out;
    EXPECT_TRUE(folder.has("BEEP.SOZ"));
    // A pattern that matches nothing is one line.
    ran = folder.run(ZIB, {"info", "*.nothing"});
    EXPECT_EQ(ran.status, 1);
    EXPECT_EQ(ran.err, "zib: *.nothing: cannot open: No such file or directory\n");
}

TEST(WindowsOutputs, OutputsThatWindowsTakesForOneFileAreOneOutput) {
    Folder folder;
    folder.put("a/README.txt", TEXT);
    folder.put("b/readme.txt", text_bytes("other words other words other words"));
    // The names differ only in case, so out/README.txZ and out/readme.txZ are one file. Not even
    // -f lets the second input replace what the same run wrote for the first.
    Ran ran = folder.run(ZIB, {"pack", "-f", "-r", "-o", "out", "a", "b"});
    EXPECT_EQ(ran.status, 1);
    EXPECT_NE(ran.err.find("zib: b/readme.txt: out/readme.txZ is also the output of a/README.txt"),
              std::string::npos)
        << ran.err;
    EXPECT_EQ(unpacked(folder, "out/README.txZ"), TEXT);
    // A trailing dot or space names the same file as the name without it: a manifest that
    // restores "one.txt" and "ONE.txt. " restores one file.
    folder.put("c/one.txt", TEXT);
    folder.put("c/two.txt", text_bytes("two two two two two two"));
    ran = folder.run(ZIB, {"pack", "-r", "-o", "packed", "--manifest", "m.json", "c"});
    ASSERT_EQ(ran.status, 0) << ran.console();
    std::string manifest = read_text(folder.path / "m.json");
    std::size_t two = manifest.find("\"input\": \"two.txt\"");
    ASSERT_NE(two, std::string::npos) << manifest;
    // 18 is the length of the text being replaced: 7 for the quoted key, 2 for the colon and
    // space, 9 for the quoted name. The check above matters because replace throws when given
    // npos.
    manifest.replace(two, 18, "\"input\": \"ONE.txt. \"");
    folder.put("m.json", manifest);
    ran = folder.run(ZIB, {"unpack", "--manifest", "m.json", "-o", "back"});
    EXPECT_EQ(ran.status, 1);
    EXPECT_NE(ran.err.find("is also the output of "), std::string::npos) << ran.err;
    EXPECT_EQ(folder.get("back/one.txt"), TEXT);
}

// A listed "data.txt." opened by its name would be "data.txt": the walk leaves it out, saying so.
TEST(WindowsNames, ATrailingDotNameInAWalkIsRefusedNotTakenForAnother) {
    Folder folder;
    folder.put("tree/data.txt", TEXT);
    std::wstring dotted = L"\\\\?\\" + (folder.path / "tree" / "data.txt.").wstring();
    HANDLE file = CreateFileW(dotted.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(file, "dotted", 6, &written, nullptr);
    // The file was opened with no sharing, so the handle must be closed before zib walks the
    // folder.
    CloseHandle(file);
    Ran ran = folder.run(ZIB, {"pack", "-r", "-o", "out", "--manifest", "m.json", "tree"});
    EXPECT_EQ(ran.status, 1);
    EXPECT_NE(ran.err.find("zib: tree/data.txt.: its name ends in a dot or a space"),
              std::string::npos)
        << ran.err;
    // The content is TEXT and not "dotted", so the refused file was not packed under its
    // neighbour's name.
    EXPECT_EQ(unpacked(folder, "out/data.txZ"), TEXT);
    std::string manifest = read_text(folder.path / "m.json");
    EXPECT_EQ(manifest.find("data.txt."), std::string::npos) << manifest;
    EXPECT_EQ(folder.run(ZIB, {"test", "--manifest", "m.json"}).status, 0);
    // By its long form: removing the folder by its plain names would not reach it.
    EXPECT_TRUE(DeleteFileW(dotted.c_str()));
}

// A manifest made on Linux may name a file by bytes that are no UTF-8, which no Windows name can
// be: the entry fails with a line, and the run goes on to its summary.
TEST(WindowsNames, AManifestNameThatIsNoUtf8FailsItsEntryWithALine) {
    Folder folder;
    folder.put("a.txt", TEXT);
    ASSERT_EQ(folder.run(ZIB, {"pack", "-q", "--manifest", "m.json", "a.txt"}).status, 0);
    std::string manifest = read_text(folder.path / "m.json");
    for (const std::string name : {"\"a.txt\"", "\"a.txZ\""}) {
        std::size_t at = manifest.find(name);
        ASSERT_NE(at, std::string::npos) << manifest;
        manifest.insert(at + 2, "\\udcff"); // the byte 0xFF of a Linux name
    }
    folder.put("m.json", manifest);
    const std::vector<std::vector<std::string>> runs = {
        {"test", "--manifest", "m.json"}, {"unpack", "-o", "back", "--manifest", "m.json"}};
    for (const std::vector<std::string>& run : runs) {
        Ran ran = folder.run(ZIB, run);
        EXPECT_EQ(ran.status, 1) << ran.console();
        // One line for the entry that failed and one for the summary.
        EXPECT_EQ(lines_of_err(ran).size(), 2u) << ran.err;
        EXPECT_NE(ran.err.find(": cannot open: "), std::string::npos) << ran.err;
    }
}

// Each program keeps a read-only output, -f or not, as the README promises.
TEST(WindowsOutputs, ReadOnlyOutputsAreKeptByEveryProgram) {
    Folder folder;
    folder.put("IN.TXT", TEXT);
    ASSERT_EQ(folder.run(ZIBFILE, {"IN.TXT", "PACKED.TXZ"}).status, 0);
    // kept is the output that exists beforehand, and said is how standard error has to begin.
    struct Case {
        const char* program;
        std::vector<std::string> arguments;
        const char* kept;
        std::string said;
    };
    // Each run passes -f, so what refuses is the read-only state and not the mere existence of the
    // output. Without a manifest zib unpack has no original name to restore and appends .unpacked.
    const Case cases[] = {
        {ZIB, {"pack", "-f", "IN.TXT"}, "IN.TXZ", "zib: IN.TXT: IN.TXZ is read-only; not replaced"},
        {ZIB,
         {"unpack", "-f", "-o", "OUT", "PACKED.TXZ"},
         "OUT/PACKED.TXZ.unpacked",
         "zib: PACKED.TXZ: OUT/PACKED.TXZ.unpacked is read-only; not replaced"},
        {UNZIB,
         {"-f", "PACKED.TXZ", "UNPACKED.TXT"},
         "UNPACKED.TXT",
         "unzib: UNPACKED.TXT: is read-only; not replaced"},
    };
    for (const Case& c : cases) {
        folder.put(c.kept, std::string("old"));
        // On Windows, taking away the write permission sets the read-only attribute of the file.
        fs::permissions(folder.path / c.kept, fs::perms::owner_write, fs::perm_options::remove);
        Ran ran = folder.run(c.program, c.arguments);
        EXPECT_EQ(ran.status, 1) << c.kept;
        EXPECT_EQ(ran.err.rfind(c.said, 0), 0u) << ran.err;
        EXPECT_EQ(folder.get(c.kept), text_bytes("old")) << c.kept;
        // Makes the file writable again so that it does not get in the way of clearing up the
        // folder.
        fs::permissions(folder.path / c.kept, fs::perms::owner_write, fs::perm_options::add);
    }
}

TEST(WindowsOutputs, AReadOnlyOutputIsRefusedAndKept) {
    Folder folder;
    folder.put("IN.TXT", TEXT);
    folder.put("KEPT.TXZ", std::string("old"));
    fs::permissions(folder.path / "KEPT.TXZ", fs::perms::owner_write, fs::perm_options::remove);
    Ran ran = folder.run(ZIBFILE, {"IN.TXT", "KEPT.TXZ"});
    EXPECT_EQ(ran.status, 1);
    // zibfile reports its errors on standard output, unlike zib and unzib.
    EXPECT_EQ(ran.out, "Can't open output file: KEPT.TXZ\n");
    EXPECT_EQ(folder.get("KEPT.TXZ"), text_bytes("old"));
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"IN.TXT", "KEPT.TXZ"}));
}

TEST(WindowsOutputs, AnOutputThatAnotherProgramHoldsOpenStaysAsItWas) {
    Folder folder;
    folder.put("IN.TXT", TEXT);
    folder.put("HELD.TXZ", std::string("old"));
    // Open without leave to delete or rename it, as many editors and players hold files.
    HANDLE held = CreateFileW((folder.path / "HELD.TXZ").c_str(), GENERIC_READ, FILE_SHARE_READ,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    // Has to run while the handle is open. Reading HELD.TXZ is shared, but replacing, renaming or
    // deleting it is denied.
    Ran ran = folder.run(ZIBFILE, {"IN.TXT", "HELD.TXZ"});
    CloseHandle(held);
    EXPECT_EQ(ran.status, 1);
    // The last line is checked because zibfile prints its progress to the same stream. The message
    // differs from the one for a read-only output.
    EXPECT_EQ(last_line(ran.out), "Can't write output file: HELD.TXZ\n");
    EXPECT_EQ(folder.get("HELD.TXZ"), text_bytes("old"));
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"HELD.TXZ", "IN.TXT"}));
    // Once it is let go, the run succeeds.
    EXPECT_EQ(folder.run(ZIBFILE, {"IN.TXT", "HELD.TXZ"}).status, 0);
    EXPECT_EQ(unpacked(folder, "HELD.TXZ"), TEXT);
}

// zib and unzib as zibfile: an output held open stays as it was, the run fails, no temporary
// file is left, and the output is written once it is let go.
TEST(WindowsOutputs, HeldOpenOutputsStayAsTheyWereForZibAndUnzib) {
    Folder folder;
    folder.put("IN.TXT", TEXT);
    ASSERT_EQ(folder.run(ZIBFILE, {"IN.TXT", "PACKED.TXZ"}).status, 0);
    struct Case {
        const char* program;
        std::vector<std::string> arguments;
        const char* held;
    };
    const Case cases[] = {
        {ZIB, {"pack", "-f", "IN.TXT"}, "IN.TXZ"},
        {ZIB, {"unpack", "-f", "PACKED.TXZ"}, "PACKED.TXZ.unpacked"},
        {UNZIB, {"-f", "PACKED.TXZ", "UNPACKED.TXT"}, "UNPACKED.TXT"},
    };
    for (const Case& c : cases) {
        folder.put(c.held, std::string("old"));
        // Taken anew for each case, as the outputs of earlier cases stay in the folder.
        std::vector<std::string> before = folder.names();
        HANDLE held = CreateFileW((folder.path / c.held).c_str(), GENERIC_READ, FILE_SHARE_READ,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(held, INVALID_HANDLE_VALUE);
        Ran ran = folder.run(c.program, c.arguments);
        // Listed before the handle is closed, so it shows what the failed run itself left behind.
        std::vector<std::string> during = folder.names();
        CloseHandle(held);
        EXPECT_EQ(ran.status, 1) << c.held << ": " << ran.err;
        EXPECT_NE(ran.err.find(c.held), std::string::npos) << ran.err;
        EXPECT_EQ(folder.get(c.held), text_bytes("old")) << c.held;
        EXPECT_EQ(during, before) << c.held;
        // The same command succeeds once the handle is closed, which shows that the open handle
        // was the cause of the failure.
        EXPECT_EQ(folder.run(c.program, c.arguments).status, 0) << c.held;
        EXPECT_NE(folder.get(c.held), text_bytes("old")) << c.held;
    }
}

TEST(WindowsOutputs, StandardOutputCarriesTheBytesAsTheyAre) {
    Folder folder;
    // In text mode Windows would write each \n as \r\n, and reading would stop at the 1A byte as
    // the end of the file. Either change would show in the comparison.
    Bytes lines = text_bytes("one\ntwo\r\nthree\x1a four\n");
    folder.put("LINES.TXT", lines);
    ASSERT_EQ(folder.run(ZIBFILE, {"LINES.TXT"}).status, 0);
    Ran ran = folder.run(UNZIB, {"LINES.TXZ", "-"});
    EXPECT_EQ(ran.status, 0) << ran.err;
    // Reads the captured output from its file as raw bytes, so no conversion on the way into a
    // string can hide a difference.
    EXPECT_EQ(read_bytes(folder.out_path()), lines);
}

} // namespace
