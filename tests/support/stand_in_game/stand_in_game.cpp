// A stand-in for the arena game, started by the launch tests. It writes what
// it was given into "launch_record.txt" in its working folder: its
// arguments (after argv[0]) each followed by a NUL byte, then whether it
// leads its own session, whether its standard streams are /dev/null, and
// which files they are ("stdio=" device:inode of 0, 1 and 2). It says one
// line on its standard output and one on its standard error, then ends as "exit_plan.txt" in the same folder says: "exit N" or
// "signal N" (absent: exit 0).
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace {

bool is_dev_null(int fd) {
  struct stat a {}, b {};
  return ::fstat(fd, &a) == 0 && ::stat("/dev/null", &b) == 0 && S_ISCHR(a.st_mode) && a.st_rdev == b.st_rdev;
}

std::string identity(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return "-";
  return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
}

}  // namespace

int main(int argc, char** argv) {
  {
    std::ofstream out("launch_record.txt", std::ios::binary | std::ios::trunc);
    for (int i = 1; i < argc; ++i) {
      out << argv[i];
      out.put('\0');
    }
    out << "session_leader=" << (::getsid(0) == ::getpid() ? 1 : 0) << "\n";
    out << "null_stdio=" << (is_dev_null(0) && is_dev_null(1) && is_dev_null(2) ? 1 : 0) << "\n";
    out << "stdio=" << identity(0) << "," << identity(1) << "," << identity(2) << "\n";
  }
  std::fputs("stand-in game: standard output\n", stdout);
  std::fflush(stdout);
  std::fputs("stand-in game: standard error\n", stderr);
  std::ifstream plan_file("exit_plan.txt");
  std::string how;
  int n = 0;
  if (plan_file >> how >> n) {
    if (how == "signal") {
      ::signal(n, SIG_DFL);
      ::raise(n);
    }
    return n;
  }
  return 0;
}
