/*
 * A fixed-size window whose CompactDB passes the home folder straight to CompactWithBackup.
 */
#include "ufrmCompactDB.h"

#include "shell/DbMaintenance.h"

TfrmCompactDB::TfrmCompactDB(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("TfrmCompactDB"));
    setWindowTitle(QStringLiteral("frmCompactDB"));
    setFixedSize(197, 34);
}

void TfrmCompactDB::CompactDB(const QString& home) {
    CompactWithBackup(home);
}
