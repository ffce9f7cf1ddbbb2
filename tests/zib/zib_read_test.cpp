// zib unpack, test and info on good and damaged packed files: unzib's verdicts and outputs, many
// files at once, and the JSON that scripts read.
#include "zib_support.h"

#include <gtest/gtest.h>

namespace {

// The packed sample files, good and damaged, and a file that is not packed at all.
std::vector<std::string> packed_samples() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(SAMPLES)) {
        std::string name = entry.path().filename().string();
        // Only a capital 'Z' marks a packed sample. Damaged ones are taken as well; the tests ask
        // unzib which they are.
        if (name.back() == 'Z') names.push_back(name);
    }
    names.push_back("PROSE.TXT");
    // A folder is listed in no particular order; sorting makes the runs and their messages
    // repeatable.
    std::sort(names.begin(), names.end());
    return names;
}

void put_samples(const Folder& dir, const std::vector<std::string>& names) {
    for (const std::string& name : names)
        dir.put(name, read_bytes(SAMPLES / name));
}

// The expected text is built from unzib's own answers, one file at a time, and then compared with
// a single zib run over all files. New samples are thus covered without a change here.
TEST(ZibRead, TestGivesUnzibsVerdictOnEveryFileInInputOrder) {
    Folder dir;
    std::vector<std::string> names = packed_samples();
    put_samples(dir, names);
    // On standard error, in input order: unzib's line for each file that checks out, its error
    // for each that does not.
    std::string lines;
    int failed = 0;
    for (const std::string& name : names) {
        Ran ran = dir.run(UNZIB, {"-t", name});
        if (ran.status == 0) {
            lines += lines_of(ran.out).at(0) + "\n";
        } else {
            ++failed;
            // unzib's message is taken over with its line end; only the program name in front is
            // exchanged.
            lines += "zib: " + ran.err.substr(std::string("unzib: ").size());
        }
    }
    // The run below is expected to end with 1, which holds only if some sample is damaged.
    ASSERT_GT(failed, 0);
    // With four jobs the files may finish in any order, so this also checks that the lines are
    // still printed in input order.
    std::vector<std::string> args{"test", "-v", "-j", "4"};
    args.insert(args.end(), names.begin(), names.end());
    Ran ran = dir.run(ZIB, args);
    EXPECT_EQ(ran.status, 1);
    EXPECT_EQ(ran.out, "");
    EXPECT_EQ(before_summary(ran.err), lines);
    std::string summary =
        "zib: " + std::to_string(names.size() - static_cast<std::size_t>(failed)) +
        " ok (well-formed; no checksums without --manifest), 0 skipped, " + std::to_string(failed) +
        " failed;";
    EXPECT_EQ(summary_of(ran.err).substr(0, summary.size()), summary);
}

TEST(ZibRead, UnpackWritesWhatUnzibWritesAndNothingForADamagedFile) {
    Folder dir;
    std::vector<std::string> names = packed_samples();
    put_samples(dir, names);
    std::vector<std::string> args{"unpack", "-q", "-o", "out"};
    args.insert(args.end(), names.begin(), names.end());
    Ran ran = dir.run(ZIB, args);
    EXPECT_EQ(ran.status, 1);
    // The positions matter: index 1 is -q and index 3 the output folder. The second run is
    // therefore not quiet, but only its status is looked at.
    args[1] = "--raw";
    args[3] = "raw";
    EXPECT_EQ(dir.run(ZIB, args).status, 1);

    for (const std::string& name : names) {
        Ran verdict = dir.run(UNZIB, {"-t", name});
        // A sound unpacks to its stem with .WAV, or .SOU when raw, as PLAIN.WAZ gives PLAIN.WAV
        // and PLAIN.SOU. A file keeps its packed name and gains .unpacked in both runs.
        bool sound = verdict.out.find("packed sound") != std::string::npos;
        std::string stem = name.substr(0, name.rfind('.'));
        std::string output = sound ? "out/" + stem + ".WAV" : "out/" + name + ".unpacked";
        std::string raw = sound ? "raw/" + stem + ".SOU" : "raw/" + name + ".unpacked";
        if (verdict.status != 0) {
            EXPECT_FALSE(dir.has(output)) << name;
            EXPECT_FALSE(dir.has(raw)) << name;
            continue;
        }
        // unzib.out is written twice for every sample, hence -f. unzib's -r is the counterpart of
        // --raw.
        ASSERT_EQ(dir.run(UNZIB, {"-f", name, "unzib.out"}).status, 0) << name;
        EXPECT_EQ(dir.get(output), dir.get("unzib.out")) << name;
        ASSERT_EQ(dir.run(UNZIB, {"-f", "-r", name, "unzib.out"}).status, 0) << name;
        EXPECT_EQ(dir.get(raw), dir.get("unzib.out")) << name;
    }
    // No hidden name may be left in the output folder, although some of the files failed.
    for (const auto& entry : fs::directory_iterator(dir.path / "out"))
        EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();
}

TEST(ZibRead, UnpackKeepsAnExistingOutputUnlessForced) {
    Folder dir;
    dir.put("PROSE.TXZ", read_bytes(SAMPLES / "PROSE.TXZ"));
    dir.put("PROSE.TXZ.unpacked", std::string("older"));
    Ran ran = zib(dir, "unpack PROSE.TXZ");
    EXPECT_EQ(ran.status, 1);
    EXPECT_EQ(before_summary(ran.err),
              "zib: PROSE.TXZ: PROSE.TXZ.unpacked already exists; not overwritten (use -f)\n");
    EXPECT_EQ(read_text(dir.path / "PROSE.TXZ.unpacked"), "older");
    ran = zib(dir, "unpack -f -v PROSE.TXZ");
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(dir.get("PROSE.TXZ.unpacked"), read_bytes(SAMPLES / "PROSE.TXT"));
    EXPECT_EQ(ran.err.substr(0, 67),
              "PROSE.TXZ: file, 1293 bytes in, 6000 bytes out, PROSE.TXZ.unpacked\n");
}

