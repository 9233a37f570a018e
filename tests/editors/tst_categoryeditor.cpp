/*
 * These tests run the category editor over a small catalogue that is rebuilt before every test:
 * five categories, six descriptions and one item are written to a new database, a Catalogue is
 * opened on it, and a BasketShell is wrapped around that for each editor to be built on. Each test
 * presses the editor's toolbar actions after arranging answers to the dialogs they raise, or sends
 * drag events to the tree. It then checks both the widget tree and the ITREE, DESCRS and ITEMS
 * tables. The shape helpers flatten a tree into "caption(children)" text so a whole hierarchy
 * compares in one string. cleanup tears down the shell, the catalogue and the home in the reverse
 * order of their creation.
 */
#include "support/BasketShell.h"
#include "support/CatalogueBuilder.h"
#include "support/DialogDriver.h"
#include "support/ScriptedPrompts.h"
#include "support/TestHome.h"

#include "catalogue/Catalogue.h"
#include "editors/ui/CategoryEditor.h"
#include "editors/ui/QuestionDialog.h"
#include "editors/ui/TextInputDialog.h"
#include "platform/db/Query.h"

#include <QAction>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTableView>
#include <QToolBar>
#include <QtTest>

namespace {

// Matches captions exactly at any depth and returns the first hit, or null if none is found; the
// fixture keeps captions unique, so the first hit is the only one.
QTreeWidgetItem* node(QTreeWidget* tree, const QString& caption) {
    const QList<QTreeWidgetItem*> found = tree->findItems(caption, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.first();
}

// caption(children) so that a whole tree compares in one line.
QString shape(QTreeWidgetItem* item) {
    QStringList children;
    for (int i = 0; i < item->childCount(); ++i)
        children << shape(item->child(i));
    return children.isEmpty() ? item->text(0) : item->text(0) + "(" + children.join(",") + ")";
}
// Top-level items are joined with commas. The fixture's root, Каталог, is not a visible item, so
// its children form the top level.
QString shape(QTreeWidget* tree) {
    QStringList out;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        out << shape(tree->topLevelItem(i));
    return out.join(",");
}
// Gives the same text for the catalogue's TreeNodes, so the tree the catalogue keeps after the
// editor closes compares with the widget.
QString shape(const TreeNodes& nodes) {
    QStringList out;
    for (const TreeNode& n : nodes)
        out << (n.children.empty() ? n.caption : n.caption + "(" + shape(n.children) + ")");
    return out.join(",");
}

// Answers the next text dialog with text (OK), or cancels it when text is null.
void answerText(const QString& text, QString* title = nullptr) {
    // The lambda copies text and the title pointer, so the QString that title points to must still
    // exist when the dialog appears.
    onNextDialog<TextInputDialog>([text, title](TextInputDialog& d) {
        if (title)
            *title = d.windowTitle();
        // A null QString cancels, while "" is empty but not null and is typed and confirmed;
        // badNames relies on this to submit an empty name.
        if (text.isNull()) {
            d.findChild<QPushButton*>("btnCancel")->click();
            return;
        }
        d.edit()->setText(text);
        d.findChild<QPushButton*>("btnOK")->click();
    });
}

} // namespace

class TstCategoryEditor : public QObject {
    Q_OBJECT

    std::unique_ptr<TestHome> m_home;
    std::unique_ptr<Catalogue> m_catalogue;
    // The shell is built on *m_catalogue, which is why cleanup resets it first.
    std::unique_ptr<BasketShell> m_shell;

    // The editor is shown at a fixed size so visualItemRect gives real geometry for drag points.
    // The test function owns it and destroys it before cleanup resets the shell it refers to.
    std::unique_ptr<CategoryEditor> openEditor() {
        auto editor = std::make_unique<CategoryEditor>(*m_shell);
        editor->resize(700, 500);
        editor->show();
        return editor;
    }

    void select(CategoryEditor& editor, const QString& caption) {
        QTreeWidgetItem* item = node(editor.tree(), caption);
        // QVERIFY2 only returns from this helper, so a caller keeps going after a missing caption.
        QVERIFY2(item, qPrintable(caption));
        editor.tree()->setCurrentItem(item);
    }

