// Runs a fuzz harness's entry function over files, the way libFuzzer runs
// one input, without libFuzzer: the normal builds (g++, release and
// sanitizers) replay the committed corpora with it.
//   morva_fuzz_replay_NAME PATH...   every regular file under each PATH
// Files whose name ends in ".open" are inputs that still crash code not yet
// fixed: they are listed and skipped. README files are skipped. A crash is
// the test's failure; otherwise the program prints how many inputs ran.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace {

bool Skipped(const std::filesystem::path& file) {
  const std::string name = file.filename().string();
  return name.rfind("README", 0) == 0 || name.front() == '.';
}

}  // namespace

namespace {

int Replay(int argc, char** argv) {
  if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);
  std::vector<std::filesystem::path> files;
  for (int i = 1; i < argc; ++i) {
    std::error_code ec;
    const std::filesystem::path root = argv[i];
    if (std::filesystem::is_regular_file(root, ec)) {
      files.push_back(root);
      continue;
    }
    if (!std::filesystem::is_directory(root, ec)) continue;  // an empty crashes/ may be absent
    for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
      if (it->is_regular_file(ec) && !Skipped(it->path())) files.push_back(it->path());
  }
  std::sort(files.begin(), files.end());
  size_t ran = 0, open = 0;
  for (const auto& file : files) {
    if (file.extension() == ".open") {
      std::printf("skipped (still crashes, not yet fixed): %s\n", file.c_str());
      ++open;
      continue;
    }
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::printf("%s\n", file.c_str());  // the last one named is the one that crashed
    std::fflush(stdout);
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    ++ran;
  }
  std::printf("replayed %zu inputs (%zu skipped as open)\n", ran, open);
  return ran > 0 ? 0 : 1;
}

}  // namespace

// An exception out of a harness is a crash, as under libFuzzer: it is named
// and the program aborts.
int main(int argc, char** argv) {
  try {
    return Replay(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "uncaught exception: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "uncaught exception\n");
  }
  std::abort();
}
