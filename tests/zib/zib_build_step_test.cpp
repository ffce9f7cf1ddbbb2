// zib pack as a build step: --list names what a run writes, --depfile what it read, -u with
// --manifest decides by content and options, and --prune removes only what zib wrote.
#include "zib_support.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// The modification time of a file, to the nanosecond.
fs::file_time_type time_of(const Folder& dir, const std::string& name) {
    return fs::last_write_time(dir.path / name);
}

// Sets a file's time an hour back, as cp -p, tar x or a checkout may leave it.
void set_older(const Folder& dir, const std::string& name) {
    fs::last_write_time(dir.path / name, time_of(dir, name) - std::chrono::hours(1));
}

TEST(ZibList, NamesExactlyTheOutputsThatTheRunWrites) {
    Folder dir;
    make_asset_tree(dir, "assets");
    // Two inputs for one output: the list, as the run, refuses the second.
    dir.put("assets/clash.tx1", std::string("one"));
    dir.put("assets/clash.tx2", std::string("two"));
    Ran listed = zib(dir, "pack --list -r -o packed assets");
    EXPECT_EQ(listed.status, 1);
    EXPECT_EQ(listed.err, "zib: assets/clash.tx2: packed/clash.txZ is also the output of "
                          "assets/clash.tx1\n");
    EXPECT_FALSE(dir.has("packed"));
    Ran json = zib(dir, "pack --list --json -r -o packed assets");
    ASSERT_EQ(zib(dir, "pack -r -q -o packed assets").status, 1);

    std::set<std::string> written;
    for (const auto& [name, bytes] : tree_of(dir.path / "packed"))
        written.insert("packed/" + name);
    std::set<std::string> in_text, in_json;
    for (const std::string& line : lines_of(listed.out))
        in_text.insert(
            line.substr(line.find(" -> ") + 4, line.rfind(" (") - line.find(" -> ") - 4));
    for (const std::string& line : lines_of(json.out)) {
        std::size_t at = line.find("\"output\": \"");
        if (at != std::string::npos)
            in_json.insert(line.substr(at + 11, line.find('"', at + 11) - at - 11));
    }
    EXPECT_EQ(in_text, written);
    EXPECT_EQ(in_json, written);
    EXPECT_NE(listed.out.find("assets/sfx/PLAIN.WAV -> packed/sfx/PLAIN.WAZ (sound)\n"),
              std::string::npos);
    EXPECT_NE(json.out.find("{\"input\": \"assets/bin/level.dat\", \"output\": "
                            "\"packed/bin/level.daZ\", \"kind\": \"file\"}"),
              std::string::npos);
}

TEST(ZibList, IsRefusedWhereThereIsNoTreeToName) {
    Folder dir;
    dir.put("a.txt", std::string("a"));
    for (const char* line : {"pack --list -c a.txt", "pack --list -", "pack --json a.txt",
                             "pack --prune a.txt", "unpack --depfile d.d a.txZ"}) {
        Ran ran = zib(dir, line);
        EXPECT_EQ(ran.status, 2) << line;
        EXPECT_EQ(lines_of(ran.err).size(), 2u) << line << ran.err;
    }
}

// Names as the dependency file writes them, which make and Ninja read back as the names.
TEST(ZibDepfile, NamesEveryInputAndFolderReadEscapedAsMakeReadsThem) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows names hold no '\\', which ends a folder there";
#endif
    Folder dir;
    const struct {
        std::string name, written;
    } cases[] = {
        {"plain.txt", "t/plain.txt"},
        {"with space.txt", "t/with\\ space.txt"},
        {"hash#1.txt", "t/hash\\#1.txt"},
        {"cost$5.txt", "t/cost$$5.txt"},
        {"back\\ slash.txt", "t/back\\\\\\ slash.txt"},
        {"back\\slash.txt", "t/back\\slash.txt"},
    };
    for (const auto& c : cases)
        dir.put("t/" + c.name, std::string("x"));
    dir.put("t/sub/deep.txt", std::string("x"));
    dir.put("t/skippedZ", std::string("x"));
    Ran ran = dir.run(
        ZIB, {"pack", "-r", "-q", "-o", "p", "--manifest", "m.json", "--depfile", "m.d", "t"});
    ASSERT_EQ(ran.status, 0) << ran.err;
    std::string expected = "m.json: \\\n";
    std::vector<std::string> written;
    for (const char* name :
         {"t/back\\\\\\ slash.txt", "t/back\\slash.txt", "t/cost$$5.txt", "t/hash\\#1.txt",
          "t/plain.txt", "t/sub/deep.txt", "t/with\\ space.txt", "t", "t/sub"})
        written.push_back(name);
    std::string rules;
    for (std::size_t i = 0; i < written.size(); ++i) {
        expected += "  " + written[i] + (i + 1 < written.size() ? " \\\n" : "\n");
        rules += "\n" + written[i] + ":\n";
    }
    EXPECT_EQ(as_string(dir.get("m.d")), expected + rules);

    // Without a manifest, the outputs are the targets.
    ASSERT_EQ(zib(dir, "pack -q -f -o p --depfile o.d t/plain.txt").status, 0);
    EXPECT_EQ(as_string(dir.get("o.d")), "p/plain.txZ: \\\n  t/plain.txt\n\nt/plain.txt:\n");
}

