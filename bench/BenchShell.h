#pragma once

#include "BenchSupport.h"
#include "catalogue/Catalogue.h"
#include "catalogue/HomeFolder.h"
#include "support/BasketShell.h"

#include <QHash>
#include <QStandardPaths>
#include <QStringList>

// The shell as a benchmarked window sees it: a basket and nothing else.
using BenchShell = BasketShell;

namespace bench {

// Before the application object: windows go offscreen unless QT_QPA_PLATFORM says otherwise.
inline void offscreenUnlessSet() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

// A window benchmark's run: --scale N (default 1 000 000), --home DIR (default bench-data/price-N, shared by
// the window benchmarks) and any further "--name value" pairs.
struct WindowRun {
    int scale = 1000000;
    QString home;
    QHash<QString, QString> options;
};

// Reads the arguments, keeps window layouts of the run out of the user's configuration and builds the
// demo home when it is missing.
inline WindowRun prepareWindowRun(const QStringList& args) {
    QStandardPaths::setTestModeEnabled(true);
    WindowRun run;
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--scale"))
            run.scale = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--home"))
            run.home = args[i + 1];
        else
            run.options.insert(args[i], args[i + 1]);
    }
    if (run.home.isEmpty())
        run.home = QStringLiteral("bench-data/price-%1").arg(run.scale);
    ensureDemoCatalogue(databasePath(run.home), run.scale);
    return run;
}

} // namespace bench
