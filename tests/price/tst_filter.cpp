#include "support/CatalogueBuilder.h"
#include "support/ScriptedPrompts.h"
#include "support/TestHome.h"

#include "catalogue/Catalogue.h"
#include "platform/db/Query.h"
#include "price/FilterClause.h"
#include "price/PriceFilterDialog.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QtTest>
#include <algorithm>

Q_DECLARE_METATYPE(FilterInput)

using Icon = Prompts::Icon;

namespace {

FilterInput only(FilterRow FilterInput::*row, const QString& op, const QString& value,
                 bool orConnector = false) {
    FilterInput in;
    in.*row = {op, value};
    in.orConnector = orConnector;
    return in;
}

// The bound values in placeholder order F1, F2 ...
QVariantList boundInOrder(const QVariantMap& params) {
    QVariantList out;
    for (int i = 1; i <= params.size(); ++i)
        out << params.value(QStringLiteral("F%1").arg(i));
    return out;
}

// The price window's list-mode statement with a filter clause.
QString listStatement(const QString& clause) {
    return Catalogue::priceListSql() + QStringLiteral(" where ") + QLatin1Char('\n') + clause.mid(4) +
           QLatin1Char(')');
}

QList<int> selectedIds(db::Connection& conn, const QString& clause, const QVariantMap& params) {
    db::Query q(conn, listStatement(clause));
    for (auto it = params.begin(); it != params.end(); ++it)
        q.setParam(it.key(), it.value());
    q.open();
    QList<int> ids;
    for (; !q.eof(); q.next())
        ids << q.field(QStringLiteral("ID")).asInt();
    std::sort(ids.begin(), ids.end());
    return ids;
}

QLabel* labelFor(QWidget* dialog, const QString& text) {
    for (QLabel* label : dialog->findChildren<QLabel*>())
        if (label->text() == text)
            return label;
    return nullptr;
}

QStringList items(const QComboBox* combo) {
    QStringList out;
    for (int i = 0; i < combo->count(); ++i)
        out << combo->itemText(i);
    return out;
}

void pick(QComboBox* combo, const QString& text) {
    const int index = combo->findText(text);
    QVERIFY2(index >= 0, qPrintable(text));
    combo->setCurrentIndex(index);
}

} // namespace

class TstFilter : public QObject {
    Q_OBJECT

    std::unique_ptr<TestHome> m_home;
    std::unique_ptr<Catalogue> m_catalogue;
    std::unique_ptr<db::Connection> m_conn;

private Q_SLOTS:
    void initTestCase() {
        m_home = std::make_unique<TestHome>();
        m_home->createCatalogue();
        m_conn = std::make_unique<db::Connection>();
        m_conn->open(m_home->dbPath());
        CatalogueBuilder(*m_conn)
            .category(1, 0, 1, QStringLiteral("Каталог"))
            .category(2, 1, 1, QStringLiteral("Фильтры"))
            .item(10, QStringLiteral("KV-100"), QStringLiteral("Алтера"), 2,
                  QStringLiteral("Фильтр масляный"))
            .item(11, QStringLiteral("A1"), QStringLiteral("Нордмаш"), 2, QStringLiteral("Болт М8"))
            .item(12, QStringLiteral("AB-123"), QStringLiteral("Д'Арко"), 2,
                  QStringLiteral("Шайба д'Аламбер"))
            .item(14, QStringLiteral("БЛ-1"), QStringLiteral("Алтера"), 2, QStringLiteral("болт колёсный"))
            .group(1, QStringLiteral("Масла"), 0.1)
            .group(2, QStringLiteral("Д'Артаньян"), 0.2)
            .price(10, 100, 90, 1, QStringLiteral("5"))
            .price(11, 12.5, 11, 2, QStringLiteral(">50"))
            .price(12, 12.49, 10, 2, QStringLiteral("5"))
            .price(14, 40, 36, 1, QStringLiteral("0"));
        // A row without producer, description, discounted price or group.
        m_conn->execute(QStringLiteral("insert into ITEMS (ID, NUM, CID) values (13, 'XZ9', 2)"));
        m_conn->execute(QStringLiteral(
            "insert into OUR_ITEMS (ID, PRICE, REAL_PRICE, OST) values (13, 300, NULL, '>50')"));

        m_catalogue = std::make_unique<Catalogue>(m_home->path());
        m_catalogue->fillList(*m_catalogue->producerQuery, m_catalogue->producerList);
        m_catalogue->refreshLists();
    }

    void cleanupTestCase() {
        m_catalogue.reset();
        m_conn.reset();
        m_home.reset();
    }

