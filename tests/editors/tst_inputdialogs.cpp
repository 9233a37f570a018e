/*
 * Qt Test suite for TextInputDialog and QuestionDialog. It checks their names, captions and button
 * texts, and drives each dialog through a handler that onNextDialog registers before the static
 * ask call shows it. The tests then compare the value ask returns, and for text input the string
 * it writes back.
 */
#include "editors/ui/QuestionDialog.h"
#include "editors/ui/TextInputDialog.h"

#include "support/DialogDriver.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

class TstInputDialogs : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void textDialogShowsTitle() {
        // The title also becomes the label text, and the second argument the initial text of the
        // "info" edit.
        TextInputDialog d("Ввод шаблона", "фильтр");
        QCOMPARE(d.objectName(), QStringLiteral("TfrmInputStr"));
        QCOMPARE(d.windowTitle(), QStringLiteral("Ввод шаблона"));
        QCOMPARE(d.findChild<QLabel*>("text")->text(), QStringLiteral("Ввод шаблона"));
        QCOMPARE(d.findChild<QLineEdit*>("info")->text(), QStringLiteral("фильтр"));
        QCOMPARE(d.findChild<QPushButton*>("btnOK")->text(), QStringLiteral("OK"));
        QCOMPARE(d.findChild<QPushButton*>("btnCancel")->text(), QStringLiteral("Отмена"));
    }

    // F2 and Enter accept and write the edited text back; Esc rejects and leaves the caller's
    // string as "старый".
    void textDialogKeys_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("result");
        QTest::newRow("F2") << int(Qt::Key_F2) << true << "новый";
        QTest::newRow("Enter") << int(Qt::Key_Return) << true << "новый";
        QTest::newRow("Esc") << int(Qt::Key_Escape) << false << "старый";
    }
    void textDialogKeys() {
        QFETCH(int, key);
        QFETCH(bool, accepted);
        QFETCH(QString, result);
        bool focused = false;
        onNextDialog<TextInputDialog>([&](TextInputDialog& d) {
            QVERIFY(QTest::qWaitForWindowActive(&d));
            // Records whether the edit holds focus once the dialog is active.
            focused = d.focusWidget() == d.edit();
            d.edit()->setText("новый");
            QTest::keyClick(d.edit(), Qt::Key(key));
        });
        QString text = "старый";
        // ask takes the string by reference and returns whether the dialog was accepted.
        QCOMPARE(TextInputDialog::ask("Название", text, nullptr), accepted);
        QCOMPARE(text, result);
        QVERIFY(focused);
    }

    // Enter and Esc answer Yes and No like the buttons, while closing the window gives the
    // separate Closed result.
    void questionAnswers_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("answer");
        QTest::newRow("Да") << "btnOK" << int(QuestionDialog::Yes);
        QTest::newRow("Нет") << "btnCancel" << int(QuestionDialog::No);
        QTest::newRow("Enter") << "Enter" << int(QuestionDialog::Yes);
        QTest::newRow("Esc") << "Esc" << int(QuestionDialog::No);
        QTest::newRow("window closed") << "close" << int(QuestionDialog::Closed);
    }
    void questionAnswers() {
        QFETCH(QString, how);
        QFETCH(int, answer);
        QString caption;
        QString buttons;
        onNextDialog<QuestionDialog>([&](QuestionDialog& d) {
            caption = d.windowTitle();
            buttons = d.findChild<QPushButton*>("btnOK")->text() + "/" +
                      d.findChild<QPushButton*>("btnCancel")->text();
            QVERIFY(d.findChild<QLabel*>("Question")->alignment() & Qt::AlignHCenter);
            if (how == "Enter" || how == "Esc") {
                QVERIFY(QTest::qWaitForWindowActive(&d));
                QTest::keyClick(&d, how == "Enter" ? Qt::Key_Return : Qt::Key_Escape);
            } else if (how == "close") {
                d.close();
            } else {
                d.findChild<QPushButton*>(how)->click();
            }
        });
        QCOMPARE(int(QuestionDialog::ask("Сохранить изменения ?", nullptr)), answer);
        QCOMPARE(caption, QStringLiteral("Вопрос"));
        QCOMPARE(buttons, QStringLiteral("Да/Нет"));
    }
};

QTEST_MAIN(TstInputDialogs)
#include "tst_inputdialogs.moc"
