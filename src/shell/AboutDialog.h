#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

// "О программе": product, version, year and a link to the distributor's web site. Not modal, stays on
// top, deletes itself when closed (OK or Esc).
class AboutDialog : public QDialog {
    Q_OBJECT
public:
    explicit AboutDialog(const QString& webAddress, QWidget* parent = nullptr);

    QString webAddress() const { return m_webAddress; }

    QLabel* urlLabel;
    QPushButton* okButton;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setLinkHot(bool hot);

    QString m_webAddress;
};