TEST(ZibRead, InfoTellsEachHeadersFieldsAndRefusesWhatIsNotPacked) {
    Folder dir;
    put_samples(dir, {"PLAIN.WAZ", "NOISE.SOZ", "PROSE.TXZ", "CUT.TXZ", "PROSE.TXT"});
    Ran ran = zib(dir, "info PLAIN.WAZ PROSE.TXT NOISE.SOZ PROSE.TXZ CUT.TXZ");
    EXPECT_EQ(ran.status, 1);
    // The refused files are missing here and do not stop those after them. The figure saved is 100
    // less the packed percentage without its fraction: 1293 of 6000 is 21.55, so 79. A sound that
    // grew, 244 for 200, gives -22.
    EXPECT_EQ(ran.out, "PLAIN.WAZ: sound, packed 258, unpacked 400, 22050 Hz, coded, saved 36%\n"
                       "NOISE.SOZ: sound, packed 244, unpacked 200, 11025 Hz, stored, saved -22%\n"
                       "PROSE.TXZ: file, packed 1293, unpacked 6000, saved 79%\n");
    std::string cut = dir.run(UNZIB, {"-t", "CUT.TXZ"}).err;
    std::string prose = dir.run(UNZIB, {"-t", "PROSE.TXT"}).err;
    // Dropping 7 characters removes "unzib: ". The errors stand in input order, and info adds no
    // summary.
    EXPECT_EQ(ran.err, "zib: " + prose.substr(7) + "zib: " + cut.substr(7));
}

TEST(ZibRead, InfoJsonIsOneArrayThatAJsonReaderTakes) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows names hold no '\"', and the JSON reader is the host's Python";
#endif
    Folder dir;
    put_samples(dir, {"PLAIN.WAZ", "PROSE.TXZ"});
    // The name holds a quote and a backslash, both of which JSON must escape. The arguments are
    // passed as a list below, so the name arrives unchanged.
    dir.put("we\"ird\\name.TXZ", read_bytes(SAMPLES / "PROSE.TXZ"));
    dir.put("NOISE.SOU", read_bytes(SAMPLES / "NOISE.SOU"));
    ASSERT_EQ(zib(dir, "pack -q --body stored NOISE.SOU").status, 0);
    Ran ran = dir.run(ZIB, {"info", "--json", "PLAIN.WAZ", "we\"ird\\name.TXZ", "NOISE.SOZ"});
    EXPECT_EQ(ran.status, 0) << ran.err;
    // o.get prints None for a key that is absent, as rate and body are for files, and sorted(o)
    // lists the keys, so one too many or too few shows up.
    const std::string reader =
        "import json, sys\n"
        "for o in json.load(sys.stdin):\n"
        "    print(o['name'], o['kind'], o['packed_size'], o['unpacked_size'], o.get('rate'),\n"
        "          o.get('body'), o['saved'], sorted(o))\n";
    Ran parsed = dir.run("/usr/bin/python3", {"-c", reader}, Start{ran.out});
    EXPECT_EQ(parsed.status, 0) << parsed.err << ran.out;
    const std::string sound_keys =
        "['body', 'kind', 'name', 'packed_size', 'rate', 'saved', 'unpacked_size']";
    const std::string file_keys = "['kind', 'name', 'packed_size', 'saved', 'unpacked_size']";
    EXPECT_EQ(parsed.out, "PLAIN.WAZ sound 258 400 22050 coded 36 " + sound_keys + "\n" +
                              "we\"ird\\name.TXZ file 1293 6000 None None 79 " + file_keys + "\n" +
                              "NOISE.SOZ sound 244 200 11025 stored -22 " + sound_keys + "\n");

    ran = zib(dir, "info --json PROSE.TXT");
    EXPECT_EQ(ran.status, 1);
    // With no file to tell about, the output is still a complete array that a script can read.
    EXPECT_EQ(ran.out, "[]\n");
}

// A packed file cut short is told as such, with its figures; a text file is no packed file at
// all, and its first bytes read as sizes would be figures that mean nothing.
TEST(ZibRead, ACutPackedFileIsTruncatedAndTextIsNoPackedFile) {
    Folder dir;
    std::string text;
    for (int line = 0; line < 400; ++line)
        text += "line " + std::to_string(line) + " of the notes\n";
    dir.put("notes.txt", text);
    ASSERT_EQ(zib(dir, "pack -q notes.txt").status, 0);
    const Bytes packed = dir.get("notes.txZ");
    // Needs a packed file of more than 1000 bytes, which the 400 lines, 8690 bytes of text, have
    // to provide; a shorter one would put the end of this range past the data.
    dir.put("cut.txZ", Bytes(packed.begin(), packed.begin() + 1000));
    dir.put("text.txZ", text);
    const std::string whole = std::to_string(packed.size());
    // The size that the message gives comes from the packed file's own header, so it must match
    // the file before the cut. The same words are expected from all three commands.
    const std::string said = "zib: cut.txZ: truncated: it ends after 1000 of " + whole +
                             " bytes\nzib: text.txZ: not a packed file\n";
    for (const char* command : {"test", "unpack", "info"}) {
        Ran ran = zib(dir, std::string(command) + " cut.txZ text.txZ");
        EXPECT_EQ(ran.status, 1) << command;
        // info ends without a summary.
        EXPECT_EQ(command == std::string("info") ? ran.err : before_summary(ran.err), said)
            << command;
    }
}

} // namespace
