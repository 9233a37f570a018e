#pragma once

#include "import/ui/ImportWindow.h"
#include "import/PriceImport.h"
#include "import/PriceSource.h"

#include <memory>

class QLabel;
class QVBoxLayout;

// The price import of a source file. On opening, the source's three price tables are read and counted on a
// worker ("Начать" waits for them); "Начать" then replaces the price side of the catalogue on a worker
// with its own connection, asking before the remains. "Остановить" or closing the window stops the run
// and undoes it. One run per opening.
class PriceImportWindow : public ImportWindow {
    Q_OBJECT
public:
    PriceImportWindow(Catalogue& catalogue, const QString& sourcePath, QWidget* parent = nullptr);

    // The source has been counted and "Начать" may be pressed (when the file could be read).
    bool isCounted() const { return m_counted; }
    const PriceSourceCounts& counts() const { return m_counts; }
    const PriceImportReport& report() const { return m_report; }

Q_SIGNALS:
    void counted();

protected:
    std::function<void()> prepareRun() override;
    void runFinished() override;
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

    std::unique_ptr<PriceSource> m_source;
    PriceSourceCounts m_counts;
    bool m_counted = false;
    StepLabels m_groups{};
    StepLabels m_items{};
    StepLabels m_specialPrices{};
    PriceImportReport m_report;
};
