// A folder of the test's own under the system's temporary folder, removed
// with everything in it when the test ends, and whole files read and
// written as bytes.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace zelt {

struct OutputFolder {
    std::filesystem::path path = std::filesystem::temp_directory_path() /
                                 ("zelt_test_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                  "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    OutputFolder() { std::filesystem::create_directories(path); }
    ~OutputFolder() { std::filesystem::remove_all(path); }
    std::string Name(const char* file) const { return (path / file).string(); }
};

inline void WriteFile(const std::string& name, const std::string& bytes)
{
    std::ofstream(name, std::ios::binary) << bytes;
}

inline std::string ReadFile(const std::string& name)
{
    std::ifstream file(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

}  // namespace zelt
