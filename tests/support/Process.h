// Runs a built program the way a script does: the arguments go straight to the
// program (no shell in between), and the exit code, standard output and
// standard error come back.
#pragma once

#include <string>
#include <vector>

namespace lmr::test {

struct ProcessResult {
  // The exit status; -1 when the program could not be started or was ended by
  // a signal (standard error then says which).
  int code = -1;
  std::string out;
  std::string err;
};

// Runs `program` with `args` and waits for it. Standard input is empty.
ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args);

}  // namespace lmr::test
