// The built zibvox as a user meets it: run in a temporary folder, checked by the files it leaves,
// its console text after the banner and its exit status.
#include "zibvox_harness.h"

#include <sys/stat.h>
#ifndef _WIN32
#include <sys/sysmacros.h>
#endif

using namespace zib;

namespace {

// The last of the seven input bytes is dropped and the other six code to five bytes. Behind the
// 44-byte header that makes 49 bytes out, and (7 - 49) / 7 gives the -600% of the report. The one
// clear code is the jump from 11 to 30.
TEST(ZibvoxRun, PacksAHeaderlessFileWithTheExactConsole) {
    Folder folder;
    folder.put("A.SOU", SOU);
    expect_ran(run_zibvox(folder, {"A.SOU"}), 0, SOU_CONSOLE);
    EXPECT_EQ(folder.get("A.SOZ"), SOU_PACKED);
    // The input must survive the run byte for byte, as the output is a second file beside it.
    EXPECT_EQ(folder.get("A.SOU"), SOU);
}

// Help ends the run with status 1, the same as a refusal, so a caller can't tell the two apart by
// status alone.
TEST(ZibvoxRun, HelpOptionsPrintTheHelpAndTouchNothing) {
    // The last two rows mix help with other arguments: it wins over -n, -m and a file name, and an
    // unknown option before it does not stop it from being seen.
    for (std::vector<std::string> args :
         std::vector<std::vector<std::string>>{{"-?"},
                                               {"-h"},
                                               {"-H"},
                                               {"/?"},
                                               {"-help"},
                                               {"-n", "-m", "-?", "A.SOU"},
                                               {"-x", "/h"}}) {
        SCOPED_TRACE(args.front());
        Folder folder;
        folder.put("A.SOU", SOU);
        expect_ran(run_zibvox(folder, args), 1, HELP);
        EXPECT_EQ(folder.names(), std::vector<std::string>{"A.SOU"});
    }
}

// The console tells the ways to a stored body apart: -n codes nothing and prints one line, while
// -m codes first and so leaves its clear code count behind even when the stored body replaces the
// coded one.
TEST(ZibvoxRun, OptionsChooseTheBody) {
    struct Case {
        std::vector<std::string> args;
        Bytes file;
        std::string console;
    };
    const std::string stored_console = "ZIBing A.SOU...into A.SOZ\n";
    // SOU codes to 49 bytes from 7, so each -m row outgrows its input and falls back to stored. In
    // the row with both options the count line shows that -m still ran its coding pass although -n
    // came after it. Unknown or bare option marks change nothing, so that row gives the plain
    // coded result.
    const Case cases[] = {
        {{"-n", "A.SOU"}, SOU_STORED, stored_console},
        {{"/N", "A.SOU"}, SOU_STORED, stored_console},
        {{"-nm", "A.SOU"}, SOU_STORED, stored_console}, // only the second character counts
        {{"-x", "-", "/", "A.SOU"}, SOU_PACKED, SOU_CONSOLE},
        {{"-m", "A.SOU"}, SOU_STORED, stored_console + "1 clear codes.\n"},
        {{"-M", "A.SOU"}, SOU_STORED, stored_console + "1 clear codes.\n"},
        {{"/m", "-n", "A.SOU"}, SOU_STORED, stored_console + "1 clear codes.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front());
        Folder folder;
        folder.put("A.SOU", SOU);
        expect_ran(run_zibvox(folder, c.args), 0, c.console);
        EXPECT_EQ(folder.get("A.SOZ"), c.file);
    }
}

TEST(ZibvoxRun, MaxCompressionKeepsACodedFileThatDidNotGrow) {
    // 100 samples, the last not in the body: 99 samples with E escapes code to 44 + (100 + 2E) / 2
    // bytes, so 6 escapes give exactly 100 bytes and 7 give 101.
    auto sound = [](int spikes, bool step_at_end) {
        // Each spike is one sample wide and costs two escapes, one for the jump up and one for the
        // jump back. Three spikes at 10, 30 and 50 give 6. The step at 90 never comes back down,
        // so it adds just one and makes 7.
        Bytes bytes(100, 0x00);
        for (int i = 0; i < spikes; ++i)
            bytes[static_cast<std::size_t>(10 + 20 * i)] = 0x50;
        if (step_at_end)
            for (std::size_t i = 90; i < bytes.size(); ++i)
                bytes[i] = 0x50;
        return bytes;
    };
    Folder folder;
    folder.put("EVEN.SOU", sound(3, false));
    // 44 + (100 + 12) / 2 = 100 bytes, equal to the input. Equal size does not count as growth, so
    // -m keeps the coded file and prints the full size report.
    expect_ran(run_zibvox(folder, {"-m", "EVEN.SOU"}), 0,
               coded_console("EVEN.SOU", "EVEN.SOZ", 6, 100, 100, 0));
    // The first 16-bit word of the packed header is the stored flag; 0 means the body is coded.
    EXPECT_EQ(get_le16(folder.get("EVEN.SOZ").data()), 0);

    folder.put("GROWN.SOU", sound(3, true));
    // One escape more gives 44 + (100 + 14) / 2 = 101 bytes, one above the input, which is enough
    // for the fallback. The size report is then left out and only the clear code count stays.
    expect_ran(run_zibvox(folder, {"-m", "GROWN.SOU"}), 0,
               "ZIBing GROWN.SOU...into GROWN.SOZ\n7 clear codes.\n");
    Bytes sound_grown = sound(3, true);
    EXPECT_EQ(folder.get("GROWN.SOZ"),
              packed(header_of(1, 11025, 99), Bytes(sound_grown.begin(), sound_grown.end() - 1)));

    // Without -m the grown file stays coded and the report says so.
    expect_ran(run_zibvox(folder, {"GROWN.SOU"}), 0,
               coded_console("GROWN.SOU", "GROWN.SOZ", 7, 100, 101, -1));
}

// The bytes carry no RIFF header, so despite the .WAV name they are packed as headerless after a
// warning. The warning belongs to reading the input's header and appears once for the coded pass
// and once for the stored one, while the "ZIBing" line appears once.
TEST(ZibvoxRun, FallbackRepeatsTheWarningOfItsInput) {
    Folder folder;
    Bytes noise;
    // The samples swing between 10 and 90, too far for a small step. Of the 64 bytes the last is
    // dropped, and the first sample has no step before it, so 63 samples give 62 clear codes.
    for (int i = 0; i < 64; ++i)
        noise.push_back(static_cast<uint8_t>(i % 2 ? 0x90 : 0x10));
    folder.put("N.WAV", noise);
    const std::string warning = "\n*** FILE TYPE ERROR ***\n\n";
    expect_ran(run_zibvox(folder, {"-m", "N.WAV"}), 0,
               "ZIBing N.WAV...into N.WAZ\n" + warning + "62 clear codes.\n" + warning);
    EXPECT_EQ(folder.get("N.WAZ"),
              packed(header_of(1, 11025, 63), Bytes(noise.begin(), noise.end() - 1)));
}

// A derived output name is the upper-cased input name with its last character replaced by Z,
// whether or not there is an extension: "sound" gives SOUNZ and "x" gives just Z. An output name
// given by the user keeps its case.
TEST(ZibvoxRun, NamesFromTheCommandLine) {
    struct Case {
        std::vector<std::string> args;
        std::string input_file, output_file, console;
    };
    // Options are read only before the first name. Behind it "-m" is an output file name, and the
    // coded body expected below shows that it did not act as an option. A third name is ignored.
    const Case cases[] = {
        {{"a.sou"}, "a.sou", "A.SOZ", coded_console("A.SOU", "A.SOZ", 1, 7, 49, -600)},
        {{"A.SOU", "Out.Pak"},
         "A.SOU",
         "Out.Pak",
         coded_console("A.SOU", "Out.Pak", 1, 7, 49, -600)},
        {{"A.SOU", "-m"}, "A.SOU", "-m", coded_console("A.SOU", "-m", 1, 7, 49, -600)},
        {{"A.SOU", "B.PAK", "C.PAK"},
         "A.SOU",
         "B.PAK",
         coded_console("A.SOU", "B.PAK", 1, 7, 49, -600)},
        {{"sound"}, "sound", "SOUNZ", coded_console("SOUND", "SOUNZ", 1, 7, 49, -600)},
        {{"x"}, "x", "Z", coded_console("X", "Z", 1, 7, 49, -600)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front());
        Folder folder;
        folder.put(c.input_file, SOU);
        expect_ran(run_zibvox(folder, c.args), 0, c.console);
        EXPECT_EQ(folder.get(c.output_file), SOU_PACKED);
        // Exactly the input and one output: a stray file, such as one named after the ignored
        // third argument, would fail here.
        EXPECT_EQ(folder.names().size(), 2u);
    }
}

// Typed names are not upper-cased, unlike those from the command line, so a.sou becomes a.soZ. The
// prompt ends without a line break, so the next console text follows it directly.
TEST(ZibvoxRun, NamesFromThePrompt) {
    Folder folder;
    folder.put("a.sou", SOU);
    expect_ran(run_zibvox(folder, {}, "a.sou\n"), 0,
               PROMPT + coded_console("a.sou", "a.soZ", 1, 7, 49, -600));
    EXPECT_EQ(folder.get("a.soZ"), SOU_PACKED);
    // Options alone still ask; the answer needs no line end.
    expect_ran(run_zibvox(folder, {"-n"}, "a.sou"), 0, PROMPT + "ZIBing a.sou...into a.soZ\n");
    EXPECT_EQ(folder.get("a.soZ"), SOU_STORED);
    // A typed name stays as typed: a lower-case .wav is headerless.
    Bytes wave = wave_file(wave_format(), samples_from({0x80, 0x81}));
    // The file is 44 bytes of headers and 2 samples, 46 in all. Taken as headerless it loses its
    // last byte and packs 45 "samples", headers included, at the default rate of 11025 and not at
    // the 22050 it states.
    folder.put("bell.wav", wave);
    expect_ran(run_zibvox(folder, {"-n"}, "bell.wav\n"), 0,
               PROMPT + "ZIBing bell.wav...into bell.waZ\n");
    EXPECT_EQ(folder.get("bell.waZ"),
              packed(header_of(1, 11025, 45), Bytes(wave.begin(), wave.end() - 1)));
}

// Only the first line of the answer is read: in the last case a valid name on the second line must
// not be picked up.
TEST(ZibvoxRun, EmptyOrMissingAnswerEndsTheRun) {
    for (const std::string answer : {"", "\n", "\nA.SOU\n"}) {
        Folder folder;
        folder.put("A.SOU", SOU);
        expect_ran(run_zibvox(folder, {}, answer), 1, PROMPT);
        EXPECT_EQ(folder.names(), std::vector<std::string>{"A.SOU"});
    }
}

TEST(ZibvoxRun, RefusesNamesLongerThan99Characters) {
    const std::string name99(99, 'a');
    const std::string name100(100, 'a');
    const std::string refusal = "Name too long (at most 99 characters): " + name100 + "\n";
    Folder folder;
    folder.put("A.SOU", SOU);
    // No file of this name exists, so getting the refusal and not a "Can't open" message shows
    // that the length is checked before the file is looked for. The limit holds for the input
    // name, the output name and a typed answer alike, and the message gives the name before any
    // upper-casing.
    expect_ran(run_zibvox(folder, {name100}), 1, refusal);
    expect_ran(run_zibvox(folder, {"A.SOU", name100}), 1, refusal);
    expect_ran(run_zibvox(folder, {}, name100 + "\n"), 1, PROMPT + refusal);
    EXPECT_EQ(folder.names(), std::vector<std::string>{"A.SOU"});
    // 99 characters are a name.
    folder.put(name99, SOU);
    ZibvoxRan ran = run_zibvox(folder, {name99});
    EXPECT_EQ(ran.status, 0);
    // The derived name replaces a character and adds none, so a 99-character input still yields a
    // 99-character output name: 98 times A and the Z.
    EXPECT_TRUE(folder.has(std::string(98, 'A') + "Z"));
}

TEST(ZibvoxRun, InputsThatCannotBeMeasured) {
    Folder folder;
    fs::create_directory(folder.path / "DIR.SOU");
#ifdef _WIN32
    fs::create_directory(folder.path / "FIFO.SOU"); // Windows has no FIFO to make
#else
    // An ordinary open of a FIFO for reading waits for a writer, and there is none here. The
    // program has to turn it down without such a wait, or this test hangs.
    ASSERT_EQ(mkfifo((folder.path / "FIFO.SOU").c_str(), 0600), 0);
#endif
    // An empty argument still counts as a name: it is reported as a file that can't be opened, and
    // no prompt appears.
    struct Case {
        std::vector<std::string> args;
        std::string console;
    } cases[] = {
        {{"MISSING.SOU"}, "Can't open file MISSING.SOU to get size.\n"},
        {{""}, "Can't open file  to get size.\n"},
        {{"dir.sou"}, "Can't open file DIR.SOU to get size.\n"},
        {{"FIFO.SOU"}, "Can't open file FIFO.SOU to get size.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front());
        expect_ran(run_zibvox(folder, c.args), 1, c.console);
        EXPECT_EQ(folder.names(), (std::vector<std::string>{"DIR.SOU", "FIFO.SOU"}));
    }
}

TEST(ZibvoxRun, RefusesAnInputOf2GiBBeforeCreatingAnything) {
    Folder folder;
    fs::path big = folder.path / "BIG.SOU";
    // resize_file needs an existing file, so an empty one is created first.
    std::ofstream(big).close();
    // 2147483648 is 2^31, one more than the largest int32_t, the type that header_of takes for the
    // sample count.
    fs::resize_file(big, 2147483648ull);
    // The missing "ZIBing" line shows that the size check comes before packing starts.
    expect_ran(run_zibvox(folder, {"BIG.SOU"}), 1,
               "Input file BIG.SOU is too large (2 GiB or more).\n");
    EXPECT_EQ(folder.names(), std::vector<std::string>{"BIG.SOU"});
}

// Opening the output for writing would empty the input if both are one file, so the check must
// compare the files themselves and not only the names. It must also come before the output is
// opened.
TEST(ZibvoxRun, RefusesAnOutputThatIsTheInput) {
    Folder folder;
    folder.put("A.SOZ", SOU);
    folder.put("sounds/b.soz", SOU);
    fs::create_hard_link(folder.path / "A.SOZ", folder.path / "HARD.SOZ");
    make_link("A.SOZ", folder.path / "SOFT.SOZ");
    struct Case {
        std::vector<std::string> args;
        std::string output_name;
    } cases[] = {
        {{"A.SOZ"}, "A.SOZ"},                               // derived from a name ending in Z
        {{"a.soz"}, "A.SOZ"},                               // found by its upper-cased name
        {{"A.SOZ", "A.SOZ"}, "A.SOZ"},                      // the same name twice
        {{"A.SOZ", "HARD.SOZ"}, "HARD.SOZ"},                // a hard link
        {{"A.SOZ", "SOFT.SOZ"}, "SOFT.SOZ"},                // a symbolic link
        {{"SOFT.SOZ"}, "SOFT.SOZ"},                         // the same, the other way round
        {{"sounds/b.soz", "SOUNDS/b.soz"}, "SOUNDS/b.soz"}, // a directory differing in case
    };
    // All cases share one folder, so a case that damaged a file would also be seen by those after
    // it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        expect_ran(run_zibvox(folder, c.args), 1,
                   "Output file " + c.output_name + " is the input file; nothing written.\n");
        EXPECT_EQ(folder.get("A.SOZ"), SOU);
        EXPECT_EQ(folder.get("sounds/b.soz"), SOU);
        EXPECT_EQ(folder.names(),
                  (std::vector<std::string>{"A.SOZ", "HARD.SOZ", "SOFT.SOZ", "sounds"}));
    }
}

TEST(ZibvoxRun, MatchesCaseOnTheWayIn) {
    Folder folder;
    folder.put("sounds/bell.sou", SOU);
    folder.put("sounds/a.soz", SOU);
    // Found as typed; the directory found again for the output, whose file part keeps its case.
    expect_ran(run_zibvox(folder, {"sounds/bell.sou"}), 0,
               coded_console("SOUNDS/BELL.SOU", "SOUNDS/BELL.SOZ", 1, 7, 49, -600));
    // The directory part of the output is matched to the existing "sounds", and no second
    // directory SOUNDS is made. The file part is taken as it stands, here in upper case.
    EXPECT_EQ(folder.get("sounds/BELL.SOZ"), SOU_PACKED);
    // Found component by component.
    expect_ran(run_zibvox(folder, {"-n", "Sounds/Bell.Sou", "SOUNDS/Out.Pak"}), 0,
               "ZIBing SOUNDS/BELL.SOU...into SOUNDS/Out.Pak\n");
    EXPECT_EQ(folder.get("sounds/Out.Pak"), SOU_STORED);
#ifdef _WIN32
    // A name that differs only in case is the same file on Windows: refused, and kept.
    expect_ran(run_zibvox(folder, {"-n", "sounds/a.soz"}), 1,
               "Output file SOUNDS/A.SOZ is the input file; nothing written.\n");
    EXPECT_EQ(folder.get("sounds/a.soz"), SOU);
    // The two inputs, BELL.SOZ and Out.Pak make four; the refused run added none.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path / "sounds"), {}), 4);
#else
    // A name that differs only in case is another file here, and the input stays as it was.
    expect_ran(run_zibvox(folder, {"-n", "sounds/a.soz"}), 0,
               "ZIBing SOUNDS/A.SOZ...into SOUNDS/A.SOZ\n");
    EXPECT_EQ(folder.get("sounds/a.soz"), SOU);
    // The output's file part is not matched against names in another case. If it were, A.SOZ would
    // lead back to a.soz, the input.
    EXPECT_EQ(folder.get("sounds/A.SOZ"), SOU_STORED);
#endif
}

TEST(ZibvoxRun, OutputThatCannotBeOpenedOrWritten) {
    Folder folder;
    folder.put("A.SOU", SOU);
    // A missing output directory is not created, and the open fails before the "ZIBing" line is
    // printed.
    expect_ran(run_zibvox(folder, {"A.SOU", "NOWHERE/A.SOZ"}), 1,
               "Can't open output file: NOWHERE/A.SOZ\n");
    EXPECT_EQ(folder.names(), std::vector<std::string>{"A.SOU"});
    // The folder's own full and null devices, written into as they are.
#ifdef _WIN32
    GTEST_SKIP() << "Windows has no device nodes to make";
#else
    // The skip ends only the rest of the test; the check of the missing directory has already run.
    if (::geteuid() != 0) GTEST_SKIP() << "making device nodes needs root";
    // On Linux, character device 1,7 fails every write with "no space left" and 1,3 accepts and
    // discards everything. As nodes of the temporary folder, they keep the system's own devices
    // out of reach of a run that deletes or replaces its output.
    ASSERT_EQ(::mknod((folder.path / "full").c_str(), S_IFCHR | 0666, makedev(1, 7)), 0);
    ASSERT_EQ(::mknod((folder.path / "null").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
    // The clear code count comes first because the samples are coded before the write failure is
    // reported.
    expect_ran(run_zibvox(folder, {"A.SOU", "full"}), 1,
               "ZIBing A.SOU...into full\n1 clear codes.\nCan't write output file: full\n");
    expect_ran(run_zibvox(folder, {"-n", "A.SOU", "full"}), 1,
               "ZIBing A.SOU...into full\nCan't write output file: full\n");
    expect_ran(run_zibvox(folder, {"-m", "A.SOU", "full"}), 1,
               "ZIBing A.SOU...into full\n1 clear codes.\nCan't write output file: full\n");
    // Written, but not a file whose length can be measured.
    expect_ran(run_zibvox(folder, {"A.SOU", "null"}), 1,
               "ZIBing A.SOU...into null\n1 clear codes.\nCan't open file null to get size.\n");
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"A.SOU", "full", "null"}));
    struct stat full {};
    // A run that had removed its failed output and made a new one would leave a regular file here,
    // or none.
    ASSERT_EQ(::stat((folder.path / "full").c_str(), &full), 0);
    EXPECT_TRUE(S_ISCHR(full.st_mode));
#endif
}

