// Every input kept under tests/data/fuzz/<fuzzer>/ (the fuzzers' seeds and the inputs that
// once broke a reader) is fed to the reader its fuzzer drives, with the fuzzer's own checks,
// so a fixed crash stays fixed in the ordinary run, without the fuzzing compiler. The files
// are found when the test program starts: a new crash file is picked up as it is added.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "runofuzzcheck.h"

// The fuzzers' entry functions, each fuzz/fuzz_<reader>.cpp built into this test with its
// entry renamed RUNOFuzz_<reader> (tests/CMakeLists.txt): the replay runs exactly the
// fuzzers' checks, the XML import's comparison of the pieces with the whole read included.
#define RUNO_FUZZ_ENTRY(reader) extern "C" int RUNOFuzz_##reader(const std::uint8_t* data, std::size_t size);
RUNO_FUZZ_ENTRY(catalogue)
RUNO_FUZZ_ENTRY(cddb_reply)
RUNO_FUZZ_ENTRY(cdtext)
RUNO_FUZZ_ENTRY(mb_json)
RUNO_FUZZ_ENTRY(reading)
RUNO_FUZZ_ENTRY(xml_import)

namespace {

namespace fs = std::filesystem;

const fs::path kFuzzData = fs::path(RUNO_TEST_DATA) / "fuzz";
const fs::path kFuzzers = fs::path(RUNO_TEST_DIR) / ".." / "fuzz";

// Each fuzzer under fuzz/ with its entry function. A new fuzzer is one line here and one
// RUNO_FUZZ_ENTRY above.
struct FuzzReader {
  const char* fuzzer;  // fuzz/<fuzzer>.cpp, inputs in tests/data/fuzz/<fuzzer>/
  int (*entry)(const std::uint8_t* data, std::size_t size);
};

const FuzzReader kReaders[] = {
    {"fuzz_catalogue", &RUNOFuzz_catalogue},   {"fuzz_xml_import", &RUNOFuzz_xml_import},
    {"fuzz_cddb_reply", &RUNOFuzz_cddb_reply}, {"fuzz_mb_json", &RUNOFuzz_mb_json},
    {"fuzz_cdtext", &RUNOFuzz_cdtext},         {"fuzz_reading", &RUNOFuzz_reading},
};

struct FuzzInput {
  const FuzzReader* reader;
  fs::path file;
  std::string name;  // the test's name: fuzzer and file name
};

// A name gtest accepts: letters, digits and underscores.
std::string TestName(std::string_view text) {
  std::string name(text);
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

std::vector<FuzzInput> FuzzInputs() {
  std::vector<FuzzInput> inputs;
  std::set<std::string> names;
  for (const FuzzReader& reader : kReaders) {
    const fs::path folder = kFuzzData / reader.fuzzer;
    if (!fs::is_directory(folder)) continue;  // reported by EveryFuzzerHasInputs
    std::vector<fs::path> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
      if (entry.is_regular_file()) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
      std::string name = TestName(std::string(reader.fuzzer) + "_" + file.filename().string());
      while (!names.insert(name).second) name += "_";
      inputs.push_back({&reader, file, name});
    }
  }
  return inputs;
}

std::string ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void PrintTo(const FuzzInput& input, std::ostream* os) { *os << input.file.string(); }

class FuzzReplay : public testing::TestWithParam<FuzzInput> {};

// The fuzzer's entry returns for the input: every check holds (a failed one throws
// CRUNOFuzzFailure here, where the fuzzer would abort) and no exception escapes the reader.
TEST_P(FuzzReplay, ReaderReturnsOrRefuses) {
  const FuzzInput& input = GetParam();
  std::ifstream probe(input.file, std::ios::binary);
  ASSERT_TRUE(probe.good()) << input.file;
  const std::string bytes = ReadAll(input.file);
  try {
    EXPECT_EQ(input.reader->entry(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), 0);
  } catch (const CRUNOFuzzFailure& failure) {
    ADD_FAILURE() << failure.what();
  } catch (const std::exception& error) {
    ADD_FAILURE() << "the reader let an exception out: " << error.what();
  }
}

INSTANTIATE_TEST_SUITE_P(Inputs, FuzzReplay, testing::ValuesIn(FuzzInputs()),
                         [](const testing::TestParamInfo<FuzzInput>& input) { return input.param.name; });

// The table and the folders agree: every fuzzer in the table exists and has inputs kept,
// and every folder of inputs belongs to a fuzzer in the table, so none is left unreplayed.
TEST(FuzzReplayTable, EveryFuzzerHasInputs) {
  for (const FuzzReader& reader : kReaders) {
    EXPECT_TRUE(fs::exists(kFuzzers / (std::string(reader.fuzzer) + ".cpp"))) << reader.fuzzer;
    const fs::path folder = kFuzzData / reader.fuzzer;
    ASSERT_TRUE(fs::is_directory(folder)) << folder;
    EXPECT_FALSE(fs::is_empty(folder)) << folder;
  }
}

// Every fuzzer in fuzz/ is in the table, so none is left out of the ordinary run.
TEST(FuzzReplayTable, EveryFuzzerIsReplayed) {
  std::size_t fuzzers = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(kFuzzers)) {
    const std::string name = entry.path().stem().string();
    if (entry.path().extension() != ".cpp" || name.rfind("fuzz_", 0) != 0) continue;
    ++fuzzers;
    const bool known = std::any_of(std::begin(kReaders), std::end(kReaders),
                                   [&](const FuzzReader& reader) { return name == reader.fuzzer; });
    EXPECT_TRUE(known) << "fuzz/" << name << ".cpp is not replayed";
  }
  EXPECT_EQ(fuzzers, std::size(kReaders));
}

TEST(FuzzReplayTable, EveryInputFolderHasItsReader) {
  for (const fs::directory_entry& entry : fs::directory_iterator(kFuzzData)) {
    if (!entry.is_directory()) continue;
    const std::string folder = entry.path().filename().string();
    const bool known = std::any_of(std::begin(kReaders), std::end(kReaders),
                                   [&](const FuzzReader& reader) { return folder == reader.fuzzer; });
    EXPECT_TRUE(known) << "no reader replays tests/data/fuzz/" << folder;
  }
}

}  // namespace