    // ---- the clause ------------------------------------------------------------------------------------

    void clause_data() {
        QTest::addColumn<FilterInput>("input");
        QTest::addColumn<QString>("clause");
        QTest::addColumn<QVariantList>("bound");

        QTest::newRow("producer <> X")
            << only(&FilterInput::producer, "<>", "X") << " AND (I.PROD_NAME<>:F1" << QVariantList{"X"};
        {
            FilterInput in = only(&FilterInput::descr, "~", "болт", true);
            in.number = {"=", "A1"};
            QTest::newRow("description ~ or number =")
                << in << " AND (I.DESCR LIKE :F1 OR I.NUM=:F2" << QVariantList{"%болт%", "A1"};
        }
        QTest::newRow("retail price >= with a comma")
            << only(&FilterInput::price, ">=", "12,5") << " AND (OI.PRICE>=:F1" << QVariantList{12.5};
        {
            FilterInput in = only(&FilterInput::descr, "~", "фильтр");
            in.price = {">=", "12,5"};
            QTest::newRow("description and price")
                << in << " AND (I.DESCR LIKE :F1 AND OI.PRICE>=:F2" << QVariantList{"%фильтр%", 12.5};
        }

        QTest::newRow("description =")
            << only(&FilterInput::descr, "=", "Болт М8") << " AND (I.DESCR=:F1" << QVariantList{"Болт М8"};
        QTest::newRow("description <>")
            << only(&FilterInput::descr, "<>", "Болт") << " AND (I.DESCR<>:F1" << QVariantList{"Болт"};
        QTest::newRow("description пусто")
            << only(&FilterInput::descr, "пусто", "x") << " AND (I.DESCR is NULL" << QVariantList{};
        for (const char* op : {"=", "<>", "<", ">", "<=", ">="}) {
            QTest::addRow("retail price %s", op)
                << only(&FilterInput::price, op, "1 234,5") << QStringLiteral(" AND (OI.PRICE%1:F1").arg(op)
                << QVariantList{1234.5};
            QTest::addRow("discounted price %s", op)
                << only(&FilterInput::realPrice, op, "7.25")
                << QStringLiteral(" AND (OI.REAL_PRICE%1:F1").arg(op) << QVariantList{7.25};
        }
        // For "пусто" the value only switches the row on, so it need not be a number.
        QTest::newRow("retail price пусто")
            << only(&FilterInput::price, "пусто", "abc") << " AND (OI.PRICE is NULL" << QVariantList{};
        QTest::newRow("discounted price пусто")
            << only(&FilterInput::realPrice, "пусто", "-") << " AND (OI.REAL_PRICE is NULL" << QVariantList{};
        QTest::newRow("price rounded to four decimals")
            << only(&FilterInput::price, "<", "0,123456") << " AND (OI.PRICE<:F1" << QVariantList{0.1235};
        QTest::newRow("producer =") << only(&FilterInput::producer, "=", "Д'Арко") << " AND (I.PROD_NAME=:F1"
                                    << QVariantList{"Д'Арко"};
        QTest::newRow("group =") << only(&FilterInput::group, "=", "Масла") << " AND (GD.DESCR=:F1"
                                 << QVariantList{"Масла"};
        QTest::newRow("group <>") << only(&FilterInput::group, "<>", "Масла") << " AND (GD.DESCR<>:F1"
                                  << QVariantList{"Масла"};
        QTest::newRow("number =") << only(&FilterInput::number, "=", "A1") << " AND (I.NUM=:F1"
                                  << QVariantList{"A1"};
        QTest::newRow("number <>") << only(&FilterInput::number, "<>", "A1") << " AND (I.NUM<>:F1"
                                   << QVariantList{"A1"};
        QTest::newRow("number ~") << only(&FilterInput::number, "~", "12") << " AND (I.NUM LIKE :F1"
                                  << QVariantList{"%12%"};
        QTest::newRow("number пусто")
            << only(&FilterInput::number, "пусто", "1") << " AND (I.NUM is NULL" << QVariantList{};
        QTest::newRow("remains =") << only(&FilterInput::remains, "=", ">50") << " AND (OI.OST=:F1"
                                   << QVariantList{">50"};

        // All seven rows: description, retail price, producer, group, discounted price, number, remains.
        FilterInput all;
        all.number = {"~", "N"};
        all.descr = {"пусто", "x"};
        all.price = {"<", "10"};
        all.realPrice = {">", "5,5"};
        all.producer = {"<>", "P"};
        all.group = {"=", "G"};
        all.remains = {"=", "R"};
        QTest::newRow("all rows, И") << all
                                     << " AND (I.DESCR is NULL AND OI.PRICE<:F1 AND I.PROD_NAME<>:F2 AND "
                                        "GD.DESCR=:F3 AND OI.REAL_PRICE>:F4 AND I.NUM LIKE :F5 AND OI.OST=:F6"
                                     << QVariantList{10.0, "P", "G", 5.5, "%N%", "R"};
        all.orConnector = true;
        QTest::newRow("all rows, ИЛИ") << all
                                       << " AND (I.DESCR is NULL OR OI.PRICE<:F1 OR I.PROD_NAME<>:F2 OR "
                                          "GD.DESCR=:F3 OR OI.REAL_PRICE>:F4 OR I.NUM LIKE :F5 OR OI.OST=:F6"
                                       << QVariantList{10.0, "P", "G", 5.5, "%N%", "R"};
    }