TEST(ZibvoxRun, ReportsAReadErrorThatIsNotTheEnd) {
    // /proc/self/mem is a regular file of length 0 whose first byte cannot be read.
    SKIP_ON_WINDOWS("/proc/self/mem");
    Folder folder;
    // "self" is resolved by the process that opens the link, so zibvox gets its own memory, where
    // address 0 is not mapped and the read fails.
    fs::create_symlink("/proc/self/mem", folder.path / "mem.sou");
    // Its length of 0 makes the file look like an empty input, so only the failed read can tell
    // the two apart. It must end in status 1 and not in an empty packed file reported as a
    // success.
    expect_ran(run_zibvox(folder, {"mem.sou", "OUT.SOZ"}), 1,
               "ZIBing MEM.SOU...into OUT.SOZ\n0 clear codes.\nCan't read input file: MEM.SOU\n");
}

// The "ZIBing" line is printed before the header is read, but the output may be neither created
// nor emptied until the header is accepted. The second half checks this with a packed file already
// in place.
TEST(ZibvoxRun, RefusedWaveLeavesNoOutput) {
    Folder folder;
    folder.put("S.WAV", wave_file(wave_format(1, 2), samples_from({1, 2, 3, 4})));
    expect_ran(run_zibvox(folder, {"S.WAV"}), 1,
               "ZIBing S.WAV...into S.WAZ\n\n*** Number of Channels error: 2 ***\n\n");
    EXPECT_EQ(folder.names(), std::vector<std::string>{"S.WAV"});
    // An earlier packed file of that name stays as it was.
    folder.put("S.WAZ", SOU_PACKED);
    EXPECT_EQ(run_zibvox(folder, {"S.WAV"}).status, 1);
    EXPECT_EQ(folder.get("S.WAZ"), SOU_PACKED);
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"S.WAV", "S.WAZ"}));
}

