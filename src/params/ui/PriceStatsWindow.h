#pragma once

#include <QDialog>

namespace db {
class Connection;
}

// "Статистика прайса": how many discount groups, price rows and special prices the catalogue holds, counted
// once when the window is made (the same counts as velotrix-cli stats). Modal; changes nothing.
class PriceStatsWindow : public QDialog {
    Q_OBJECT
public:
    // Throws db::Error when a count cannot be read.
    explicit PriceStatsWindow(db::Connection& conn, QWidget* parent = nullptr);
    ~PriceStatsWindow() override;

    // The shown text of the count labelled name ("gr", "tov", "sp_pr").
    QString countText(const QString& name) const;
};
