// A run of faultdemo with core dumps enabled, in a directory of its own that
// goes away with the object.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "watch.h"

class CoreDump {
 public:
  explicit CoreDump(std::vector<std::string> argv) {
    char dir_template[] = "/tmp/faultdemo-core-XXXXXX";
    if (mkdtemp(dir_template) == nullptr) {
      return;
    }
    dir_ = dir_template;
    watch::Options options;
    options.argv = std::move(argv);
    options.core_dumps = true;
    options.cwd = dir_;
    run_ = watch::run(options);
    files_ = watch::files_in(dir_);
  }
  ~CoreDump() {
    for (const std::string& name : files_) {
      unlink((dir_ + "/" + name).c_str());
    }
    if (!dir_.empty()) {
      rmdir(dir_.c_str());
    }
  }
  CoreDump(const CoreDump&) = delete;
  CoreDump& operator=(const CoreDump&) = delete;

  const watch::Run& run() const { return run_; }
  const std::string& dir() const { return dir_; }
  // Everything the run left in its directory: the core, and nothing else.
  const std::vector<std::string>& files() const { return files_; }
  std::string core_path() const {
    return files_.size() == 1 ? dir_ + "/" + files_[0] : "";
  }

 private:
  std::string dir_;
  watch::Run run_;
  std::vector<std::string> files_;
};
