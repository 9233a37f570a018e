#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>

// The parts of a select that a lazy list runs (LazySqlModel). Table and column texts are our own code's;
// values go in params and appear in the texts as ":NAME".
struct LazySelect {
    QString columns;  // select list of the rows
    QString from;     // tables and joins (the text after FROM)
    QString key;      // integer expression naming one row, e.g. "OI.ID"
    QString keyField; // the key's name among the columns, e.g. "ID"
    QString where;    // condition without WHERE; may be empty
    QString orderBy;  // order without ORDER BY; may be empty
    QVariantMap params;

    // Splits "select <columns> from <from>" at its first FROM outside brackets and quotes. The statement
    // must end after its FROM part: the condition and the order go to where and orderBy.
    static LazySelect fromStatement(const QString& select, const QString& key, const QString& keyField);

    // The ordered keys. The key closes the order (and is the order when orderBy is empty), so that the
    // rows keep one order whatever plan the database picks.
    QString keySql() const;
    // Every row of the result in the model's own order (that of keySql), for reading them all in one pass.
    QString rowsSql() const;
    // The rows of the given keys (integers from our own key vector).
    QString rowSql(const QString& idList) const;
    // One row of total(field) per field, over every row of the result.
    QString aggregateSql(const QStringList& fields) const;
    // The parameter of matchSql.
    static const QString kPrefixParam;
    // The keys of the rows whose field is LIKE :GRID_PREFIX (escape '\').
    QString matchSql(const QString& field) const;

private:
    // "select <selectList> from ... where ... order by <orderBy>, <key>".
    QString orderedSql(const QString& selectList) const;
};
