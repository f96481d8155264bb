#pragma once

#include <string>

// Peak resident memory, for the benchmark's memory column.
namespace PeakMemory {

// The peak resident set of this process so far, in KiB.
long ownPeakKiB();

// Runs command through the shell and returns what it printed on standard
// output; empty when it could not be run or failed.
std::string outputOf(const std::string& command);

// This executable's path, for running it again in a mode of its own.
std::string executablePath();

} // namespace PeakMemory
