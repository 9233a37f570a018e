#pragma once

#include "price/FilterClause.h"

#include <QDialog>
#include <QVariantMap>

class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class TF_DM;

// "Параметры выборки": up to seven conditions on a price window's rows, turned into a filter clause on OK.
// Owned by its price window for the window's lifetime; keeps its entries and the last clause between
// uses. The pick lists are copies of the data module's lists taken at construction.
class TF_Filtr : public QDialog {
    Q_OBJECT
public:
    // The result of exec() when OK found at least one condition.
    static constexpr int kConditionResult = 111;

    explicit TF_Filtr(TF_DM& dm, QWidget* parent = nullptr);

    // State of the last OK: the clause (see buildFilterClause) with its bound values, the connector and
    // whether any row took part. Empty / " AND " / false until the first OK.
    QString FilterClause() const { return m_clause; }
    QVariantMap FilterParams() const { return m_params; }
    QString Connector() const { return m_connector; }
    bool AnyCondition() const { return m_anyCondition; }

    // The number field's text (spaces are removed as in typing).
    void setNumberText(const QString& text);

    // The entries as they stand now.
    FilterInput input() const;

    // "Очистить": default operators, empty fields, no picks, "И"; the last clause is kept.
    void Clear();

    QComboBox* ComboBox6;
    QLineEdit* Edit6;
    QComboBox* ComboBox1;
    QLineEdit* Edit1;
    QComboBox* ComboBox2;
    QLineEdit* Edit2;
    QComboBox* ComboBox5;
    QLineEdit* Edit5;
    QComboBox* ComboBox3_1;
    QComboBox* ComboBox3;
    QComboBox* ComboBox4_1;
    QComboBox* ComboBox4;
    QComboBox* ComboBox7_1;
    QComboBox* ComboBox7;
    QGroupBox* RadioGroup1;
    QRadioButton* rbAnd;
    QRadioButton* rbOr;
    QPushButton* btnOK;
    QPushButton* btnCancel;
    QPushButton* btnClear;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void okClicked();
    void focusFirstFilled();
    void focusField(QWidget* field);
    void stripNumberSpaces(const QString& text);
    void formatPrice(QLineEdit* edit);

    QString m_clause;
    QVariantMap m_params;
    QString m_connector = QStringLiteral(" AND ");
    bool m_anyCondition = false;
};

// The find dialog: the same form captioned "Поиск".
class TF_Find : public TF_Filtr {
    Q_OBJECT
public:
    explicit TF_Find(TF_DM& dm, QWidget* parent = nullptr);
};
