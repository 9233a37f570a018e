/*
 * Turns the price filter dialog's rows into a parameterised SQL fragment, and supplies the
 * operator lists and hints the dialog shows. buildFilterClause walks seven rows in a fixed order
 * and checks each non-empty row's operator against that row's list. For each row it appends one
 * condition whose value is bound under F1, F2 and so on; the price-changed condition goes last.
 * The first error stops the walk. The operator strings here must match those the dialog offers and
 * those FilterInput uses as defaults.
 */
#include "FilterClause.h"

#include "platform/db/NumberKey.h"
#include "platform/text/RussianFormat.h"

namespace {

// The "is empty" operator has no SQL counterpart, so it is handled apart from the compared ones.
const QString kEmpty = QStringLiteral("пусто");
const QString kSubset = QStringLiteral("~");

// Number rows parse their value as a price. Text and Pick rows bind the typed or picked text, and
// only Text rows offer the contains operator.
enum class Kind { Text, Number, Pick };

// One row of the visiting order: its column (from this fixed set only), the caption named in messages
// and the operators it offers.
struct RowDef {
    const FilterRow* row;
    const char* column;
    const char* caption;
    Kind kind;
    QStringList operators;
};

// The meaning shown beside an operator in the hint; an unknown operator gets an empty meaning.
QString operatorMeaning(const QString& op) {
    if (op == QLatin1String("="))
        return QStringLiteral("равно");
    if (op == QLatin1String("<>"))
        return QStringLiteral("неравно");
    if (op == QLatin1String("<"))
        return QStringLiteral("меньше");
    if (op == QLatin1String(">"))
        return QStringLiteral("больше");
    if (op == QLatin1String("<="))
        return QStringLiteral("меньше, либо равно");
    if (op == QLatin1String(">="))
        return QStringLiteral("больше, либо равно");
    if (op == kSubset)
        return QStringLiteral("подмножество");
    if (op == kEmpty)
        return QStringLiteral("null");
    return {};
}

// An error result: clause and params stay empty and anyCondition stays false, but the connector is
// still set.
FilterClauseResult failure(const QString& connector, const QString& message) {
    FilterClauseResult r;
    r.connector = connector;
    r.error = message;
    return r;
}

} // namespace

QStringList filterTextOperators() {
    return {QStringLiteral("="), QStringLiteral("<>"), kSubset, kEmpty};
}

QStringList filterNumberOperators() {
    return {QStringLiteral("="),
            QStringLiteral("<>"),
            QStringLiteral("<"),
            QStringLiteral(">"),
            QStringLiteral("<="),
            QStringLiteral(">="),
            kEmpty};
}

QStringList filterPickOperators() {
    return {QStringLiteral("="), QStringLiteral("<>")};
}

QStringList filterRemainsOperators() {
    return {QStringLiteral("=")};
}

QString filterOperatorHint(const QStringList& operators) {
    QStringList lines;
    for (const QString& op : operators)
        lines << op + QStringLiteral(" - ") + operatorMeaning(op);
    return lines.join(QLatin1Char('\n'));
}

bool parseFilterPrice(const QString& text, double* value) {
    double v = 0;
    if (!parseRussianNumber(text, &v))
        return false;
    if (value)
        *value = roundDecimal(v, 4);
    return true;
}

