/*
 * Qt Test suite that drives CrossReferenceEditor against a small catalogue rebuilt for every test.
 * init seeds a fresh home database with two producers, six items and three stored pairs, then
 * opens a Catalogue and a BasketShell on it. Each test opens an editor, waits for loading to
 * finish, loads an item and adds candidates through the helper methods, then checks the grids, the
 * editor's edit state and the exchange table as read back by pairs(). Answers to question dialogs
 * are scripted with onNextDialog before the action that raises the dialog.
 */
#include "support/BasketShell.h"
#include "support/CatalogueBuilder.h"
#include "support/DialogDriver.h"
#include "support/ScriptedPrompts.h"
#include "support/TestHome.h"

#include "catalogue/Catalogue.h"
#include "editors/ui/CrossReferenceEditor.h"
#include "editors/ui/QuestionDialog.h"
#include "platform/db/Query.h"
#include "platform/ui/DataGrid.h"
#include "shell/MainWindow.h"
#include "shell/ShellWindows.h"

#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>

#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>

namespace {

// Reads the named field of every DataGrid row as a string, in row order; an empty grid yields an
// empty list.
QStringList column(const DataGrid* grid, const QString& field) {
    QStringList out;
    for (int r = 0; r < grid->rowCount(); ++r)
        out << grid->value(r, field).toString();
    return out;
}

// "number producer" per row of a string grid; a blank row reads as "".
QStringList rows(const QTableWidget* grid) {
    QStringList out;
    for (int r = 0; r < grid->rowCount(); ++r) {
        const QTableWidgetItem* num = grid->item(r, 0);
        const QTableWidgetItem* name = grid->item(r, 1);
        // A row whose first cell has no item reads as an empty string; otherwise the text of the
        // first and second cells is joined with a space.
        out << (num ? num->text() + " " + name->text() : QString());
    }
    return out;
}

// Index of the first row whose "num" equals the number, or -1 when no row has it (the not-found
// result of indexOf).
int rowOf(const DataGrid* grid, const QString& num) {
    return int(column(grid, "num").indexOf(num));
}

// The same lookup for a string grid, skipping rows whose first cell has no item; returns -1 when
// nothing matches.
int rowOf(const QTableWidget* grid, const QString& num) {
    for (int r = 0; r < grid->rowCount(); ++r) {
        if (grid->item(r, 0) && grid->item(r, 0)->text() == num)
            return r;
    }
    return -1;
}

} // namespace

class TstCrossReferenceEditor : public QObject {
    Q_OBJECT

    std::unique_ptr<TestHome> m_home;
    // Created in init and released in cleanup, so every test starts on a freshly seeded database.
    std::unique_ptr<Catalogue> m_catalogue;
    std::unique_ptr<BasketShell> m_shell;

    // Builds an editor on the shell and blocks until its initial load is done, so callers see
    // filled grids.
    std::unique_ptr<CrossReferenceEditor> openEditor() {
        auto editor = std::make_unique<CrossReferenceEditor>(*m_shell);
        // QTRY_VERIFY returns plainly on failure, which cannot compile in a function returning a
        // unique_ptr; the immediately invoked lambda gives the macro a void function to return
        // from.
        [&] { QTRY_VERIFY(!editor->isLoading()); }();
        return editor;
    }

    // Setting the text starts a reload; waiting for isLoading to clear lets the assertions see the
    // filtered grids.
    void filter(QLineEdit* edit, const QString& text, CrossReferenceEditor& editor) {
        edit->setText(text);
        QTRY_VERIFY(!editor.isLoading());
    }

    // Makes the row with this number current and loads that item explicitly; QVERIFY2 reports the
    // number when it is not listed.
    void choose(CrossReferenceEditor& editor, const QString& num) {
        const int row = rowOf(editor.itemGrid(), num);
        QVERIFY2(row >= 0, qPrintable(num));
        editor.itemGrid()->setCurrentRow(row);
        editor.loadCurrentItem();
    }

    // Makes the candidate row current and adds it to the loaded item's analogs.
    void pickCandidate(CrossReferenceEditor& editor, const QString& num) {
        const int row = rowOf(editor.candidateGrid(), num);
        QVERIFY2(row >= 0, qPrintable(num));
        editor.candidateGrid()->setCurrentRow(row);
        editor.addCandidate();
    }