    // Reads DESCRS directly in ID order. This differs from editor->descriptions(), which the tests
    // show sorted by text.
    QStringList descriptionsOf(int cid) {
        db::Query q(m_catalogue->connection, "select DESCR from DESCRS where CID=:C order by ID");
        q.setParam("C", cid);
        q.open();
        QStringList out;
        for (; !q.eof(); q.next())
            out << q.field(0).asString();
        return out;
    }

    // A missing row gives an empty string, which the delete tests read as "deleted".
    QString categoryName(int id) {
        return m_catalogue->connection.scalar("select NAME from ITREE where ID=:ID", {{"ID", id}}).toString();
    }

private Q_SLOTS:
    // Runs before each test function and each data row, so every case starts from a new home and
    // database.
    void init() {
        m_home = std::make_unique<TestHome>();
        m_home->createCatalogue();
        {
            db::Connection conn;
            conn.open(m_home->dbPath());
            // The tests read the second number as PARENT_ID and the third as ORD: categories 2, 4
            // and 5 sit under 1 at places 1 to 3, and 3 sits under 2. Descriptions 101 to 105 go
            // to 3, description 201 and item 1 go to 4.
            CatalogueBuilder(conn)
                .category(1, 0, 1, "Каталог")
                .category(2, 1, 1, "Двигатель")
                .category(3, 2, 1, "Фильтры")
                .category(4, 1, 2, "Подвеска")
                .category(5, 1, 3, "Пустая")
                .description(101, 3, "Фильтр масляный")
                .description(102, 3, "Фильтр воздушный")
                .description(103, 3, "Фильтр топливный")
                .description(104, 3, "Прокладка")
                .description(105, 3, "Ремень")
                .description(201, 4, "Амортизатор")
                .item(1, "NM-1", "Нордмаш", 4);
        }
        // The catalogue opens the database only after the builder's connection has closed at the
        // end of the block above.
        m_catalogue = std::make_unique<Catalogue>(m_home->path());
        m_catalogue->refreshTrees();
        m_shell = std::make_unique<BasketShell>(*m_catalogue);
    }
    void cleanup() {
        m_shell.reset();
        m_catalogue.reset();
        m_home.reset();
    }

    // The tree is expected to show the first category expanded and the list sorted ascending, so
    // A→Z is disabled and Z→A is enabled.
    void opensWithTreeCopy() {
        auto editor = openEditor();
        QCOMPARE(editor->objectName(), QStringLiteral("TfrmEditCat"));
        QCOMPARE(editor->windowTitle(), QStringLiteral("Редактор категорий"));
        QCOMPARE(shape(editor->tree()), QStringLiteral("Двигатель(Фильтры),Подвеска,Пустая"));
        QVERIFY(editor->tree()->topLevelItem(0)->isExpanded());
        QVERIFY(!editor->findChild<QAction*>("tbbAZ")->isEnabled());
        QVERIFY(editor->findChild<QAction*>("tbbZA")->isEnabled());
        QCOMPARE(editor->findChild<QAction*>("tbbZA")->toolTip(), QStringLiteral("Сортировка по убыванию"));
    }

    void listsDescriptions() {
        auto editor = openEditor();
        select(*editor, "Фильтры");
        // Expected alphabetically, although the IDs put "Фильтр масляный" first.
        QCOMPARE(editor->descriptions(), (QStringList{"Прокладка", "Ремень", "Фильтр воздушный",
                                                      "Фильтр масляный", "Фильтр топливный"}));
        QCOMPARE(editor->statusText(0), QStringLiteral("Фильтры"));
        QCOMPARE(editor->statusText(1), QStringLiteral("Описаний: 5"));
        select(*editor, "Двигатель"); // only what is filed directly under it
        QCOMPARE(editor->descriptions(), QStringList{});
        QCOMPARE(editor->statusText(1), QStringLiteral("Описаний: 0"));
    }

