/*
 * Dialog showing the producer, part and cross-reference counts. The constructor passes
 * crossStatistics' results and three label names to buildStatsPanel, and countText reads a label
 * back by name.
 */
#include "params/ui/CrossReferenceStatsWindow.h"

#include "params/ui/StatsPanel.h"

#include <QLabel>

CrossReferenceStatsWindow::CrossReferenceStatsWindow(db::Connection& conn, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("TfrmStats"));
    setWindowTitle(QStringLiteral("Статистика кроссировок"));
    buildStatsPanel(this, crossStatistics(conn),
                    {QStringLiteral("pN"), QStringLiteral("iN"), QStringLiteral("cN")});
}

CrossReferenceStatsWindow::~CrossReferenceStatsWindow() = default;

QString CrossReferenceStatsWindow::countText(const QString& name) const {
    const auto* label = findChild<QLabel*>(name);
    // An unknown name gives an empty string, not a failure.
    return label ? label->text() : QString();
}
