// Runs faultdemo a number of times (20 unless a count is given) and prints
// the median and the worst of each figure a watcher sees. Each run of
// faultdemo alternates with one of a floor, a plain C program that prints one
// line and exits: faultdemo's start-up is given as a ratio to the floor's too.
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "child.h"
#include "output.h"

namespace {

struct Figure {
  const char* name;
  const char* target;
  double ideal;  // the worst is the value farthest from it
  std::vector<double> values;
};

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double worst(const Figure& figure) {
  return *std::max_element(
      figure.values.begin(), figure.values.end(), [&](double a, double b) {
        return std::fabs(a - figure.ideal) < std::fabs(b - figure.ideal);
      });
}

double ms(const timeval& t) {
  return static_cast<double>(t.tv_sec) * 1e3 +
         static_cast<double>(t.tv_usec) / 1e3;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
  Figure first{"exec to first line (ms)", "< 5", 0, {}};
  Figure announced{
      "first line to Thread 1's announcement (ms)", "1000 +- 5", 1000, {}};
  // The workers' sleeps start once main has opened the start gate, just
  // before the first line: this counts the whole schedule from exec.
  Figure exec_announced{
      "exec to Thread 1's announcement (ms)", "1000 + 5", 1000, {}};
  Figure second{
      "first line to the second heartbeat (ms)", "1000 +- 5", 1000, {}};
  Figure death{"first line to death by SIGSEGV (ms)", "about 1000", 1000, {}};
  Figure cpu{"CPU time, user + system (ms)", "< 5", 0, {}};
  Figure rss{"peak resident memory (KiB)", "", 0, {}};
  Figure floor_first{"floor: exec to first line (ms)", "", 0, {}};
  Figure floor_rss{"floor: peak resident memory (KiB)", "", 0, {}};
  int odd_runs = 0;
  int odd_floor_runs = 0;

  for (int i = 0; i < runs; ++i) {
    // The floor goes first in every other pair, so that neither program
    // always runs in the other's wake.
    const auto floor_run = [&] {
      child::Options options;
      options.argv = {FLOOR_EXE};
      const child::Run run = child::run(options);
      const expected::Lines lines = expected::parse(run);
      if (!lines.error.empty() || lines.lines.size() != 1 || run.timed_out ||
          !WIFEXITED(run.status) || WEXITSTATUS(run.status) != 0) {
        ++odd_floor_runs;
        std::fprintf(stderr, "floor run %d was not plain:\n%s", i + 1,
                     run.describe().c_str());
        return;
      }
      floor_first.values.push_back(lines.lines.front().ms);
      floor_rss.values.push_back(static_cast<double>(run.usage.ru_maxrss));
    };
    if (i % 2 == 0) {
      floor_run();
    }
    child::Options options;
    options.argv = {FAULTDEMO_EXE};
    const child::Run run = child::run(options);
    if (i % 2 == 1) {
      floor_run();
    }
    const expected::Lines lines = expected::parse(run);
    if (!lines.error.empty() || lines.lines.empty() || run.timed_out ||
        !WIFSIGNALED(run.status) || WTERMSIG(run.status) != SIGSEGV ||
        lines.count(expected::thread1_announces) != 1) {
      ++odd_runs;
      std::fprintf(stderr, "run %d was not a plain run:\n%s", i + 1,
                   run.describe().c_str());
      continue;
    }
    const double start = lines.lines.front().ms;
    first.values.push_back(start);
    announced.values.push_back(lines.at(expected::thread1_announces) - start);
    exec_announced.values.push_back(lines.at(expected::thread1_announces));
    if (lines.count(expected::main_heartbeat) > 1) {
      second.values.push_back(lines.at(expected::main_heartbeat, 1) - start);
    }
    death.values.push_back(run.end_ms - start);
    cpu.values.push_back(ms(run.usage.ru_utime) + ms(run.usage.ru_stime));
    rss.values.push_back(static_cast<double>(run.usage.ru_maxrss));
  }

  std::printf(
      "faultdemo, %d runs (%d not plain); the floor, %d runs (%d "
      "not plain)\n\n",
      runs, odd_runs, runs, odd_floor_runs);
  std::printf("%-44s %10s %10s  %s\n", "", "median", "worst", "target");
  for (const Figure* figure : {&first, &announced, &exec_announced, &second,
                               &death, &cpu, &rss, &floor_first, &floor_rss}) {
    if (figure->values.empty()) {
      std::printf("%-44s %10s %10s  %s\n", figure->name, "-", "-",
                  figure->target);
      continue;
    }
    std::printf("%-44s %10.2f %10.2f  %s\n", figure->name,
                median(figure->values), worst(*figure), figure->target);
  }
  std::printf("\n%-44s %10s %10s  %s\n", "ratio to the floor (medians)",
              "faultdemo", "floor", "target");
  const struct {
    const char* name;
    const Figure& ours;
    const Figure& floor;
    const char* target;
  } ratios[] = {{"exec to first line", first, floor_first, "< 1.2x"},
                {"peak resident memory", rss, floor_rss, "< 1.3x"}};
  for (const auto& ratio : ratios) {
    if (ratio.ours.values.empty() || ratio.floor.values.empty()) {
      std::printf("%-44s %10s %10s  %s\n", ratio.name, "-", "-", ratio.target);
      continue;
    }
    const double ours = median(ratio.ours.values);
    const double floor = median(ratio.floor.values);
    std::printf("%-44s %10.2f %10.2f  %.2fx (target %s)\n", ratio.name, ours,
                floor, ours / floor, ratio.target);
  }
  std::printf(
      "\nThe second heartbeat races Thread 1's fault: it was out before the "
      "end in %zu of %zu plain runs.\nTimes count from fork, so the first "
      "line includes fork, exec and dynamic linking.\n",
      second.values.size(), first.values.size());
  return 0;
}
