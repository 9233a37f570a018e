#include "CompactionNotice.h"

#include "catalogue/DbMaintenance.h"

CompactionNotice::CompactionNotice(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("TfrmCompactDB"));
    setWindowTitle(QStringLiteral("frmCompactDB"));
    setFixedSize(197, 34);
}

void CompactionNotice::compact(const QString& home) {
    compactWithBackup(home);
}
