// lumarest-cli: the capture, settings and instrument tools without a window.
#include <CLI/CLI.hpp>

int main(int argc, char** argv) {
  CLI::App app{"lumarest-cli — captures, settings and the QM instrument from the command line"};
  app.require_subcommand(1);
  CLI11_PARSE(app, argc, argv);
  return 0;
}
