/*
 * Dialog showing the discount group, price row and special price counts. priceStatistics supplies
 * them to buildStatsPanel under the names "gr", "tov" and "sp_pr", and countText looks those
 * labels up, giving an empty string for an unknown name.
 */
#include "params/ui/PriceStatsWindow.h"

#include "params/ui/StatsPanel.h"

#include <QLabel>

PriceStatsWindow::PriceStatsWindow(db::Connection& conn, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TF_StatPrice"));
    setWindowTitle(QStringLiteral("Статистика прайса"));
    buildStatsPanel(this, priceStatistics(conn),
                    {QStringLiteral("gr"), QStringLiteral("tov"), QStringLiteral("sp_pr")});
}

PriceStatsWindow::~PriceStatsWindow() = default;

QString PriceStatsWindow::countText(const QString& name) const {
    const auto* label = findChild<QLabel*>(name);
    return label ? label->text() : QString();
}
