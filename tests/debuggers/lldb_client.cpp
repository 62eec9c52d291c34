/*
 * Starts lldb in batch mode on the driver and leaves the report handling to the runner in
 * debuggers. Both public functions go through one helper, which supplies the command line and the
 * environment lldb's Python needs.
 */
#include "lldb_client.h"

#include <cstdlib>

namespace lldb {

const support::Tool python_module{"lldb's Python module", "python3-lldb-14",
                                  LLDB_PYTHONPATH};

namespace {

// Runs lldb with the driver's function called as
// lldb_driver.function(REPORT, rest), lldb's own arguments ending with tail.
Session under_lldb(const std::string& function, const std::string& rest,
                   const std::vector<std::string>& tail, double timeout_ms) {
  // lldb's embedded Python breaks where another python3 than Debian's comes
  // first on PATH (a pyenv shim, say).
  const char* path = std::getenv("PATH");
  // The runner passes the finished call to the lambda, which captures by reference and so must be
  // used before this function returns. lldb runs the -o commands in order, so the import has to
  // precede the script call. The system directories go ahead of the inherited PATH, which is left
  // out when unset.
  return debuggers::run_driver(
      "lldb", "lldb_driver." + function, rest,
      [&](const std::string& call) {
        std::vector<std::string> argv = {support::tools::lldb.path,
                                         "-b",
                                         "-x",
                                         "-o",
                                         "command script import " LLDB_DRIVER,
                                         "-o",
                                         "script " + call};
        argv.insert(argv.end(), tail.begin(), tail.end());
        return argv;
      },
      {std::string("PYTHONPATH=") + LLDB_PYTHONPATH,
       "PYTHONDONTWRITEBYTECODE=1",
       std::string("PATH=/usr/bin:/bin") +
           (path ? std::string(":") + path : "")},
      timeout_ms);
}

}  // namespace

Session debug(const std::string& exe, const std::vector<std::string>& args,
              const std::vector<Action>& actions, int watch_ms) {
  std::vector<std::string> tail = {"--", exe};
  tail.insert(tail.end(), args.begin(), args.end());
  // The timeout leaves 30 s beyond the watch: 5500 ms gives 35500.
  return under_lldb(
      "drive",
      ", " + debuggers::python_list(debuggers::action_names(actions)) + ", " +
          std::to_string(watch_ms),
      tail, watch_ms + 30000.0);
}

Session inspect_core(const std::string& exe, const std::string& core) {
  return under_lldb("inspect_core", ", " + debuggers::python_string(core),
                    {exe}, 30000);
}

}  // namespace lldb
