// A run with core dumps enabled, in a folder of its own that goes away with
// the object, core and all.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "child.h"
#include "system.h"
#include "temp.h"

namespace support {

class CoreDump {
 public:
  explicit CoreDump(std::vector<std::string> argv) : dir_("faultdemo-core") {
    child::Options options;
    options.argv = std::move(argv);
    options.core_dumps = true;
    options.cwd = dir_.path();
    run_ = child::run(options);
    files_ = files_in(dir_.path());
  }

  const child::Run& run() const { return run_; }
  const std::string& dir() const { return dir_.path(); }
  // Everything the run left in its folder: the core, and nothing else.
  const std::vector<std::string>& files() const { return files_; }
  std::string core_path() const {
    return files_.size() == 1 ? dir_ / files_[0] : "";
  }

 private:
  TempDir dir_;
  child::Run run_;
  std::vector<std::string> files_;
};

}  // namespace support

// Skips the current test where a child's core would not land in its working
// directory, saying why.
#define SKIP_UNLESS_CORES_LAND_HERE()                            \
  do {                                                           \
    const std::string elsewhere_ = ::support::cores_elsewhere(); \
    if (!elsewhere_.empty()) GTEST_SKIP() << elsewhere_;         \
  } while (false)
