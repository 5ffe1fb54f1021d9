// How every command reads the capture file it is given: a file that is not a
// capture, cannot be read or holds a protocol code outside 0..4 is refused; a
// capture cut short is refused unless `--partial` is given, which uses what
// it holds after the reader's warning.
#pragma once

#include <CLI/CLI.hpp>
#include <memory>
#include <string>

#include "StderrPrompter.h"
#include "capture/Document.h"
#include "platform/Progress.h"

namespace lmr::cli {

// A command's document, whose messages go to standard error, and what reading
// its capture file gave; the document is large, so it lives on the heap.
struct CommandCapture {
  StderrPrompter prompter;
  std::unique_ptr<capture::CLumarestDoc> doc = std::make_unique<capture::CLumarestDoc>(prompter);
  capture::CaptureReadResult read;

  // Opens `in` into `doc`; false (the reason written to standard error) when
  // the command must end with exit code 1.
  bool Open(const std::string& in, bool partial, platform::Progress* progress = nullptr);
  const capture::CaptureInfo& Info() const { return doc->captureInfo; }
};

// The `--partial` flag of a command that reads a capture file.
void AddPartialFlag(CLI::App* command, bool& partial);

}  // namespace lmr::cli
