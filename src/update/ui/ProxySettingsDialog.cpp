/*
 * A dialog that edits the proxy settings stored through the catalogue's connection. The
 * constructor builds the widgets, loads the stored values into them, and wires the checkbox, OK,
 * Cancel, F2 and the field keys. updateEnabled enables the proxy fields only while the checkbox is
 * ticked. confirm gathers the fields, refuses an unusable port while keeping the dialog open,
 * stores the settings, and then accepts.
 */
#include "update/ui/ProxySettingsDialog.h"

#include "update/ProxySettingsStore.h"

#include "catalogue/Catalogue.h"
#include "catalogue/FtpProxy.h"
#include "platform/desktop/Prompts.h"
#include "platform/ui/FieldKeys.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>
#include <stdexcept>

namespace {

// The longest texts the columns take.
constexpr int kTextColumnLength = 50;

// Each edit is owned by its parent widget and limited to maxLength characters.
QLineEdit* edit(const QString& name, int maxLength, QWidget* parent) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setMaxLength(maxLength);
    return e;
}

} // namespace

ProxySettingsDialog::ProxySettingsDialog(Catalogue& catalogue, QWidget* parent)
    : QDialog(parent), m_catalogue(catalogue) {
    setObjectName(QStringLiteral("TF_ProxyParam"));
    setWindowTitle(QStringLiteral("Настройки прокси-сервера"));

    m_useProxy = new QCheckBox(QStringLiteral("Использовать прокси-сервер"), this);
    m_useProxy->setObjectName(QStringLiteral("cbUseProxy"));
    m_server = edit(QStringLiteral("Edit1"), kTextColumnLength, this);
    m_port = edit(QStringLiteral("Edit2"), 30, this);
    m_user = edit(QStringLiteral("Edit3"), kTextColumnLength, this);
    m_password = edit(QStringLiteral("Edit4"), kTextColumnLength, this);
    m_password->setEchoMode(QLineEdit::Password);
    m_type = new QComboBox(this);
    m_type->setObjectName(QStringLiteral("RzComboBox1"));
    // Shown in Russian; the stored value stays the type's name.
    for (const QString& name : proxyTypeNames())
        m_type->addItem(proxyTypeCaption(name), name);

    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_ok->setObjectName(QStringLiteral("BitBtn1"));
    m_ok->setDefault(true);
    m_cancel = new QPushButton(QStringLiteral("Отмена"), this);
    m_cancel->setObjectName(QStringLiteral("RzBitBtn2"));

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Сервер"), m_server);
    form->addRow(QStringLiteral("Порт"), m_port);
    form->addRow(QStringLiteral("Пользователь"), m_user);
    form->addRow(QStringLiteral("Пароль"), m_password);
    form->addRow(QStringLiteral("Тип"), m_type);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);

    auto* root = new QVBoxLayout(this);
    root->addWidget(m_useProxy);
    root->addLayout(form);
    root->addLayout(buttons);
    setMinimumWidth(460); // the caption fits the title bar

    const ProxySettings stored = readProxySettings(m_catalogue.connection);
    m_server->setText(stored.server);
    m_port->setText(stored.port);
    m_user->setText(stored.user);
    m_password->setText(stored.password);
    // A stored type that is not among the names gives index -1, so nothing is selected and confirm
    // stores an empty type.
    m_type->setCurrentIndex(m_type->findData(stored.type));
    // The flag is stored as an integer, and any nonzero value counts as on.
    m_useProxy->setChecked(stored.useProxy != 0);
    // Called directly once before toggled is connected, so the initial enabled state matches the
    // stored flag.
    updateEnabled();

    connect(m_useProxy, &QCheckBox::toggled, this, &ProxySettingsDialog::updateEnabled);
    connect(m_ok, &QPushButton::clicked, this, &ProxySettingsDialog::confirm);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    installFieldKeys({m_server, m_port, m_user, m_password}, m_ok);
    auto* f2 = new QShortcut(QKeySequence(Qt::Key_F2), this);
    f2->setContext(Qt::WindowShortcut);
    // F2 clicks OK anywhere in the window, running the same validation as the button.
    connect(f2, &QShortcut::activated, m_ok, &QPushButton::click);
}

ProxySettingsDialog::~ProxySettingsDialog() = default;

void ProxySettingsDialog::updateEnabled() {
    const bool on = m_useProxy->isChecked();
    // The casts give the braced list one element type, so the loop can iterate over it as an
    // initializer_list.
    for (QWidget* w :
         {static_cast<QWidget*>(m_server), static_cast<QWidget*>(m_port), static_cast<QWidget*>(m_user),
          static_cast<QWidget*>(m_password), static_cast<QWidget*>(m_type)})
        w->setEnabled(on);
}

void ProxySettingsDialog::confirm() {
    ProxySettings s;
    s.useProxy = m_useProxy->isChecked() ? 1 : 0;
    s.server = m_server->text();
    // Only the port is trimmed; server, user and password are stored as typed.
    s.port = m_port->text().trimmed();
    s.user = m_user->text();
    s.password = m_password->text();
    s.type = m_type->currentIndex() < 0 ? QString() : m_type->currentData().toString();
    // A port that fails isValidProxyPort gets the fixed message; a valid one, such as "8080", goes
    // on to proxyPortProblem, which checks the whole settings. An empty result means the settings
    // may be saved.
    const QString portProblem =
        isValidProxyPort(s.port)
            ? proxyPortProblem(s)
            : QStringLiteral("Порт прокси-сервера должен быть целым числом от 0 до 65535. "
                             "Настройки не сохранены.");
    if (!portProblem.isEmpty()) {
        Prompts::instance().warning(portProblem, QStringLiteral("Ошибка"));
        // Focus moves to the port only while it is enabled, that is, while the proxy is switched
        // on.
        if (m_port->isEnabled()) {
            m_port->setFocus();
            m_port->selectAll();
        }
        return;
    }
    try {
        saveProxySettings(m_catalogue.connection, s);
    } catch (const std::exception&) {
        showError(QStringLiteral("При изменении данных произошла ошибка."), QStringLiteral("Ошибка"));
    }
    accept();
}
