// The picture of a plain run of faultdemo, shared by every platform's tests.
#pragma once

#include "watch.h"

// Started and left alone, faultdemo prints the Main Thread's heartbeat at
// once (within startup_max of its start); at about 1 s Thread 1's
// announcement, and maybe the Main Thread's second heartbeat, which races
// it; then Thread 1's fault ends the process. Thread 2 is still asleep then,
// armed or not, so it never prints. Checks that with gtest; how the process
// ended is for the caller to check.
void expect_plain_run_output(const watch::Run& run, double startup_max);
