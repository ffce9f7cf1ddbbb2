// Manifests and output folders that must never cost a user a file or write outside the folder
// they were given: the manifest of pack as an output like any other, manifest entries in forms
// that some system takes for something else, links in the way, and a manifest too large to read.
#include "sanitizer_build.h"
#include "zib_support.h"

#include <gtest/gtest.h>

namespace {

// b.txt to pack, a.txt that is no manifest, a link to b.txt, a FIFO, a folder and two folders
// that spell one output's folder two ways.
void put_manifest_targets(const Folder& dir) {
    dir.put("a.txt", std::string("notes of the user's own\n"));
    dir.put("b.txt", std::string("the file to pack\n"));
    make_link("b.txt", dir.path / "link.txt");
#ifndef _WIN32 // Windows has no FIFOs
    dir.make_fifo("fifo");
#endif
    fs::create_directories(dir.path / "sub");
    fs::create_directories(dir.path / "out");
}

TEST(ZibManifestOutput, IsRefusedBeforeAnyWorkWhereItWouldReplaceWhatIsNotItsOwn) {
    Folder dir;
    put_manifest_targets(dir);
    const Bytes notes = dir.get("a.txt"), packed = dir.get("b.txt");
    struct Case {
        std::string line, manifest, said;
    };
    const std::vector<Case> cases{
        {"pack --manifest a.txt b.txt", "a.txt",
         "already exists and is not a manifest of zib's; not overwritten (use -f)"},
        {"pack -f --manifest b.txt b.txt", "b.txt", "is an input; nothing packed"},
        {"pack -f --manifest link.txt b.txt", "link.txt", "is an input; nothing packed"},
        {"pack -f --manifest b.txZ b.txt", "b.txZ", "is also the output of b.txt; nothing packed"},
        {"pack -f -o out --manifest sub/../out/b.txZ b.txt", "sub/../out/b.txZ",
         "is also the output of b.txt; nothing packed"},
        {"pack --manifest missing/m.json b.txt", "missing/m.json",
         "its folder missing does not exist; nothing packed"},
        {"pack --manifest a.txt/m.json b.txt", "a.txt/m.json",
         "a.txt is not a folder; nothing packed"},
#ifndef _WIN32
        {"pack --manifest fifo b.txt", "fifo", "not a regular file; nothing packed"},
#endif
        {"pack --manifest sub b.txt", "sub", "is a folder; nothing packed"},
    };
    for (const Case& test : cases) {
        Ran ran = zib(dir, test.line);
        EXPECT_EQ(ran.status, 1) << test.line;
        EXPECT_EQ(ran.err, "zib: " + test.manifest + ": " + test.said + "\n") << test.line;
        EXPECT_FALSE(dir.has("b.txZ")) << test.line;
        EXPECT_FALSE(dir.has("out/b.txZ")) << test.line;
        EXPECT_TRUE(dir.get("a.txt") == notes) << test.line;
        EXPECT_TRUE(dir.get("b.txt") == packed) << test.line;
    }
}

TEST(ZibManifestOutput, AManifestOfZibsIsReplacedAndAnyOtherFileOnlyWithForce) {
    Folder dir;
    put_manifest_targets(dir);
    ASSERT_EQ(zib(dir, "pack -q --manifest m.json b.txt").status, 0);
    // A build replaces its own manifest every run.
    Ran ran = zib(dir, "pack -q -u --manifest m.json b.txt");
    EXPECT_EQ(ran.status, 0) << ran.err;
    const std::string start = "{\"format\": \"zib-manifest\", ";
    EXPECT_EQ(as_string(dir.get("m.json")).rfind(start, 0), 0u);
    ran = zib(dir, "pack -q -f --manifest a.txt b.txt");
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(as_string(dir.get("a.txt")).rfind(start, 0), 0u);
    // One that starts as zib writes them is taken for one, however large it grew.
    dir.put("large.json",
            start + "\"version\": 2, \"files\": [" + std::string(33 * 1024 * 1024, ' ') + "]}");
    ran = zib(dir, "pack -q -u --manifest large.json b.txt");
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_LT(dir.get("large.json").size(), 1000u);
}

TEST(ZibManifestOutput, IsNeverPackedAsAnAssetOfTheTreeItLiesIn) {
    Folder dir;
    dir.put("assets/x.txt", std::string("an asset\n"));
    ASSERT_EQ(zib(dir, "pack -r -q --manifest assets/m.json assets").status, 0);
    Ran ran = zib(dir, "pack -r -v -f --manifest assets/m.json assets");
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_NE(ran.err.find("assets/m.json: skipped, it is the manifest that this run writes\n"),
              std::string::npos)
        << ran.err;
    // x.txZ, its output of the first run, is the other.
    EXPECT_EQ(summary_of(ran.err).substr(0, 35), "zib: 1 packed, 2 skipped, 0 failed;");
    EXPECT_FALSE(dir.has("assets/m.jsoZ"));
    std::string manifest = as_string(dir.get("assets/m.json"));
    EXPECT_NE(manifest.find("\"input\": \"x.txt\""), std::string::npos) << manifest;
    EXPECT_EQ(manifest.find("m.json"), std::string::npos) << manifest;
}

TEST(ZibManifestOutput, WhatUnpackRestoresNeverReplacesTheManifestItReads) {
    Folder dir;
    dir.put("t/m.json", std::string("an asset that shares the manifest's name\n"));
    dir.put("t/x.txt", std::string("x\n"));
    ASSERT_EQ(zib(dir, "pack -r -q -o p --manifest p/m.json t").status, 0);
    const Bytes manifest = dir.get("p/m.json");
    Ran ran = zib(dir, "unpack -f --manifest p/m.json -o p");
    EXPECT_EQ(ran.status, 1);
    EXPECT_EQ(before_summary(ran.err), "zib: p/m.jsoZ: p/m.json is an input; nothing written\n");
    EXPECT_TRUE(dir.get("p/m.json") == manifest);
    EXPECT_EQ(as_string(dir.get("p/x.txt")), "x\n");
}

// The manifest's folder is reached through a link: what it records leads from where the manifest
// really lies, as the system resolves the link when the paths are read back.
TEST(ZibManifestOutput, RecordsPathsFromWhereTheManifestReallyLies) {
#ifdef _WIN32
    GTEST_SKIP() << "symbolic links to folders are Linux's";
#endif
    Folder dir;
    dir.put("assets/x.txt", std::string("an asset\n"));
    fs::create_directories(dir.path / "real/a/b/m");
    fs::create_directory_symlink("real/a/b/m", dir.path / "mlink");
    Ran ran = zib(dir, "pack -r -q -o out --manifest mlink/m.json assets");
    ASSERT_EQ(ran.status, 0) << ran.err;
    EXPECT_NE(as_string(dir.get("real/a/b/m/m.json")).find("\"output\": \"../../../../out/x.txZ\""),
              std::string::npos);
    ran = zib(dir, "test -v --manifest mlink/m.json");
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(summary_of(ran.err).substr(0, 43), "zib: 1 ok (checksums match the manifest), 0");
}

// A manifest travels between systems: on every one, an entry in a form that some system takes for
// something else than a path below the folder is refused, and nothing is read or written for it.
TEST(ZibManifestRead, EntriesInFormsThatSomeSystemMisreadsAreRefused) {
    Folder dir;
    dir.put("t/a.txt", std::string("a\n"));
    dir.put("other.txt", std::string("not what the manifest records\n"));
    ASSERT_EQ(zib(dir, "pack -r -q -o p --manifest p/m.json t").status, 0);
    ASSERT_EQ(zib(dir, "pack -q other.txt").status, 0);
    const std::string manifest = as_string(dir.get("p/m.json"));
    auto changed = [&](const std::string& from, const std::string& to) {
        std::string text = manifest;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    auto input = [&](const std::string& json) {
        return changed("\"input\": \"a.txt\"", "\"input\": " + json);
    };
    auto output = [&](const std::string& json) {
        return changed("\"output\": \"a.txZ\"", "\"output\": " + json);
    };
    const std::string outside = "file 1 of the manifest has an \"input\" that is not a path "
                                "inside its folder: ";
    const std::string not_packed = "file 1 of the manifest has an \"output\" that is not a packed "
                                   "file's path: ";
    struct Case {
        std::string text, said; // said as the console shows it: a backslash doubled
    };
    const std::vector<Case> cases{
        {input(R"("..\\..\\ESCAPED.txt")"), outside + R"(..\\..\\ESCAPED.txt)"},
        {input(R"("C:\\x")"), outside + R"(C:\\x)"},
        {input(R"("Z:x")"), outside + "Z:x"},
        {input(R"("Z:/x/y")"), outside + "Z:/x/y"},
        {input(R"("\\\\host\\share\\x")"), outside + R"(\\\\host\\share\\x)"},
        {input(R"("\\\\?\\C:\\x")"), outside + R"(\\\\?\\C:\\x)"},
        {input(R"("nul\u0000tail.txt")"), outside + R"(nul\x00tail.txt)"},
        {input(R"("a\tb.txt")"), outside + R"(a\tb.txt)"},
        {input(R"("-")"), outside + "-"},
        // The exact bytes that unpack acts on are checked, not their shown form.
        {input(R"("x.txt", "input_hex": "2e2e2f782e747874")"), outside + "../x.txt"},
        {output(R"("-")"), not_packed + "-"},
        {output(R"("..\\p\\a.txZ")"), not_packed + R"(..\\p\\a.txZ)"},
        {output(R"("//host/share/a.txZ")"), not_packed + "//host/share/a.txZ"},
        {output(R"("Z:a.txZ")"), not_packed + "Z:a.txZ"},
    };
    Start other_on_input;
    other_on_input.input = as_string(dir.get("other.txZ"));
    for (const Case& test : cases) {
        dir.put("bad.json", test.text);
        for (const char* line :
             {"unpack --manifest bad.json -o back", "test --manifest bad.json"}) {
            Ran ran = dir.run(ZIB, words(line), other_on_input);
            EXPECT_EQ(ran.status, 1) << line << "\n" << test.text;
            EXPECT_EQ(ran.err, "zib: bad.json: " + test.said + "\n") << line;
            EXPECT_EQ(ran.out, "") << line;
        }
        EXPECT_FALSE(dir.has("back")) << test.text;
    }
}

// One name twice in one object: zib would act on the first, a script's JSON reader on the last.
TEST(ZibManifestRead, AnObjectThatGivesANameTwiceIsRefused) {
    Folder dir;
    dir.put("t/a.txt", std::string("a\n"));
    ASSERT_EQ(zib(dir, "pack -r -q -o p --manifest p/m.json t").status, 0);
    std::string text = as_string(dir.get("p/m.json"));
    text.replace(text.find("\"input\": \"a.txt\""), 16,
                 "\"input\": \"a.txt\", \"input\": \"elsewhere.txt\"");
    dir.put("twice.json", text);
    std::string top =
        "{\"format\": \"zib-manifest\", \"format\": \"zib-manifest\", \"version\": 1, "
        "\"files\": []}";
    dir.put("top.json", top);
    for (const char* name : {"twice.json", "top.json"}) {
        Ran ran = zib(dir, std::string("unpack --manifest ") + name + " -o back");
        EXPECT_EQ(ran.status, 1) << name;
        EXPECT_EQ(ran.err.rfind("zib: " + std::string(name) + ": not JSON: the name ", 0), 0u)
            << ran.err;
        EXPECT_NE(ran.err.find(" given twice in one object at byte "), std::string::npos)
            << ran.err;
        EXPECT_EQ(lines_of(ran.err).size(), 1u) << ran.err;
        EXPECT_FALSE(dir.has("back")) << name;
    }
}

TEST(ZibManifestRead, AManifestPastItsBoundIsRefusedInOneLine) {
    Folder dir;
    // Well-formed, and empty but for its room: too large all the same.
    dir.put("large.json", "{\"format\": \"zib-manifest\", \"version\": 1, \"files\": [" +
                              std::string(32 * 1024 * 1024, ' ') + "]}");
    // Small, but of more values than a manifest of that size could ever hold.
    std::string values = "{\"format\": \"zib-manifest\", \"version\": 1, \"files\": [0";
    for (int i = 0; i < (1 << 21); ++i)
        values += ",0";
    dir.put("values.json", values + "]}");
    const struct {
        const char* name;
        std::string said;
    } cases[] = {
        {"large.json", "larger than 32 MiB, more than a manifest of zib's holds; not read"},
        {"values.json", "not JSON: more than 2097152 values at byte 4194348"},
    };
    for (const auto& test : cases) {
        // Reading the values takes some 300 MB, more than a sanitizer's shadow leaves room for.
        if (UNDER_A_SANITIZER && std::string(test.name) == "values.json") continue;
        Ran ran = zib(dir, std::string("test --manifest ") + test.name);
        EXPECT_EQ(ran.status, 1) << test.name;
        EXPECT_EQ(ran.err, "zib: " + std::string(test.name) + ": " + test.said + "\n");
    }
}

// An existing link to a folder below -o is not written through, as rsync replaces such a link
// rather than following it: the restored tree stays below -o.
TEST(ZibOutputFolder, ALinkToAFolderBelowItIsNotFollowed) {
#ifdef _WIN32
    GTEST_SKIP() << "symbolic links to folders are Linux's";
#endif
    Folder dir;
    dir.put("t/sfx/a.txt", std::string("a sound effect's notes\n"));
    dir.put("t/b.txt", std::string("b\n"));
    ASSERT_EQ(zib(dir, "pack -r -q -o p --manifest p/m.json t").status, 0);
    fs::create_directories(dir.path / "outside");
    fs::create_directories(dir.path / "back");
    fs::create_directory_symlink("../outside", dir.path / "back/sfx");
    fs::create_directories(dir.path / "again");
    fs::create_directory_symlink("../outside", dir.path / "again/sfx");
    struct Case {
        std::string line, job, link;
    };
    const std::vector<Case> cases{
        {"unpack --manifest p/m.json -o back", "p/sfx/a.txZ", "back/sfx"},
        {"unpack -r -o back p", "p/sfx/a.txZ", "back/sfx"},
        {"pack -r -o again t", "t/sfx/a.txt", "again/sfx"},
    };
    for (const Case& test : cases) {
        Ran ran = zib(dir, test.line);
        EXPECT_EQ(ran.status, 1) << test.line;
        EXPECT_EQ(before_summary(ran.err), "zib: " + test.job + ": " + test.link +
                                               " is a symbolic link; not followed, nothing "
                                               "written\n")
            << test.line;
        EXPECT_TRUE(fs::is_empty(dir.path / "outside")) << test.line;
    }
    EXPECT_EQ(as_string(dir.get("back/b.txt")), "b\n");
    EXPECT_TRUE(dir.has("again/b.txZ"));
}

// -o inside the tree that is walked: left out of the walk, as the outputs are not inputs, and
// said so.
TEST(ZibWalk, AnOutputFolderInsideTheTreeIsCountedAsSkippedAndNamed) {
    Folder dir;
    dir.put("assets/x.txt", std::string("an asset\n"));
    ASSERT_EQ(zib(dir, "pack -r -q -o assets/packed assets").status, 0);
    Ran ran = zib(dir, "pack -r -v -f -o assets/packed assets");
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(lines_of(ran.err)[0], "assets/packed: skipped, it is the output folder (-o)");
    EXPECT_EQ(summary_of(ran.err).substr(0, 35), "zib: 1 packed, 1 skipped, 0 failed;");
}

} // namespace
