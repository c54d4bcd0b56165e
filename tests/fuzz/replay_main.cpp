// Runs a harness over saved inputs without the fuzzer: every file of the directories (or the
// files) given, in name order. The ordinary test build links this in place of libFuzzer, so
// every test run replays the seed corpus and the inputs of faults already fixed.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int *argc, char ***argv);

namespace fs = std::filesystem;

int main(int argc, char **argv) {
  if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);
  std::vector<fs::path> inputs;
  for (int i = 1; i < argc; ++i) {
    // The first argument is the seed corpus: without it the replay would test nothing.
    if (i == 2 && inputs.empty()) {
      std::fprintf(stderr, "no inputs in the corpus %s\n", argv[1]);
      return 1;
    }
    const fs::path path(argv[i]);
    std::error_code error;
    if (fs::is_directory(path, error)) {
      for (const auto &entry : fs::directory_iterator(path)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_regular_file() && !name.empty() && name[0] != '.' && name != "README")
          inputs.push_back(entry.path());
      }
    } else if (fs::is_regular_file(path, error)) {
      inputs.push_back(path);
    }
    // A directory that does not exist (no fault saved yet) adds nothing.
  }
  std::sort(inputs.begin(), inputs.end());
  if (inputs.empty()) {
    std::fprintf(stderr, "no inputs to replay\n");
    return 1;
  }
  for (const fs::path &path : inputs) {
    std::ifstream file(path, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(file),
                                  std::istreambuf_iterator<char>()};
    // A copy of exactly the input's size, so a read past its end is caught.
    std::vector<uint8_t> exact(bytes.begin(), bytes.end());
    auto *data = exact.empty() ? nullptr : exact.data();
    std::fprintf(stderr, "replay %s (%zu bytes)\n", path.c_str(), exact.size());
    LLVMFuzzerTestOneInput(data, exact.size());
  }
  std::fprintf(stderr, "replayed %zu inputs\n", inputs.size());
  return 0;
}
