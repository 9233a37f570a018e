#pragma once

#include <QString>
#include <stdexcept>

// The base of every error this program throws to be reported. message() is the text the user is shown
// where the error is reported as it stands: a Russian sentence where the text is ours, the peer's own text
// where it comes from a peer (SQLite for db::Error, an FTP server's reply). what() is the same text in
// UTF-8. Derived types add only what a caller needs to choose its reaction (a kind, a code).
class AppError : public std::runtime_error {
public:
    explicit AppError(const QString& message)
        : std::runtime_error(message.toStdString()), m_message(message) {}

    QString message() const { return m_message; }

private:
    QString m_message;
};
