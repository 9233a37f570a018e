/*
 * Dialog that edits the customer parameters. The constructor builds a captioned line edit per
 * field, loads row 1 into them and keeps that as m_stored. confirm checks the length of a changed
 * code or version and fills empty contact boxes with "нет". It then hands m_stored and the typed
 * values to saveCustomerParameters, which decides what is actually written.
 */
#include "params/ui/ParametersDialog.h"

#include "catalogue/Catalogue.h"
#include "platform/desktop/Prompts.h"
#include "platform/ui/FieldKeys.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

ParametersDialog::ParametersDialog(Catalogue& catalogue, QWidget* parent)
    : QDialog(parent), m_catalogue(catalogue) {
    setObjectName(QStringLiteral("TF_Parameter"));
    setWindowTitle(QStringLiteral("Параметры"));

    auto* grid = new QGridLayout;
    int row = 0;
    // Each call fills the next grid row with a bold caption bound as buddy to a new edit, whose
    // maxLength caps what can be typed.
    const auto add = [&](const QString& label, const char* name, int maxLength) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QString::fromLatin1(name));
        edit->setMaxLength(maxLength);
        auto* caption = new QLabel(label, this);
        QFont bold = caption->font();
        bold.setBold(true);
        caption->setFont(bold);
        caption->setBuddy(edit);
        grid->addWidget(caption, row, 0);
        grid->addWidget(edit, row, 1);
        ++row;
        return edit;
    };
    m_name = add(QStringLiteral("Название организации"), "Edit1", 100);
    m_postCode = add(QStringLiteral("Почтовый индекс"), "Edit2", 30);
    m_city = add(QStringLiteral("Город"), "Edit3", 100);
    m_address = add(QStringLiteral("Адресс"), "Edit4", 200);
    m_phone = add(QStringLiteral("Телефон"), "Edit5", 100);
    m_email = add(QStringLiteral("E-mail"), "Edit6", 100);
    m_recipient = add(QStringLiteral("Получатель заказа"), "Edit9", 100);
    // These boxes accept 100 characters, more than kMaxCustomerCode and kMaxCodeVersion, so longer
    // text reaches confirm, which refuses it when the code or version changed.
    m_code = add(QStringLiteral("Артикул"), "Edit7", 100);
    m_version = add(QStringLiteral("Версия"), "Edit8", 100);
    grid->setColumnStretch(1, 1);

    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_ok->setObjectName(QStringLiteral("BitBtn1"));
    m_ok->setDefault(true);
    m_cancel = new QPushButton(QStringLiteral("Отмена"), this);
    m_cancel->setObjectName(QStringLiteral("BitBtn2"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);

    auto* root = new QVBoxLayout(this);
    root->addLayout(grid);
    root->addLayout(buttons);
    setMinimumWidth(460);

    // A db::Error from this read leaves the constructor, and no dialog is made.
    m_stored = readCustomerParameters(m_catalogue.connection);
    m_name->setText(m_stored.name);
    m_postCode->setText(m_stored.postCode);
    m_city->setText(m_stored.city);
    m_address->setText(m_stored.address);
    m_phone->setText(m_stored.phone);
    m_email->setText(m_stored.email);
    m_recipient->setText(m_stored.recipient);
    m_code->setText(m_stored.code);
    m_version->setText(m_stored.version);
    // What the boxes show is what counts as stored (a text the box cut short counts as changed).
    m_stored.code = m_code->text();
    m_stored.version = m_version->text();

    connect(m_ok, &QPushButton::clicked, this, &ParametersDialog::confirm);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    installFieldKeys(
        {m_name, m_postCode, m_city, m_address, m_phone, m_email, m_recipient, m_code, m_version}, m_ok);
    // F2 anywhere in the window presses OK.
    auto* f2 = new QShortcut(QKeySequence(Qt::Key_F2), this);
    f2->setContext(Qt::WindowShortcut);
    connect(f2, &QShortcut::activated, m_ok, &QPushButton::click);
}

ParametersDialog::~ParametersDialog() = default;

CustomerParameters ParametersDialog::edited() const {
    CustomerParameters p;
    p.name = m_name->text();
    p.postCode = m_postCode->text();
    p.city = m_city->text();
    p.address = m_address->text();
    p.phone = m_phone->text();
    p.email = m_email->text();
    p.recipient = m_recipient->text();
    p.code = m_code->text();
    p.version = m_version->text();
    return p;
}

void ParametersDialog::confirm() {
    // Read before the boxes are filled with "нет", so typed still holds the empty texts;
    // parametersToSave replaces them the same way.
    const CustomerParameters typed = edited();
    if (customerCodeChanged(m_stored, typed)) {
        QString refusal;
        // Checked only when code or version changed, so an unchanged stored value passes whatever
        // its length.
        if (typed.code.size() > kMaxCustomerCode)
            refusal = QStringLiteral("Артикул не может быть длиннее %1 символов.").arg(kMaxCustomerCode);
        else if (typed.version.size() > kMaxCodeVersion)
            refusal = QStringLiteral("Версия не может быть длиннее %1 символов.").arg(kMaxCodeVersion);
        if (!refusal.isEmpty()) {
            Prompts::instance().warning(refusal + QStringLiteral(" Параметры не сохранены."),
                                        QStringLiteral("Ошибка"));
            return;
        }
    }
    // Only changes what the boxes show; the values written come from parametersToSave.
    for (QLineEdit* box : {m_name, m_postCode, m_city, m_address, m_phone, m_email, m_recipient}) {
        if (box->text().isEmpty())
            box->setText(QStringLiteral("нет"));
    }
    try {
        const CustomerParameters saved = saveCustomerParameters(m_catalogue, m_stored, typed);
        // m_stored follows the saved row, so a later confirm compares against what is now stored.
        m_stored = saved;
    } catch (const std::exception&) {
        showError(QStringLiteral("При изменении данных произошла ошибка."), QStringLiteral("Ошибка"));
    }
    // Also reached after a failed write, so once the length check is passed the dialog always
    // closes.
    accept();
}
