#pragma once
// The command-line tool's commands for data logs and the journal.
//
//   log dump FILE [--sort KIND [--desc]] [--name NAME] [--family HEX] [--id SERIAL]
//                 [--from DATE] [--to DATE] [--json]
//   log stats FILE [--json]
//   log export FILE --format txt|csv|html [--from-item N] [--to-item M] -o OUT
//   journal [FILE] [--json]
//
// Args are the words after "log" or "journal". Json is the tool's global --json switch (a
// "--json" among Args counts as well). Exit codes: 0 done, 1 a file error (the program's error
// text on Err), 2 bad usage.

#include <ostream>
#include <string>
#include <vector>

namespace vantrel::log {

int RunLogCommand(const std::vector<std::string>& Args, bool Json, std::ostream& Out,
                  std::ostream& Err);
// Without FILE the journal "event.dat" of DataDir is read.
int RunJournalCommand(const std::vector<std::string>& Args, bool Json, const std::string& DataDir,
                      std::ostream& Out, std::ostream& Err);

} // namespace vantrel::log
