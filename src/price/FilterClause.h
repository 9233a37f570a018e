#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>

// One row of the price filter: the operator as the dialog shows it ("=", "<>", "<", ">", "<=", ">=", "~",
// "пусто") and the value as typed or picked; an empty value leaves the row out.
struct FilterRow {
    QString op;
    QString value;
};

// The seven rows with the dialog's default operators.
struct FilterInput {
    FilterRow number{QStringLiteral("~"), {}};
    FilterRow descr{QStringLiteral("~"), {}};
    FilterRow price{QStringLiteral("="), {}};
    FilterRow realPrice{QStringLiteral("="), {}};
    FilterRow producer{QStringLiteral("="), {}};
    FilterRow group{QStringLiteral("="), {}};
    FilterRow remains{QStringLiteral("="), {}};
    bool orConnector = false;
    // "~" on the number also finds the numbers whose key contains the value's key (case, separators and
    // Cyrillic look-alikes do not matter) once that key is long enough for the index.
    bool numberIgnoresSeparators = false;
    // "Изменилась цена с последнего обновления": the items whose price the newest update with price changes
    // changed, as the last condition.
    bool priceChanged = false;
};

// clause: " AND (" before the first condition, the connector before each further one, no closing
// parenthesis; values appear only as placeholders :F1, :F2 ... numbered in clause order, with their
// values in params under "F1", "F2" ... (text, or a double for the price rows).
// On error (a price that is not a number, an operator the row does not offer) clause and params are
// empty, anyCondition is false and error holds the message for the user.
struct FilterClauseResult {
    QString clause;
    QVariantMap params;
    QString connector; // " AND " or " OR "
    bool anyCondition = false;
    QString error;
};

FilterClauseResult buildFilterClause(const FilterInput& input);

// The condition of FilterInput::priceChanged, answered by the key of the price changes.
QString priceChangedCondition();

// Whether a clause holds a condition on the number.
bool clauseFiltersNumber(const QString& clause);

// Operator lists of the rows, in the dialog's order.
QStringList filterTextOperators();   // number, description
QStringList filterNumberOperators(); // retail and discounted price
QStringList filterPickOperators();   // producer, discount group
QStringList filterRemainsOperators();

// Hint of an operator list: one "op - meaning" line per operator.
QString filterOperatorHint(const QStringList& operators);

// A price as the filter reads it: "12,5", "12.5", "1 234,5"; rounded to four decimals.
bool parseFilterPrice(const QString& text, double* value);