    void clause() {
        QFETCH(FilterInput, input);
        QFETCH(QString, clause);
        QFETCH(QVariantList, bound);
        const FilterClauseResult r = buildFilterClause(input);
        QCOMPARE(r.error, QString());
        QCOMPARE(r.clause, clause);
        QCOMPARE(boundInOrder(r.params), bound);
        QCOMPARE(r.params.size(), bound.size());
        for (const QVariant& v : r.params)
            QVERIFY(v.typeId() == QMetaType::Double || v.typeId() == QMetaType::QString);
        QVERIFY(r.anyCondition);
        QCOMPARE(r.connector, input.orConnector ? QString(" OR ") : QString(" AND "));
    }

    void emptyRowsTakeNoPart() {
        FilterInput in;
        in.price = {">=", ""};
        in.orConnector = true;
        const FilterClauseResult r = buildFilterClause(in);
        QCOMPARE(r.clause, QString());
        QVERIFY(r.params.isEmpty());
        QVERIFY(!r.anyCondition);
        QCOMPARE(r.connector, QString(" OR "));
        QCOMPARE(r.error, QString());
    }

    void refusedInput_data() {
        QTest::addColumn<FilterInput>("input");
        QTest::addColumn<QString>("error");
        QTest::newRow("retail price letters")
            << only(&FilterInput::price, ">=", "abc")
            << "В поле \"Цена Розничная\" должно быть число, а введено \"abc\".";
        QTest::newRow("discounted price with a currency")
            << only(&FilterInput::realPrice, "=", "12,5р")
            << "В поле \"Цена со скидкой\" должно быть число, а введено \"12,5р\".";
        {
            FilterInput in = only(&FilterInput::descr, "~", "болт");
            in.price = {"<", "1,2,3"};
            QTest::newRow("bad price after a good row")
                << in << "В поле \"Цена Розничная\" должно быть число, а введено \"1,2,3\".";
        }
        QTest::newRow("operator the row does not offer")
            << only(&FilterInput::producer, "~", "X")
            << "Недопустимая операция \"~\" в поле \"Производитель\".";
    }

    void refusedInput() {
        QFETCH(FilterInput, input);
        QFETCH(QString, error);
        const FilterClauseResult r = buildFilterClause(input);
        QCOMPARE(r.error, error);
        QCOMPARE(r.clause, QString());
        QVERIFY(r.params.isEmpty());
        QVERIFY(!r.anyCondition);
    }

    // ---- the clause against a real catalogue -----------------------------------------------------------

