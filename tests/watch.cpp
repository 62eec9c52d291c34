/*
 * Starts a child with fork and execve, follows its output and reads that output back as progress
 * lines. run prepares the descriptors and the argument and environment arrays, then forks;
 * exec_child sets up the child while the parent polls until standard error ends, collects the rest
 * and reaps the child. Each piece of standard output keeps its arrival time, which parse carries
 * over to the lines it finds. A failed set-up step checked in the parent throws, but a failed
 * chdir or execve in the child shows only as its exit status.
 */
#include "watch.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace watch {

namespace {

using clock = std::chrono::steady_clock;

void check(bool ok, const char* what) {
  if (!ok) {
    throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
  }
}

// The -1 marks a closed descriptor, so a second call does nothing and cannot close a number that
// has since been given out again.
void close_fd(int& fd) {
  if (fd >= 0) {
    close(fd);
    fd = -1;
  }
}

enum class Read { data, nothing_yet, end };

// Appends what the descriptor has now, without waiting for more.
Read read_some(int fd, std::string& into) {
  char buffer[4096];
  ssize_t n;
  do {
    n = read(fd, buffer, sizeof buffer);
  } while (n < 0 && errno == EINTR);
  if (n > 0) {
    into.append(buffer, static_cast<std::size_t>(n));
    return Read::data;
  }
  // A non-blocking descriptor with nothing to read lands here, as does any read error other than
  // EINTR.
  return n == 0 ? Read::end : Read::nothing_yet;
}

// In the child, between fork and exec: only async-signal-safe calls.
[[noreturn]] void exec_child(const Options& options, char* const* argv,
                             char* const* envp, int out_fd, int err_fd,
                             int in_fd, rlim_t core_limit) {
  // The copies dup2 makes lose the close-on-exec flag, so they survive execve while the originals
  // close.
  dup2(in_fd, 0);
  if (out_fd >= 0) {
    dup2(out_fd, options.out_fd);
  } else {
    close(options.out_fd);
  }
  dup2(err_fd, 2);
  if (options.out_fd != 1) {
    dup2(err_fd, 1);
  }
  rlimit core{};
  getrlimit(RLIMIT_CORE, &core);
  // Only the soft limit changes; the hard limit is the highest value an unprivileged process may
  // set it to.
  core.rlim_cur = core_limit == RLIM_INFINITY ? core.rlim_max : 0;
  setrlimit(RLIMIT_CORE, &core);
  if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) {
    _exit(126);
  }
  // Start from the default action for every signal, whatever the watcher
  // itself inherited.
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  for (int sig = 1; sig < NSIG; ++sig) {
    sigaction(sig, &dfl, nullptr);
  }
  // The signal mask survives execve, so signals blocked in the watcher would otherwise stay
  // blocked in the program.
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  execve(argv[0], argv, envp);
  // Reached only when execve fails. _exit skips the exit handlers and stream buffers that fork
  // copied from the watcher.
  _exit(127);
}

// Both ends of what the child gets as standard output: the watcher reads
// from the first (if it can) and the child writes to the second (if any).
struct StdoutEnds {
  int read = -1;
  int write = -1;
};

StdoutEnds open_stdout(Stdout kind) {
  StdoutEnds ends;
  int fds[2];
  switch (kind) {
    case Stdout::pipe:
    case Stdout::reader_leaves:
    case Stdout::broken_pipe:
      // Close-on-exec keeps the read end out of the new program; if the child held it, a pipe
      // without a reader would not be broken.
      check(pipe2(fds, O_CLOEXEC) == 0, "pipe2");
      ends = {fds[0], fds[1]};
      if (kind == Stdout::broken_pipe) {
        close_fd(ends.read);
      }
      break;
    case Stdout::file: {
      char path[] = "/tmp/faultdemo-stdout-XXXXXX";
      ends.write = mkostemp(path, O_CLOEXEC);
      check(ends.write >= 0, "mkostemp");
      // A second open gives the reader its own file offset. A duplicate of the write descriptor
      // would share one, and reads would start where the child's writes ended.
      ends.read = open(path, O_RDONLY | O_CLOEXEC);
      check(ends.read >= 0, "open");
      // Without its name the file lasts until the last descriptor on it closes, so nothing is left
      // to remove.
      unlink(path);
      break;
    }
    case Stdout::dev_full:
      ends.write = open("/dev/full", O_WRONLY | O_CLOEXEC);
      check(ends.write >= 0, "open /dev/full");
      break;
    case Stdout::closed:
      break;
  }
  return ends;
}

