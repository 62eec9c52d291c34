/*
 * Turns absent tools into a reason to skip and runs the present ones through child::run; output_of
 * adds a check of how the tool ended.
 */
#include "tools.h"

#include <sys/wait.h>

namespace support {

std::string missing(std::initializer_list<Tool> tools) {
  return missing(std::vector<Tool>(tools));
}

std::string missing(const std::vector<Tool>& tools) {
  std::string why;
  for (const Tool& tool : tools) {
    if (*tool.path == '\0') {
      // With a (package p) and b (package q) absent, the result is "needs a (package p), b
      // (package q), which this machine does not have".
      why += (why.empty() ? "needs " : ", ") + std::string(tool.name) +
             " (package " + tool.package + ")";
    }
  }
  return why.empty() ? why : why + ", which this machine does not have";
}

child::Run run_tool(const Tool& tool, const std::vector<std::string>& args,
                    double timeout_ms) {
  child::Options options;
  options.argv = {tool.path};
  options.argv.insert(options.argv.end(), args.begin(), args.end());
  options.timeout_ms = timeout_ms;
  return child::run(options);
}

std::string output_of(const Tool& tool, const std::vector<std::string>& args) {
  const child::Run run = run_tool(tool, args);
  // The exit status means something only after a normal exit, so that is tested first. The failure
  // does not stop the caller, who still gets what was written.
  if (!WIFEXITED(run.status) || WEXITSTATUS(run.status) != 0) {
    std::string command = tool.name;
    for (const std::string& arg : args) {
      command += " " + arg;
    }
    ADD_FAILURE() << command << ": " << run.describe();
  }
  return run.out_text();
}

}  // namespace support
