#pragma once

namespace cli {

struct Arguments;

// The update commands; each returns the exit code.
// apply [--folder FOLDER] [--no-detailed-remains]: applies the update files of the update folder.
int runApply(const Arguments& a);
// update: downloads the changed update files from the distributor's server and applies them.
int runUpdate(const Arguments& a);

} // namespace cli
