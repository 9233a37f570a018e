/*
 * Adds a producer tree and a category tree to TreeSearchWindow, with m_producer holding the chosen
 * producer's name for the items query.
 */
#pragma once

#include "search/ui/TreeSearchWindow.h"

#include <QString>

// Producer, then category, then item.
class ProducerSearchWindow : public TreeSearchWindow {
    Q_OBJECT
public:
    explicit ProducerSearchWindow(ShellServices& shell, QWidget* parent = nullptr);

    QTreeWidget* producerTreeWidget() const { return m_producerTree; }
    QTreeWidget* categoryTreeWidget() const { return m_categoryTree; }
    QString producer() const { return m_producer; }

protected:
    QString currentProducer() const override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void producerStep();
    void categoryStep();

    QTreeWidget* m_producerTree = nullptr;
    QTreeWidget* m_categoryTree = nullptr;
    QString m_producer;
};
