#include "gdb_client.h"

#include <cstdio>

#include "system.h"
#include "temp.h"
#include "tools.h"

namespace gdb {

using debuggers::python_list;
using debuggers::python_string;
using debuggers::read_report;

namespace {

// Runs gdb with the driver's function called as function(REPORT, rest),
// gdb's own arguments ending with tail, and reads back what it saw.
Session under_gdb(const std::string& function, const std::string& rest,
                  const std::vector<std::string>& tail, double timeout_ms) {
  const support::TempFile report("faultdemo-gdb");
  const std::string log = report.path() + ".log";
  child::Options options;
  options.argv = {
      support::tools::gdb.path,
      "-q",
      "-batch",
      "-nx",
      "-x",
      GDB_DRIVER,
      "-ex",
      "python " + function + "(" + python_string(report.path()) + rest + ")"};
  options.argv.insert(options.argv.end(), tail.begin(), tail.end());
  options.out_fd = 9;
  options.timeout_ms = timeout_ms;

  Session session;
  session.run = child::run(options);
  session.lines = expected::parse(session.run);
  const std::string text = report.text();
  read_report(text, session);
  session.transcript = session.run.describe() + "report:\n" + text +
                       "gdb log:\n" + support::read_file(log);
  std::remove(log.c_str());
  return session;
}

}  // namespace

Session debug(const std::string& exe, const std::vector<std::string>& args,
              const std::vector<Action>& actions, int watch_ms) {
  std::vector<std::string> tail = {"--args", exe};
  tail.insert(tail.end(), args.begin(), args.end());
  return under_gdb(
      "drive", ", " + python_list(actions) + ", " + std::to_string(watch_ms),
      tail, watch_ms + 20000.0);
}

Session inspect_core(const std::string& exe, const std::string& core) {
  return under_gdb("inspect_core", ", " + python_string(core), {exe}, 30000);
}

}  // namespace gdb
