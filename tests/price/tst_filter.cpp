#include "support/CatalogueBuilder.h"
#include "support/ScriptedPrompts.h"
#include "support/TestHome.h"

#include "platform/db/Query.h"
#include "price/FilterClause.h"
#include "price/U_Filtr.h"
#include "shell/Dm.h"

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
    return TF_DM::priceListSql() + QStringLiteral(" where ") + QLatin1Char('\n') + clause.mid(4) +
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
    std::unique_ptr<TF_DM> m_dm;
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

        m_dm = std::make_unique<TF_DM>(m_home->path());
        m_dm->FillCombo(*m_dm->Q_Prod, m_dm->ProducerList);
        m_dm->RefreshCombos();
    }

    void cleanupTestCase() {
        m_dm.reset();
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
        TF_Filtr dlg(*m_dm);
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
            {"№", dlg.ComboBox6, text, "~", dlg.Edit6},
            {"Описание", dlg.ComboBox1, text, "~", dlg.Edit1},
            {"Цена Розничная", dlg.ComboBox2, number, "=", dlg.Edit2},
            {"Цена со скидкой", dlg.ComboBox5, number, "=", dlg.Edit5},
            {"Производитель", dlg.ComboBox3_1, "=,<>", "=", dlg.ComboBox3},
            {"Группа скидок", dlg.ComboBox4_1, "=,<>", "=", dlg.ComboBox4},
            {"Остаток", dlg.ComboBox7_1, "=", "=", dlg.ComboBox7},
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
        QCOMPARE(dlg.ComboBox6->toolTip(),
                 QString("= - равно\n<> - неравно\n~ - подмножество\nпусто - null"));
        QCOMPARE(dlg.ComboBox2->toolTip(),
                 QString("= - равно\n<> - неравно\n< - меньше\n> - больше\n<= - меньше, либо равно\n"
                         ">= - больше, либо равно\nпусто - null"));
        QCOMPARE(dlg.ComboBox3_1->toolTip(), QString("= - равно\n<> - неравно"));
        QCOMPARE(dlg.ComboBox7_1->toolTip(), QString("= - равно"));
        QCOMPARE(dlg.Edit6->maxLength(), 50);
        QCOMPARE(dlg.Edit1->maxLength(), 50);

        // Pick lists: the data module's lists, nothing picked, pick only.
        QCOMPARE(items(dlg.ComboBox3), m_dm->ProducerList);
        QCOMPARE(items(dlg.ComboBox4), m_dm->DiscGroupList);
        QCOMPARE(items(dlg.ComboBox7), m_dm->RemainsList);
        QVERIFY(m_dm->ProducerList.contains("Д'Арко"));
        for (QComboBox* pickList : {dlg.ComboBox3, dlg.ComboBox4, dlg.ComboBox7}) {
            QCOMPARE(pickList->currentIndex(), -1);
            QVERIFY(!pickList->isEditable());
        }

        QCOMPARE(dlg.RadioGroup1->title(), QString("Дополнительные условия"));
        QCOMPARE(dlg.rbAnd->text(), QString("И"));
        QCOMPARE(dlg.rbOr->text(), QString("ИЛИ"));
        QVERIFY(dlg.rbAnd->isChecked());
        QVERIFY(dlg.rbAnd->geometry().right() < dlg.rbOr->geometry().left());
        QCOMPARE(dlg.btnOK->text(), QString("OK"));
        QCOMPARE(dlg.btnCancel->text(), QString("Cancel"));
        QCOMPARE(dlg.btnClear->text(), QString("Очистить"));

        QCOMPARE(dlg.FilterClause(), QString());
        QVERIFY(dlg.FilterParams().isEmpty());
        QVERIFY(!dlg.AnyCondition());
    }

    void pickListsAreCopiedAtCreation() {
        const QStringList saved = m_dm->ProducerList;
        m_dm->ProducerList = QStringList{"Один", "Два"};
        TF_Filtr dlg(*m_dm);
        m_dm->ProducerList = saved;
        QCOMPARE(items(dlg.ComboBox3), (QStringList{"Один", "Два"}));
    }

    void findDialogIsTheSameForm() {
        TF_Find find(*m_dm);
        QCOMPARE(find.windowTitle(), QString("Поиск"));
        QCOMPARE(find.size(), QSize(464, 232));
        QVERIFY(find.findChild<QLineEdit*>("Edit6"));
        find.show();
        find.ComboBox6->setCurrentText("=");
        find.Edit6->setText("A1");
        find.btnOK->click();
        QCOMPARE(find.result(), 111);
        QCOMPARE(find.FilterClause(), QString(" AND (I.NUM=:F1"));
        QCOMPARE(selectedIds(*m_conn, find.FilterClause(), find.FilterParams()), QList<int>{11});
    }

    // The three example filters entered in the dialog, applied to the catalogue.
    void dialogExamples() {
        TF_Filtr dlg(*m_dm);

        dlg.show();
        dlg.ComboBox3_1->setCurrentText("<>");
        pick(dlg.ComboBox3, "Алтера");
        dlg.btnOK->click();
        QVERIFY(!dlg.isVisible());
        QCOMPARE(dlg.result(), TF_Filtr::kConditionResult);
        QCOMPARE(dlg.FilterClause(), QString(" AND (I.PROD_NAME<>:F1"));
        QCOMPARE(boundInOrder(dlg.FilterParams()), QVariantList{"Алтера"});
        QCOMPARE(dlg.Connector(), QString(" AND "));
        QVERIFY(dlg.AnyCondition());
        QCOMPARE(selectedIds(*m_conn, dlg.FilterClause(), dlg.FilterParams()), (QList<int>{11, 12}));

        dlg.Clear();
        dlg.show();
        dlg.Edit1->setText("болт");
        dlg.ComboBox6->setCurrentText("=");
        dlg.Edit6->setText("A1");
        dlg.rbOr->setChecked(true);
        dlg.btnOK->click();
        QCOMPARE(dlg.result(), 111);
        QCOMPARE(dlg.FilterClause(), QString(" AND (I.DESCR LIKE :F1 OR I.NUM=:F2"));
        QCOMPARE(boundInOrder(dlg.FilterParams()), (QVariantList{"%болт%", "A1"}));
        QCOMPARE(dlg.Connector(), QString(" OR "));
        QCOMPARE(selectedIds(*m_conn, dlg.FilterClause(), dlg.FilterParams()), (QList<int>{11, 14}));

        dlg.Clear();
        dlg.show();
        dlg.ComboBox2->setCurrentText(">=");
        dlg.Edit2->setText("12,5");
        dlg.btnOK->click();
        QCOMPARE(dlg.result(), 111);
        QCOMPARE(dlg.FilterClause(), QString(" AND (OI.PRICE>=:F1"));
        QCOMPARE(dlg.FilterParams().value("F1").typeId(), QMetaType::Double);
        QCOMPARE(dlg.FilterParams().value("F1").toDouble(), 12.5);
        QCOMPARE(selectedIds(*m_conn, dlg.FilterClause(), dlg.FilterParams()), (QList<int>{10, 11, 13, 14}));
    }

    void execReturns111OnlyWithACondition() {
        TF_Filtr dlg(*m_dm);
        QTimer::singleShot(0, &dlg, [&] {
            pick(dlg.ComboBox7, ">50");
            dlg.btnOK->click();
        });
        QCOMPARE(dlg.exec(), 111);
        QCOMPARE(dlg.FilterClause(), QString(" AND (OI.OST=:F1"));

        // Cancel keeps the last clause and the entries.
        QTimer::singleShot(0, &dlg, [&] { dlg.btnCancel->click(); });
        QCOMPARE(dlg.exec(), int(QDialog::Rejected));
        QCOMPARE(dlg.FilterClause(), QString(" AND (OI.OST=:F1"));
        QCOMPARE(dlg.ComboBox7->currentText(), QString(">50"));
        QVERIFY(dlg.AnyCondition());

        // OK with nothing filled: the cancel result and an empty clause.
        QTimer::singleShot(0, &dlg, [&] {
            dlg.ComboBox7->setCurrentIndex(-1);
            dlg.btnOK->click();
        });
        QCOMPARE(dlg.exec(), int(QDialog::Rejected));
        QCOMPARE(dlg.FilterClause(), QString());
        QVERIFY(dlg.FilterParams().isEmpty());
        QVERIFY(!dlg.AnyCondition());
    }

    // The lists hold a blank entry for NULL producers and groups; picking it sets no condition.
    void blankPickIsNoCondition() {
        TF_Filtr dlg(*m_dm);
        QCOMPARE(dlg.ComboBox3->itemText(0), QString());
        dlg.show();
        dlg.ComboBox3->setCurrentIndex(0);
        dlg.btnOK->click();
        QCOMPARE(dlg.result(), int(QDialog::Rejected));
        QVERIFY(!dlg.AnyCondition());
    }

    void clearRestoresDefaultsAndKeepsTheClause() {
        TF_Filtr dlg(*m_dm);
        dlg.show();
        dlg.ComboBox6->setCurrentText("=");
        dlg.Edit6->setText("A1");
        dlg.ComboBox1->setCurrentText("<>");
        dlg.Edit1->setText("x");
        dlg.ComboBox2->setCurrentText("<");
        dlg.Edit2->setText("5");
        dlg.ComboBox5->setCurrentText("пусто");
        dlg.Edit5->setText("1");
        dlg.ComboBox3_1->setCurrentText("<>");
        pick(dlg.ComboBox3, "Нордмаш");
        dlg.ComboBox4_1->setCurrentText("<>");
        pick(dlg.ComboBox4, "Масла");
        pick(dlg.ComboBox7, "5");
        dlg.rbOr->setChecked(true);
        dlg.btnOK->click();
        QCOMPARE(dlg.result(), 111);
        const QString clause = dlg.FilterClause();
        QVERIFY(clause.startsWith(" AND (I.DESCR<>:F1 OR OI.PRICE<:F2"));

        dlg.show();
        dlg.btnClear->click();
        QVERIFY(dlg.isVisible());
        QCOMPARE(dlg.ComboBox6->currentText(), QString("~"));
        QCOMPARE(dlg.ComboBox1->currentText(), QString("~"));
        QCOMPARE(dlg.ComboBox2->currentText(), QString("="));
        QCOMPARE(dlg.ComboBox5->currentText(), QString("="));
        QCOMPARE(dlg.ComboBox3_1->currentText(), QString("="));
        QCOMPARE(dlg.ComboBox4_1->currentText(), QString("="));
        QCOMPARE(dlg.ComboBox7_1->currentText(), QString("="));
        for (QLineEdit* edit : {dlg.Edit6, dlg.Edit1, dlg.Edit2, dlg.Edit5})
            QCOMPARE(edit->text(), QString());
        for (QComboBox* pickList : {dlg.ComboBox3, dlg.ComboBox4, dlg.ComboBox7})
            QCOMPARE(pickList->currentIndex(), -1);
        QVERIFY(dlg.rbAnd->isChecked());
        QVERIFY(!dlg.AnyCondition());
        QCOMPARE(dlg.FilterClause(), clause);
        QVERIFY(!buildFilterClause(dlg.input()).anyCondition);
    }

    void numberFieldDropsSpaces() {
        TF_Filtr dlg(*m_dm);
        dlg.show();
        dlg.Edit6->setFocus();
        QTest::keyClicks(dlg.Edit6, "A 1 2");
        QCOMPARE(dlg.Edit6->text(), QString("A12"));
        dlg.Edit6->setCursorPosition(1);
        QTest::keyClick(dlg.Edit6, Qt::Key_Space);
        QCOMPARE(dlg.Edit6->text(), QString("A12"));
        QCOMPARE(dlg.Edit6->cursorPosition(), 1);
        dlg.setNumberText("AB 12 3 ");
        QCOMPARE(dlg.Edit6->text(), QString("AB123"));
        // Other text fields keep their spaces.
        QTest::keyClicks(dlg.Edit1, "Bolt M8");
        QCOMPARE(dlg.Edit1->text(), QString("Bolt M8"));
    }

    void priceFieldsShowTheirFormat() {
        TF_Filtr dlg(*m_dm);
        dlg.Edit2->setText("1234.5");
        Q_EMIT dlg.Edit2->editingFinished();
        QCOMPARE(dlg.Edit2->text(), QString("1 234,5"));
        dlg.Edit5->setText("7,123456");
        Q_EMIT dlg.Edit5->editingFinished();
        QCOMPARE(dlg.Edit5->text(), QString("7,1235"));
        // Text that is not a number stays for the refusal on OK.
        dlg.Edit5->setText("abc");
        Q_EMIT dlg.Edit5->editingFinished();
        QCOMPARE(dlg.Edit5->text(), QString("abc"));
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
        TF_Filtr dlg(*m_dm);
        dlg.show();
        QVERIFY(QTest::qWaitForWindowActive(&dlg));
        pick(dlg.ComboBox3, "Нордмаш");
        pick(dlg.ComboBox4, "Масла");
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
        TF_Filtr dlg(*m_dm);
        dlg.show();
        QVERIFY(QTest::qWaitForWindowActive(&dlg));
        pick(dlg.ComboBox7, "5");
        auto* widget = dlg.findChild<QWidget*>(field);
        widget->setFocus();
        QTest::keyClick(widget, Qt::Key(key));
        QVERIFY(!dlg.isVisible());
        QCOMPARE(dlg.result(), 111);
        QCOMPARE(dlg.FilterClause(), QString(" AND (OI.OST=:F1"));
        QCOMPARE(dlg.FilterParams().value("F1").toString(), QString("5"));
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
        TF_Filtr dlg(*m_dm);
        for (const QString& name : filled) {
            if (auto* edit = dlg.findChild<QLineEdit*>(name))
                edit->setText("12");
            else {
                auto* combo = dlg.findChild<QComboBox*>(name);
                combo->setCurrentIndex(combo->count() - 1);
            }
        }
        dlg.Edit6->setFocus(); // wherever the focus was before, the rule decides
        dlg.btnCancel->setFocus();
        dlg.show();
        QVERIFY(QTest::qWaitForWindowActive(&dlg));
        QCOMPARE(dlg.focusWidget()->objectName(), focus);
        if (auto* edit = qobject_cast<QLineEdit*>(dlg.focusWidget()))
            QCOMPARE(edit->selectedText(), edit->text());
    }

    void refocusesWhenShownAgain() {
        TF_Filtr dlg(*m_dm);
        dlg.show();
        dlg.Edit1->setText("болт");
        dlg.btnOK->click();
        QCOMPARE(dlg.result(), 111);
        dlg.show();
        QVERIFY(QTest::qWaitForWindowActive(&dlg));
        QCOMPARE(dlg.focusWidget(), dlg.Edit1);
        QCOMPARE(dlg.Edit1->selectedText(), QString("болт"));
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
        TF_Filtr dlg(*m_dm);

        // A previous filter stays as it was.
        dlg.show();
        dlg.Edit1->setText("болт");
        dlg.btnOK->click();
        QCOMPARE(dlg.FilterClause(), QString(" AND (I.DESCR LIKE :F1"));

        dlg.show();
        QVERIFY(QTest::qWaitForWindowActive(&dlg));
        auto* edit = dlg.findChild<QLineEdit*>(field);
        edit->setText("12,5 руб");
        dlg.btnCancel->setFocus();
        dlg.btnOK->click();
        QCOMPARE(prompts.count(), 1);
        QCOMPARE(prompts.last().text, message);
        QCOMPARE(prompts.last().icon, Icon::Warning);
        QVERIFY(dlg.isVisible());
        QCOMPARE(dlg.FilterClause(), QString(" AND (I.DESCR LIKE :F1"));
        QCOMPARE(dlg.FilterParams().value("F1").toString(), QString("%болт%"));
        QCOMPARE(dlg.focusWidget(), edit);
        QCOMPARE(edit->selectedText(), QString("12,5 руб"));

        // Corrected, the same OK goes through.
        edit->setText("12,5");
        dlg.btnOK->click();
        QVERIFY(!dlg.isVisible());
        QCOMPARE(dlg.result(), 111);
        QCOMPARE(prompts.count(), 1);
        QCOMPARE(dlg.FilterParams().value("F2").toDouble(), 12.5);
    }
};

QTEST_MAIN(TstFilter)
#include "tst_filter.moc"