TEST(ZibvoxRun, RealLookingWaveFilesPackOnlyTheirData) {
    // Seven samples make the data chunk odd, so a pad byte follows it in the file. The expected
    // count of 7 shows that the pad is not packed, and that a real WAVE file does not lose its
    // last sample as a headerless one does.
    const Bytes data = samples_from({0x80, 0x82, 0x84, 0x83, 0x80, 0x7E, 0x7C});
    Bytes fact;
    append_chunk(fact, "fact", {7, 0, 0, 0});
    // This chunk holds 17 bytes and one pad byte. A walk that skips only the stated 17 lands one
    // byte short of the next tag and misses the data chunk.
    Bytes list = list_chunk();
    fact.insert(fact.end(), list.begin(), list.end());
    struct Case {
        const char* what;
        Bytes file;
    } cases[] = {
        {"standard", wave_file(wave_format(), data)},
        {"LIST chunk", wave_file(wave_format(), data, list_chunk())},
        {"18-byte format chunk", wave_file(wave_format(1, 1, 22050, 8, {0, 0}), data)},
        {"18-byte format, fact and LIST",
         wave_file(wave_format(1, 1, 22050, 8, {0, 0}), data, fact)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Folder folder;
        folder.put("REAL.WAV", c.file);
        expect_ran(run_zibvox(folder, {"-n", "REAL.WAV"}), 0, "ZIBing REAL.WAV...into REAL.WAZ\n");
        EXPECT_EQ(folder.get("REAL.WAZ"), packed(header_of(1, 22050, 7), data));
    }
}

TEST(ZibvoxRun, PacksTheExampleBell) {
    Folder folder;
    fs::copy_file(BELL_PATH, folder.path / "BELL.WAV");
    ZibvoxRan ran = run_zibvox(folder, {"BELL.WAV"});
    EXPECT_EQ(ran.status, 0);
    // rfind with position 0 tests for a prefix. The count and sizes behind it depend on the
    // example file and are left open.
    EXPECT_EQ(ran.console.rfind("ZIBing BELL.WAV...into BELL.WAZ\n", 0), 0u);
    Bytes packed_bell = folder.get("BELL.WAZ");
    ASSERT_GE(packed_bell.size(), SOUND_HEADER_SIZE);
    Bytes header(packed_bell.begin(), packed_bell.begin() + SOUND_HEADER_SIZE);
    // A coded body of 11025 samples at 11025 a second, which is one second of sound. Only the
    // header is compared exactly; of the body, the test asks just that the whole file is smaller
    // than the WAV.
    EXPECT_EQ(header, header_of(0, 11025, 11025));
    EXPECT_LT(packed_bell.size(), fs::file_size(BELL_PATH));
}

} // namespace
