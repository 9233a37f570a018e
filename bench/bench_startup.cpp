// Start-up of the workstation as a whole process, from exec to the first price window painted
// (velotrix --quit-when-started), on the demo catalogue beside an empty catalogue, as a ratio.
//
//   bench_startup [--scale N] [--runs R] [--program PATH]
#include "BenchSupport.h"

#include "catalogue/HomeFolder.h"
#include "platform/db/Connection.h"
#include "platform/db/Schema.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <vector>

namespace {

// One start-up in milliseconds; negative when the program failed.
double startOnce(const QString& program, const QString& home, const QString& userHome) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!env.contains(QStringLiteral("QT_QPA_PLATFORM")))
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("HOME"), userHome); // window layouts of the run stay out of the user's
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), userHome + QStringLiteral("/.config"));
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer t;
    t.start();
    p.start(program, {QStringLiteral("--home"), home, QStringLiteral("--quit-when-started")});
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return -1;
    return bench::msSince(t);
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int scale = 1000000;
    int runs = 5;
    QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/../src/app/velotrix");
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--scale"))
            scale = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--runs"))
            runs = std::max(1, args[i + 1].toInt());
        else if (args[i] == QLatin1String("--program"))
            program = args[i + 1];
    }

    const QString demoHome = QStringLiteral("bench-data/price-%1").arg(scale);
    bench::ensureDemoCatalogue(databasePath(demoHome), scale);
    const QString emptyHome = QStringLiteral("bench-data/empty");
    if (!QFileInfo::exists(databasePath(emptyHome))) {
        QDir().mkpath(QFileInfo(databasePath(emptyHome)).path());
        db::Connection conn;
        conn.open(databasePath(emptyHome), true);
        db::createSchema(conn);
    }

    QTemporaryDir userHome;
    std::vector<double> empty, full;
    // One warm-up each, then the two in turn so that drift of the machine's speed hits both.
    for (int i = 0; i <= runs; ++i) {
        const double e = startOnce(program, emptyHome, userHome.path());
        const double f = startOnce(program, demoHome, userHome.path());
        if (e < 0 || f < 0) {
            std::fprintf(stderr, "velotrix did not start and end cleanly (%s)\n", qPrintable(program));
            return 1;
        }
        if (i > 0) {
            empty.push_back(e);
            full.push_back(f);
        }
    }
    const double e = median(empty), f = median(full);
    std::printf("start-up to the first price window, median of %d runs\n", runs);
    std::printf("  empty catalogue:      %8.0f ms\n", e);
    std::printf("  %7d items:        %8.0f ms   ratio %.2f   (goal: usable within 1000 ms)\n", scale, f,
                f / e);
    return 0;
}
