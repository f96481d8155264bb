#pragma once

#include <string>
#include <vector>

// Other programs run by the benchmark as whole processes, each kept to
// chosen cores, and busy work that occupies cores meanwhile.
namespace ProcessRuns {

struct Run
{
    // The program and its arguments.
    std::vector<std::string> command;
    // The cores it may run on; empty for wherever the system puts it.
    std::vector<int> cores;
};

// Starts every run at once and returns the seconds from the first start to
// the last end. ok becomes false when a run could not be started or did not
// exit with 0 (its standard output and error are discarded).
double timeTogether(const std::vector<Run>& runs, bool& ok);

// Processes that each spin on the processor until the object goes away:
// one kept to each of cores, and unpinned more that go wherever the system
// puts them.
class Spinners final
{
public:
    Spinners(const std::vector<int>& cores, int unpinned);
    ~Spinners();

    Spinners(const Spinners&) = delete;
    Spinners& operator=(const Spinners&) = delete;

private:
    std::vector<int> m_Processes;
};

// The path of the program name beside this executable.
std::string besideThisProgram(const std::string& name);

// The bytes of the file at path; empty when it cannot be read.
std::vector<char> contentsOf(const std::string& path);

} // namespace ProcessRuns
