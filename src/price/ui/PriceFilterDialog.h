#pragma once

#include "price/FilterClause.h"

#include <QDialog>
#include <QVariantMap>

class QCheckBox;
class QComboBox;
class QGridLayout;
class QGroupBox;
class QHBoxLayout;
class QLineEdit;
class QPushButton;
class QRadioButton;
class Catalogue;

// "Параметры выборки": up to seven conditions on a price window's rows, turned into a filter clause on OK.
// Owned by its price window for the window's lifetime; keeps its entries and the last clause between
// uses. The pick lists are copies of the data module's lists taken at construction.
class PriceFilterDialog : public QDialog {
    Q_OBJECT
public:
    // The result of exec() when OK found at least one condition.
    static constexpr int kConditionResult = 111;

    explicit PriceFilterDialog(Catalogue& catalogue, QWidget* parent = nullptr);

    // State of the last OK: the clause (see buildFilterClause) with its bound values, the connector and
    // whether any row took part. Empty / " AND " / false until the first OK.
    QString clause() const { return m_clause; }
    QVariantMap clauseParams() const { return m_params; }
    QString connector() const { return m_connector; }
    bool anyCondition() const { return m_anyCondition; }

    // The number field's text (spaces are removed as in typing).
    void setNumberText(const QString& text);

    // The entries as they stand now.
    FilterInput input() const;

    // "Очистить": default operators, empty fields, no picks, "И"; the last clause is kept.
    void clear();

    QComboBox* numberOperator;
    QLineEdit* numberEdit;
    QComboBox* descrOperator;
    QLineEdit* descrEdit;
    QComboBox* retailPriceOperator;
    QLineEdit* retailPriceEdit;
    QComboBox* discountPriceOperator;
    QLineEdit* discountPriceEdit;
    QComboBox* producerOperator;
    QComboBox* producerCombo;
    QComboBox* discountGroupOperator;
    QComboBox* discountGroupCombo;
    QComboBox* remainsOperator;
    QComboBox* remainsCombo;
    QCheckBox* priceChangedCheck;
    QGroupBox* connectorGroup;
    QRadioButton* andButton;
    QRadioButton* orButton;
    QPushButton* okButton;
    QPushButton* cancelButton;
    QPushButton* clearButton;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QGridLayout* createConditionRows();
    QHBoxLayout* createButtonRow();
    void connectSignals();
    void okClicked();
    void focusFirstFilled();
    void focusField(QWidget* field);
    void stripNumberSpaces(const QString& text);
    void formatPrice(QLineEdit* edit);

    Catalogue& m_catalogue;
    QString m_home;
    bool m_remainsFilled = false;
    QString m_clause;
    QVariantMap m_params;
    QString m_connector = QStringLiteral(" AND ");
    bool m_anyCondition = false;
};

// The find dialog: the same form captioned "Поиск".
class PriceFindDialog : public PriceFilterDialog {
    Q_OBJECT
public:
    explicit PriceFindDialog(Catalogue& catalogue, QWidget* parent = nullptr);
};
