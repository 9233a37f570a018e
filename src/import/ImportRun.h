#pragma once

#include <atomic>

// Stops an import between rows; set from any thread.
using CancelFlag = std::atomic<bool>;

enum class ImportOutcome { Finished, BadFormat, Cancelled, Failed };
