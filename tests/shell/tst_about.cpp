/*
 * Tests AboutDialog on its own: its title, window flags and size, and that each shown label fits
 * its whole text inside the dialog. It also covers the link label's hover look and what a click on
 * the link does, with a browser and without one. distributorWebAddress() must read the address
 * from the home's config file and fall back to a default when the file is absent, lacks the key or
 * is damaged. OK and Esc must both close the dialog and delete it.
 */
#include "support/RecordingDesktop.h"
#include "support/ScriptedPrompts.h"
#include "support/TestHome.h"

#include "catalogue/AppConfig.h"
#include "shell/AboutDialog.h"

#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QtTest>

class TstAbout : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void window() {
        AboutDialog about(QStringLiteral("https://shop.example.org/"));
        QCOMPARE(about.windowTitle(), QStringLiteral("О программе -Таблица кроссировок автозапчастей"));
        // Only lower bounds are checked, so a layout that grows with the platform's fonts still
        // passes.
        QVERIFY(about.width() >= 476 && about.height() >= 289);
        QVERIFY(about.windowFlags() & Qt::WindowStaysOnTopHint);
        // With no close button and no modality, OK and Esc are the ways out that the last test
        // exercises.
        QVERIFY(!(about.windowFlags() & Qt::WindowCloseButtonHint));
        QVERIFY(!about.isModal());
        QStringList texts;
        for (const QLabel* label : about.findChildren<QLabel*>())
            texts << label->text();
        // Each fragment must equal one label's whole text; QStringList::contains compares whole
        // elements, not substrings.
        for (const char* expected : {"Velotrix", "Версия 4.2", "Автоматизированный программный продукт",
                                     "2010", "https://shop.example.org/"})
            QVERIFY2(texts.contains(QString::fromUtf8(expected)), expected);
    }

    // Every text is shown whole, at the fonts the platform has.
    void labelsShowWholeTexts() {
        AboutDialog about(QStringLiteral("https://shop.example.org/"));
        about.show();
        QVERIFY(QTest::qWaitForWindowExposed(&about));
        const QList<QLabel*> labels = about.findChildren<QLabel*>();
        // At least seven labels are expected. An empty label is named by its object name in
        // failure messages.
        QVERIFY(labels.size() >= 7);
        for (const QLabel* label : labels) {
            const QSize shown = label->size();
            const QString name = label->text().isEmpty() ? label->objectName() : label->text();
            // A wrapped label is judged by the height it needs at its current width, an unwrapped
            // one by its size hint in both directions. Either way its rectangle, mapped into
            // dialog coordinates, must lie inside the dialog.
            if (label->wordWrap()) {
                QVERIFY2(label->heightForWidth(shown.width()) <= shown.height(), qPrintable(name));
            } else {
                QVERIFY2(label->sizeHint().width() <= shown.width(), qPrintable(name));
                QVERIFY2(label->sizeHint().height() <= shown.height(), qPrintable(name));
            }
            QVERIFY2(about.rect().contains(QRect(label->mapTo(&about, QPoint()), shown)), qPrintable(name));
        }
    }

    void linkLightsUpUnderTheMouse() {
        AboutDialog about(QStringLiteral("https://shop.example.org/"));
        const QColor plain = about.palette().color(QPalette::WindowText);
        // Enter and Leave are sent directly, so the dialog need not be shown. Leave must restore
        // the plain colour taken from the dialog's palette and drop the underline.
        QEvent enter(QEvent::Enter);
        QCoreApplication::sendEvent(about.urlLabel, &enter);
        QCOMPARE(about.urlLabel->palette().color(QPalette::WindowText), QColor(Qt::blue));
        QVERIFY(about.urlLabel->font().underline());
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(about.urlLabel, &leave);
        QCOMPARE(about.urlLabel->palette().color(QPalette::WindowText), plain);
        QVERIFY(!about.urlLabel->font().underline());
    }

    void linkOpensTheConfiguredAddress() {
        TestHome home;
        {
            // The inner scope closes the file, so its contents are on disk before
            // distributorWebAddress() reads them.
            QFile ini(appConfigPath(home.path()));
            QVERIFY(ini.open(QIODevice::WriteOnly));
            ini.write("[Distributor]\nWebAddress=https://shop.example.org/catalog\n");
        }
        RecordingDesktop desktop;
        AboutDialog about(distributorWebAddress(home.path()));
        about.show();
        QVERIFY(QTest::qWaitForWindowExposed(&about));
        // Only the left button opens the address. The right click after it must leave the recorded
        // count at one.
        QTest::mouseClick(about.urlLabel, Qt::LeftButton);
        QCOMPARE(desktop.urls(), (QList<QUrl>{QUrl(QStringLiteral("https://shop.example.org/catalog"))}));
        QTest::mouseClick(about.urlLabel, Qt::RightButton);
        QCOMPARE(desktop.urls().size(), 1);
    }

    // Without a browser the user is told so and given the address.
    void linkWithoutBrowserGivesTheAddress() {
        ScriptedPrompts prompts;
        // With false, no browser is available. The click must end in exactly one prompt whose text
        // ends with the address, so the user can open it by hand.
        RecordingDesktop desktop(false);
        AboutDialog about(QStringLiteral("https://shop.example.org/catalog"));
        about.show();
        QVERIFY(QTest::qWaitForWindowExposed(&about));
        QTest::mouseClick(about.urlLabel, Qt::LeftButton);
        QCOMPARE(prompts.count(), 1);
        QCOMPARE(prompts.last().text,
                 QStringLiteral("Не найден браузер. Откройте адрес сами: https://shop.example.org/catalog"));
    }

    void webAddressDefaults_data() {
        QTest::addColumn<QByteArray>("ini");
        QTest::newRow("no file") << QByteArray();
        QTest::newRow("no key") << QByteArray("[Distributor]\nHost=ftp.example.org\n");
        // Bytes that form no valid section or key; reading must still give the default.
        QTest::newRow("damaged") << QByteArray("\x01\x02[[[=\n\xff\xfe");
    }
    void webAddressDefaults() {
        QFETCH(QByteArray, ini);
        TestHome home;
        // Only the "no file" row has a null array and writes nothing; the other rows write their
        // bytes as the config file.
        if (!ini.isNull()) {
            QFile f(appConfigPath(home.path()));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(ini);
        }
        QCOMPARE(distributorWebAddress(home.path()), QStringLiteral("https://velotrix.example/"));
    }

    void okAndEscCloseAndFree_data() {
        QTest::addColumn<bool>("byEsc");
        QTest::newRow("OK") << false;
        QTest::newRow("Esc") << true;
    }
    void okAndEscCloseAndFree() {
        QFETCH(bool, byEsc);
        // The test never deletes the dialog. The QPointer turns null only when the dialog deletes
        // itself after closing, which QTRY_VERIFY polls for.
        QPointer<AboutDialog> about = new AboutDialog(QStringLiteral("https://shop.example.org/"));
        about->show();
        QVERIFY(QTest::qWaitForWindowExposed(about));
        if (byEsc)
            QTest::keyClick(about, Qt::Key_Escape);
        else
            about->okButton->click();
        QTRY_VERIFY(!about);
    }
};

QTEST_MAIN(TstAbout)
#include "tst_about.moc"
