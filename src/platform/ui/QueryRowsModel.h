#pragma once

#include "GridModel.h"

#include <vector>

namespace db {
class Connection;
class Query;
} // namespace db

// Every row of a small result held in memory: a query's rows, or rows the owner builds itself (an
// in-memory table such as the basket panel's).
class QueryRowsModel : public GridModel {
    Q_OBJECT
public:
    using Row = std::vector<QVariant>;

    explicit QueryRowsModel(QObject* parent = nullptr);

    // Copies every row of an open query; the query's cursor ends where it was.
    void load(db::Query& query);
    // Runs the statement and holds its rows. Throws db::Error (the model is then empty).
    void open(db::Connection& conn, const QString& sql, const QVariantMap& params = {});
    // Rows of the given fields, each row one value per field.
    void setRows(const QStringList& fields, std::vector<Row> rows);
    void clear();

    int rowCount(const QModelIndex& parent = {}) const override;
    QStringList resultFields() const override { return m_fields; }
    QVariant cell(int row, int resultField) const override;
    QVariant sum(const QString& field) const override;

    // The first row whose field equals value (text by the catalogue's comparison); -1 when none.
    int locate(const QString& field, const QVariant& value) const;

private:
    QStringList m_fields;
    std::vector<Row> m_rows;
};
