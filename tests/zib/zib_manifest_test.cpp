// A packed tree brought back whole: unpack and test walking it with -r, and the manifest of a
// pack run, which restores the original names and catches every changed byte.
#include "zib_support.h"

#include <gtest/gtest.h>

namespace {

// The assets of make_asset_tree, two files of one name in two folders, and a name that is not
// UTF-8; what pack -r makes of them below packed/, with the manifest there too.
void pack_with_manifest(const Folder& dir) {
    make_asset_tree(dir, "assets");
    dir.put("assets/a/x.txt", std::string("the x of a\n"));
    dir.put("assets/b/x.txt", std::string("the x of b, another\n"));
    dir.put("assets/odd\xff name.txt", std::string("a name of other bytes\n"));
    Ran ran = zib(dir, "pack -r -q -o packed --manifest packed/manifest.json assets");
    ASSERT_EQ(ran.status, 0) << ran.err;
}

// Reads the manifest with Python's json, as a build script would: plain UTF-8 (no lone
// surrogate either), a name that is not UTF-8 in hex beside it; and checks each entry against
// the files: the sizes, and the checksums that Python's hashlib takes of them.
const char* const MANIFEST_READER = R"(
import hashlib, json, os, sys
manifest = json.loads(open("packed/manifest.json", "rb").read().decode("utf-8"), strict=True)
assert manifest["format"] == "zib-manifest" and manifest["version"] == 2, manifest
def name(entry, key):
    if key + "_hex" in entry:
        return bytes.fromhex(entry[key + "_hex"])
    return entry[key].encode("utf-8")
for entry in manifest["files"]:
    original = os.path.join(b"assets", name(entry, "input"))
    packed = os.path.join(b"packed", name(entry, "output"))
    for path, size, sha in ((original, "input_size", "input_sha256"),
                            (packed, "output_size", "output_sha256")):
        data = open(path, "rb").read()
        assert len(data) == entry[size] and hashlib.sha256(data).hexdigest() == entry[sha], path
    sys.stdout.buffer.write(name(entry, "input") + b" " + entry["kind"].encode() + b"\n")
)";

TEST(ZibManifest, RecordsEveryOutputWithItsOriginalSizesAndChecksums) {
#ifdef _WIN32
    GTEST_SKIP() << "the manifest's reader is the host's Python";
#endif
    Folder dir;
    pack_with_manifest(dir);
    Ran read = dir.run("/usr/bin/python3", {"-c", MANIFEST_READER});
    ASSERT_EQ(read.status, 0) << read.err;
    EXPECT_EQ(read.out, "a/x.txt file\n"
                        "b/x.txt file\n"
                        "bin/level.dat file\n"
                        "docs/README.TXT file\n"
                        "docs/empty.txt file\n"
                        "music/stereo.wav sound\n"
                        "music/theme.flac sound\n"
                        "odd\xff name.txt file\n"
                        "sfx/DRUM.SND sound\n"
                        "sfx/HIGH.SFR sound\n"
                        "sfx/PLAIN.WAV sound\n"
                        "sfx/tone.sou sound\n");
}

TEST(ZibManifest, UnpackRestoresTheOriginalNamesAndTree) {
    Folder dir;
    pack_with_manifest(dir);
    Ran ran = zib(dir, "unpack -q --manifest packed/manifest.json -o back");
    ASSERT_EQ(ran.status, 0) << ran.err;

    // Every file comes back as it was, under its own name; a sound, which does not, comes back
    // as the .WAV file that unzib makes, under its name where that was a .WAV file already, else
    // with ".wav" added.
    std::map<std::string, Bytes> original = tree_of(dir.path / "assets"),
                                 back = tree_of(dir.path / "back");
    std::vector<std::string> sounds{"music/stereo.wav", "music/theme.flac", "sfx/DRUM.SND",
                                    "sfx/HIGH.SFR",     "sfx/PLAIN.WAV",    "sfx/tone.sou"};
    for (const std::string& sound : sounds) {
        std::string restored = sound;
        if (restored.substr(restored.size() - 4) != ".wav" &&
            restored.substr(restored.size() - 4) != ".WAV")
            restored += ".wav";
        ASSERT_EQ(back.count(restored), 1u) << restored;
        EXPECT_EQ(as_string(back[restored]).substr(0, 4), "RIFF") << restored;
        Ran unzib = dir.run(UNZIB, {"-f", "packed/" + packed_name(sound), "unzib.WAV"});
        ASSERT_EQ(unzib.status, 0) << unzib.err;
        EXPECT_TRUE(back[restored] == dir.get("unzib.WAV")) << restored;
        original.erase(sound);
        back.erase(restored);
    }
    for (const char* left_out : {".hidden.txt", ".cache/notes.txt", "docs/OLD.TXZ"})
        original.erase(left_out);
    EXPECT_TRUE(back == original);
}

