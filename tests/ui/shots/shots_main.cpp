// talvo_ui_shots <driver> [args...]: the window drivers as one program, so
// that they compile in batches and link once. A driver sees the argv it
// would see as a program of its own: argv[0] stays this program's path.
#include <cstdio>
#include <string_view>
#include <vector>

// shot_drivers.inc holds TALVO_SHOT_DRIVER(name) for each driver source,
// written from the list in tests/ui/CMakeLists.txt.
#define TALVO_SHOT_DRIVER(name) \
  namespace talvo::shots::name##_driver { \
  int run(int argc, char** argv); \
  }
#include "shot_drivers.inc"
#undef TALVO_SHOT_DRIVER

namespace talvo::shots::dispatch {

struct Driver {
  std::string_view name;
  int (*run)(int argc, char** argv);
};

constexpr Driver kDrivers[] = {
#define TALVO_SHOT_DRIVER(name) {#name, &talvo::shots::name##_driver::run},
#include "shot_drivers.inc"
#undef TALVO_SHOT_DRIVER
};

int usage(const char* program) {
  std::fprintf(stderr, "usage: %s <driver> [args...]\ndrivers:", program);
  for (const Driver& d : kDrivers) std::fprintf(stderr, " %.*s", static_cast<int>(d.name.size()), d.name.data());
  std::fprintf(stderr, "\n");
  return 2;
}

}  // namespace talvo::shots::dispatch

int main(int argc, char** argv) {
  using namespace talvo::shots::dispatch;
  if (argc < 2) return usage(argv[0]);
  const std::string_view wanted = argv[1];
  for (const Driver& d : kDrivers) {
    if (d.name != wanted) continue;
    // The driver's own argv: the driver's name taken out.
    std::vector<char*> args{argv[0]};
    args.insert(args.end(), argv + 2, argv + argc);
    args.push_back(nullptr);
    return d.run(static_cast<int>(args.size()) - 1, args.data());
  }
  std::fprintf(stderr, "unknown driver: %s\n", argv[1]);
  return usage(argv[0]);
}