TEST(ZibDepfile, ANameThatMakeCannotReadFailsTheRunAndLeavesTheOldFile) {
    Folder dir;
    dir.put("t/a.txt", std::string("a"));
    dir.put("m.d", std::string("old"));
    dir.put("t/time:12.txt", std::string("b"));
    Ran ran = zib(dir, "pack -r -q -o p --depfile m.d t");
    EXPECT_EQ(ran.status, 1);
    EXPECT_EQ(ran.err, "zib: m.d: a name that make cannot read: p/time:12.txZ\n");
    EXPECT_EQ(as_string(dir.get("m.d")), "old");
    EXPECT_TRUE(dir.has("p/time:12.txZ")); // the packing itself was done
}

TEST(ZibDepfile, UnpackWithTheManifestDependsOnItAndThePackedFiles) {
    Folder dir;
    dir.put("t/a.txt", std::string("a"));
    ASSERT_EQ(zib(dir, "pack -r -q -o p --manifest p/m.json t").status, 0);
    ASSERT_EQ(zib(dir, "unpack -q --manifest p/m.json -o back --depfile u.d").status, 0);
    EXPECT_EQ(as_string(dir.get("u.d")),
              "back/a.txt: \\\n  p/m.json \\\n  p/a.txZ\n\np/m.json:\n\np/a.txZ:\n");
}

TEST(ZibUpdate, WithTheManifestDecidesByContentAndOptions) {
#ifdef _WIN32
    GTEST_SKIP()
        << "it tells writes apart by their file times, which these runs under Wine leave equal";
#endif
    Folder dir;
    dir.put("t/words.txt", std::string("words words words words\n"));
    dir.put("t/PLAIN.WAV", read_bytes(SAMPLES / "PLAIN.WAV"));
    const std::string run = "pack -r -u -q -o p --manifest m.json";
    ASSERT_EQ(zib(dir, run + " t").status, 0);
    auto times = [&] {
        return std::pair(time_of(dir, "p/words.txZ"), time_of(dir, "p/PLAIN.WAZ"));
    };
    auto before = times();

    // Nothing changed: nothing written.
    ASSERT_EQ(zib(dir, run + " t").status, 0);
    EXPECT_EQ(times(), before);

    // Content changed under an older time: repacked, where plain -u keeps the output.
    dir.put("t/words.txt", std::string("other words entirely\n"));
    set_older(dir, "t/words.txt");
    ASSERT_EQ(zib(dir, "pack -r -u -q -o p t").status, 0);
    EXPECT_EQ(times(), before);
    ASSERT_EQ(zib(dir, run + " t").status, 0);
    EXPECT_NE(times().first, before.first);
    EXPECT_EQ(times().second, before.second);
    ASSERT_EQ(dir.run(ZIBFILE, {"t/words.txt", "ref.txZ"}).status, 0);
    EXPECT_TRUE(dir.get("p/words.txZ") == dir.get("ref.txZ"));

    // An output changed since it was written: packed again.
    before = times();
    dir.put("p/PLAIN.WAZ", std::string("spoilt"));
    ASSERT_EQ(zib(dir, run + " t").status, 0);
    EXPECT_TRUE(dir.get("p/PLAIN.WAZ") != Bytes({'s', 'p', 'o', 'i', 'l', 't'}));
    EXPECT_EQ(times().first, before.first);

    // Options: a sound's body repacks the sounds, the smallest parse the files.
    before = times();
    ASSERT_EQ(zib(dir, run + " --body stored t").status, 0);
    EXPECT_EQ(times().first, before.first);
    EXPECT_NE(times().second, before.second);
    before = times();
    ASSERT_EQ(zib(dir, run + " --body stored --smallest t").status, 0);
    EXPECT_NE(times().first, before.first);
    EXPECT_EQ(times().second, before.second);
}