    void selectsRows_data() {
        QTest::addColumn<FilterInput>("input");
        QTest::addColumn<QList<int>>("ids");

        // The NULL producer of 13 drops out.
        QTest::newRow("producer <> Алтера")
            << only(&FilterInput::producer, "<>", "Алтера") << QList<int>{11, 12};
        {
            FilterInput in = only(&FilterInput::descr, "~", "болт", true);
            in.number = {"=", "A1"};
            QTest::newRow("description ~ болт or number = A1") << in << QList<int>{11, 14};
            in.orConnector = false;
            QTest::newRow("description ~ болт and number = A1") << in << QList<int>{11};
        }
        QTest::newRow("retail price >= 12,5")
            << only(&FilterInput::price, ">=", "12,5") << QList<int>{10, 11, 13, 14};
        {
            FilterInput in = only(&FilterInput::descr, "~", "фильтр");
            in.price = {">=", "12,5"};
            QTest::newRow("description ~ фильтр and price") << in << QList<int>{10};
        }
        QTest::newRow("producer with an apostrophe")
            << only(&FilterInput::producer, "=", "Д'Арко") << QList<int>{12};
        QTest::newRow("description with an apostrophe")
            << only(&FilterInput::descr, "~", "д'алам") << QList<int>{12};
        QTest::newRow("group with an apostrophe")
            << only(&FilterInput::group, "=", "Д'Артаньян") << QList<int>{11, 12};
        QTest::newRow("group <> Масла") << only(&FilterInput::group, "<>", "Масла") << QList<int>{11, 12};
        QTest::newRow("description пусто") << only(&FilterInput::descr, "пусто", "x") << QList<int>{13};
        QTest::newRow("discounted price пусто")
            << only(&FilterInput::realPrice, "пусто", "x") << QList<int>{13};
        QTest::newRow("discounted price <= 11")
            << only(&FilterInput::realPrice, "<=", "11") << QList<int>{11, 12};
        QTest::newRow("discounted price <> 90")
            << only(&FilterInput::realPrice, "<>", "90") << QList<int>{11, 12, 14};
        QTest::newRow("number = a1, any case") << only(&FilterInput::number, "=", "a1") << QList<int>{11};
        QTest::newRow("number ~ 1") << only(&FilterInput::number, "~", "1") << QList<int>{10, 11, 12, 14};
        QTest::newRow("remains = >50") << only(&FilterInput::remains, "=", ">50") << QList<int>{11, 13};
        QTest::newRow("nothing matches") << only(&FilterInput::number, "=", "нет такого") << QList<int>{};
    }

    void selectsRows() {
        QFETCH(FilterInput, input);
        QFETCH(QList<int>, ids);
        const FilterClauseResult r = buildFilterClause(input);
        QCOMPARE(r.error, QString());
        QCOMPARE(selectedIds(*m_conn, r.clause, r.params), ids);
    }

    // ---- the dialog --------------------------------------------------------------------------------------

    void formAndDefaults() {
        PriceFilterDialog dlg(*m_catalogue);
        dlg.show();
        QCOMPARE(dlg.windowTitle(), QString("Параметры выборки"));
        QCOMPARE(dlg.size(), QSize(464, 232));
        QCOMPARE(dlg.minimumSize(), dlg.maximumSize());
        QCOMPARE(dlg.windowType(), Qt::Tool);

        const QString text = "=,<>,~,пусто";
        const QString number = "=,<>,<,>,<=,>=,пусто";
        const struct {
            const char* label;
            QComboBox* op;
            QString ops;
            QString def;
            QWidget* value;
        } rows[] = {
            {"№", dlg.numberOperator, text, "~", dlg.numberEdit},
            {"Описание", dlg.descrOperator, text, "~", dlg.descrEdit},
            {"Цена Розничная", dlg.retailPriceOperator, number, "=", dlg.retailPriceEdit},
            {"Цена со скидкой", dlg.discountPriceOperator, number, "=", dlg.discountPriceEdit},
            {"Производитель", dlg.producerOperator, "=,<>", "=", dlg.producerCombo},
            {"Группа скидок", dlg.discountGroupOperator, "=,<>", "=", dlg.discountGroupCombo},
            {"Остаток", dlg.remainsOperator, "=", "=", dlg.remainsCombo},
        };
        int previousTop = -1;
        for (const auto& row : rows) {
            QLabel* label = labelFor(&dlg, row.label);
            QVERIFY2(label, row.label);
            QVERIFY(label->font().bold());
            QCOMPARE(items(row.op).join(','), row.ops);
            QCOMPARE(row.op->currentText(), row.def);
            QVERIFY(!row.op->isEditable());
            QCOMPARE(dlg.findChild<QWidget*>(row.op->objectName()), row.op);
            QCOMPARE(dlg.findChild<QWidget*>(row.value->objectName()), row.value);
            // Operator list left of its value, rows top to bottom.
            QVERIFY(row.op->geometry().right() < row.value->geometry().left());
            QVERIFY(row.op->geometry().top() > previousTop);
            previousTop = row.op->geometry().top();
            QVERIFY(dlg.rect().contains(row.value->geometry()));
        }
        QCOMPARE(dlg.numberOperator->toolTip(),
                 QString("= - равно\n<> - неравно\n~ - подмножество\nпусто - null"));
        QCOMPARE(dlg.retailPriceOperator->toolTip(),
                 QString("= - равно\n<> - неравно\n< - меньше\n> - больше\n<= - меньше, либо равно\n"
                         ">= - больше, либо равно\nпусто - null"));
        QCOMPARE(dlg.producerOperator->toolTip(), QString("= - равно\n<> - неравно"));
        QCOMPARE(dlg.remainsOperator->toolTip(), QString("= - равно"));
        QCOMPARE(dlg.numberEdit->maxLength(), 50);
        QCOMPARE(dlg.descrEdit->maxLength(), 50);

        // Pick lists: the data module's lists, nothing picked, pick only.
        QCOMPARE(items(dlg.producerCombo), m_catalogue->producerList);
        QCOMPARE(items(dlg.discountGroupCombo), m_catalogue->discountGroupList);
        QCOMPARE(items(dlg.remainsCombo), m_catalogue->remainsList);
        QVERIFY(m_catalogue->producerList.contains("Д'Арко"));
        for (QComboBox* pickList : {dlg.producerCombo, dlg.discountGroupCombo, dlg.remainsCombo}) {
            QCOMPARE(pickList->currentIndex(), -1);
            QVERIFY(!pickList->isEditable());
        }

        QCOMPARE(dlg.connectorGroup->title(), QString("Дополнительные условия"));
        QCOMPARE(dlg.andButton->text(), QString("И"));
        QCOMPARE(dlg.orButton->text(), QString("ИЛИ"));
        QVERIFY(dlg.andButton->isChecked());
        QVERIFY(dlg.andButton->geometry().right() < dlg.orButton->geometry().left());
        QCOMPARE(dlg.okButton->text(), QString("OK"));
        QCOMPARE(dlg.cancelButton->text(), QString("Cancel"));
        QCOMPARE(dlg.clearButton->text(), QString("Очистить"));

        QCOMPARE(dlg.clause(), QString());
        QVERIFY(dlg.clauseParams().isEmpty());
        QVERIFY(!dlg.anyCondition());
    }

