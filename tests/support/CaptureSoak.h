#pragma once
// The capture under a long printout on a port it shares with configuration reads: vizivuv-sim
// prints numbered lines on its configuration line in bursts with quiet stretches, the
// command-line tool's capture stores them, and configuration reads borrow the port from it while
// it listens (it closes the port in a quiet stretch and opens it again after the read). Shared by
// the soak test and the benchmark that reports the counts of a long run.

#include "support/TempDir.h"

#include <string>
#include <vector>

namespace orvel::test {

struct CaptureSoakPlan {
    /// Lines printed in all, numbered from 1.
    unsigned lines = 3000;
    /// Lines back to back before each quiet stretch.
    unsigned burst = 500;
    /// Quiet after each burst. It must hold the capture's two idle read rounds, its close, the
    /// read's line set-up and connect request (about 3.5 s with the default line timing), so
    /// that the next burst finds the read's session and is kept back by the exchange.
    unsigned pauseMs = 6000;
    /// The simulator's line speed (the port itself is a pseudo-terminal).
    unsigned baud = 115200;
    /// A configuration read is asked for once this many lines have been counted, so while a
    /// burst is under way: the capture then yields in the quiet stretch that follows.
    std::vector<unsigned> readsAfter = {800, 2000};
};

struct CaptureSoakResult {
    /// What went wrong with the run itself (simulator, capture, a read that failed, a message
    /// box); empty when it went through.
    std::string failure;
    /// Calls the capture reported stored.
    unsigned counted = 0;
    /// Records in the calls file.
    unsigned stored = 0;
    /// Numbers printed but not in the file.
    unsigned lost = 0;
    /// Records of a number that is in the file already, or of a number never printed.
    unsigned surplus = 0;
    /// Configuration reads that went through while the capture ran.
    unsigned readsCompleted = 0;
    /// From the start of the printout until the last line was counted.
    double seconds = 0;
};

/// Runs the plan with a simulator of its own, the calls file and profile in dir.
CaptureSoakResult RunCaptureSoak(const CaptureSoakPlan& plan, const TempDir& dir);

} // namespace orvel::test