TEST(ZibManifest, TestWithTheManifestCatchesEverySingleBitFlip) {
    Folder dir;
    std::string text;
    for (int line = 0; line < 40; ++line)
        text += "line " + std::to_string(line % 9) + " of the flipped file\n";
    dir.put("t/words.txt", text);
    dir.put("t/PLAIN.WAV", read_bytes(SAMPLES / "PLAIN.WAV"));
    ASSERT_EQ(zib(dir, "pack -r -q -o p --manifest p/m.json t").status, 0);
    ASSERT_EQ(zib(dir, "test -q --manifest p/m.json").status, 0);

    for (const char* packed : {"p/words.txZ", "p/PLAIN.WAZ"}) {
        const Bytes intact = dir.get(packed);
        int caught = 0, flips = 0;
        for (std::size_t at = 0; at < intact.size(); at += 7) {
            Bytes flipped = intact;
            flipped[at] ^= static_cast<uint8_t>(1u << (at % 8));
            dir.put(packed, flipped);
            ++flips;
            // Refused, whether the flip breaks the format or only the checksum shows it.
            Ran ran = zib(dir, "test -q --manifest p/m.json");
            if (ran.status == 1 && ran.err.rfind(std::string("zib: ") + packed + ": ", 0) == 0 &&
                lines_of(ran.err).size() == 1)
                ++caught;
        }
        dir.put(packed, intact);
        EXPECT_EQ(caught, flips) << packed;
    }
}

TEST(ZibManifest, AChangedPackedFileIsNotUnpacked) {
    Folder dir;
    dir.put("t/words.txt", std::string("words that must come back as they were\n"));
    ASSERT_EQ(zib(dir, "pack -r -q -o p --manifest p/m.json t").status, 0);
    Bytes packed = dir.get("p/words.txZ");
    packed.back() ^= 1;
    dir.put("p/words.txZ", packed);
    Ran ran = zib(dir, "unpack --manifest p/m.json -o back");
    EXPECT_EQ(ran.status, 1);
    EXPECT_EQ(before_summary(ran.err), "zib: p/words.txZ: changed since it was packed: its "
                                       "checksum differs from the manifest's\n");
    EXPECT_FALSE(dir.has("back/words.txt"));
}

TEST(ZibManifest, AnUpdateRunListsTheOutputsThatWereUpToDate) {
    Folder dir;
    dir.put("t/a.txt", std::string("a\n"));
    dir.put("t/b.txt", std::string("b\n"));
    ASSERT_EQ(zib(dir, "pack -r -q -o p --manifest p/m.json t").status, 0);
    const Bytes first = dir.get("p/m.json");
    Ran ran = zib(dir, "pack -r -u -v -o p --manifest p/m.json t");
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(summary_of(ran.err).substr(0, 35), "zib: 0 packed, 2 skipped, 0 failed;");
    EXPECT_TRUE(dir.get("p/m.json") == first);
}

