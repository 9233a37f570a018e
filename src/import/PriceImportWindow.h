#pragma once

#include "ImportDialog.h"
#include "PriceImport.h"
#include "PriceSource.h"

#include <memory>

class QLabel;
class QProgressBar;
class QVBoxLayout;
class Catalogue;

// The price import of a source file. On opening, the source's three price tables are read and counted on a
// worker ("Начать" waits for them); "Начать" then replaces the price side of the catalogue on a worker
// with its own connection, asking before the remains. "Остановить" or closing the window stops the run
// and undoes it. One run per opening.
class PriceImportWindow : public ImportDialog {
    Q_OBJECT
public:
    PriceImportWindow(Catalogue& catalogue, const QString& sourcePath, QWidget* parent = nullptr);

    void start();
    // The source has been counted and "Начать" may be pressed (when the file could be read).
    bool isCounted() const { return m_counted; }
    const PriceSourceCounts& counts() const { return m_counts; }
    const PriceImportReport& report() const { return m_report; }

Q_SIGNALS:
    void counted();

protected:
    void refreshCatalogue() override;

private:
    struct StepLabels {
        QLabel* added;
        QLabel* missed;
        QLabel* sum;
        void show(const PriceStepCounters& c) const;
    };
    StepLabels addGroup(const QString& title, const QString& prefix, QVBoxLayout* layout);
    void countsArrived();
    void showProgress(int percent);
    void showCounters(const PriceImportCounters& counters);
    void runFinished();

    Catalogue& m_catalogue;
    std::unique_ptr<PriceSource> m_source;
    PriceSourceCounts m_counts;
    bool m_counted = false;
    StepLabels m_groups{};
    StepLabels m_items{};
    StepLabels m_specialPrices{};
    RunTimeLabels m_time;
    QProgressBar* m_progress;
    PriceImportReport m_report;
};
