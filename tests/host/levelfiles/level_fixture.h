/*
 * Gives each test its own directory tree for the four configuration levels, with helpers that turn
 * files, errors and stores into text a test can compare. SetUp builds the tree and fills paths;
 * PathOf, Write and Read by level then ask paths for the file, so a test that changes paths also
 * changes where these helpers look. DumpStore needs no tree and works on a store however it was
 * filled.
 */
#pragma once

#include "host/levelfiles/level_files.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <set>
#include <sstream>
#include <string>

// A fresh directory tree per test, with one folder per level, removed afterwards.
class LevelFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/levelfiles-XXXXXX";
        // mkdtemp overwrites the X characters in this buffer, so the string must be writable and
        // holds the real directory name only after the call.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        for (const char* level : {"install", "site", "project", "user"})
            std::filesystem::create_directory(root_ / level);
        paths.installDir = (root_ / "install").string();
        paths.siteDir = (root_ / "site").string();
        paths.projectDir = (root_ / "project").string();
        paths.userDir = (root_ / "user").string();
        paths.projectName = "board";
    }

    void TearDown() override {
        // The error_code overload keeps a failed removal from throwing out of TearDown.
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }

    std::string PathOf(int32_t level) const { return paths.FilePath(level); }

    void Write(int32_t level, const std::string& text) const {
        std::ofstream out(PathOf(level), std::ios::binary | std::ios::trunc);
        out << text;
    }

    // A file that cannot be opened reads as an empty string, the same as an empty file.
    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::string Read(int32_t level) const { return Read(PathOf(level)); }

    // Every file name in the tree, to show that no temporary file stays behind.
    std::set<std::string> Listing() const {
        std::set<std::string> names;
        // Directories are listed too, with names relative to root_, such as project and
        // project/board.cpm.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root_))
            names.insert(std::filesystem::relative(entry.path(), root_).string());
        return names;
    }

    static std::string Describe(const std::vector<levelfiles::LevelFileError>& errors) {
        std::string text;
        for (const auto& error : errors)
            text += error.Message() + "\n";
        return text;
    }

    levelfiles::LevelPaths paths;
    std::filesystem::path root_;
};

// The whole store as text: programs, directives, winning levels and all eight lists, so two
// stores compare in one expectation and a difference shows where it is.
inline std::string DumpStore(const CSpiProject& project) {
    std::ostringstream out;
    for (const auto& program : *project.programList) {
        out << "[" << program->name << "] default " << program->defaultLevel << "\n";
        for (const auto& directive : *program->directiveList) {
            out << "  " << directive->name << " wins " << directive->winningLevel << ":";
            // Each level is printed even when it holds nothing. An empty list and a level that
            // gives no list look the same here: both print as v2().
            for (int32_t level = 0; level < LevelCount; ++level) {
                out << " v" << level << "(";
                for (const auto& value : directive->Values(level).Values())
                    out << "<" << value << ">";
                out << ") c" << level << "(";
                for (const auto& word : directive->Controls(level).Values())
                    out << "<" << word << ">";
                out << ")";
            }
            out << "\n";
        }
    }
    return out.str();
}
