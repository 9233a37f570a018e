#pragma once

#include "platform/AppError.h"

#include <QByteArray>
#include <QString>
#include <vector>

namespace db {
class Connection;
}

// A confirmation of a sent order, written by the distributor as "<stem>_<key>.prc" (Windows-1251 text,
// fields split at ";" as in the update files). Header: at least 3 fields, field 3 the invoice number,
// field 4 the invoice total (0 when absent). Every further line of exactly 4 fields: number, confirmed
// price, confirmed quantity, a field not read. Lines of another field count are skipped. Numbers as
// readDistributorNumber reads them; a total, price or quantity that is no number fails the whole
// confirmation (no half-applied invoice, no line dropped unnoticed).

struct ConfirmedLine {
    QString num;
    double price = 0;
    double qty = 0;
};

struct Confirmation {
    QString invoiceNumber; // as the file gives it
    double invoiceSum = 0;
    std::vector<ConfirmedLine> lines;
    int skippedLines = 0; // lines of another field count
};

// A confirmation that cannot be applied. what() is a Russian message for the user.
class ConfirmationError : public AppError {
public:
    enum class Kind { Read, Content };
    ConfirmationError(Kind kind, const QString& message) : AppError(message), m_kind(kind) {}
    Kind kind() const { return m_kind; }

private:
    Kind m_kind;
};

// The journal's status of a sent order whose confirmation is on the server but could not be applied.
inline const QString kConfirmationFailedStatusText = QStringLiteral("Подтверждение не принято");

// The caption of the box that reports a confirmation that could not be applied.
inline const QString kConfirmationErrorCaption = QStringLiteral("Ошибка импорта подтверждения резерва");

// A number as a distributor writes it: "." or "," as the decimal mark, blanks (also no-break ones) between
// groups of three digits ("1 234,50"), an optional sign, blanks around it ignored; false for anything else.
bool readDistributorNumber(const QString& text, double* value);

// Throws ConfirmationError for a header of fewer than 3 fields, a total that is no number or a confirmed
// line whose price or quantity is no number.
Confirmation parseConfirmation(const QByteArray& bytes);

// In one transaction: the entry becomes an invoice (status 2) with the invoice number and total, every
// line of the entry gets confirmed quantity and price 0, then every line whose number a confirmed line
// names gets that line's values; a failure recorded for the entry is cleared. Throws db::Error; nothing
// is changed then.
void applyConfirmation(db::Connection& conn, const Confirmation& confirmation, int key);

// The confirmation of the entry (server file fileName) could not be applied for reason; replaces an
// earlier record. Throws db::Error.
void recordConfirmationFailure(db::Connection& conn, int key, const QString& fileName, const QString& reason);
// The entry has no confirmation waiting on the server any more. Throws db::Error.
void clearConfirmationFailure(db::Connection& conn, int key);
// The recorded reason, empty when none. Throws db::Error.
QString confirmationFailure(db::Connection& conn, int key);

// Reads, parses and applies the file. Throws ConfirmationError (unreadable file, bad header) or
// db::Error; nothing is changed then.
Confirmation applyConfirmationFile(db::Connection& conn, const QString& path, int key);
