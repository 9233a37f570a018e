#pragma once

#include "UpdateFiles.h"
#include "platform/ftp/FtpSession.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <atomic>
#include <optional>
#include <vector>

// Where one update file of a run stands. The numbers are those users' run logs and support know.
enum class FileStatus { Waiting = 0, Loading = 1, Loaded = 2, Skipped = 3, Failed = 4 };

// Why the listing step decided not to fetch a file.
enum class SkipReason { None, Unchanged, NotOnServer, EmptyOnServer, UnsafeName };

// One file of the run: what the server listing said of it and how far its download went. status is
// written by the thread that runs the download and read by a progress tick on another thread.
struct UpdateFileState {
    explicit UpdateFileState(UpdateFile f) : file(std::move(f)) {}
    UpdateFileState(const UpdateFileState& other);
    UpdateFileState& operator=(const UpdateFileState& other);

    UpdateFile file;
    qint64 size = 0;    // from the listing; 0 until listed
    QDateTime modified; // from the listing
    std::atomic<FileStatus> status{FileStatus::Waiting};
    SkipReason reason = SkipReason::None;
};

using UpdateFileMap = std::vector<UpdateFileState>;

// The seven files in key order, all waiting.
UpdateFileMap makeUpdateFileMap(const std::vector<UpdateFile>& files);

// The listing step's decision, in key order: a file is fetched when the server lists it under exactly its
// name with a size above 0 and the local copy in folder differs from it in DOS stamp or size; otherwise it
// is skipped and keeps its old local copy. Returns detailedRemains, turned false when the customer code is
// set and the server has no discount file.
bool decideDownloads(UpdateFileMap& files, const QList<ftp::ListEntry>& listing, const QString& folder,
                     const QString& customerCode, bool detailedRemains);

// Sum of the listed sizes of the files that are not skipped.
qint64 pendingBytes(const UpdateFileMap& files);

// The download bars: the percent of the file being fetched from the bytes it has so far (none when no
// file is being fetched), and the percent of the bytes of all files to fetch (none before the first byte
// or when nothing is to be fetched).
struct DownloadPercents {
    std::optional<int> file;
    std::optional<int> all;
};
DownloadPercents downloadPercents(const UpdateFileMap& files, qint64 loadingBytes);
