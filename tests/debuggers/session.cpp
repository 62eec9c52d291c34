/*
 * Common ground for the debugger clients: it runs a debugger on its driver script and builds a
 * Session from what comes back. The caller supplies a function that turns the driver call into a
 * command line, so this code needs no knowledge of any debugger's options. The driver reports
 * through a temporary file of tab-separated lines, one record each, and the run's output is parsed
 * on its own. Small helpers write strings, lists and actions as Python source for that call.
 */
#include "session.h"

#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>

#include "system.h"
#include "temp.h"

namespace debuggers {

namespace {

// One line of the driver's report: its kind, its NAME=VALUE fields, and its
// frames in order.
struct Record {
  std::string kind;
  std::map<std::string, std::string> fields;
  std::vector<std::string> frames;

  const std::string& field(const std::string& name) const {
    // Shared by all lookups that find nothing, so the returned reference stays valid.
    static const std::string none;
    const auto found = fields.find(name);
    return found == fields.end() ? none : found->second;
  }
  double number(const std::string& name) const {
    const std::string& text = field(name);
    return text.empty() ? -1 : std::stod(text);
  }
};

// The first tab-separated item is the kind, the rest are fields. For example, other, name=x,
// frame=a, frame=b gives kind other, one field and the frames a and b in that order.
Record parse_record(const std::string& line) {
  Record record;
  std::istringstream items(line);
  std::string item;
  std::getline(items, record.kind, '\t');
  while (std::getline(items, item, '\t')) {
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

// Adds to the session in report order and relies on session.run being filled in already, as its
// start time is subtracted from each record's time. Records of an unknown kind are ignored.
void read_report(const std::string& text, Session& session) {
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    const Record r = parse_record(line);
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
      // Reads as -1 when the driver gave no such field, which no real offset into a function
      // equals.
      fault.pc_in_function = static_cast<long long>(r.number("pc_in_function"));
      fault.frames = r.frames;
      session.faults.push_back(fault);
    } else if (r.kind == "other" && !session.faults.empty()) {
      session.faults.back().others.push_back({r.field("name"), r.frames});
    } else if (r.kind == "threads") {
      session.threads_when_watch_ended = static_cast<int>(r.number("count"));
    } else if (r.kind == "end") {
      session.end = end_from(r.field("how"));
      session.end_value = static_cast<int>(r.number("value"));
    }
  }
}

}  // namespace

// Escapes backslashes and single quotes, so it's becomes 'it\'s'. Line breaks pass through
// unescaped, and a single-quoted Python literal cannot span lines, so the text must not contain
// any.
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

std::string python_list(const std::vector<std::string>& words) {
  std::string list;
  for (const std::string& word : words) {
    // The separator goes in front of each word but the first; no words at all give [].
    list += (list.empty() ? "" : ", ") + python_string(word);
  }
  return "[" + list + "]";
}

std::vector<std::string> action_names(const std::vector<Action>& actions) {
  std::vector<std::string> names;
  for (Action action : actions) {
    names.push_back(action == Action::resume ? "resume" : "pass");
  }
  return names;
}

Session run_driver(
    const std::string& debugger, const std::string& function,
    const std::string& rest,
    const std::function<std::vector<std::string>(const std::string& call)>&
        argv_for,
    const std::vector<std::string>& environment, double timeout_ms) {
  const support::TempFile report("faultdemo-" + debugger);
  const std::string log = report.path() + ".log";
  child::Options options;
  // The report path is always the driver's first argument. rest is appended as it stands, so it
  // must be empty or begin with a comma.
  options.argv =
      argv_for(function + "(" + python_string(report.path()) + rest + ")");
  options.environment = environment;
  options.out_fd = 9;
  options.timeout_ms = timeout_ms;

  Session session;
  session.run = child::run(options);
  session.lines = expected::parse(session.run);
  const std::string text = report.text();
  read_report(text, session);
  // A debugger that never started writes no log.
  session.transcript =
      session.run.describe() + "report:\n" + text + debugger + " log:\n" +
      (std::filesystem::exists(log) ? support::read_file(log) : "(none)\n");
  // The log is a separate file named after the report, so it is removed here by name, after the
  // transcript has taken its text.
  std::remove(log.c_str());
  return session;
}

}  // namespace debuggers
