/*
 * Declares the category-first search window: a category tree, a producers grid filled from the
 * chosen category, and the items and analogs its base class shows for the chosen producer.
 */
#pragma once

#include "search/ui/TreeSearchWindow.h"

// Category, then producer, then item.
class CategorySearchWindow : public TreeSearchWindow {
    Q_OBJECT
public:
    explicit CategorySearchWindow(ShellServices& shell, QWidget* parent = nullptr);

    QTreeWidget* categoryTreeWidget() const { return m_categoryTree; }
    DataGrid* producers() const { return m_producers; }
    // The producer step on the current Producers row.
    void producerStep();

protected:
    QString currentProducer() const override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void categoryStep();

    QTreeWidget* m_categoryTree = nullptr;
    DataGrid* m_producers = nullptr;
    QueryRowsModel* m_producersModel = nullptr;
    // Set only after a category's producers are opened; producerStep does nothing while it is
    // false.
    bool m_producersOpen = false;
};
