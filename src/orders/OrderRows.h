#pragma once

#include <QDate>
#include <QStringList>
#include <QVariant>
#include <vector>

namespace db {
class Connection;
}

// Stored entries and their lines as the order journal and the draft chooser list them: the result's
// field names and, per row, one value per field. Each throws db::Error.
struct OrderRows {
    QStringList fields;
    std::vector<std::vector<QVariant>> rows;
};

// The entries of the period (ordersOfPeriodSql), DATA shown as a day, and one more field CONF_ERROR: for
// a sent order whose confirmation could not be applied, the reason (its stat then says so); else null.
OrderRows readOrdersOfPeriod(db::Connection& conn, const QDate& first, const QDate& last);

// The drafts by key: ID, DATA (shown as a day), SUM_VAL.
OrderRows readDrafts(db::Connection& conn);

// The lines of one entry (linesOfOrderSql).
OrderRows readLinesOfOrder(db::Connection& conn, const QVariant& key);
