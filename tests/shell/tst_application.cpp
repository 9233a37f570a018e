#include "support/ScriptedPrompts.h"

#include "platform/db/Error.h"
#include "shell/Application.h"

#include <QtTest>

namespace {

// Throws from its event handler, as a command whose statement fails does.
class Throwing : public QObject {
public:
    int handled = 0;
    bool event(QEvent* e) override {
        if (e->type() != QEvent::User)
            return QObject::event(e);
        ++handled;
        throw db::Error(QStringLiteral("database is locked"));
    }
};

} // namespace

class TstApplication : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A display name set on the application is appended by the window system to every title
    // ("Корзина — Velotrix 4.2"); unset, it falls back to the application name.
    void noDisplayNameAppendedToTitles() {
        QCOMPARE(QGuiApplication::applicationDisplayName(), QStringLiteral("velotrix"));
    }

    // Every window takes the application's own icon, drawn from its SVG at any size.
    void applicationIcon() {
        const QIcon icon = QApplication::windowIcon();
        QVERIFY(!icon.isNull());
        const QImage image = icon.pixmap(QSize(48, 48)).toImage();
        QCOMPARE(image.size(), QSize(48, 48));
        QVERIFY(image.pixelColor(24, 24).alpha() > 0);
        QCOMPARE(image.pixelColor(0, 0).alpha(), 0); // rounded corner
    }

    void escapedExceptionGoesToTheStandardErrorBox() {
        ScriptedPrompts prompts;
        Throwing target;
        QEvent sent(QEvent::User);
        QCoreApplication::sendEvent(&target, &sent);
        QCoreApplication::postEvent(&target, new QEvent(QEvent::User));
        QCoreApplication::processEvents();
        QCOMPARE(target.handled, 2);
        QCOMPARE(prompts.count(), 2);
        QCOMPARE(prompts.last().text, QStringLiteral("database is locked"));
        QCOMPARE(prompts.last().caption, QStringLiteral("Velotrix"));
        QCOMPARE(prompts.last().icon, Prompts::Icon::Error);
    }
};

int main(int argc, char** argv) {
    Application app(argc, argv);
    TstApplication test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_application.moc"
