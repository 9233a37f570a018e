#pragma once

#include <QDialog>

namespace db {
class Connection;
}
class QLabel;

// "Статистика кроссировок": how many producers, parts and cross-reference pairs the catalogue holds, counted
// once when the window is made (the same counts as velotrix-cli stats). Modal; changes nothing.
class CrossReferenceStatsWindow : public QDialog {
    Q_OBJECT
public:
    // Throws db::Error when a count cannot be read.
    explicit CrossReferenceStatsWindow(db::Connection& conn, QWidget* parent = nullptr);
    ~CrossReferenceStatsWindow() override;

    // The shown text of the count labelled name ("pN", "iN", "cN").
    QString countText(const QString& name) const;
};