// The watcher's environment with the options' entries in place of any of
// the same name.
std::vector<std::string> environment_for(const Options& options) {
  std::vector<std::string> environment;
  for (char** entry = environ; *entry; ++entry) {
    // The name keeps its "=", so an extra "PATH=/bin" replaces "PATH=/usr/bin" but leaves
    // "PATH_INFO=x" alone.
    const std::string name =
        std::string(*entry).substr(0, std::strcspn(*entry, "=") + 1);
    bool replaced = false;
    for (const std::string& extra : options.environment) {
      replaced = replaced || extra.rfind(name, 0) == 0;
    }
    if (!replaced) {
      environment.push_back(*entry);
    }
  }
  environment.insert(environment.end(), options.environment.begin(),
                     options.environment.end());
  return environment;
}

// The pointers lead into the given strings, so the vector must outlive them unchanged. The closing
// null is what execve takes as the end of the array.
std::vector<char*> pointers_to(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& text : strings) {
    pointers.push_back(text.data());
  }
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

std::string Run::out_text() const {
  std::string text;
  for (const Chunk& chunk : out) {
    text += chunk.bytes;
  }
  return text;
}

std::string Run::describe() const {
  std::ostringstream s;
  if (timed_out) {
    s << "timed out and killed; ";
  }
  if (WIFSIGNALED(status)) {
    s << "ended by signal " << WTERMSIG(status) << " ("
      << strsignal(WTERMSIG(status)) << ")";
  } else if (WIFEXITED(status)) {
    s << "exited with status " << WEXITSTATUS(status);
  }
  s << " at " << end_ms << " ms\nstdout:\n";
  for (const Chunk& chunk : out) {
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%9.1f ms  ", chunk.ms);
    std::string shown;
    for (char c : chunk.bytes) {
      // Newlines are shown as \n to keep each chunk on one row beside its time stamp.
      shown += c == '\n' ? std::string("\\n") : std::string(1, c);
    }
    s << stamp << shown << "\n";
  }
  s << "stderr: \"" << err << "\"\n";
  return s.str();
}