TEST(ZibUpdate, AManifestOfVersionOneRepacksAndIsStillRead) {
#ifdef _WIN32
    GTEST_SKIP() << "names that are not UTF-8 are Linux's";
#endif
    Folder dir;
    dir.put("t/a\xff.txt", std::string("a name of other bytes"));
    ASSERT_EQ(zib(dir, "pack -r -q -o p --manifest m.json t").status, 0);
    // The same as version 1 wrote it: the name's odd byte as a lone surrogate, no options.
    std::string v2 = as_string(dir.get("m.json"));
    std::string sha_in = v2.substr(v2.find("\"input_sha256\": \"") + 17, 64);
    std::string sha_out = v2.substr(v2.find("\"output_sha256\": \"") + 18, 64);
    std::string v1 = "{\"format\": \"zib-manifest\", \"version\": 1, \"files\": [\n"
                     "  {\"input\": \"a\\udcff.txt\", \"output\": \"p/a\\udcff.txZ\", \"kind\": "
                     "\"file\", \"input_size\": 21, \"output_size\": " +
                     std::to_string(dir.get("p/a\xff.txZ").size()) + ", \"input_sha256\": \"" +
                     sha_in + "\", \"output_sha256\": \"" + sha_out + "\"}\n]}\n";
    dir.put("m.json", v1);
    Ran tested = zib(dir, "test -q --manifest m.json");
    EXPECT_EQ(tested.status, 0) << tested.err;
    ASSERT_EQ(zib(dir, "unpack -q --manifest m.json -o back").status, 0);
    EXPECT_EQ(as_string(dir.get("back/a\xff.txt")), "a name of other bytes");
    // Its entries tell no options: -u packs again, and writes version 2.
    Ran ran = zib(dir, "pack -r -u -v -o p --manifest m.json t");
    EXPECT_EQ(summary_of(ran.err).substr(0, 35), "zib: 1 packed, 0 skipped, 0 failed;");
    std::string again = as_string(dir.get("m.json"));
    EXPECT_NE(again.find("\"version\": 2"), std::string::npos);
    EXPECT_NE(again.find("\"input\": \"a\xef\xbf\xbd.txt\", \"input_hex\": \"61ff2e747874\""),
              std::string::npos)
        << again;
}

TEST(ZibPrune, RemovesOnlyTheOutputsThatZibWroteAndNoLongerPacks) {
    Folder dir;
    dir.put("t/keep.txt", std::string("keep"));
    dir.put("t/gone/one.txt", std::string("one"));
    dir.put("t/changed.txt", std::string("changed"));
    ASSERT_EQ(zib(dir, "pack -r -q -o p --manifest m.json t").status, 0);
    fs::remove_all(dir.path / "t/gone");
    fs::remove(dir.path / "t/changed.txt");
    dir.put("p/changed.txZ", std::string("the user's own now"));

    // Without --prune: a warning for what zib wrote, and its entry kept for a later --prune.
    Ran warned = zib(dir, "pack -r -u -o p --manifest m.json t");
    EXPECT_EQ(warned.status, 0);
    EXPECT_EQ(warned.err, // a run that succeeds off a terminal has no summary
              "zib: p/gone/one.txZ: warning: its input gone/one.txt is no longer packed; the "
              "output stays (--prune removes it)\n");
    EXPECT_TRUE(dir.has("p/gone/one.txZ"));
    EXPECT_NE(as_string(dir.get("m.json")).find("gone/one.txt"), std::string::npos);

    Ran pruned = zib(dir, "pack -r -u -v --prune -o p --manifest m.json t");
    EXPECT_EQ(pruned.status, 0);
    EXPECT_NE(pruned.err.find("zib: p/gone/one.txZ: removed, as its input gone/one.txt is no "
                              "longer packed\n"),
              std::string::npos);
    EXPECT_FALSE(dir.has("p/gone/one.txZ"));
    EXPECT_FALSE(fs::exists(dir.path / "p/gone")); // the folder it left empty
    EXPECT_EQ(as_string(dir.get("p/changed.txZ")), "the user's own now");
    EXPECT_TRUE(dir.has("p/keep.txZ"));
    EXPECT_EQ(as_string(dir.get("m.json")).find("gone/one.txt"), std::string::npos);
}

} // namespace

namespace {

// The folder of -o itself stays, however it is spelt, when pruning empties it.
TEST(ZibPrune, KeepsTheOutputFolderItself) {
    for (const char* folder : {"out", "out/", "./out//"}) {
        Folder dir;
        dir.put("t/sub/only.txt", std::string("only"));
        const std::string o = std::string(" -o ") + folder;
        ASSERT_EQ(zib(dir, "pack -r -q --manifest m.json" + o + " t").status, 0) << folder;
        fs::remove_all(dir.path / "t/sub");
        Ran ran = zib(dir, "pack -r -q --prune --manifest m.json" + o + " t");
        EXPECT_EQ(ran.status, 0) << folder << ran.err;
        EXPECT_FALSE(fs::exists(dir.path / "out/sub")) << folder;
        EXPECT_TRUE(fs::is_directory(dir.path / "out")) << folder;
    }
}

} // namespace