TEST(ZibManifest, AManifestThatIsNotRightIsRefusedWithNothingWritten) {
    Folder dir;
    dir.put("t/a.txt", std::string("a\n"));
    ASSERT_EQ(zib(dir, "pack -r -q -o p --manifest p/m.json t").status, 0);
    std::string entry = as_string(dir.get("p/m.json"));
    entry = entry.substr(entry.find("{\"input\""));
    entry = entry.substr(0, entry.find('}') + 1);
    auto with_input = [&](const std::string& input) {
        std::string changed = entry;
        changed.replace(changed.find("a.txt"), 5, input);
        return "{\"format\": \"zib-manifest\", \"version\": 1, \"files\": [" + changed + "]}";
    };
    const struct {
        std::string text, said;
    } cases[] = {
        {"{\"format\": \"zib-manifest\", \"version\": 1, \"files\": [",
         "not JSON: no value at byte 52"},
        {"{\"format\": \"other\", \"version\": 1, \"files\": []}",
         "not a manifest (no \"format\": \"zib-manifest\")"},
        {"{\"format\": \"zib-manifest\", \"version\": 3, \"files\": []}",
         "a manifest of version 3, newer than the 2 that this zib reads"},
        {"{\"format\": \"zib-manifest\", \"version\": 2, \"files\": []}",
         "a manifest of version 2 without its \"zib_version\""},
        {with_input("../a.txt"), "file 1 of the manifest has an \"input\" that is not a path "
                                 "inside its folder: ../a.txt"},
        {with_input("/tmp/a.txt"), "file 1 of the manifest has an \"input\" that is not a path "
                                   "inside its folder: /tmp/a.txt"},
        {"[" + std::string(100, '[') + std::string(101, ']'),
         "not JSON: nesting deeper than 64 at byte 66"},
    };
    for (const auto& c : cases) {
        dir.put("bad.json", c.text);
        for (const char* line :
             {"unpack --manifest bad.json -o back", "test --manifest bad.json"}) {
            Ran ran = zib(dir, line);
            EXPECT_EQ(ran.status, 1) << c.text;
            EXPECT_EQ(ran.err, "zib: bad.json: " + c.said + "\n") << c.text;
        }
        EXPECT_FALSE(dir.has("back")) << c.text;
    }
}

// Without a manifest a packed tree comes back too: unpack -r, test -r and info -r walk it, keep
// its folders below -o, and skip what is not a packed file's name and hidden names (counted, and
// listed with -v).
TEST(ZibWalk, UnpackAndTestWalkAPackedTreeAndKeepItBelowTheOutputFolder) {
    Folder dir;
    dir.put("t/a/x.txt", std::string("the x of a\n"));
    dir.put("t/b/x.txt", std::string("the x of b\n"));
    dir.put("t/sfx/PLAIN.WAV", read_bytes(SAMPLES / "PLAIN.WAV"));
    ASSERT_EQ(zib(dir, "pack -r -q -o p --manifest p/m.json t").status, 0);
    dir.put("p/.notes.txZ", std::string("a hidden name, left out"));

    Ran ran = zib(dir, "unpack -r -v -o back p");
    EXPECT_EQ(ran.status, 0) << ran.err;
    std::vector<std::string> lines = lines_of(ran.err);
    ASSERT_EQ(lines.size(), 6u) << ran.err;
    EXPECT_EQ(lines[0], "p/.notes.txZ: skipped, a hidden name, which a walk leaves out");
    EXPECT_EQ(lines[1].substr(0, 15), "p/a/x.txZ: file");
    EXPECT_EQ(lines[3], "p/m.json: skipped, its name does not end in Z, as packed files' do");
    EXPECT_EQ(lines[5].substr(0, 37), "zib: 3 unpacked, 2 skipped, 0 failed;");
    EXPECT_EQ(as_string(dir.get("back/a/x.txZ.unpacked")), "the x of a\n");
    EXPECT_EQ(as_string(dir.get("back/b/x.txZ.unpacked")), "the x of b\n");
    EXPECT_TRUE(dir.has("back/sfx/PLAIN.WAV"));

    ran = zib(dir, "test -r -v p");
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(summary_of(ran.err).substr(0, 70),
              "zib: 3 ok (well-formed; no checksums without --manifest), 2 skipped, 0");

    // info walks as test does, describing the packed files alone.
    ran = zib(dir, "info -r p");
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(ran.err, "");
    lines = lines_of(ran.out);
    ASSERT_EQ(lines.size(), 3u) << ran.out;
    EXPECT_EQ(lines[0].substr(0, 23), "p/a/x.txZ: file, packed");
    EXPECT_EQ(lines[1].substr(0, 23), "p/b/x.txZ: file, packed");
    EXPECT_EQ(lines[2].substr(0, 25), "p/sfx/PLAIN.WAZ: sound, p");
}

} // namespace
