#pragma once

#include <QAbstractTableModel>
#include <QStringList>
#include <QVariant>

// Rows for a DataGrid. The grid names the model's columns (setColumns, its fields in order); each column
// shows the result field of that name (matched case-insensitively) or stays empty when the result has
// none. Values cross raw: formats, colours and captions are the grid's business. Rows may also be read
// by any result field, shown or not, for colouring rules and the current row.
class GridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    void setColumns(const QStringList& fields);
    QStringList columns() const { return m_columns; }

    int rowCount(const QModelIndex& parent = {}) const override = 0;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // Names of the result's fields; the index of one of them, -1 when absent.
    virtual QStringList resultFields() const = 0;
    int resultFieldIndex(const QString& field) const;
    // The value of a result field in a row; null for a row or field out of range.
    virtual QVariant cell(int row, int resultField) const = 0;
    QVariant value(int row, const QString& field) const;

    // Rows of the whole result for a count footer; -1 while not known yet.
    virtual qint64 totalCount() const { return rowCount(); }
    // Fields whose sums the footer shows; sum() is null for other fields and while not known yet.
    virtual void setSumFields(const QStringList& fields);
    QStringList sumFields() const { return m_sumFields; }
    virtual QVariant sum(const QString& field) const = 0;

    // The first row at or after `from` whose field's text begins with prefix by the catalogue's LIKE
    // (case-insensitive for Latin and Cyrillic); -1 when none. This base scans the rows in turn.
    virtual int findPrefix(const QString& field, const QString& prefix, int from) const;

Q_SIGNALS:
    // The count or the sums changed (the footer redraws).
    void summariesChanged();

protected:
    // To be called by subclasses inside a reset when their result fields change.
    void mapColumns();
    int columnField(int column) const { return m_columnFields.value(column, -1); }

private:
    QStringList m_columns;
    QList<int> m_columnFields;
    QStringList m_sumFields;
};

// The LIKE pattern "prefix%" with the prefix's own '%', '_' and '\' escaped by '\'.
QByteArray prefixLikePattern(const QString& prefix);
// Whether text begins with the prefix by the catalogue's LIKE.
bool textHasPrefix(const QByteArray& likePattern, const QString& text);