    void pickListsAreCopiedAtCreation() {
        const QStringList saved = m_catalogue->producerList;
        m_catalogue->producerList = QStringList{"Один", "Два"};
        PriceFilterDialog dlg(*m_catalogue);
        m_catalogue->producerList = saved;
        QCOMPARE(items(dlg.producerCombo), (QStringList{"Один", "Два"}));
    }

    void findDialogIsTheSameForm() {
        PriceFindDialog find(*m_catalogue);
        QCOMPARE(find.windowTitle(), QString("Поиск"));
        QCOMPARE(find.size(), QSize(464, 232));
        QVERIFY(find.findChild<QLineEdit*>("Edit6"));
        find.show();
        find.numberOperator->setCurrentText("=");
        find.numberEdit->setText("A1");
        find.okButton->click();
        QCOMPARE(find.result(), 111);
        QCOMPARE(find.clause(), QString(" AND (I.NUM=:F1"));
        QCOMPARE(selectedIds(*m_conn, find.clause(), find.clauseParams()), QList<int>{11});
    }

    // The three example filters entered in the dialog, applied to the catalogue.
    void dialogExamples() {
        PriceFilterDialog dlg(*m_catalogue);

        dlg.show();
        dlg.producerOperator->setCurrentText("<>");
        pick(dlg.producerCombo, "Алтера");
        dlg.okButton->click();
        QVERIFY(!dlg.isVisible());
        QCOMPARE(dlg.result(), PriceFilterDialog::kConditionResult);
        QCOMPARE(dlg.clause(), QString(" AND (I.PROD_NAME<>:F1"));
        QCOMPARE(boundInOrder(dlg.clauseParams()), QVariantList{"Алтера"});
        QCOMPARE(dlg.connector(), QString(" AND "));
        QVERIFY(dlg.anyCondition());
        QCOMPARE(selectedIds(*m_conn, dlg.clause(), dlg.clauseParams()), (QList<int>{11, 12}));

        dlg.clear();
        dlg.show();
        dlg.descrEdit->setText("болт");
        dlg.numberOperator->setCurrentText("=");
        dlg.numberEdit->setText("A1");
        dlg.orButton->setChecked(true);
        dlg.okButton->click();
        QCOMPARE(dlg.result(), 111);
        QCOMPARE(dlg.clause(), QString(" AND (I.DESCR LIKE :F1 OR I.NUM=:F2"));
        QCOMPARE(boundInOrder(dlg.clauseParams()), (QVariantList{"%болт%", "A1"}));
        QCOMPARE(dlg.connector(), QString(" OR "));
        QCOMPARE(selectedIds(*m_conn, dlg.clause(), dlg.clauseParams()), (QList<int>{11, 14}));

        dlg.clear();
        dlg.show();
        dlg.retailPriceOperator->setCurrentText(">=");
        dlg.retailPriceEdit->setText("12,5");
        dlg.okButton->click();
        QCOMPARE(dlg.result(), 111);
        QCOMPARE(dlg.clause(), QString(" AND (OI.PRICE>=:F1"));
        QCOMPARE(dlg.clauseParams().value("F1").typeId(), QMetaType::Double);
        QCOMPARE(dlg.clauseParams().value("F1").toDouble(), 12.5);
        QCOMPARE(selectedIds(*m_conn, dlg.clause(), dlg.clauseParams()), (QList<int>{10, 11, 13, 14}));
    }

