// zib where runs used to go wrong: walks past what cannot be read, links, one output under two
// spellings, memory and threads that cannot be had, large inputs read only as far as needed,
// names that a console or JSON cannot hold as they are, an unwritable standard output, and
// extensions that are not what the content is.
#include "sanitizer_build.h"
#include "zib_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>

namespace {

// A user of its own for this test process, with no other processes and no files of its own.
uid_t other_user() {
    return static_cast<uid_t>(60000 + ::getpid() % 5000);
}

// zib copied into the folder, which the other user may enter, so that it runs wherever the
// build folder lies; gives its path.
std::string zib_for_others(const Folder& dir) {
    fs::copy_file(ZIB, dir.path / "zib");
    fs::permissions(dir.path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
    return (dir.path / "zib").string();
}

// Runs a bash line in the folder (dash has no ulimit -u): `limits` (ulimit words) first, then zib
// with `line`.
Ran zib_limited(const Folder& dir, const std::string& zib_path, const std::string& limits,
                const std::string& line, uid_t user = 0) {
    Start how;
    how.user = user;
    return dir.run("/bin/bash", {"-c", limits + "; exec " + zib_path + " " + line}, how);
}

void chown_tree(const fs::path& top, uid_t user) {
    ASSERT_EQ(::lchown(top.c_str(), user, user), 0);
    for (const auto& entry : fs::recursive_directory_iterator(top))
        ASSERT_EQ(::lchown(entry.path().c_str(), user, user), 0);
}

// A file of `size` bytes that takes no room: `head` and then zeros.
void put_sparse(const Folder& dir, const std::string& name, const Bytes& head, off_t size) {
    dir.put(name, head);
    ASSERT_EQ(::truncate((dir.path / name).c_str(), size), 0);
}

void put_le32(Bytes& bytes, std::size_t at, uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

TEST(ZibWalk, WhatCannotBeReadFailsOneLineEachAndTheWalkGoesOn) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to run zib as a user of its own";
    Folder dir;
    std::string zib_path = zib_for_others(dir);
    dir.put("t/a/b.txt", std::string("before\n"));
    dir.put("t/c/hidden-from-the-walk.txt", std::string("locked\n"));
    dir.put("t/c2/x.txt", std::string("listed, not reachable\n"));
    dir.put("t/d.txt", std::string("after\n"));
    dir.put("t/e/f.txt", std::string("after, deeper\n"));
    dir.put("u/g.txt", std::string("a second folder\n"));
    fs::create_directories(dir.path / "shut");
    chown_tree(dir.path / "t", other_user());
    chown_tree(dir.path / "u", other_user());
    chown_tree(dir.path / "shut", other_user());
    ::chmod((dir.path / "t/c").c_str(), 0);
    ::chmod((dir.path / "t/c2").c_str(), 0600); // readable, but its names cannot be reached
    ::chmod((dir.path / "shut").c_str(), 0);

    Ran ran = zib_limited(dir, zib_path, "true", "pack -r shut t u", other_user());
    EXPECT_EQ(ran.status, 1);
    EXPECT_EQ(before_summary(ran.err), "zib: shut: cannot read the folder: Permission denied\n"
                                       "zib: t/c: cannot read the folder: Permission denied\n"
                                       "zib: t/c2/x.txt: cannot open: Permission denied\n");
    EXPECT_EQ(summary_of(ran.err).substr(0, 35), "zib: 4 packed, 0 skipped, 3 failed;") << ran.err;
    for (const char* output : {"t/a/b.txZ", "t/d.txZ", "t/e/f.txZ", "u/g.txZ"})
        EXPECT_TRUE(dir.has(output)) << output;
}

TEST(ZibWalk, APathLongerThanTheSystemTakesFailsWithALineAndTheWalkGoesOn) {
    Folder dir;
    fs::create_directories(dir.path / "t");
    int fd = ::open((dir.path / "t").c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    const std::string part(200, 'p');
    std::string deep = "t";
    for (int level = 0; level < 22; ++level) { // 22 * 201 bytes: past PATH_MAX
        ASSERT_EQ(::mkdirat(fd, part.c_str(), 0755), 0);
        int next = ::openat(fd, part.c_str(), O_RDONLY | O_DIRECTORY);
        ::close(fd);
        ASSERT_GE(next, 0);
        fd = next;
        deep += "/" + part;
    }
    int file = ::openat(fd, "deep.txt", O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(file, 0);
    ASSERT_EQ(::write(file, "deep\n", 5), 5);
    ::close(file);
    ::close(fd);
    dir.put("t/z.txt", std::string("shallow\n"));

    Ran ran = zib(dir, "pack -r t");
    EXPECT_EQ(ran.status, 1);
    EXPECT_EQ(before_summary(ran.err),
              "zib: " + deep + "/deep.txt: cannot open: File name too long\n");
    EXPECT_EQ(summary_of(ran.err).substr(0, 35), "zib: 1 packed, 0 skipped, 1 failed;") << ran.err;
    EXPECT_TRUE(dir.has("t/z.txZ"));
    // A tree this deep is more than a removal by path takes.
    EXPECT_EQ(std::system(("rm -rf '" + (dir.path / "t").string() + "'").c_str()), 0);
}

TEST(ZibWalk, ALinkToAFileIsPackedUnderItsOwnName) {
    Folder dir;
    const std::string inside = "the file inside the tree\n", outside = "a file elsewhere\n";
    dir.put("t/real.txt", inside);
    dir.put("elsewhere/out.txt", outside);
    fs::create_symlink("real.txt", dir.path / "t/inside.txt");
    fs::create_symlink("../elsewhere/out.txt", dir.path / "t/outside.txt");
    fs::create_directory_symlink("../elsewhere", dir.path / "t/folder");

    Ran ran = zib(dir, "pack -r -v t");
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(ran.out, "");
    std::vector<std::string> lines = lines_of(ran.err);
    ASSERT_EQ(lines.size(), 4u) << ran.err;
    EXPECT_EQ(lines[0].substr(0, 22), "t/inside.txt: file, 25");
    EXPECT_EQ(lines[1].substr(0, 23), "t/outside.txt: file, 17");
    EXPECT_EQ(lines[2].substr(0, 20), "t/real.txt: file, 25");
    EXPECT_EQ(dir.get("t/inside.txZ"), dir.get("t/real.txZ"));
    EXPECT_TRUE(dir.has("t/outside.txZ"));
    EXPECT_FALSE(dir.has("t/folder/out.txZ")); // a link to a folder is not entered
    EXPECT_FALSE(dir.has("elsewhere/out.txZ"));

    // A link that leads nowhere is one line, not a silent gap.
    fs::create_symlink("gone.txt", dir.path / "t/dangling.txt");
    ran = zib(dir, "pack -r -f t");
    EXPECT_EQ(ran.status, 1);
    EXPECT_EQ(before_summary(ran.err),
              "zib: t/dangling.txt: a symbolic link that cannot be followed: No such "
              "file or directory\n");
}

TEST(ZibPack, TwoSpellingsOfOneOutputAreRefused) {
    Folder dir;
    dir.put("d/A.BIN", noise(3000, 1));
    dir.put("d/A.BIX", noise(3000, 2));
    dir.put("d/S.WAZ", read_bytes(SAMPLES / "PLAIN.WAZ"));
    fs::create_directory_symlink("d", dir.path / "e");
    const std::string whole = (dir.path / "d").string();
    struct Case {
        std::string line, refused, writer;
    };
    const std::vector<Case> cases{
        {"pack -f " + whole + "/A.BIN d/A.BIX", "d/A.BIX", whole + "/A.BIN"},
        {"pack -f d/A.BIN e/A.BIX", "e/A.BIX", "d/A.BIN"},
        {"pack -u d/A.BIN ./d/../e/A.BIX", "./d/../e/A.BIX", "d/A.BIN"},
        {"unpack -f d/S.WAZ e/S.WAZ", "e/S.WAZ", "d/S.WAZ"},
    };
    for (const Case& test : cases) {
        fs::remove(dir.path / "d/A.BIZ");
        fs::remove(dir.path / "d/S.WAV");
        Ran ran = zib(dir, test.line);
        EXPECT_EQ(ran.status, 1) << test.line;
        std::vector<std::string> errors = lines_of(before_summary(ran.err));
        ASSERT_EQ(errors.size(), 1u) << test.line << "\n" << ran.err;
        EXPECT_EQ(errors[0].substr(0, 5 + test.refused.size() + 2), "zib: " + test.refused + ": ")
            << test.line;
        EXPECT_NE(errors[0].find(" is also the output of " + test.writer), std::string::npos)
            << errors[0];
        EXPECT_NE(summary_of(ran.err).find(" 1 "), std::string::npos) << ran.err;
    }
}

// A FLAC file whose header claims 2^31 frames, though it holds half a second.
Bytes flac_claiming_many_frames(const Folder& dir) {
    make_sound(dir, "made.flac", "-r 22050 -c 1 -b 16");
    Bytes flac = dir.get("made.flac");
    fs::remove(dir.path / "made.flac");
    EXPECT_EQ(std::string(flac.begin(), flac.begin() + 4), "fLaC");
    EXPECT_EQ(flac[4] & 0x7F, 0); // the stream info block comes first
    flac[21] &= 0xF0;             // its 36-bit count of frames
    flac[22] = 0x80;
    flac[23] = flac[24] = flac[25] = 0;
    return flac;
}

TEST(ZibMemory, MemoryThatCannotBeHadFailsOneJobAndTheRunGoesOn) {
    if (UNDER_A_SANITIZER)
        GTEST_SKIP() << "an address-space limit leaves no room for the sanitizer";
    Folder dir;
    std::string zib_path = zib_for_others(dir);
    dir.put("claim.flac", flac_claiming_many_frames(dir));
    Bytes samples(30000);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<uint8_t>(128 + (i % 2 ? 40 : -40));
    dir.put("slow.WAV", wave_file(1, samples)); // 1 Hz: 2 * 10^9 samples at 65535 Hz
    dir.put("words.txt", std::string("words beside the sounds\n"));
    const std::string limit = "ulimit -v 1500000";

    Ran ran = zib_limited(dir, zib_path, limit, "pack -j 2 claim.flac words.txt");
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_TRUE(dir.has("claim.flaZ"));
    EXPECT_TRUE(dir.has("words.txZ"));

    ran = zib_limited(dir, zib_path, limit, "pack -f -j 2 --rate 65535 slow.WAV words.txt");
    EXPECT_EQ(ran.status, 1);
    EXPECT_EQ(before_summary(ran.err), "zib: slow.WAV: out of memory\n");
    EXPECT_EQ(summary_of(ran.err).substr(0, 35), "zib: 1 packed, 0 skipped, 1 failed;") << ran.err;
    EXPECT_FALSE(dir.has("slow.WAZ"));
    EXPECT_FALSE(dir.has_hidden());
}

// Upsampled 65535 times, a short sound is far more than its input: the resampled sound fits
// the memory as bytes, though not as floating-point samples.
TEST(ZibMemory, AResampledSoundNeedsNoMoreMemoryThanItsBytes) {
    if (UNDER_A_SANITIZER)
        GTEST_SKIP() << "an address-space limit leaves no room for the sanitizer";
    Folder dir;
    std::string zib_path = zib_for_others(dir);
    Bytes samples(500);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<uint8_t>(128 + (i % 2 ? 40 : -40));
    dir.put("slow.WAV", wave_file(1, samples));
    Ran free_run = zib_limited(dir, zib_path, "true", "pack --rate 65535 -o free slow.WAV");
    ASSERT_EQ(free_run.status, 0) << free_run.err;
    const Bytes expected = dir.get("free/slow.WAZ");
    ASSERT_GT(expected.size(), 10000000u);

    Ran ran = zib_limited(dir, zib_path, "ulimit -v 200000", "pack -j 1 --rate 65535 slow.WAV");
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(before_summary(ran.err), "");
    EXPECT_TRUE(dir.get("slow.WAZ") == expected);
    EXPECT_FALSE(dir.has_hidden());
}

TEST(ZibMemory, ThreadsThatCannotBeStartedLeaveTheJobsToThoseThatCould) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to run zib as a user of its own";
    Folder dir;
    std::string zib_path = zib_for_others(dir);
    for (int i = 0; i < 40; ++i)
        dir.put("t/part" + std::to_string(i) + ".txt",
                noise(static_cast<std::size_t>(2000 + 100 * i), static_cast<uint32_t>(i)));
    chown_tree(dir.path / "t", other_user());
    Ran ran = zib_limited(dir, zib_path, "ulimit -u 8", "pack -r -j 32 t", other_user());
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(ran.err, ""); // no word of the threads that could not start, nor a summary
    EXPECT_EQ(tree_of(dir.path / "t").size(), 80u);
}

// Inputs far larger than the memory the run may have: what needs only the header, or reads as
// it goes, gets through.
TEST(ZibMemory, InfoUnpackAndUpdateReadNoMoreThanTheyNeed) {
    if (UNDER_A_SANITIZER)
        GTEST_SKIP() << "an address-space limit leaves no room for the sanitizer";
    Folder dir;
    std::string zib_path = zib_for_others(dir);
    const off_t big = off_t{1} << 30;
    Bytes file_head(8);
    put_le32(file_head, 0, 5000);
    put_le32(file_head, 4, static_cast<uint32_t>(big));
    put_sparse(dir, "BIG.BIZ", file_head, big); // a packed file's header, then zeros
    put_sparse(dir, "BIG.SOU", Bytes(), big);
    dir.put("BIG.SOZ", std::string("an output newer than its input"));
    struct timespec times[2] = {{0, UTIME_OMIT}, {2000000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (dir.path / "BIG.SOZ").c_str(), times, 0), 0);
    const std::string limit = "ulimit -v 400000";

    Ran ran = zib_limited(dir, zib_path, limit, "info BIG.BIZ");
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(ran.out, "BIG.BIZ: file, packed 1073741824, unpacked 5000, saved -21474736%\n");

    ran = zib_limited(dir, zib_path, limit, "unpack -j 2 BIG.BIZ");
    EXPECT_EQ(ran.status, 1);
    EXPECT_EQ(ran.err.substr(0, 14), "zib: BIG.BIZ: ");
    EXPECT_EQ(ran.err.find("memory"), std::string::npos) << ran.err;
    EXPECT_FALSE(dir.has("BIG.BIZ.unpacked"));

    ran = zib_limited(dir, zib_path, limit, "pack -u -v -j 2 BIG.SOU");
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(summary_of(ran.err).substr(0, 35), "zib: 0 packed, 1 skipped, 0 failed;") << ran.err;
    EXPECT_FALSE(dir.has_hidden());
}

// A manifest far larger than any real one, though under the bound, read where memory is short:
// the run ends with one line, not an abort.
TEST(ZibMemory, MemoryThatCannotBeHadOutsideAJobEndsTheRunInOneLine) {
    if (UNDER_A_SANITIZER)
        GTEST_SKIP() << "an address-space limit leaves no room for the sanitizer";
    Folder dir;
    std::string zib_path = zib_for_others(dir);
    dir.put("a.txt", std::string("a\n"));
    ASSERT_EQ(zib(dir, "pack -q --manifest small.json a.txt").status, 0);
    std::string text = as_string(dir.get("small.json"));
    std::string entry = text.substr(text.find("{\"input\""));
    entry = entry.substr(0, entry.find('}') + 1);
    std::string large = "{\"format\": \"zib-manifest\", \"version\": 1, \"files\": [" + entry;
    while (large.size() < 12 * 1024 * 1024)
        large += ",\n" + entry;
    dir.put("large.json", large + "]}");
    const std::string limit = "ulimit -v 80000";

    Ran ran = zib_limited(dir, zib_path, limit, "test -q --manifest small.json");
    EXPECT_EQ(ran.status, 0) << ran.err;
    ran = zib_limited(dir, zib_path, limit, "test -q --manifest large.json");
    EXPECT_EQ(ran.status, 1);
    EXPECT_EQ(ran.err, "zib: out of memory\n");
}

// A closed pipe fails the job that wrote to it, said once, with the system's reason.
TEST(ZibConsole, AClosedPipeOnStandardOutputIsSaidOnce) {
    Folder dir;
    dir.put("big.bin", noise(300000, 9));
    ASSERT_EQ(zib(dir, "pack -q big.bin").status, 0);
    for (const char* line : {"pack -c big.bin", "unpack -c big.biZ"}) {
        int ends[2];
        ASSERT_EQ(::pipe(ends), 0);
        ::close(ends[0]);
        Start how;
        how.console = Console::into_descriptor;
        how.console_descriptor = ends[1];
        Ran ran = dir.run(ZIB, words(line), how);
        ::close(ends[1]);
        EXPECT_EQ(ran.status, 1) << line;
        std::vector<std::string> lines = lines_of(ran.err);
        ASSERT_EQ(lines.size(), 2u) << line << "\n" << ran.err;
        EXPECT_EQ(lines[0],
                  "zib: " + words(line)[2] + ": cannot write (standard output): Broken pipe");
        EXPECT_EQ(lines[1].substr(0, 4), "zib:");
        EXPECT_EQ(lines[1].find("standard output"), std::string::npos) << lines[1];
    }
}

// Standard input is copied into the temporary folder only as far as a packed file can hold: a
// stream without end fills no disk.
TEST(ZibStandardInput, AStreamPastWhatCanBePackedIsReadNoFurther) {
    Folder dir;
    Start how;
    // Room for what can be packed, and a little more; the spool would need all that it is given.
    how.file_size_limit = (int64_t{1} << 31) + (int64_t{4} << 20);
    Ran ran = dir.run("/bin/bash", {"-c", "yes | TMPDIR=. " + ZIB + " pack -c - >out"}, how);
    EXPECT_EQ(ran.status, 1);
    EXPECT_EQ(before_summary(ran.err), "zib: (standard input): too large (2 GiB or more)\n");
    EXPECT_EQ(fs::file_size(dir.path / "out"), 0u);
}

TEST(ZibPack, ASoundIsPackedByItsOwnNameWhateverFoldersItLiesIn) {
    Folder dir;
    const Bytes bell = read_bytes(SAMPLES / "PLAIN.WAV");
    for (const char* folder : {"plain", "old.sfr.d", "music.snd", "a.wav.sou"})
        dir.put(std::string(folder) + "/BELL.WAV", bell);
    dir.put("BELL.WAV", bell);
    ASSERT_EQ(dir.run(ZIBVOX, {"BELL.WAV"}).status, 0);
    const Bytes expected = dir.get("BELL.WAZ");
    ASSERT_FALSE(expected.empty());
    Ran ran = zib(dir, "pack -r plain old.sfr.d music.snd a.wav.sou");
    EXPECT_EQ(ran.status, 0) << ran.err;
    for (const char* folder : {"plain", "old.sfr.d", "music.snd", "a.wav.sou"})
        EXPECT_EQ(dir.get(std::string(folder) + "/BELL.WAZ"), expected) << folder;
}

TEST(ZibConsole, NamesThatAreNotUtf8OrHoldANewlineKeepTheirLines) {
    Folder dir;
    const Bytes packed = read_bytes(SAMPLES / "PROSE.TXZ");
    const std::string odd = std::string("bad\xff\xfe") + "name.TXZ";
    const std::string accented = "caf\xc3\xa9.TXZ";
    const std::string overlong = "slash\xc0\xaf.TXZ";
    const std::string newline = "two\nlines.TXZ";
    for (const std::string& name : {odd, accented, overlong, newline})
        dir.put(name, packed);
    dir.put("bad\xff.TXT", std::string("not packed"));

    Ran ran = dir.run(ZIB, {"info", "--json", odd, accented, overlong, newline});
    EXPECT_EQ(ran.status, 0) << ran.err;
    // Strict UTF-8, and each name's bytes back through Python's surrogateescape.
    const std::string reader = "import json, sys\n"
                               "text = sys.stdin.buffer.read().decode('utf-8', 'strict')\n"
                               "for o in json.loads(text):\n"
                               "    sys.stdout.buffer.write(o['name'].encode('utf-8', "
                               "'surrogateescape') + b'|')\n";
    Ran parsed = dir.run("/usr/bin/python3", {"-c", reader}, Start{ran.out});
    EXPECT_EQ(parsed.status, 0) << parsed.err << ran.out;
    EXPECT_EQ(parsed.out, odd + "|" + accented + "|" + overlong + "|" + newline + "|");

    ran = dir.run(ZIB, {"info", newline, "bad\xff.TXT"});
    EXPECT_EQ(ran.status, 1);
    EXPECT_EQ(ran.out.substr(0, 21), "two\\nlines.TXZ: file,");
    EXPECT_EQ(std::count(ran.out.begin(), ran.out.end(), '\n'), 1) << ran.out;
    EXPECT_EQ(ran.err.substr(0, 15), "zib: bad\xff.TXT: ");

    ran = dir.run(ZIB, {"test", newline});
    EXPECT_EQ(ran.status, 0) << ran.err;
    ran = dir.run(ZIB, {"test", "-v", newline, "missing\nname"});
    EXPECT_EQ(ran.status, 1);
    EXPECT_EQ(ran.err.substr(0, 20), "two\\nlines.TXZ: ok, ") << ran.err;
    EXPECT_EQ(lines_of(before_summary(ran.err)).at(1),
              "zib: missing\\nname: cannot open: No such file or directory");
}

TEST(ZibCommandLine, HelpAndVersionFailWhenStandardOutputCannotBeWritten) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to make a full device of the test's own";
    Folder dir;
    ASSERT_TRUE(dir.make_device("full", S_IFCHR, 1, 7));
    for (const char* line : {"--help", "--version", "pack --help", "info --help"}) {
        Start full;
        full.console = Console::into_file;
        full.console_file = (dir.path / "full").string();
        Ran ran = dir.run(ZIB, words(line), full);
        EXPECT_EQ(ran.status, 1) << line;
        EXPECT_EQ(ran.err, "zib: (standard output): cannot write: No space left on device\n")
            << line;
        Start closed;
        closed.console = Console::closed;
        ran = dir.run(ZIB, words(line), closed);
        EXPECT_EQ(ran.status, 1) << line;
        EXPECT_EQ(ran.err.substr(0, 31), "zib: (standard output): cannot ") << line << ran.err;
        EXPECT_EQ(zib(dir, line).status, 0) << line;
    }
}

TEST(ZibPack, UnderKindAutoWhatTheDecoderDoesNotTakeIsPackedAsAFile) {
    Folder dir;
    std::string text;
    for (int line = 0; line < 50; ++line)
        text += "material " + std::to_string(line % 7) + " shines\n";
    const std::vector<std::string> names{"stone.mat", "picture.iff", "beep.voc",
                                         "font.sf",   "clip.caf",    "old.paf"};
    for (const std::string& name : names)
        dir.put(name, text);
    dir.put("same.txt", text);
    ASSERT_EQ(dir.run(ZIBFILE, {"same.txt", "SAME"}).status, 0);
    const Bytes expected = dir.get("SAME");

    std::vector<std::string> args{"pack", "-v"};
    args.insert(args.end(), names.begin(), names.end());
    Ran ran = dir.run(ZIB, args);
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(ran.out, "");
    std::vector<std::string> lines = lines_of(ran.err);
    ASSERT_EQ(lines.size(), 2 * names.size() + 1) << ran.err;
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(lines[2 * i], names[i] + ": not a sound that can be decoded; packed as a file");
        EXPECT_EQ(lines[2 * i + 1].substr(0, names[i].size() + 8), names[i] + ": file, ");
        std::string output = names[i];
        output.back() = 'Z';
        EXPECT_EQ(dir.get(output), expected) << names[i];
    }

    // Told to take them as sounds, they fail.
    ran = dir.run(ZIB, {"pack", "-f", "--kind", "sound", "stone.mat", "same.txt"});
    EXPECT_EQ(ran.status, 1);
    EXPECT_EQ(before_summary(ran.err),
              "zib: stone.mat: not a sound that can be decoded: format not recognised\n");
}

// A sound format's name or signature makes a sound: one that does not decode fails with the
// decoder's reason and writes nothing, never passing as a file or as headerless noise.
TEST(ZibPack, SoundsThatDoNotDecodeFailAndWriteNothing) {
    Folder dir;
    make_sound(dir, "real.flac", "-r 22050 -c 1 -b 16");
    fs::copy_file(dir.path / "real.flac", dir.path / "real.dat"); // a FLAC under a data name
    struct Case {
        std::string name;
        std::string bytes;
        std::string said;
        std::vector<const char*> kinds = {"auto", "sound"};
    };
    const Case cases[] = {
        {"broken.flac", "fLaC and then no stream at all, only words",
         "not a sound that can be decoded: "},
        {"words.ogg", "plain words in a file named as a sound",
         "not a sound that can be decoded: "},
        {"words.MP3", "plain words in a file named as a sound",
         "not a sound that can be decoded: "},
        {"cut.opus", "OggS", "not a sound that can be decoded: "},
        {"empty.aiff", "", "not a sound that can be decoded: "},
        // By its content alone: --kind sound takes a name it does not know for headerless samples.
        {"signed.bin",
         "OggS" + std::string(2, '\0') + " and no Ogg page after the signature",
         "not a sound that can be decoded: ",
         {"auto"}},
        {"text.wav", "words, not a RIFF WAVE file",
         "not a RIFF WAVE file; nothing written (to pack headerless 8-bit samples, name them "
         ".SOU)"},
    };
    for (const Case& c : cases) {
        dir.put(c.name, c.bytes);
        for (const char* kind : c.kinds) {
            Ran ran = dir.run(ZIB, {"pack", "-q", "--kind", kind, c.name});
            EXPECT_EQ(ran.status, 1) << c.name;
            EXPECT_EQ(ran.err.rfind("zib: " + c.name + ": " + c.said, 0), 0u) << ran.err;
            EXPECT_FALSE(dir.has(packed_name(c.name))) << c.name << " with --kind " << kind;
        }
    }
    // What does decode is a sound whatever its name, and the names shared with other assets
    // still fall back to a file.
    Ran ran = dir.run(ZIB, {"pack", "-v", "real.dat"});
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(ran.err.rfind("real.dat: converted sound, ", 0), 0u) << ran.err;
    EXPECT_EQ(dir.get("real.daZ"), [&] {
        EXPECT_EQ(dir.run(ZIB, {"pack", "real.flac"}).status, 0);
        return dir.get("real.flaZ");
    }());
}

} // namespace