    // The filter holds through an order change and goes with the next category.
    void filterAndOrder() {
        auto editor = openEditor();
        select(*editor, "Фильтры");
        QString title;
        // The lowercase template matches the capitalised "Фильтр" entries and leaves out Прокладка
        // and Ремень.
        answerText("фильтр", &title);
        editor->findChild<QAction*>("tbbFilter")->trigger();
        QCOMPARE(title, QStringLiteral("Ввод шаблона"));
        QCOMPARE(editor->descriptions(),
                 (QStringList{"Фильтр воздушный", "Фильтр масляный", "Фильтр топливный"}));

        // Reversing the order keeps the filter and swaps which sort action is enabled.
        editor->findChild<QAction*>("tbbZA")->trigger();
        QCOMPARE(editor->descriptions(),
                 (QStringList{"Фильтр топливный", "Фильтр масляный", "Фильтр воздушный"}));
        QVERIFY(editor->findChild<QAction*>("tbbAZ")->isEnabled());
        QVERIFY(!editor->findChild<QAction*>("tbbZA")->isEnabled());

        // Moving to another category clears the template. Coming back shows all five entries,
        // still in descending order.
        select(*editor, "Подвеска");
        QCOMPARE(editor->filterTemplate(), QString());
        select(*editor, "Фильтры");
        QCOMPARE(editor->descriptions().size(), 5);
        QCOMPARE(editor->descriptions().first(), QStringLiteral("Фильтр топливный"));
    }

    // A quote in the template is only text.
    void templateWithQuote() {
        // The doubled quotes are SQL escapes, so the stored text is Фильтр 'Люкс'.
        m_catalogue->connection.execute("update DESCRS set DESCR = 'Фильтр ''Люкс''' where ID = 101");
        auto editor = openEditor();
        select(*editor, "Фильтры");
        answerText("'Люкс'");
        editor->findChild<QAction*>("tbbFilter")->trigger();
        QCOMPARE(editor->descriptions(), QStringList{"Фильтр 'Люкс'"});
    }

