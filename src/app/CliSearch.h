#pragma once

namespace cli {

struct Arguments;

// The number search commands; each returns the exit code.
// analogs NUMBER [--tsv]: the direct and conditional analogs of each item of that number.
int runAnalogs(const Arguments& a);
// search TEXT [--tsv] [--exact-separators]: the items whose number contains the text.
int runSearch(const Arguments& a);

} // namespace cli
