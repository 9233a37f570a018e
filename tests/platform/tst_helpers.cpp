/*
 * Tests the rounding helpers, hasDigit and the prompt layer. The rounding and digit checks are
 * table-driven: each _data slot lists inputs and expected results, and the slot of the same name
 * checks one row at a time. The prompt tests create a ScriptedPrompts, which stands in as
 * Prompts::instance() while it is alive and so also receives every showError call; they then check
 * the recorded text, caption, icon and buttons. The last two tests install no prompts, so the
 * default prompts write to stderr, and StderrCapture redirects that stream into a temporary file
 * for comparison.
 */
#include "support/ScriptedPrompts.h"

#include "platform/desktop/Prompts.h"
#include "platform/text/Rounding.h"

#include <QTemporaryFile>
#include <QtTest>
#include <climits>
#include <cstdio>
#include <unistd.h>

namespace {

// Sends stderr to a temporary file while alive; text() flushes and reads it.
class StderrCapture {
public:
    // The stdio buffer is flushed before the swap so that earlier stderr output is not written
    // into the capture file. The real stream is kept with dup so restore() can put it back.
    StderrCapture() {
        m_file.open();
        std::fflush(stderr);
        m_saved = ::dup(STDERR_FILENO);
        ::dup2(m_file.handle(), STDERR_FILENO);
    }
    ~StderrCapture() { restore(); }

    // The stream is restored first: that flushes buffered text into the file and sends later
    // output back to the real stderr. The read then starts again from the beginning of the file.
    QByteArray text() {
        restore();
        m_file.seek(0);
        return m_file.readAll();
    }

private:
    // text() calls this, and so does the destructor. The m_saved guard makes the second call do
    // nothing. Without it the destructor would dup2 a descriptor that is already closed.
    void restore() {
        if (m_saved < 0)
            return;
        std::fflush(stderr);
        ::dup2(m_saved, STDERR_FILENO);
        ::close(m_saved);
        m_saved = -1;
    }

    QTemporaryFile m_file;
    // -1 means no stderr is redirected, either because none was saved or because it has already
    // been restored.
    int m_saved = -1;
};

} // namespace

