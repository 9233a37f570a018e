#pragma once

#include <QDialog>

class Catalogue;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

// "Настройки прокси-сервера": the proxy columns of PARAMETR. OK stores them (a port that is no whole
// number is refused and the dialog stays open) and closes with Accepted, also after a failed write, so
// that the caller re-reads what is stored. The password box never shows its text. User-interface thread.
class ProxySettingsDialog : public QDialog {
    Q_OBJECT
public:
    // Reads the stored settings; throws db::Error.
    explicit ProxySettingsDialog(Catalogue& catalogue, QWidget* parent = nullptr);
    ~ProxySettingsDialog() override;

    // The OK button.
    void confirm();

private:
    void updateEnabled();

    Catalogue& m_catalogue;
    QCheckBox* m_useProxy = nullptr;
    QLineEdit* m_server = nullptr;
    QLineEdit* m_port = nullptr;
    QLineEdit* m_user = nullptr;
    QLineEdit* m_password = nullptr;
    QComboBox* m_type = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
};