    // Pairs as "a-b" in the orientation stored, by key.
    QStringList pairs() {
        // Ordering by ID keeps insertion order, so a newly applied pair appears last; applyWrites
        // expects "10-11" after "10-14".
        db::Query q(m_catalogue->connection, "select iid_1, iid_2 from exchange order by ID");
        q.open();
        QStringList out;
        for (; !q.eof(); q.next())
            out << QString::number(q.field(0).asInt()) + "-" + QString::number(q.field(1).asInt());
        return out;
    }

private Q_SLOTS:
    void init() {
        m_home = std::make_unique<TestHome>();
        m_home->createCatalogue();
        {
            db::Connection conn;
            conn.open(m_home->dbPath());
            // The stored pairs in ID order are 10-12, 13-10 and 10-14, the unchanged state that
            // later tests compare against.
            CatalogueBuilder(conn)
                .producer(1, "Алтера")
                .producer(2, "Нордмаш")
                .itemOf(10, "AB-100", 1)
                .itemOf(11, "AB-101", 1)
                .itemOf(12, "AB-200", 2)
                .itemOf(13, "CD-300", 2)
                .itemOf(14, "AB-999", 99) // its producer is not listed
                .itemOf(15, "CD-400", 1)
                .pair(10, 12)
                .pair(13, 10) // the reverse orientation
                .pair(10, 14);
        }
        m_catalogue = std::make_unique<Catalogue>(m_home->path());
        m_shell = std::make_unique<BasketShell>(*m_catalogue);
    }
    // Releases in reverse order of creation, since the shell was built on the catalogue and the
    // catalogue on the home path.
    void cleanup() {
        m_shell.reset();
        m_catalogue.reset();
        m_home.reset();
    }

    // Both lists start with every item of a listed producer, by number.
    void opensWithWholeCatalogue() {
        auto editor = openEditor();
        QCOMPARE(editor->objectName(), QStringLiteral("TfrmEditCrossData"));
        QCOMPARE(editor->windowTitle(), QStringLiteral("Редактор кроссировок"));
        const QStringList all = {"AB-100", "AB-101", "AB-200", "CD-300", "CD-400"};
        QCOMPARE(column(editor->itemGrid(), "num"), all);
        QCOMPARE(column(editor->candidateGrid(), "num"), all);
        QCOMPARE(column(editor->itemGrid(), "name"),
                 (QStringList{"Алтера", "Алтера", "Нордмаш", "Нордмаш", "Алтера"}));
        // An empty string grid still shows one blank row, so rows() returns a single "".
        QCOMPARE(rows(editor->analogGrid()), QStringList{""});
        QCOMPARE(rows(editor->removalGrid()), QStringList{""});
        // 0 means no item has been loaded yet.
        QCOMPARE(editor->edit().currentId(), 0);
    }

