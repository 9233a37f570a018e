#pragma once

#include "params/CustomerParameters.h"

#include <QDialog>

class Catalogue;
class QLineEdit;
class QPushButton;

// "Параметры": the customer's contact data, the order recipient and the customer code with its version.
// OK stores them and has the catalogue re-read its customer parameters; a new code or version also takes
// its branch and empties the update bookkeeping. User-interface thread only.
class ParametersDialog : public QDialog {
    Q_OBJECT
public:
    // Reads row 1 of PARAMETR; throws db::Error.
    explicit ParametersDialog(Catalogue& catalogue, QWidget* parent = nullptr);
    ~ParametersDialog() override;

    // The OK button: empty contact boxes show "нет", the row is written, the dialog closes (also after a
    // failed write, which is reported). A code or version too long for the table is refused first and the
    // dialog stays open.
    void confirm();

private:
    CustomerParameters edited() const;

    Catalogue& m_catalogue;
    CustomerParameters m_stored;
    QLineEdit* m_name = nullptr;
    QLineEdit* m_postCode = nullptr;
    QLineEdit* m_city = nullptr;
    QLineEdit* m_address = nullptr;
    QLineEdit* m_phone = nullptr;
    QLineEdit* m_email = nullptr;
    QLineEdit* m_recipient = nullptr;
    QLineEdit* m_code = nullptr;
    QLineEdit* m_version = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
};