    // Rows index the sorted list: 0 Прокладка, 1 Ремень, 2 воздушный, 3 масляный, 4 топливный. In
    // the first case rows 0, 2, 4 plus current row 3 move everything except Ремень. Moved rows
    // keep their IDs, so under Подвеска they sort before Амортизатор (201).
    void drops_data() {
        QTest::addColumn<QList<int>>("selectedRows");
        QTest::addColumn<int>("currentRow");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QStringList>("left");  // still under Фильтры, by id
        QTest::addColumn<QStringList>("moved"); // under Подвеска, by id
        QTest::newRow("three selected and the current row")
            << QList<int>{0, 2, 4} << 3 << "Подвеска" << QStringList{"Ремень"}
            << QStringList{"Фильтр масляный", "Фильтр воздушный", "Фильтр топливный", "Прокладка",
                           "Амортизатор"};
        QTest::newRow("current row only")
            << QList<int>{} << 1 << "Подвеска"
            << QStringList{"Фильтр масляный", "Фильтр воздушный", "Фильтр топливный", "Прокладка"}
            << QStringList{"Ремень", "Амортизатор"};
        QTest::newRow("onto the selected category")
            << QList<int>{0, 1} << 2 << "Фильтры"
            << QStringList{"Фильтр масляный", "Фильтр воздушный", "Фильтр топливный", "Прокладка", "Ремень"}
            << QStringList{"Амортизатор"};
    }
    void drops() {
        QFETCH(QList<int>, selectedRows);
        QFETCH(int, currentRow);
        QFETCH(QString, target);
        QFETCH(QStringList, left);
        QFETCH(QStringList, moved);
        auto editor = openEditor();
        // The flag is cleared here so the check below proves the drop set it, even in the case
        // that drops onto the category already shown.
        m_catalogue->listsDirty = false;
        select(*editor, "Фильтры");
        const QStringList before = editor->descriptions();
        QTableView* list = editor->descriptionList();
        list->clearSelection();
        for (int row : selectedRows)
            list->selectionModel()->select(list->model()->index(row, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
        // NoUpdate makes the row current without selecting it, so the current row counts in
        // addition to the selection.
        list->selectionModel()->setCurrentIndex(list->model()->index(currentRow, 0),
                                                QItemSelectionModel::NoUpdate);

        QTreeWidgetItem* onto = node(editor->tree(), target);
        QMimeData mime;
        // The payload is empty, so the rows to move come from the list's selection; the MIME
        // format alone gets the drag accepted.
        mime.setData("application/x-velotrix-descriptions", QByteArray());
        // visualItemRect is in viewport coordinates, which is why every event goes to the
        // viewport.
        const QPoint at = editor->tree()->visualItemRect(onto).center();
        // The events come in the same order as a real drag: enter, then move, then drop. Enter and
        // move must each be accepted.
        QDragEnterEvent enter(at, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(editor->tree()->viewport(), &enter);
        QVERIFY(enter.isAccepted());
        QDragMoveEvent move(at, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(editor->tree()->viewport(), &move);
        QVERIFY(move.isAccepted());
        QDropEvent drop(QPointF(at), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(editor->tree()->viewport(), &drop);

        QCOMPARE(descriptionsOf(3), left);
        QCOMPARE(descriptionsOf(4), moved);
        QVERIFY(m_catalogue->listsDirty);
        // A drop onto the shown category changes nothing. Otherwise the moved rows leave the list,
        // so in the first case five entries become one.
        if (target == "Фильтры")
            QCOMPARE(editor->descriptions(), before);
        else
            QCOMPARE(editor->descriptions().size(), left.size());
        QCOMPARE(editor->statusText(1), QStringLiteral("Описаний: %1").arg(left.size()));
    }

    // Only our own drags are taken.
    void foreignDragRefused() {
        auto editor = openEditor();
        select(*editor, "Фильтры");
        QMimeData mime;
        mime.setText("Фильтр");
        // The target is a real category; only the plain-text MIME data differs from drops.
        const QPoint at = editor->tree()->visualItemRect(node(editor->tree(), "Подвеска")).center();
        QDragEnterEvent enter(at, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(editor->tree()->viewport(), &enter);
        QVERIFY(!enter.isAccepted());
        QDragMoveEvent move(at, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(editor->tree()->viewport(), &move);
        QVERIFY(!move.isAccepted());
        QDropEvent drop(QPointF(at), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(editor->tree()->viewport(), &drop);
        // The refused drop moves nothing, so all five descriptions stay under Фильтры.
        QCOMPARE(descriptionsOf(3).size(), 5);
    }

    // Quotes, guillemets and surrounding spaces are all stored unchanged. A sibling of top
    // categories gets parent 1 and ORD 4, after places 1 to 3. Beside or under a category inside
    // Двигатель, the new one follows Фильтры at ORD 2 under parent 2.
    void newCategory_data() {
        QTest::addColumn<QString>("selected");
        QTest::addColumn<bool>("asChild");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("parentId");
        QTest::addColumn<int>("ord");
        QTest::addColumn<QString>("shape");
        QTest::newRow("beside a top category") << "Подвеска" << false << "Д'Артаньян «тест»" << 1 << 4
                                               << "Двигатель(Фильтры),Подвеска,Пустая,Д'Артаньян «тест»";
        QTest::newRow("under a category") << "Двигатель" << true << "Свечи 'NGK'" << 2 << 2
                                          << "Двигатель(Фильтры,Свечи 'NGK'),Подвеска,Пустая";
        QTest::newRow("beside a subcategory") << "Фильтры" << false << "  пробелы  " << 2 << 2
                                              << "Двигатель(Фильтры,  пробелы  ),Подвеска,Пустая";
    }
    // A new category is stored as typed with the first key of the user's range and the next place among its
    // siblings.
    void newCategory() {
        QFETCH(QString, selected);
        QFETCH(bool, asChild);
        QFETCH(QString, name);
        QFETCH(int, parentId);
        QFETCH(int, ord);
        QFETCH(QString, shape);
        auto editor = openEditor();
        select(*editor, selected);
        m_catalogue->listsDirty = false;
        answerText(name);
        editor->findChild<QAction*>(asChild ? "tbbNewSubcategory" : "tbbNewCategory")->trigger();
        // The fixture has no category in the user's range, so the new one must take
        // kFirstUserCategoryId.
        const QVariantMap id{{"ID", kFirstUserCategoryId}};
        QCOMPARE(categoryName(kFirstUserCategoryId), name);
        QCOMPARE(m_catalogue->connection.scalar("select PARENT_ID from ITREE where ID=:ID", id).toInt(),
                 parentId);
        QCOMPARE(m_catalogue->connection.scalar("select ORD from ITREE where ID=:ID", id).toInt(), ord);
        // The qualifier is needed because the local QString named shape hides the free functions.
        QCOMPARE(::shape(editor->tree()), shape);
        QCOMPARE(editor->selectedCategory(), kFirstUserCategoryId);
        QVERIFY(m_catalogue->listsDirty);

        // The catalogue's editor tree is checked only after close, when it must match the widget.
        editor->close();
        QCOMPARE(::shape(m_catalogue->editorCategoryTree), shape);
    }

    // Names that are empty or only spaces give the emptiness message; 101 characters is one past
    // the 100 allowed.
    void badNames_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty") << ""
                               << "Название категории не может быть пустым.";
        QTest::newRow("spaces") << "   "
                                << "Название категории не может быть пустым.";
        QTest::newRow("too long") << QString(101, QChar(u'я'))
                                  << "Название категории не может быть длиннее 100 символов.";
    }
    void badNames() {
        QFETCH(QString, name);
        QFETCH(QString, message);
        // Created before the editor, so it counts every message box the rename shows.
        ScriptedPrompts prompts;
        auto editor = openEditor();
        select(*editor, "Подвеска");
        answerText(name);
        editor->findChild<QAction*>("tbbRename")->trigger();
        QCOMPARE(prompts.count(), 1);
        QCOMPARE(prompts.last().text, message);
        QCOMPARE(categoryName(4), QStringLiteral("Подвеска"));
    }

    void rename() {
        auto editor = openEditor();
        select(*editor, "Подвеска");
        QString title;
        answerText("Ходовая 'часть'", &title);
        editor->findChild<QAction*>("tbbRename")->trigger();
        QCOMPARE(title, QStringLiteral("Название категории"));
        QCOMPARE(categoryName(4), QStringLiteral("Ходовая 'часть'"));
        QCOMPARE(editor->tree()->currentItem()->text(0), QStringLiteral("Ходовая 'часть'"));
        QCOMPARE(editor->statusText(0), QStringLiteral("Ходовая 'часть'"));

        // A null string makes answerText cancel, which must leave the stored name as it is.
        answerText(QString()); // cancelled: nothing changes
        editor->findChild<QAction*>("tbbRename")->trigger();
        QCOMPARE(categoryName(4), QStringLiteral("Ходовая 'часть'"));
    }

    // parentId is where the contents should end up. In the Нет case it is Подвеска's own ID 4, so
    // the checks find its description and item still in place. Двигатель's parent is the hidden
    // Каталог, so Фильтры rises to the top level.
    void deleteMovesContents_data() {
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("question");
        QTest::addColumn<QString>("shape");
        QTest::addColumn<int>("parentId");
        QTest::newRow("subcategory and descriptions to the parent")
            << "Фильтры"
            << "btnOK"
            << "В категории «Фильтры» подкатегорий — 0, описаний — 5, деталей — 0. Перенести их в категорию "
               "«Двигатель» и удалить категорию «Фильтры»?"
            << "Двигатель,Подвеска,Пустая" << 2;
        QTest::newRow("a top category's contents to the root")
            << "Двигатель"
            << "btnOK"
            << "В категории «Двигатель» подкатегорий — 1, описаний — 0, деталей — 0. Перенести их в "
               "категорию "
               "«Каталог» и удалить категорию «Двигатель»?"
            << "Подвеска,Пустая,Фильтры" << 1;
        QTest::newRow("description and item to the root")
            << "Подвеска"
            << "btnOK"
            << "В категории «Подвеска» подкатегорий — 0, описаний — 1, деталей — 1. Перенести их в категорию "
               "«Каталог» и удалить категорию «Подвеска»?"
            << "Двигатель(Фильтры),Пустая" << 1;
        QTest::newRow("Нет")
            << "Подвеска"
            << "btnCancel"
            << "В категории «Подвеска» подкатегорий — 0, описаний — 1, деталей — 1. Перенести "
               "их в категорию «Каталог» и удалить категорию «Подвеска»?"
            << "Двигатель(Фильтры),Подвеска,Пустая" << 4;
    }
    // A category that holds anything can be emptied into its parent and deleted, so that nothing is orphaned;
    // "Нет" leaves everything where it was.
    void deleteMovesContents() {
        QFETCH(QString, category);
        QFETCH(QString, answer);
        QFETCH(QString, question);
        QFETCH(QString, shape);
        QFETCH(int, parentId);
        // IDs, descriptions, items and children are captured before deleting so they can be found
        // under the parent afterwards.
        const int id =
            m_catalogue->connection.scalar("select ID from ITREE where NAME=:N", {{"N", category}}).toInt();
        const QVariantMap from{{"ID", id}};
        const QStringList descriptions = descriptionsOf(id);
        // group_concat over no rows returns null, so a category without items compares null with
        // null.
        const QVariant items =
            m_catalogue->connection.scalar("select group_concat(ID) from ITEMS where CID=:ID", from);
        const QVariant children =
            m_catalogue->connection.scalar("select group_concat(ID) from ITREE where PARENT_ID=:ID", from);
        auto editor = openEditor();
        select(*editor, category);
        QString asked;
        onNextDialog<QuestionDialog>([&](QuestionDialog& d) {
            asked = d.question();
            d.findChild<QPushButton*>(answer)->click();
        });
        editor->findChild<QAction*>("tbbDelete")->trigger();
        QCOMPARE(asked, question);
        QCOMPARE(::shape(editor->tree()), shape);
        const QVariantMap to{{"ID", parentId}};
        // The name lookup comes back empty exactly when the answer was OK and the row was deleted.
        QCOMPARE(categoryName(id).isEmpty(), answer == "btnOK");
        for (const QString& d : descriptions)
            QVERIFY2(descriptionsOf(parentId).contains(d), qPrintable(d));
        QCOMPARE(m_catalogue->connection.scalar("select group_concat(ID) from ITEMS where CID=:ID", to),
                 items);
        // In the fixture only Двигатель has a child, so children is a single ID that must appear
        // among the parent's children.
        if (!children.isNull())
            QCOMPARE(
                m_catalogue->connection.scalar("select group_concat(ID) from ITREE where PARENT_ID=:ID", to)
                    .toString()
                    .split(',')
                    .contains(children.toString()),
                true);
        editor->close();
        QCOMPARE(::shape(m_catalogue->editorCategoryTree), shape);
    }

    void deleteEmpty_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("deleted");
        QTest::newRow("Да") << "btnOK" << true;
        QTest::newRow("Нет") << "btnCancel" << false;
    }
    // An empty category gets a shorter question with nothing to move, and Нет keeps both the row
    // and its tree item.
    void deleteEmpty() {
        QFETCH(QString, answer);
        QFETCH(bool, deleted);
        auto editor = openEditor();
        select(*editor, "Пустая");
        QString asked;
        onNextDialog<QuestionDialog>([&](QuestionDialog& d) {
            asked = d.question();
            d.findChild<QPushButton*>(answer)->click();
        });
        editor->findChild<QAction*>("tbbDelete")->trigger();
        QCOMPARE(asked, QStringLiteral("Удалить категорию «Пустая»?"));
        QCOMPARE(categoryName(5).isEmpty(), deleted);
        QCOMPARE(node(editor->tree(), "Пустая") == nullptr, deleted);
    }
};

// Builds a GUI application, which the widgets and drag events need.
QTEST_MAIN(TstCategoryEditor)
#include "tst_categoryeditor.moc"