    // The same text goes into both filter edits; "left" is the item grid and "right" the candidate
    // grid.
    void filters_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("left");
        QTest::addColumn<QStringList>("right");
        QTest::newRow("prefix") << "AB" << QStringList{"AB-100", "AB-101", "AB-200"}
                                << QStringList{"AB-100", "AB-101", "AB-200"};
        QTest::newRow("inside, other case")
            << "b-1" << QStringList{"AB-100", "AB-101"} << QStringList{"AB-100", "AB-101"};
        // A quote in the text is expected to give two empty lists.
        QTest::newRow("apostrophe") << "AB'" << QStringList{} << QStringList{};
        // Typed with blanks and Cyrillic look-alikes, as numbers are copied from invoices.
        QTest::newRow("separators and look-alikes")
            << "ав 10" << QStringList{"AB-100", "AB-101"} << QStringList{"AB-100", "AB-101"};
        // The % is kept as a wildcard, so "cd%00" matches CD-300 and CD-400.
        QTest::newRow("LIKE wildcard kept")
            << "cd%00" << QStringList{"CD-300", "CD-400"} << QStringList{"CD-300", "CD-400"};
        // One character: the left list stays, the right one closes.
        QTest::newRow("one character")
            << "C" << QStringList{"AB-100", "AB-101", "AB-200", "CD-300", "CD-400"} << QStringList{};
    }
    void filters() {
        QFETCH(QString, text);
        QFETCH(QStringList, left);
        QFETCH(QStringList, right);
        auto editor = openEditor();
        filter(editor->numberEdit(), text, *editor);
        filter(editor->candidateNumberEdit(), text, *editor);
        QCOMPARE(column(editor->itemGrid(), "num"), left);
        QCOMPARE(column(editor->candidateGrid(), "num"), right);
    }

    // The direct analogs in both orientations, by producer; the one of an unlisted producer is left out.
    void loadsDirectAnalogs() {
        auto editor = openEditor();
        choose(*editor, "AB-100");
        QCOMPARE(editor->edit().currentId(), 10);
        // AB-100 (id 10) pairs with 12 through 10-12 and with 13 through the reversed 13-10; item
        // 14 pairs with it too but is left out because its producer 99 is not listed.
        QCOMPARE(rows(editor->analogGrid()), (QStringList{"AB-200 Нордмаш", "CD-300 Нордмаш"}));
        // The hidden third column holds the analog's id, 12 for AB-200.
        QCOMPARE(editor->analogGrid()->item(0, 2)->text(), QStringLiteral("12"));
        QVERIFY(editor->analogGrid()->isColumnHidden(2));
        // Status panel 0 shows the loaded item's producer and panel 1 its number.
        QCOMPARE(editor->statusText(0), QStringLiteral("Алтера"));
        QCOMPARE(editor->statusText(1), QStringLiteral("AB-100"));
    }

    // A one-character filter still drops the pending lists.
    void oneCharacterFilterEmptiesLists() {
        auto editor = openEditor();
        choose(*editor, "AB-100");
        // Adding a candidate and marking row 0 makes both pending lists non-empty before the
        // filter changes.
        pickCandidate(*editor, "CD-400");
        editor->analogGrid()->selectRow(0);
        editor->markSelected();
        QCOMPARE(editor->edit().removals().size(), size_t(1));
        filter(editor->numberEdit(), "A", *editor);
        QCOMPARE(rows(editor->analogGrid()), QStringList{""});
        QCOMPARE(rows(editor->removalGrid()), QStringList{""});
        QVERIFY(editor->edit().analogs().empty());
        QVERIFY(editor->edit().removals().empty());
        QCOMPARE(column(editor->itemGrid(), "num").size(), 5);
    }

    // Expected analog rows and modified flag after adding the candidate to AB-100. Adding the item
    // itself or an existing analog changes nothing.
    void adding_data() {
        QTest::addColumn<QString>("candidate");
        QTest::addColumn<QStringList>("analogs");
        QTest::addColumn<bool>("modified");
        QTest::newRow("new item") << "CD-400"
                                  << QStringList{"AB-200 Нордмаш", "CD-300 Нордмаш", "CD-400 Алтера"} << true;
        QTest::newRow("the item itself")
            << "AB-100" << QStringList{"AB-200 Нордмаш", "CD-300 Нордмаш"} << false;
        QTest::newRow("already an analog")
            << "AB-200" << QStringList{"AB-200 Нордмаш", "CD-300 Нордмаш"} << false;
        // adding() first marks CD-300 for removal; picking it as a candidate then leaves it out of
        // the analogs, and the flag is true because of the mark.
        QTest::newRow("marked for removal") << "CD-300" << QStringList{"AB-200 Нордмаш"} << true;
    }
    void adding() {
        QFETCH(QString, candidate);
        QFETCH(QStringList, analogs);
        QFETCH(bool, modified);
        auto editor = openEditor();
        choose(*editor, "AB-100");
        // Only this row marks an analog before picking, and it finds the row by number rather than
        // by position.
        if (QTest::currentDataTag() == QByteArray("marked for removal")) {
            editor->analogGrid()->selectRow(rowOf(editor->analogGrid(), "CD-300"));
            editor->markSelected();
        }
        pickCandidate(*editor, candidate);
        QCOMPARE(rows(editor->analogGrid()), analogs);
        QCOMPARE(editor->edit().isModified(), modified);
    }

    // Marked, then taken back: the analog returns at the end; the change still counts.
    void markAndTakeBack() {
        auto editor = openEditor();
        choose(*editor, "AB-100");
        editor->analogGrid()->selectRow(0);
        // Return in the analog grid marks the selected row, just as markSelected does.
        QTest::keyClick(editor->analogGrid(), Qt::Key_Return);
        QCOMPARE(rows(editor->analogGrid()), QStringList{"CD-300 Нордмаш"});
        QCOMPARE(rows(editor->removalGrid()), QStringList{"AB-200 Нордмаш"});
        QVERIFY(editor->edit().isModified());

        editor->removalGrid()->selectRow(0);
        // Button5 takes the selected removal back; the analog goes to the end of the list rather
        // than to its old place.
        editor->findChild<QPushButton*>("Button5")->click();
        QCOMPARE(rows(editor->analogGrid()), (QStringList{"CD-300 Нордмаш", "AB-200 Нордмаш"}));
        QCOMPARE(rows(editor->removalGrid()), QStringList{""});
        QVERIFY(editor->edit().isModified());
        // Nothing has been applied, so the stored pairs are untouched.
        QCOMPARE(pairs(), (QStringList{"10-12", "13-10", "10-14"}));
    }

    // Apply adds the new pair, removes the one stored in reverse and lists the result again.
    void applyWrites() {
        auto editor = openEditor();
        m_catalogue->listsDirty = false;
        choose(*editor, "AB-100");
        pickCandidate(*editor, "AB-101");
        editor->analogGrid()->selectRow(rowOf(editor->analogGrid(), "CD-300"));
        editor->markSelected();
        // Button3 applies both the new pair 10-11 and the removal of CD-300.
        editor->findChild<QPushButton*>("Button3")->click();
        // 13-10 is deleted even though it is stored with the loaded item second, and 10-11 gets
        // the newest ID.
        QCOMPARE(pairs(), (QStringList{"10-12", "10-14", "10-11"}));
        QVERIFY(!editor->edit().isModified());
        QVERIFY(m_catalogue->listsDirty);
        QCOMPARE(rows(editor->analogGrid()), (QStringList{"AB-101 Алтера", "AB-200 Нордмаш"}));
        QCOMPARE(rows(editor->removalGrid()), QStringList{""});
    }

    // A failing write leaves every pair as it was and says so.
    void failedApplyRollsBack() {
        m_catalogue->connection.execute(
            "create trigger refuse before delete on exchange begin select raise(abort, 'refused'); end");
        // Captures the prompts the editor shows; exactly one, an error, is expected.
        ScriptedPrompts prompts;
        auto editor = openEditor();
        choose(*editor, "AB-100");
        pickCandidate(*editor, "AB-101");
        editor->analogGrid()->selectRow(rowOf(editor->analogGrid(), "CD-300"));
        editor->markSelected();
        editor->findChild<QPushButton*>("Button3")->click();
        QCOMPARE(prompts.count(), 1);
        QCOMPARE(prompts.last().icon, Prompts::Icon::Error);
        QCOMPARE(pairs(), (QStringList{"10-12", "13-10", "10-14"}));
        // No transaction may be left open after the failure.
        QVERIFY(!m_catalogue->connection.inTransaction());
    }

    // "Отмена" lists the stored analogs again.
    void cancelReloads() {
        auto editor = openEditor();
        choose(*editor, "AB-100");
        pickCandidate(*editor, "AB-101");
        // Button4 discards the pending AB-101 and lists the stored analogs again.
        editor->findChild<QPushButton*>("Button4")->click();
        QCOMPARE(rows(editor->analogGrid()), (QStringList{"AB-200 Нордмаш", "CD-300 Нордмаш"}));
        QCOMPARE(pairs(), (QStringList{"10-12", "13-10", "10-14"}));
    }

    // btnOK saves the pending CD-400 (id 15) as pair 10-15 and closes, and btnCancel closes
    // without saving. btnAbort, or closing the question window, keeps the editor open with its
    // changes.
    void closeQuestion_data() {
        QTest::addColumn<QString>("answer"); // button name, or "" to close the question's window
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<bool>("closes");
        QTest::newRow("Да") << "btnOK" << QStringList{"10-12", "13-10", "10-14", "10-15"} << true;
        QTest::newRow("Нет") << "btnCancel" << QStringList{"10-12", "13-10", "10-14"} << true;
        QTest::newRow("Отмена") << "btnAbort" << QStringList{"10-12", "13-10", "10-14"} << false;
        QTest::newRow("closed") << "" << QStringList{"10-12", "13-10", "10-14"} << false;
    }
    // Called off, the close keeps the editor and its unapplied changes.
    void closeQuestion() {
        QFETCH(QString, answer);
        QFETCH(QStringList, stored);
        QFETCH(bool, closes);
        auto editor = openEditor();
        editor->show();
        choose(*editor, "AB-100");
        pickCandidate(*editor, "CD-400");
        QString asked;
        // Registered before close(), which raises the question.
        onNextDialog<QuestionDialog>([&](QuestionDialog& d) {
            asked = d.question();
            if (answer.isEmpty())
                d.close();
            else
                d.findChild<QPushButton*>(answer)->click();
        });
        QCOMPARE(editor->close(), closes);
        QCOMPARE(asked, QStringLiteral("Сохранить изменения ?"));
        QCOMPARE(pairs(), stored);
        QCOMPARE(editor->isVisible(), !closes);
        QCOMPARE(editor->edit().isModified(), !closes);
        if (!closes)
            QCOMPARE(rows(editor->analogGrid()),
                     (QStringList{"AB-200 Нордмаш", "CD-300 Нордмаш", "CD-400 Алтера"}));
    }

    // "edited" is the id of the item loaded after the answer: 11 (AB-101, the next row, which has
    // no analogs) when the move goes ahead, and 10 when Отмена keeps AB-100.
    void arrowKeyAsksFirst_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<int>("edited");
        QTest::addColumn<QStringList>("analogs");
        QTest::newRow("Применить") << "btnOK" << QStringList{"10-12", "13-10", "10-14", "10-15"} << 11
                                   << QStringList{""};
        QTest::newRow("Не применять")
            << "btnCancel" << QStringList{"10-12", "13-10", "10-14"} << 11 << QStringList{""};
        QTest::newRow("Отмена") << "btnAbort" << QStringList{"10-12", "13-10", "10-14"} << 10
                                << QStringList{"AB-200 Нордмаш", "CD-300 Нордмаш", "CD-400 Алтера"};
    }
    // Moving to another item in "Детали:" with the keyboard does not drop unapplied changes unasked.
    void arrowKeyAsksFirst() {
        QFETCH(QString, answer);
        QFETCH(QStringList, stored);
        QFETCH(int, edited);
        QFETCH(QStringList, analogs);
        auto editor = openEditor();
        editor->show();
        // The window must be active for the key click to reach the focused list.
        QVERIFY(QTest::qWaitForWindowActive(editor.get()));
        choose(*editor, "AB-100");
        pickCandidate(*editor, "CD-400");
        QAbstractItemView* list = editor->itemGrid()->view();
        list->setFocus();
        QTRY_VERIFY(list->hasFocus());
        QString asked, buttons;
        onNextDialog<QuestionDialog>([&](QuestionDialog& d) {
            asked = d.question();
            for (const char* name : {"btnOK", "btnCancel", "btnAbort"})
                buttons += d.findChild<QPushButton*>(name)->text() + "/";
            d.findChild<QPushButton*>(answer)->click();
        });
        // Down moves toward AB-101, and the pending CD-400 on AB-100 raises the three-button
        // question first.
        QTest::keyClick(list, Qt::Key_Down);
        QCOMPARE(asked, QStringLiteral("Изменения замен детали AB-100 не применены. Применить их?"));
        QCOMPARE(buttons, QStringLiteral("Применить/Не применять/Отмена/"));
        QCOMPARE(pairs(), stored);
        QCOMPARE(editor->edit().currentId(), edited);
        QCOMPARE(rows(editor->analogGrid()), analogs);
        // After Отмена the current row goes back to AB-100 as well, not only the loaded item.
        QCOMPARE(editor->itemGrid()->value(editor->itemGrid()->currentRow(), "id").toInt(), edited);
    }

    // The main window's editor commands are shown and enabled and keep one editor of each kind.
    void commandsOpenOneEditorEach_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("window");
        QTest::newRow("cross-references") << "Act_EditCross"
                                          << "TfrmEditCrossData";
        QTest::newRow("categories") << "Act_EditCat"
                                    << "TfrmEditCat";
    }
    void commandsOpenOneEditorEach() {
        QFETCH(QString, command);
        QFETCH(QString, window);
        // Built with the standard shell windows so both editor commands exist.
        MainWindow main(*m_catalogue, standardShellWindows());
        QAction* action = main.findChild<QAction*>(command);
        QVERIFY(action->isEnabled());
        QVERIFY(action->isVisible());
        // Triggered twice; the second trigger must not add a second sub-window with the same
        // object name.
        action->trigger();
        action->trigger();
        QMdiArea* area = main.mdiArea();
        int editors = 0;
        for (QMdiSubWindow* sub : area->subWindowList())
            editors += sub->widget() && sub->widget()->objectName() == window ? 1 : 0;
        QCOMPARE(editors, 1);
    }

    // Without changes closing asks nothing.
    void closeWithoutChanges() {
        auto editor = openEditor();
        choose(*editor, "AB-100");
        bool asked = false;
        onNextDialog<QuestionDialog>([&](QuestionDialog&) { asked = true; });
        editor->close();
        // Processes pending events so that a question raised after close() returns would still be
        // recorded.
        QTest::qWait(0);
        QVERIFY(!asked);
    }
};

// QTEST_MAIN supplies main(); the .moc include is needed because the Q_OBJECT class is declared in
// this .cpp.
QTEST_MAIN(TstCrossReferenceEditor)
#include "tst_crossrefeditor.moc"