    void execReturns111OnlyWithACondition() {
        PriceFilterDialog dlg(*m_catalogue);
        QTimer::singleShot(0, &dlg, [&] {
            pick(dlg.remainsCombo, ">50");
            dlg.okButton->click();
        });
        QCOMPARE(dlg.exec(), 111);
        QCOMPARE(dlg.clause(), QString(" AND (OI.OST=:F1"));

        // Cancel keeps the last clause and the entries.
        QTimer::singleShot(0, &dlg, [&] { dlg.cancelButton->click(); });
        QCOMPARE(dlg.exec(), int(QDialog::Rejected));
        QCOMPARE(dlg.clause(), QString(" AND (OI.OST=:F1"));
        QCOMPARE(dlg.remainsCombo->currentText(), QString(">50"));
        QVERIFY(dlg.anyCondition());

        // OK with nothing filled: the cancel result and an empty clause.
        QTimer::singleShot(0, &dlg, [&] {
            dlg.remainsCombo->setCurrentIndex(-1);
            dlg.okButton->click();
        });
        QCOMPARE(dlg.exec(), int(QDialog::Rejected));
        QCOMPARE(dlg.clause(), QString());
        QVERIFY(dlg.clauseParams().isEmpty());
        QVERIFY(!dlg.anyCondition());
    }

    // The lists hold a blank entry for NULL producers and groups; picking it sets no condition.
    void blankPickIsNoCondition() {
        PriceFilterDialog dlg(*m_catalogue);
        QCOMPARE(dlg.producerCombo->itemText(0), QString());
        dlg.show();
        dlg.producerCombo->setCurrentIndex(0);
        dlg.okButton->click();
        QCOMPARE(dlg.result(), int(QDialog::Rejected));
        QVERIFY(!dlg.anyCondition());
    }

    void clearRestoresDefaultsAndKeepsTheClause() {
        PriceFilterDialog dlg(*m_catalogue);
        dlg.show();
        dlg.numberOperator->setCurrentText("=");
        dlg.numberEdit->setText("A1");
        dlg.descrOperator->setCurrentText("<>");
        dlg.descrEdit->setText("x");
        dlg.retailPriceOperator->setCurrentText("<");
        dlg.retailPriceEdit->setText("5");
        dlg.discountPriceOperator->setCurrentText("пусто");
        dlg.discountPriceEdit->setText("1");
        dlg.producerOperator->setCurrentText("<>");
        pick(dlg.producerCombo, "Нордмаш");
        dlg.discountGroupOperator->setCurrentText("<>");
        pick(dlg.discountGroupCombo, "Масла");
        pick(dlg.remainsCombo, "5");
        dlg.orButton->setChecked(true);
        dlg.okButton->click();
        QCOMPARE(dlg.result(), 111);
        const QString clause = dlg.clause();
        QVERIFY(clause.startsWith(" AND (I.DESCR<>:F1 OR OI.PRICE<:F2"));

        dlg.show();
        dlg.clearButton->click();
        QVERIFY(dlg.isVisible());
        QCOMPARE(dlg.numberOperator->currentText(), QString("~"));
        QCOMPARE(dlg.descrOperator->currentText(), QString("~"));
        QCOMPARE(dlg.retailPriceOperator->currentText(), QString("="));
        QCOMPARE(dlg.discountPriceOperator->currentText(), QString("="));
        QCOMPARE(dlg.producerOperator->currentText(), QString("="));
        QCOMPARE(dlg.discountGroupOperator->currentText(), QString("="));
        QCOMPARE(dlg.remainsOperator->currentText(), QString("="));
        for (QLineEdit* edit : {dlg.numberEdit, dlg.descrEdit, dlg.retailPriceEdit, dlg.discountPriceEdit})
            QCOMPARE(edit->text(), QString());
        for (QComboBox* pickList : {dlg.producerCombo, dlg.discountGroupCombo, dlg.remainsCombo})
            QCOMPARE(pickList->currentIndex(), -1);
        QVERIFY(dlg.andButton->isChecked());
        QVERIFY(!dlg.anyCondition());
        QCOMPARE(dlg.clause(), clause);
        QVERIFY(!buildFilterClause(dlg.input()).anyCondition);
    }