FilterClauseResult buildFilterClause(const FilterInput& input) {
    const QString connector = input.orConnector ? QStringLiteral(" OR ") : QStringLiteral(" AND ");
    // This order sets the placeholder numbers. With description and price filled, the description
    // gets F1 and the price F2, whatever the dialog's layout.
    const RowDef rows[] = {
        {&input.descr, "I.DESCR", "Описание", Kind::Text, filterTextOperators()},
        {&input.price, "OI.PRICE", "Цена Розничная", Kind::Number, filterNumberOperators()},
        {&input.producer, "I.PROD_NAME", "Производитель", Kind::Pick, filterPickOperators()},
        {&input.group, "GD.DESCR", "Группа скидок", Kind::Pick, filterPickOperators()},
        {&input.realPrice, "OI.REAL_PRICE", "Цена со скидкой", Kind::Number, filterNumberOperators()},
        {&input.number, "I.NUM", "№", Kind::Text, filterTextOperators()},
        {&input.remains, "OI.OST", "Остаток", Kind::Pick, filterRemainsOperators()},
    };

    FilterClauseResult result;
    result.connector = connector;
    for (const RowDef& def : rows) {
        const FilterRow& row = *def.row;
        if (row.value.isEmpty())
            continue;
        const QString caption = QString::fromUtf8(def.caption);
        // The operator is checked before the value, so "<" on Описание fails even with a sensible
        // value.
        if (!def.operators.contains(row.op))
            return failure(
                connector,
                QStringLiteral("Недопустимая операция \"%1\" в поле \"%2\".").arg(row.op, caption));

        const QString column = QString::fromLatin1(def.column);
        // Numbers follow the size of params, so each insert moves the next placeholder on.
        const QString placeholder = QStringLiteral("F") + QString::number(result.params.size() + 1);
        QString condition;
        // Only a non-empty value brings the row in, but the empty operator ignores what the value
        // says and binds no parameter.
        if (row.op == kEmpty) {
            condition = column + QStringLiteral(" is NULL");
        } else if (def.kind == Kind::Number) {
            double price = 0;
            if (!parseFilterPrice(row.value, &price))
                return failure(connector, QStringLiteral("В поле \"%1\" должно быть число, а введено \"%2\".")
                                              .arg(caption, row.value));
            // The operator text goes straight into the SQL; only operators from the row's own list
            // reach here.
            condition = column + row.op + QLatin1Char(':') + placeholder;
            result.params.insert(placeholder, price);
        } else if (row.op == kSubset && def.row == &input.number && input.numberIgnoresSeparators &&
                   db::isSearchableKey(db::numberKey(row.value))) {
            // Without a LIKE wildcard in the value, every number that contains it has a key that contains
            // its key, so the index alone gives the whole answer.
            const QString keyCondition =
                QStringLiteral("OI.ID IN (select rowid from ITEMS_NUM_KEY where ITEMS_NUM_KEY match :") +
                placeholder + QLatin1Char(')');
            // The key phrase takes this row's number. A LIKE added below takes the next one: with
            // F1 here it gets F2, even though it stands first in the condition.
            result.params.insert(placeholder, db::numberKeyPhrase(db::numberKey(row.value)));
            // A % or _ in the value is a LIKE wildcard that the key index cannot honour, so a
            // plain LIKE is kept beside the index match.
            if (row.value.contains(QLatin1Char('%')) || row.value.contains(QLatin1Char('_'))) {
                const QString likePlaceholder =
                    QStringLiteral("F") + QString::number(result.params.size() + 1);
                condition = QStringLiteral("(") + column + QStringLiteral(" LIKE :") + likePlaceholder +
                            QStringLiteral(" OR ") + keyCondition + QLatin1Char(')');
                result.params.insert(likePlaceholder, QLatin1Char('%') + row.value + QLatin1Char('%'));
            } else {
                condition = keyCondition;
            }
        } else if (row.op == kSubset) {
            // The value is wrapped in % for a contains match; any % or _ the user typed also acts
            // as a wildcard.
            condition = column + QStringLiteral(" LIKE :") + placeholder;
            result.params.insert(placeholder, QLatin1Char('%') + row.value + QLatin1Char('%'));
        } else {
            condition = column + row.op + QLatin1Char(':') + placeholder;
            result.params.insert(placeholder, row.value);
        }

        // The first condition opens " AND (" and the caller closes it. For example, description
        // and price joined with OR give " AND (I.DESCR LIKE :F1 OR OI.PRICE=:F2".
        result.clause += (result.clause.isEmpty() ? QStringLiteral(" AND (") : connector) + condition;
        result.anyCondition = true;
    }
    // This condition binds nothing and may be the only one in the clause.
    if (input.priceChanged) {
        result.clause +=
            (result.clause.isEmpty() ? QStringLiteral(" AND (") : connector) + priceChangedCondition();
        result.anyCondition = true;
    }
    return result;
}

QString priceChangedCondition() {
    return QStringLiteral("OI.ID IN (select ITEM_ID from PRICE_CHANGES where UPD_ID = (select max(ID) from "
                          "PRICE_UPDATES))");
}

// Decided by text, so a clause that uses only the key index match also counts.
bool clauseFiltersNumber(const QString& clause) {
    return clause.contains(QLatin1String("I.NUM")) || clause.contains(QLatin1String("ITEMS_NUM_KEY"));
}
