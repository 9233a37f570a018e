/*
 * Tracks the seven update files through one run. makeUpdateFileMap wraps each file in a waiting
 * state, decideDownloads fills in listed sizes and dates and marks the files to skip, and
 * pendingBytes and downloadPercents turn the states into progress figures. status is the only
 * atomic field, so progress can be read from the map while a download writes it.
 */
#include "UpdateFileMap.h"

#include "catalogue/HomeFolder.h"

#include <algorithm>

// std::atomic cannot be copied, so status is copied through load(); this is what lets the states
// sit in a std::vector.
UpdateFileState::UpdateFileState(const UpdateFileState& other)
    : file(other.file), size(other.size), modified(other.modified), status(other.status.load()),
      reason(other.reason) {}

UpdateFileState& UpdateFileState::operator=(const UpdateFileState& other) {
    file = other.file;
    size = other.size;
    modified = other.modified;
    status = other.status.load();
    reason = other.reason;
    return *this;
}

UpdateFileMap makeUpdateFileMap(const std::vector<UpdateFile>& files) {
    UpdateFileMap map;
    map.reserve(files.size());
    for (const UpdateFile& f : files)
        map.emplace_back(f);
    return map;
}

bool decideDownloads(UpdateFileMap& files, const QList<ftp::ListEntry>& listing, const QString& folder,
                     const QString& customerCode, bool detailedRemains) {
    for (UpdateFileState& f : files) {
        const QString& name = f.file.fileName;
        const QString local = folder + name;
        bool found = false;
        if (isPlainFileName(name)) {
            for (const ftp::ListEntry& e : listing) {
                if (e.isDirectory || e.name != name)
                    continue;
                found = true;
                f.modified = e.modified;
                f.size = e.size;
                // Size and date come from the matching listing entry. The local copy is skipped
                // only when both its DOS stamp and its size equal the listed ones. A listed time
                // outside 1980-2107 gives stamp -1 and is always fetched.
                const qint32 stamp = dosDateTime(e.modified);
                if (stamp != -1 && localFileDate(local) == stamp && localFileSize(local) == f.size) {
                    f.status = FileStatus::Skipped;
                    f.reason = SkipReason::Unchanged;
                }
            }
        } else {
            f.status = FileStatus::Skipped;
            f.reason = SkipReason::UnsafeName;
        }
        if (f.status != FileStatus::Skipped && (!found || f.size <= 0)) {
            f.status = FileStatus::Skipped;
            f.reason = found ? SkipReason::EmptyOnServer : SkipReason::NotOnServer;
        }
        // A name that fails isPlainFileName is never looked up in the listing, so found stays
        // false and a discount file with such a name also clears detailedRemains.
        if (f.file.kind == UpdateKind::DiscountGroups && !found && !customerCode.isEmpty())
            detailedRemains = false;
    }
    return detailedRemains;
}

qint64 pendingBytes(const UpdateFileMap& files) {
    qint64 sum = 0;
    for (const UpdateFileState& f : files) {
        if (f.status != FileStatus::Skipped)
            sum += f.size;
    }
    return sum;
}

// Example: two files of 200 and 300 bytes are to be fetched, the first Loaded and the second
// Loading with 150 bytes so far. file is 150*100/300 = 50, done is 350, and all is 350*100/500 =
// 70.
DownloadPercents downloadPercents(const UpdateFileMap& files, qint64 loadingBytes) {
    DownloadPercents p;
    qint64 done = 0;
    for (const UpdateFileState& f : files) {
        const FileStatus s = f.status;
        if (s == FileStatus::Loading) {
            p.file = 0;
            if (f.size > 0)
                p.file = int(std::clamp<qint64>(loadingBytes * 100 / f.size, 0, 100));
            done += loadingBytes;
        } else if (s == FileStatus::Loaded) {
            done += f.size;
        }
    }
    const qint64 all = pendingBytes(files);
    if (all != 0 && done > 0)
        p.all = int(std::clamp<qint64>(done * 100 / all, 0, 100));
    return p;
}