    void numberFieldDropsSpaces() {
        PriceFilterDialog dlg(*m_catalogue);
        dlg.show();
        dlg.numberEdit->setFocus();
        QTest::keyClicks(dlg.numberEdit, "A 1 2");
        QCOMPARE(dlg.numberEdit->text(), QString("A12"));
        dlg.numberEdit->setCursorPosition(1);
        QTest::keyClick(dlg.numberEdit, Qt::Key_Space);
        QCOMPARE(dlg.numberEdit->text(), QString("A12"));
        QCOMPARE(dlg.numberEdit->cursorPosition(), 1);
        dlg.setNumberText("AB 12 3 ");
        QCOMPARE(dlg.numberEdit->text(), QString("AB123"));
        // Other text fields keep their spaces.
        QTest::keyClicks(dlg.descrEdit, "Bolt M8");
        QCOMPARE(dlg.descrEdit->text(), QString("Bolt M8"));
    }

    void priceFieldsShowTheirFormat() {
        PriceFilterDialog dlg(*m_catalogue);
        dlg.retailPriceEdit->setText("1234.5");
        Q_EMIT dlg.retailPriceEdit->editingFinished();
        QCOMPARE(dlg.retailPriceEdit->text(), QString("1 234,5"));
        dlg.discountPriceEdit->setText("7,123456");
        Q_EMIT dlg.discountPriceEdit->editingFinished();
        QCOMPARE(dlg.discountPriceEdit->text(), QString("7,1235"));
        // Text that is not a number stays for the refusal on OK.
        dlg.discountPriceEdit->setText("abc");
        Q_EMIT dlg.discountPriceEdit->editingFinished();
        QCOMPARE(dlg.discountPriceEdit->text(), QString("abc"));
    }

