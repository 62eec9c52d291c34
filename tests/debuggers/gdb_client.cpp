/*
 * Runs gdb in batch mode with a Python driver and turns the report the driver writes into a
 * Session. The two public functions each build the driver call and gdb's trailing arguments, then
 * hand both to a common runner. The report travels through a temporary file, while the run's own
 * output is parsed separately into lines. The run has to be stored in the session before the
 * report is read, because fault times are counted from its start.
 */
#include "gdb_client.h"

#include <cstdio>
#include <map>
#include <sstream>

#include "system.h"
#include "temp.h"
#include "tools.h"

namespace gdb {

namespace {

// One line of the driver's report: its kind, its NAME=VALUE fields, and its
// frames in order.
struct Record {
  std::string kind;
  std::map<std::string, std::string> fields;
  std::vector<std::string> frames;

  const std::string& field(const std::string& name) const {
    // Static, because the function returns a reference that must outlive the call when the field
    // is missing.
    static const std::string none;
    const auto found = fields.find(name);
    return found == fields.end() ? none : found->second;
  }
  double number(const std::string& name) const {
    const std::string& text = field(name);
    // A missing or empty field reads as -1; text that is not a number makes std::stod throw.
    return text.empty() ? -1 : std::stod(text);
  }
};

Record parse_record(const std::string& line) {
  Record record;
  std::istringstream items(line);
  std::string item;
  std::getline(items, record.kind, '\t');
  while (std::getline(items, item, '\t')) {
    // Splits at the first '=', so a value may itself contain more of them. An item without one
    // becomes a name with an empty value, and a repeated name keeps its last value, except frame,
    // which is collected in order.
    const std::size_t equals = item.find('=');
    const std::string name = item.substr(0, equals);
    const std::string value =
        equals == std::string::npos ? "" : item.substr(equals + 1);
    if (name == "frame") {
      record.frames.push_back(value);
    } else {
      record.fields[name] = value;
    }
  }
  return record;
}

End end_from(const std::string& how) {
  if (how == "signal") return End::signal;
  if (how == "exited") return End::exited;
  if (how == "killed") return End::killed;
  return End::unknown;
}

void read_report(const std::string& text, Session& session) {
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    const Record r = parse_record(line);
    // Puts the driver's time on the session's scale: a time of 5200 with a start of 4000 gives
    // 1200 ms.
    const double ms = r.number("time") - session.run.start_ms;
    if (r.kind == "fault") {
      Fault fault;
      fault.ms = ms;
      fault.threads = static_cast<std::size_t>(r.number("threads"));
      fault.lwp = r.field("lwp");
      fault.thread_name = r.field("name");
      fault.signo = static_cast<int>(r.number("signo"));
      fault.code = static_cast<int>(r.number("code"));
      fault.address = r.field("address");
      fault.instruction = r.field("instruction");
      fault.frames = r.frames;
      session.faults.push_back(fault);
    } else if (r.kind == "other" && !session.faults.empty()) {
      // Belongs to the latest fault read, so the report must list a fault before its other
      // threads; one that comes earlier is dropped.
      session.faults.back().others.push_back({r.field("name"), r.frames});
    } else if (r.kind == "threads") {
      session.threads_when_watch_ended = static_cast<int>(r.number("count"));
    } else if (r.kind == "end") {
      session.end = end_from(r.field("how"));
      session.end_value = static_cast<int>(r.number("value"));
    }
  }
}

// A Python string literal for the driver's calls.
std::string python_string(const std::string& text) {
  std::string literal = "'";
  for (char c : text) {
    if (c == '\\' || c == '\'') {
      literal += '\\';
    }
    literal += c;
  }
  return literal + "'";
}

// Runs gdb with the driver's function called as function(REPORT, rest),
// gdb's own arguments ending with tail, and reads back what it saw.
Session under_gdb(const std::string& function, const std::string& rest,
                  const std::vector<std::string>& tail, double timeout_ms) {
  const support::TempFile report("faultdemo-gdb");
  const std::string log = report.path() + ".log";
  child::Options options;
  // The options must precede tail, since gdb takes what follows --args as the program and its
  // arguments. -nx keeps a user's gdbinit from altering the session.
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
  std::string list;
  for (Action action : actions) {
    list += std::string(list.empty() ? "" : ", ") +
            (action == Action::resume ? "'resume'" : "'pass'");
  }
  std::vector<std::string> tail = {"--args", exe};
  tail.insert(tail.end(), args.begin(), args.end());
  // The leading comma continues the argument list after the report path, giving for example
  // drive('REPORT', ['resume', 'resume'], 5500). The run's timeout is 20 s longer, here 25500 ms,
  // so the driver's own watch can end first.
  return under_gdb("drive", ", [" + list + "], " + std::to_string(watch_ms),
                   tail, watch_ms + 20000.0);
}

Session inspect_core(const std::string& exe, const std::string& core) {
  return under_gdb("inspect_core", ", " + python_string(core), {exe}, 30000);
}

}  // namespace gdb
