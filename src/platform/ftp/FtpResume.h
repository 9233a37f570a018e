#pragma once

#include <QDateTime>
#include <QString>

namespace ftp {

// What the server's listing says of a file. A download that goes on where an earlier one broke off must
// find the server file with the same size and time, or the bytes it holds may belong to another version.
struct RemoteStamp {
    qint64 size = -1;
    QDateTime modified;

    // A stamp without a time or a size cannot tell versions apart: such a download never resumes.
    bool canResume() const { return size > 0 && modified.isValid(); }
};

// The broken download of localPath kept for a resume: localPath + ".part" holds the bytes that arrived,
// localPath + ".part.stamp" the stamp of the server file they came from.
QString partPath(const QString& localPath);
QString partStampPath(const QString& localPath);

// The bytes of the part that a download of a file with this stamp may keep: the part's size when the stamp
// beside it is this one and the part is no larger than the file; else 0.
qint64 resumableBytes(const QString& localPath, const RemoteStamp& stamp);

// Writes the stamp beside the part (a new file renamed over the old one); false when it cannot.
bool writePartStamp(const QString& localPath, const RemoteStamp& stamp);

// Removes the part and its stamp.
void dropPart(const QString& localPath);

} // namespace ftp