    void stepKeys_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("next");
        const std::pair<const char*, const char*> steps[] = {
            {"Edit6", "ComboBox1"},   {"Edit1", "ComboBox2"},       {"Edit2", "ComboBox5"},
            {"Edit5", "ComboBox3_1"}, {"ComboBox3", "ComboBox4_1"}, {"ComboBox4", "ComboBox7_1"},
        };
        for (const auto& [field, next] : steps) {
            QTest::addRow("%s Enter", field) << field << int(Qt::Key_Return) << next;
            QTest::addRow("%s keypad Enter", field) << field << int(Qt::Key_Enter) << next;
            QTest::addRow("%s Down", field) << field << int(Qt::Key_Down) << next;
            QTest::addRow("%s Up", field) << field << int(Qt::Key_Up) << field;
        }
    }

    void stepKeys() {
        QFETCH(QString, field);
        QFETCH(int, key);
        QFETCH(QString, next);
        PriceFilterDialog dlg(*m_catalogue);
        dlg.show();
        QVERIFY(QTest::qWaitForWindowActive(&dlg));
        pick(dlg.producerCombo, "Нордмаш");
        pick(dlg.discountGroupCombo, "Масла");
        auto* widget = dlg.findChild<QWidget*>(field);
        widget->setFocus();
        auto* combo = qobject_cast<QComboBox*>(widget);
        const int index = combo ? combo->currentIndex() : -1;

        QTest::keyClick(widget, Qt::Key(key));
        QCOMPARE(dlg.focusWidget()->objectName(), next);
        QVERIFY(dlg.isVisible());
        if (combo) // arrows neither change the pick nor open the list
            QCOMPARE(combo->currentIndex(), index);
    }

    void okKeys_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("key");
        QTest::newRow("F2 in the number field") << "Edit6" << int(Qt::Key_F2);
        QTest::newRow("F2 in an operator list") << "ComboBox2" << int(Qt::Key_F2);
        QTest::newRow("F2 on the radio group") << "rbAnd" << int(Qt::Key_F2);
        QTest::newRow("F2 on Очистить") << "btnClear" << int(Qt::Key_F2);
        QTest::newRow("Enter in the remains list") << "ComboBox7" << int(Qt::Key_Return);
    }

    void okKeys() {
        QFETCH(QString, field);
        QFETCH(int, key);
        PriceFilterDialog dlg(*m_catalogue);
        dlg.show();
        QVERIFY(QTest::qWaitForWindowActive(&dlg));
        pick(dlg.remainsCombo, "5");
        auto* widget = dlg.findChild<QWidget*>(field);
        widget->setFocus();
        QTest::keyClick(widget, Qt::Key(key));
        QVERIFY(!dlg.isVisible());
        QCOMPARE(dlg.result(), 111);
        QCOMPARE(dlg.clause(), QString(" AND (OI.OST=:F1"));
        QCOMPARE(dlg.clauseParams().value("F1").toString(), QString("5"));
    }

    void focusOnActivation_data() {
        QTest::addColumn<QStringList>("filled");
        QTest::addColumn<QString>("focus");
        QTest::newRow("nothing") << QStringList{} << "Edit6";
        QTest::newRow("number before all") << QStringList{"Edit6", "Edit1", "ComboBox7"} << "Edit6";
        QTest::newRow("description before prices") << QStringList{"Edit1", "Edit2", "Edit5"} << "Edit1";
        QTest::newRow("retail before discounted") << QStringList{"Edit5", "Edit2"} << "Edit2";
        QTest::newRow("discounted before producer") << QStringList{"Edit5", "ComboBox3"} << "Edit5";
        QTest::newRow("producer before group") << QStringList{"ComboBox3", "ComboBox4"} << "ComboBox3";
        QTest::newRow("group before remains") << QStringList{"ComboBox7", "ComboBox4"} << "ComboBox4";
        QTest::newRow("remains alone") << QStringList{"ComboBox7"} << "ComboBox7";
    }

    void focusOnActivation() {
        QFETCH(QStringList, filled);
        QFETCH(QString, focus);
        PriceFilterDialog dlg(*m_catalogue);
        for (const QString& name : filled) {
            if (auto* edit = dlg.findChild<QLineEdit*>(name))
                edit->setText("12");
            else {
                auto* combo = dlg.findChild<QComboBox*>(name);
                combo->setCurrentIndex(combo->count() - 1);
            }
        }
        dlg.numberEdit->setFocus(); // wherever the focus was before, the rule decides
        dlg.cancelButton->setFocus();
        dlg.show();
        QVERIFY(QTest::qWaitForWindowActive(&dlg));
        QCOMPARE(dlg.focusWidget()->objectName(), focus);
        if (auto* edit = qobject_cast<QLineEdit*>(dlg.focusWidget()))
            QCOMPARE(edit->selectedText(), edit->text());
    }

    void refocusesWhenShownAgain() {
        PriceFilterDialog dlg(*m_catalogue);
        dlg.show();
        dlg.descrEdit->setText("болт");
        dlg.okButton->click();
        QCOMPARE(dlg.result(), 111);
        dlg.show();
        QVERIFY(QTest::qWaitForWindowActive(&dlg));
        QCOMPARE(dlg.focusWidget(), dlg.descrEdit);
        QCOMPARE(dlg.descrEdit->selectedText(), QString("болт"));
    }

    void priceThatIsNotANumberIsRefused_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("message");
        QTest::newRow("retail") << "Edit2"
                                << "В поле \"Цена Розничная\" должно быть число, а введено \"12,5 руб\".";
        QTest::newRow("discounted")
            << "Edit5"
            << "В поле \"Цена со скидкой\" должно быть число, а введено \"12,5 руб\".";
    }

    void priceThatIsNotANumberIsRefused() {
        QFETCH(QString, field);
        QFETCH(QString, message);
        ScriptedPrompts prompts;
        PriceFilterDialog dlg(*m_catalogue);

        // A previous filter stays as it was.
        dlg.show();
        dlg.descrEdit->setText("болт");
        dlg.okButton->click();
        QCOMPARE(dlg.clause(), QString(" AND (I.DESCR LIKE :F1"));

        dlg.show();
        QVERIFY(QTest::qWaitForWindowActive(&dlg));
        auto* edit = dlg.findChild<QLineEdit*>(field);
        edit->setText("12,5 руб");
        dlg.cancelButton->setFocus();
        dlg.okButton->click();
        QCOMPARE(prompts.count(), 1);
        QCOMPARE(prompts.last().text, message);
        QCOMPARE(prompts.last().icon, Icon::Warning);
        QVERIFY(dlg.isVisible());
        QCOMPARE(dlg.clause(), QString(" AND (I.DESCR LIKE :F1"));
        QCOMPARE(dlg.clauseParams().value("F1").toString(), QString("%болт%"));
        QCOMPARE(dlg.focusWidget(), edit);
        QCOMPARE(edit->selectedText(), QString("12,5 руб"));

        // Corrected, the same OK goes through.
        edit->setText("12,5");
        dlg.okButton->click();
        QVERIFY(!dlg.isVisible());
        QCOMPARE(dlg.result(), 111);
        QCOMPARE(prompts.count(), 1);
        QCOMPARE(dlg.clauseParams().value("F2").toDouble(), 12.5);
    }
};

QTEST_MAIN(TstFilter)
#include "tst_filter.moc"