class TstHelpers : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Ties round up, so 2.5 becomes 3 and 0.5 becomes 1. Out-of-range results clamp to the int
    // limits instead of wrapping.
    void roundHalfUp_data() {
        QTest::addColumn<double>("x");
        QTest::addColumn<int>("result");
        QTest::newRow("zero") << 0.0 << 0;
        QTest::newRow("below half") << 2.49 << 2;
        QTest::newRow("exact half goes up") << 2.5 << 3;
        QTest::newRow("above half") << 2.51 << 3;
        QTest::newRow("whole") << 7.0 << 7;
        QTest::newRow("half of zero") << 0.5 << 1;
        // The integer part truncates toward zero and the fraction of a negative number is never
        // positive, so negatives are truncated, never rounded.
        QTest::newRow("negative half truncates") << -2.5 << -2;
        QTest::newRow("negative above half truncates") << -2.7 << -2;
        QTest::newRow("negative small") << -0.5 << 0;
        // This value is only about 647 below INT_MAX, so rounding up has to work this close to the
        // limit. 2147483000.6 becomes 2147483001.
        QTest::newRow("large") << 2147483000.6 << 2147483001;
        // 1e12 is far beyond int, so the result is pinned at INT_MAX. In the next row -1e12 is
        // pinned at INT_MIN.
        QTest::newRow("beyond int saturates") << 1e12 << INT_MAX;
        QTest::newRow("below int saturates") << -1e12 << INT_MIN;
    }
    void roundHalfUp() {
        QFETCH(double, x);
        QFETCH(int, result);
        QCOMPARE(::roundHalfUp(x), result);
    }

    // n is the number of decimals kept. A negative n rounds to tens, hundreds and so on: with n =
    // -2, 1250 becomes 1300 and 1249.99 becomes 1200. With n = -3, 499 falls to 0.
    void roundToDigits_data() {
        QTest::addColumn<int>("n");
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("result");
        QTest::newRow("two digits down") << 2 << 1.234 << 1.23;
        // 0.125 is exact in binary, so this row really tests a tie, and the tie goes up to 0.13.
        QTest::newRow("two digits half up") << 2 << 0.125 << 0.13;
        QTest::newRow("zero digits") << 0 << 2.5 << 3.0;
        QTest::newRow("zero digits below") << 0 << 2.4999 << 2.0;
        // floor(x + 0.5): a negative half goes up, toward zero.
        QTest::newRow("negative value half") << 0 << -2.5 << -2.0;
        // One decimal: -1.26 scales to -12.6, floor(-12.6 + 0.5) = floor(-12.1) = -13, and -13
        // scaled back is -1.3.
        QTest::newRow("negative value") << 1 << -1.26 << -1.3;
        QTest::newRow("tens") << -1 << 1234.0 << 1230.0;
        QTest::newRow("tens half up") << -1 << 1235.0 << 1240.0;
        QTest::newRow("hundreds") << -2 << 1249.99 << 1200.0;
        QTest::newRow("hundreds half up") << -2 << 1250.0 << 1300.0;
        QTest::newRow("thousands to zero") << -3 << 499.0 << 0.0;
        QTest::newRow("four digits") << 4 << 1.23456 << 1.2346;
    }
    void roundToDigits() {
        QFETCH(int, n);
        QFETCH(double, x);
        QFETCH(double, result);
        QCOMPARE(::roundToDigits(n, x), result);
    }

    // Only the ASCII digits 0-9 count as digits. The superscript two, the Arabic-Indic three and
    // the numero sign are all rejected, even though Unicode treats some of them as numbers.
    void hasDigit_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("result");
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("latin letters") << "ABC-x" << false;
        QTest::newRow("cyrillic letters") << QStringLiteral("Шестерня Ёж") << false;
        QTest::newRow("digit among cyrillic") << QStringLiteral("Ремень 5PK") << true;
        QTest::newRow("only digit") << "0" << true;
        QTest::newRow("digit at the end") << "part-9" << true;
        QTest::newRow("numero sign is not a digit") << QStringLiteral("№") << false;
        QTest::newRow("superscript is not a digit") << QStringLiteral("м²") << false;
        QTest::newRow("arabic-indic is not a digit") << QStringLiteral("\u0663") << false;
    }
    void hasDigit() {
        QFETCH(QString, text);
        QFETCH(bool, result);
        QCOMPARE(::hasDigit(text), result);
    }

    // roundMoney keeps four decimals. Unlike roundHalfUp, a negative tie goes away from zero
    // (-1.00005 becomes -1.0001). It also removes floating-point noise from arithmetic, such as
    // the tail of 0.1 * 3 or of a discounted price.
    void roundMoney_data() {
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("result");
        QTest::newRow("kept") << 12.3456 << 12.3456;
        QTest::newRow("fifth decimal down") << 12.34564 << 12.3456;
        QTest::newRow("fifth decimal half up") << 1.00005 << 1.0001;
        QTest::newRow("negative half away from zero") << -1.00005 << -1.0001;
        QTest::newRow("product noise") << 0.1 * 3 << 0.3;
        QTest::newRow("discounted price") << 199.99 * 0.95 << 189.9905;
    }
    void roundMoney() {
        QFETCH(double, x);
        QFETCH(double, result);
        QCOMPARE(::roundMoney(x), result);
    }

    // showError reaches the installed prompts as an Error-icon box with only an Ok button. An
    // empty caption is passed through as empty rather than replaced.
    void showErrorGoesThroughPrompts() {
        ScriptedPrompts prompts;
        showError(QStringLiteral("Ошибка подключения БД!"), QString());
        showError(QStringLiteral("Файл не найден"), QStringLiteral("Ошибка"));
        QCOMPARE(prompts.count(), 2);
        const auto& first = prompts.records().at(0);
        QCOMPARE(first.text, QStringLiteral("Ошибка подключения БД!"));
        QCOMPARE(first.caption, QString());
        QCOMPARE(first.icon, Prompts::Icon::Error);
        QCOMPARE(first.buttons, Prompts::Buttons::Ok);
        QCOMPARE(prompts.last().caption, QStringLiteral("Ошибка"));
        QCOMPARE(prompts.last().icon, Prompts::Icon::Error);
    }

    // Scripted answers are used up in order. question() without extra arguments defaults to the
    // caption "Вопрос", the Question icon and YesNo. information() keeps an empty caption, and the
    // count includes every prompt, answered or not.
    void conveniencePrompts() {
        ScriptedPrompts prompts{Prompts::Answer::Yes, Prompts::Answer::Cancel};
        QCOMPARE(prompts.question(QStringLiteral("Сохранить?")), Prompts::Answer::Yes);
        QCOMPARE(prompts.last().caption, QStringLiteral("Вопрос"));
        QCOMPARE(prompts.last().icon, Prompts::Icon::Question);
        QCOMPARE(prompts.last().buttons, Prompts::Buttons::YesNo);

        QCOMPARE(Prompts::instance().question(QStringLiteral("Выйти?"), QStringLiteral("Velotrix"),
                                              Prompts::Buttons::YesNoCancel),
                 Prompts::Answer::Cancel);
        QCOMPARE(prompts.last().caption, QStringLiteral("Velotrix"));
        QCOMPARE(prompts.last().buttons, Prompts::Buttons::YesNoCancel);
        QCOMPARE(prompts.pending(), 0);

        Prompts::instance().information(QStringLiteral("Готово"));
        QCOMPARE(prompts.last().icon, Prompts::Icon::Information);
        QCOMPARE(prompts.last().caption, QString());
        Prompts::instance().warning(QStringLiteral("Внимание"), QStringLiteral("Velotrix"));
        QCOMPARE(prompts.last().icon, Prompts::Icon::Warning);
        QCOMPARE(prompts.count(), 4);
    }

    // Fallbacks when the script runs out: YesNo answers No and YesNoCancel answers Cancel.
    // setFallback replaces that unattended answer, and an answer queued with then() is still used
    // before the fallback.
    void scriptRunsOutToFallback() {
        ScriptedPrompts prompts({Prompts::Answer::Yes});
        QCOMPARE(prompts.question(QStringLiteral("1")), Prompts::Answer::Yes);
        // Script empty: the unattended answer of the buttons.
        QCOMPARE(prompts.question(QStringLiteral("2")), Prompts::Answer::No);
        QCOMPARE(
            prompts.question(QStringLiteral("3"), QStringLiteral("Вопрос"), Prompts::Buttons::YesNoCancel),
            Prompts::Answer::Cancel);
        prompts.setFallback(Prompts::Answer::Yes);
        QCOMPARE(prompts.question(QStringLiteral("4")), Prompts::Answer::Yes);
        prompts.then(Prompts::Answer::No);
        QCOMPARE(prompts.question(QStringLiteral("5")), Prompts::Answer::No);
        QCOMPARE(prompts.count(), 5);
    }

    // Creating a ScriptedPrompts makes it the instance, and destroying it brings back the one
    // before. So the inner prompts catch only their own calls, and the outer one records only
    // "снаружи".
    void scriptedPromptsNestAndRestore() {
        Prompts* const before = &Prompts::instance();
        {
            ScriptedPrompts outer;
            QCOMPARE(&Prompts::instance(), static_cast<Prompts*>(&outer));
            {
                ScriptedPrompts inner;
                showError(QStringLiteral("внутри"), QString());
                QCOMPARE(inner.count(), 1);
            }
            QCOMPARE(&Prompts::instance(), static_cast<Prompts*>(&outer));
            showError(QStringLiteral("снаружи"), QString());
            QCOMPARE(outer.count(), 1);
            QCOMPARE(outer.last().text, QStringLiteral("снаружи"));
        }
        QCOMPARE(&Prompts::instance(), before);
    }

    // The default prompts return, without asking, the same unattended answer for each button set
    // that ScriptedPrompts uses when its script is empty.
    void defaultPromptsAnswer_data() {
        QTest::addColumn<Prompts::Buttons>("buttons");
        QTest::addColumn<Prompts::Answer>("answer");
        QTest::newRow("Ok") << Prompts::Buttons::Ok << Prompts::Answer::Ok;
        QTest::newRow("OkCancel") << Prompts::Buttons::OkCancel << Prompts::Answer::Ok;
        QTest::newRow("YesNo") << Prompts::Buttons::YesNo << Prompts::Answer::No;
        QTest::newRow("YesNoCancel") << Prompts::Buttons::YesNoCancel << Prompts::Answer::Cancel;
    }
    void defaultPromptsAnswer() {
        QFETCH(Prompts::Buttons, buttons);
        QFETCH(Prompts::Answer, answer);
        // After install(nullptr) the instance answers on its own and prints to stderr, as the
        // checks below require. The capture is created afterwards so it holds only the output of
        // show().
        Prompts::install(nullptr);
        StderrCapture capture;
        QCOMPARE(Prompts::instance().show(QStringLiteral("Текст"), QStringLiteral("Вопрос"),
                                          Prompts::Icon::Question, buttons),
                 answer);
        // With a caption the line reads "caption: text". The next test shows that without a
        // caption it is just the text.
        QCOMPARE(capture.text(), QStringLiteral("Вопрос: Текст\n").toUtf8());
    }

    void defaultPromptsWriteToStderr() {
        Prompts::install(nullptr);
        StderrCapture capture;
        showError(QStringLiteral("Ошибка подключения БД!"), QString());
        showError(QStringLiteral("Нет связи"), QStringLiteral("Ошибка"));
        // Both lines come out in call order, each ending in a newline, and the caption prefix
        // appears only where a caption was given.
        QCOMPARE(capture.text(), QStringLiteral("Ошибка подключения БД!\nОшибка: Нет связи\n").toUtf8());
    }
};

QTEST_GUILESS_MAIN(TstHelpers)
#include "tst_helpers.moc"
