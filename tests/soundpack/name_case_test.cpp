// Case matching of names: the input found as typed, upper-cased or component by component, and
// the output's directory part found the same way while its file part keeps its case.
#include "name_case.h"
#include "temporary_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

using namespace zib;

namespace fs = std::filesystem;

namespace {

// Each test builds its own tree and the destructor deletes it, so a test must be done with the
// folder, also as current directory, before the tree goes out of scope.
struct CaseTree {
    fs::path root;
    CaseTree() {
        root = make_temporary_folder("zibvox-case");
        fs::create_directory(root / "sounds");
        // Each stream is a temporary that closes at the end of its statement, so the files are on
        // disk before any lookup.
        std::ofstream(root / "sounds" / "bell.wav") << "b";
        std::ofstream(root / "sounds" / "GONG.WAV") << "g";
        // This name and the next differ only in case, so they need a case-sensitive file system;
        // elsewhere the second would overwrite the first.
        std::ofstream(root / "sounds" / "Drum.wav") << "d";
        std::ofstream(root / "sounds" / "dRUM.wav") << "d";
        std::ofstream(root / "sounds" / "Tick.Wav") << "t";
    }
    ~CaseTree() { fs::remove_all(root); }
    std::string at(const std::string& name) const { return (root / name).string(); }
};

std::string found_input(const std::string& typed) {
    NameBuffer opened;
    find_input_name(opened, typed.c_str());
    return opened;
}

std::string found_output(const std::string& output_name) {
    NameBuffer opened;
    find_output_name(opened, output_name.c_str());
    return opened;
}

TEST(FindInputName, TriesAsTypedThenUpperCaseThenEachComponent) {
#ifdef _WIN32
    // The skip returns from the test here, before a tree is built.
    GTEST_SKIP() << "Windows finds every name regardless of case: nothing to match";
#endif
    CaseTree tree;
    // Both names are relative to the tree's root. The SOUNDS/MISSING.WAV row shows that a matched
    // directory is kept even when the last component fits nothing.
    struct Case {
        const char* typed;
        const char* opened;
    } cases[] = {
        {"sounds/bell.wav", "sounds/bell.wav"}, // as typed
        {"sounds/gong.wav", "sounds/GONG.WAV"}, // upper-cased
        {"SOUNDS/BELL.WAV", "sounds/bell.wav"}, // component by component
        {"Sounds/tick.wav", "sounds/Tick.Wav"},
        {"sounds/DRUM.WAV", "sounds/DRUM.WAV"}, // two entries fit: no match
        {"sounds/Drum.wav", "sounds/Drum.wav"}, // an exact name wins over the others
        {"SOUNDS/MISSING.WAV", "sounds/MISSING.WAV"},
        {"./SOUNDS/../SOUNDS/BELL.WAV", "./sounds/../sounds/bell.wav"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(found_input(tree.at(c.typed)), tree.at(c.opened));
    }
}

TEST(FindInputName, WorksOnRelativeNames) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows finds every name regardless of case: nothing to match";
#endif
    CaseTree tree;
    fs::path before = fs::current_path();
    // The current directory belongs to the whole process, so it is put back below, before the tree
    // is removed; the EXPECT checks between do not return early.
    fs::current_path(tree.root);
    EXPECT_EQ(found_input("SOUNDS/BELL.WAV"), "sounds/bell.wav");
    EXPECT_EQ(found_input("SOUNDS"), "sounds");
    EXPECT_EQ(found_input(""), "");
    fs::current_path(before);
}

TEST(FindOutputName, MatchesTheDirectoryAndKeepsTheFileName) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows finds every name regardless of case: nothing to match";
#endif
    CaseTree tree;
    EXPECT_EQ(found_output(tree.at("SOUNDS/BELL.WAZ")), tree.at("sounds/BELL.WAZ"));
    EXPECT_EQ(found_output(tree.at("SOUNDS/bell.wav")), tree.at("sounds/bell.wav"));
    // With no directory that fits, the whole name stays as typed.
    EXPECT_EQ(found_output(tree.at("NOWHERE/BELL.WAZ")), tree.at("NOWHERE/BELL.WAZ"));
    EXPECT_EQ(found_output("BELL.WAZ"), "BELL.WAZ");
    // Here the directory part is the root slash alone.
    EXPECT_EQ(found_output("/BELL.WAZ"), "/BELL.WAZ");
}

} // namespace
