// A stand-in for a released client: it records how it was started (working
// folder, then one line per argument) in the file TALVO_TEST_MARKER names,
// written aside and renamed so a reader never sees half of it.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  const char* marker = std::getenv("TALVO_TEST_MARKER");
  if (marker == nullptr) return 2;
  char cwd[4096];
  std::string text = std::string("cwd=") + (::getcwd(cwd, sizeof cwd) ? cwd : "?") + "\n";
  for (int i = 1; i < argc; ++i) text += std::string("arg=") + argv[i] + "\n";
  const std::string tmp = std::string(marker) + ".part";
  std::FILE* f = std::fopen(tmp.c_str(), "wb");
  if (f == nullptr) return 3;
  std::fwrite(text.data(), 1, text.size(), f);
  if (std::fclose(f) != 0) return 4;
  return std::rename(tmp.c_str(), marker) == 0 ? 0 : 5;
}
