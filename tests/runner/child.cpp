#include "child.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <stdexcept>

namespace child {

namespace {

using clock = std::chrono::steady_clock;

void check(bool ok, const char* what) {
  if (!ok) {
    throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
  }
}

// A file descriptor of the watcher's, closed when it goes.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() { close(); }
  Fd(Fd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      close();
      fd_ = other.fd_;
      other.fd_ = -1;
    }
    return *this;
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;

  int get() const { return fd_; }
  bool open() const { return fd_ >= 0; }
  void close() {
    if (fd_ >= 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }

 private:
  int fd_ = -1;
};

struct Pipe {
  Fd read;
  Fd write;
};

Pipe make_pipe() {
  int fds[2];
  check(pipe2(fds, O_CLOEXEC) == 0, "pipe2");
  return {Fd(fds[0]), Fd(fds[1])};
}

// What the child gets as its standard descriptors, and the watcher's ends
// of them.
struct Ends {
  Pipe out;  // out.read is the watcher's (if it can read), out.write the
             // child's (if it has any)
  Pipe err;
  Fd in;                       // /dev/null
  std::size_t out_filler = 0;  // bytes the watcher put into out to fill it
  std::size_t err_filler = 0;  // and into err
};

// Makes the pipe's writes non-blocking (for the child too, which shares the
// open file) and fills it to the last byte, which the writes then no longer
// find room for. Gives how much went in.
std::size_t fill(const Pipe& pipe) {
  const int fd = pipe.write.get();
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  // One page is the least a pipe holds.
  fcntl(fd, F_SETPIPE_SZ, 4096);
  std::size_t filled = 0;
  const std::string page(4096, '.');
  for (std::size_t size : {page.size(), std::size_t{1}}) {
    ssize_t n;
    while ((n = write(fd, page.data(), size)) > 0) {
      filled += static_cast<std::size_t>(n);
    }
    check(errno == EAGAIN, "filling a pipe");
  }
  return filled;
}

Pipe open_stdout(Stdout kind) {
  switch (kind) {
    case Stdout::pipe:
    case Stdout::reader_leaves:
    case Stdout::full_pipe:
      return make_pipe();
    case Stdout::broken_pipe: {
      Pipe pipe = make_pipe();
      pipe.read.close();
      return pipe;
    }
    case Stdout::file: {
      // Unlinked at once: the two descriptors keep it for as long as needed.
      char path[] = "/tmp/faultdemo-stdout-XXXXXX";
      Pipe ends;
      ends.write = Fd(mkostemp(path, O_CLOEXEC));
      check(ends.write.open(), "mkostemp");
      ends.read = Fd(open(path, O_RDONLY | O_CLOEXEC));
      unlink(path);
      check(ends.read.open(), "open");
      return ends;
    }
    case Stdout::dev_full: {
      Pipe ends;
      ends.write = Fd(open("/dev/full", O_WRONLY | O_CLOEXEC));
      check(ends.write.open(), "open /dev/full");
      return ends;
    }
    case Stdout::pty: {
      // The watcher reads the master side; the child writes to the slave.
      Pipe ends;
      ends.read = Fd(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
      check(ends.read.open(), "posix_openpt");
      check(grantpt(ends.read.get()) == 0 && unlockpt(ends.read.get()) == 0,
            "unlockpt");
      char name[64];
      check(ptsname_r(ends.read.get(), name, sizeof name) == 0, "ptsname_r");
      ends.write = Fd(open(name, O_RDWR | O_NOCTTY | O_CLOEXEC));
      check(ends.write.open(), "open the pty's slave");
      termios modes{};
      check(tcgetattr(ends.write.get(), &modes) == 0, "tcgetattr");
      modes.c_oflag &= ~static_cast<tcflag_t>(OPOST);
      check(tcsetattr(ends.write.get(), TCSANOW, &modes) == 0, "tcsetattr");
      return ends;
    }
    case Stdout::closed:
      break;
  }
  return {};
}

Ends open_ends(const Options& options) {
  Ends ends;
  ends.out = open_stdout(options.out);
  if (options.out == Stdout::full_pipe) {
    ends.out_filler = fill(ends.out);
  }
  ends.err = make_pipe();
  if (options.err_full_ms > 0) {
    // Full, but the child's writes wait for room rather than fail.
    ends.err_filler = fill(ends.err);
    const int fd = ends.err.write.get();
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  }
  ends.in = Fd(open("/dev/null", O_RDONLY | O_CLOEXEC));
  check(ends.in.open(), "open /dev/null");
  return ends;
}

// The watcher's environment with the options' entries in place of any of
// the same name.
std::vector<std::string> environment_for(const Options& options) {
  std::vector<std::string> environment;
  for (char** entry = environ; *entry; ++entry) {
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

std::vector<char*> pointers_to(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& text : strings) {
    pointers.push_back(text.data());
  }
  pointers.push_back(nullptr);
  return pointers;
}

// In the child, between fork and exec: only async-signal-safe calls.
[[noreturn]] void exec_child(const Options& options, const Ends& ends,
                             char* const* argv, char* const* envp) {
  // A process group of its own, so that a child that outlives its timeout
  // is killed with everything it started (a debugger's emulator, say), which
  // would otherwise hold standard error open.
  setpgid(0, 0);
  dup2(ends.in.get(), 0);
  if (ends.out.write.open()) {
    dup2(ends.out.write.get(), options.out_fd);
  } else {
    close(options.out_fd);
  }
  dup2(ends.err.write.get(), 2);
  if (options.out_fd != 1) {
    dup2(ends.err.write.get(), 1);
  }
  rlimit core{};
  getrlimit(RLIMIT_CORE, &core);
  core.rlim_cur = options.core_dumps ? core.rlim_max : 0;
  setrlimit(RLIMIT_CORE, &core);
  if (options.file_size_limit >= 0) {
    rlimit size{};
    getrlimit(RLIMIT_FSIZE, &size);
    size.rlim_cur = static_cast<rlim_t>(options.file_size_limit);
    setrlimit(RLIMIT_FSIZE, &size);
  }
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
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  execve(argv[0], argv, envp);
  _exit(127);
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
  // A pty's master reads EIO once no one has its slave open.
  return n == 0 || errno == EIO ? Read::end : Read::nothing_yet;
}

void set_nonblocking(const Fd& fd) {
  if (fd.open()) {
    fcntl(fd.get(), F_SETFL, fcntl(fd.get(), F_GETFL) | O_NONBLOCK);
  }
}

// One child from fork to reaping.
class Watch {
 public:
  Watch(const Options& options, Ends ends)
      : options_(options), ends_(std::move(ends)) {}

  Run to_the_end() {
    start();
    while (ends_.err.read.open()) {
      wait_for_output();
      take_output();
      act_on_output();
    }
    take_last_output();
    reap();
    return std::move(result_);
  }

 private:
  double now() const {
    return std::chrono::duration<double, std::milli>(clock::now() - start_)
        .count();
  }

  // A regular file never signals new data, so it is read every millisecond.
  bool polled_file() const { return options_.out == Stdout::file; }

  void start() {
    std::vector<std::string> args = options_.argv;
    std::vector<char*> argv = pointers_to(args);
    std::vector<std::string> environment = environment_for(options_);
    std::vector<char*> envp = pointers_to(environment);
    start_ = clock::now();
    result_.start_ms =
        std::chrono::duration<double, std::milli>(start_.time_since_epoch())
            .count();
    pid_ = fork();
    check(pid_ >= 0, "fork");
    if (pid_ == 0) {
      exec_child(options_, ends_, argv.data(), envp.data());
    }
    // As the child does itself, whichever of the two comes first.
    setpgid(pid_, pid_);
    // Only the child writes; the watcher sees each end of file as it comes.
    ends_.out.write.close();
    ends_.err.write.close();
    ends_.in.close();
    set_nonblocking(ends_.out.read);
    set_nonblocking(ends_.err.read);
  }

  // A full pipe stays full, unread, until it is time to drain it.
  bool out_held_full() const {
    return options_.out == Stdout::full_pipe && now() < full_pipe_drained_ms;
  }
  bool err_held_full() const {
    return options_.err_full_ms > 0 && now() < options_.err_full_ms;
  }

  void wait_for_output() {
    pollfd watched[2];
    nfds_t count = 0;
    if (!err_held_full()) {
      watched[count++] = {ends_.err.read.get(), POLLIN, 0};
    }
    const Fd& out = ends_.out.read;
    if (out.open() && !polled_file() && !out_held_full()) {
      watched[count++] = {out.get(), POLLIN, 0};
    }
    double until = options_.timeout_ms;
    if (out_held_full()) {
      until = std::min(until, full_pipe_drained_ms);
    }
    if (err_held_full()) {
      until = std::min(until, options_.err_full_ms);
    }
    const double left = until - now();
    const int wait = polled_file() ? 1
                     : left > 0    ? static_cast<int>(left) + 1
                                   : 0;
    poll(watched, count, wait);
  }

  void take_output() {
    const double at = now();
    Fd& out = ends_.out.read;
    if (out.open() && !out_held_full()) {
      std::string got;
      const Read state = read_some(out.get(), got);
      drop_filler(got, ends_.out_filler);
      if (state == Read::data && !got.empty()) {
        result_.out.push_back({at, got});
        saw_newline_ = saw_newline_ || got.find('\n') != std::string::npos;
      } else if (state == Read::end && !polled_file()) {
        out.close();
      }
    }
    // Standard error reaches its end only when the child is gone.
    if (!err_held_full()) {
      std::string got;
      const Read state = read_some(ends_.err.read.get(), got);
      drop_filler(got, ends_.err_filler);
      result_.err += got;
      if (state == Read::end) {
        ends_.err.read.close();
        result_.end_ms = at;
      }
    }
  }

  void act_on_output() {
    if (saw_newline_ && !called_back_ && options_.on_first_line) {
      called_back_ = true;
      options_.on_first_line(pid_);
    }
    if (saw_newline_ && options_.out == Stdout::reader_leaves) {
      ends_.out.read.close();
    }
    if (!result_.timed_out && now() > options_.timeout_ms) {
      kill(-pid_, SIGKILL);
      kill(pid_, SIGKILL);
      result_.timed_out = true;
    }
  }

  // Takes what the watcher itself put into a pipe from the front of what
  // was read.
  static void drop_filler(std::string& got, std::size_t& filler) {
    const std::size_t dropped = std::min(got.size(), filler);
    got.erase(0, dropped);
    filler -= dropped;
  }

  // What the child wrote just before it ended.
  void take_last_output() {
    if (!ends_.out.read.open()) {
      return;
    }
    std::string got;
    while (read_some(ends_.out.read.get(), got) == Read::data) {
    }
    drop_filler(got, ends_.out_filler);
    if (!got.empty()) {
      result_.out.push_back({now(), got});
    }
    ends_.out.read.close();
  }

  void reap() {
    while (wait4(pid_, &result_.status, 0, &result_.usage) < 0 &&
           errno == EINTR) {
    }
  }

  const Options& options_;
  Ends ends_;
  clock::time_point start_;
  pid_t pid_ = -1;
  bool saw_newline_ = false;
  bool called_back_ = false;
  Run result_;
};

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
      shown += c == '\n' ? std::string("\\n") : std::string(1, c);
    }
    s << stamp << shown << "\n";
  }
  s << "stderr: \"" << err << "\"\n";
  return s.str();
}

Run run(const Options& options) {
  return Watch(options, open_ends(options)).to_the_end();
}

}  // namespace child