Run run(const Options& options) {
  StdoutEnds out = open_stdout(options.out);
  int& out_read = out.read;
  int fds[2];
  check(pipe2(fds, O_CLOEXEC) == 0, "pipe2");
  int err_read = fds[0];
  int err_write = fds[1];
  int in_fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
  check(in_fd >= 0, "open /dev/null");

  // Everything that allocates memory is done before the fork, since the child may make only
  // async-signal-safe calls.
  std::vector<std::string> args = options.argv;
  std::vector<char*> argv = pointers_to(args);
  std::vector<std::string> environment = environment_for(options);
  std::vector<char*> envp = pointers_to(environment);

  const auto start = clock::now();
  auto ms_since_start = [start] {
    return std::chrono::duration<double, std::milli>(clock::now() - start)
        .count();
  };
  pid_t pid = fork();
  check(pid >= 0, "fork");
  if (pid == 0) {
    exec_child(options, argv.data(), envp.data(), out.write, err_write, in_fd,
               options.core_dumps ? RLIM_INFINITY : 0);
  }
  // The parent must give up its own write ends, or the pipes would never reach their end after the
  // child is gone.
  close_fd(out.write);
  close_fd(err_write);
  close_fd(in_fd);
  for (int fd : {out_read, err_read}) {
    if (fd >= 0) {
      // read_some is called on both descriptors after every poll, whichever was ready, so a read
      // must not block.
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
  }

  Run result;
  result.start_ms =
      std::chrono::duration<double, std::milli>(start.time_since_epoch())
          .count();
  // A regular file never signals new data, so it is read every millisecond.
  const bool polled_file = options.out == Stdout::file;
  bool saw_newline = false;
  bool called_back = false;
  std::string got;
  while (err_read >= 0) {
    pollfd watched[2] = {{err_read, POLLIN, 0}, {out_read, POLLIN, 0}};
    // Standard error comes first in the array, so a count of 1 leaves standard output out of the
    // poll.
    const nfds_t count = out_read >= 0 && !polled_file ? 2 : 1;
    const double left = options.timeout_ms - ms_since_start();
    // The added millisecond rounds up: with 0.4 ms left the wait is 1, not a run of zero waits
    // until the deadline.
    const int wait = polled_file ? 1
                     : left > 0  ? static_cast<int>(left) + 1
                                 : 0;
    poll(watched, count, wait);
    const double now = ms_since_start();
    if (out_read >= 0) {
      got.clear();
      const Read state = read_some(out_read, got);
      if (state == Read::data) {
        result.out.push_back({now, got});
        saw_newline = saw_newline || got.find('\n') != std::string::npos;
      } else if (state == Read::end && !polled_file) {
        close_fd(out_read);
      }
    }
    // Standard error reaches its end only when the child is gone.
    if (read_some(err_read, result.err) == Read::end) {
      close_fd(err_read);
      result.end_ms = now;
    }
    if (saw_newline && !called_back && options.on_first_line) {
      called_back = true;
      options.on_first_line(pid);
    }
    if (saw_newline && options.out == Stdout::reader_leaves) {
      close_fd(out_read);
    }
    // The kill is sent once; the loop then runs on until standard error ends, so output written
    // before the kill is still collected.
    if (!result.timed_out && now > options.timeout_ms) {
      kill(pid, SIGKILL);
      result.timed_out = true;
    }
  }
  // What the child wrote just before it ended.
  if (out_read >= 0) {
    // read_some appends, so all that is left becomes one chunk, stamped with the time of this last
    // reading.
    got.clear();
    while (read_some(out_read, got) == Read::data) {
    }
    if (!got.empty()) {
      result.out.push_back({ms_since_start(), got});
    }
  }
  close_fd(out_read);
  // wait4 also fills in the resource usage; a signal to the watcher may interrupt it, hence the
  // retry.
  while (wait4(pid, &result.status, 0, &result.usage) < 0 && errno == EINTR) {
  }
  return result;
}

std::string find_on_path(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    const std::string candidate = dir + "/" + program;
    if (access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
  }
  return "";
}

std::string read_file(const std::string& path) {
  std::ifstream file(path);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

std::string cores_elsewhere() {
  const std::string pattern = read_file("/proc/sys/kernel/core_pattern");
  if (pattern.empty() || pattern[0] == '|' ||
      pattern.find('/') != std::string::npos) {
    return "this machine sends cores elsewhere: core_pattern is " + pattern;
  }
  return "";
}

std::vector<std::string> files_in(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* listing = opendir(dir.c_str())) {
    while (dirent* entry = readdir(listing)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") {
        names.push_back(name);
      }
    }
    closedir(listing);
  }
  return names;
}

std::vector<double> Lines::times(const std::string& text) const {
  std::vector<double> found;
  for (const Line& line : lines) {
    if (line.text == text) {
      found.push_back(line.ms);
    }
  }
  return found;
}

std::size_t Lines::count(const std::string& text) const {
  return times(text).size();
}

double Lines::at(const std::string& text, std::size_t n) const {
  const std::vector<double> found = times(text);
  return n < found.size() ? found[n] : -1;
}

// Reads all chunks as one text, since a message may be split between two of them. At the first
// byte that does not fit, it returns the lines found so far with the error set.
Lines parse(const Run& run) {
  Lines result;
  std::string text;
  std::vector<double> arrival;  // of each byte
  for (const Chunk& chunk : run.out) {
    text += chunk.bytes;
    // Only the bytes just added take this chunk's time; the earlier ones keep theirs.
    arrival.resize(text.size(), chunk.ms);
  }
  std::size_t pos = 0;
  while (pos < text.size()) {
    if (text[pos] == '\n') {
      // Newlines may lag behind texts but not overtake them: in "A\n\n" the second makes 2
      // newlines for 1 line, an error, while "AB\n\n" passes.
      if (++result.newlines > result.lines.size()) {
        result.error =
            "a newline with no text before it at byte " + std::to_string(pos);
        return result;
      }
      ++pos;
      continue;
    }
    bool known = false;
    for (const std::string& message : messages) {
      // No message is the beginning of another, so the order of the list does not matter.
      if (text.compare(pos, message.size(), message) == 0) {
        // The last byte's time counts: a text begun in a chunk at 5 ms and completed by one at 9
        // ms arrived at 9.
        result.lines.push_back({message, arrival[pos + message.size() - 1]});
        pos += message.size();
        known = true;
        break;
      }
    }
    if (!known) {
      result.error = "unexpected output at byte " + std::to_string(pos) +
                     ": \"" + text.substr(pos, 60) + "\"";
      return result;
    }
  }
  return result;
}

}  // namespace watch
