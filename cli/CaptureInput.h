// How every command reads the capture file it is given: a file that is not a
// capture, cannot be read or holds a protocol code outside 0..4 is refused; a
// capture cut short is refused unless `--partial` is given, which uses what
// it holds after the reader's warning.
#pragma once

#include <CLI/CLI.hpp>
#include <string>

#include "capture/Document.h"
#include "platform/Progress.h"

namespace lmr::cli {

// Opens `in` into `doc`; false (the reason written to standard error) when
// the command must end with exit code 1.
bool OpenForCommand(capture::CLumarestDoc& doc, const std::string& in, bool partial,
                    capture::CaptureReadResult& result, platform::Progress* progress = nullptr);

// The `--partial` flag of a command that reads a capture file.
void AddPartialFlag(CLI::App* command, bool& partial);

}  // namespace lmr::cli
