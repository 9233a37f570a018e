/*
 * Function-local statics make out and err return the same stdout and stderr streams on every call;
 * failure writes through err.
 */
#include "CliOutput.h"

#include <QTextStream>

namespace cli {

QTextStream& out() {
    static QTextStream s(stdout);
    return s;
}
QTextStream& err() {
    static QTextStream s(stderr);
    return s;
}

int failure(const QString& message) {
    err() << message << '\n';
    err().flush();
    return kFailed;
}

} // namespace cli
