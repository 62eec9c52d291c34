#include "gdb_client.h"

#include "tools.h"

namespace gdb {

using debuggers::python_list;
using debuggers::python_string;

namespace {

// Runs gdb with the driver's function called as function(REPORT, rest),
// gdb's own arguments ending with tail.
Session under_gdb(const support::Tool& gdb, const std::string& function,
                  const std::string& rest, const std::vector<std::string>& tail,
                  double timeout_ms) {
  return debuggers::run_driver(
      "gdb", function, rest,
      [&](const std::string& call) {
        std::vector<std::string> argv = {
            gdb.path, "-q",       "-batch", "-nx",
            "-x",     GDB_DRIVER, "-ex",    "python " + call};
        argv.insert(argv.end(), tail.begin(), tail.end());
        return argv;
      },
      {}, timeout_ms);
}

// The driver's drive(REPORT, actions, watch_ms, rest...) on exe with args.
Session drive(const support::Tool& gdb, const std::string& exe,
              const std::vector<std::string>& args,
              const std::vector<Action>& actions, int watch_ms,
              const std::string& rest) {
  std::vector<std::string> tail = {"--args", exe};
  tail.insert(tail.end(), args.begin(), args.end());
  return under_gdb(gdb, "drive",
                   ", " + python_list(debuggers::action_names(actions)) + ", " +
                       std::to_string(watch_ms) + rest,
                   tail, watch_ms + 20000.0);
}

}  // namespace

Session debug(const std::string& exe, const std::vector<std::string>& args,
              const std::vector<Action>& actions, int watch_ms) {
  return drive(support::tools::gdb, exe, args, actions, watch_ms, "");
}

Session debug(const Emulated& emulated, const std::string& exe,
              const std::vector<std::string>& args,
              const std::vector<Action>& actions, int watch_ms) {
  return drive(emulated.gdb, exe, args, actions, watch_ms,
               ", emulator=" + python_list(emulated.emulator) +
                   ", sysroot=" + python_string(emulated.sysroot));
}

Session inspect_core(const std::string& exe, const std::string& core) {
  return under_gdb(support::tools::gdb, "inspect_core",
                   ", " + python_string(core), {exe}, 30000);
}

}  // namespace gdb
