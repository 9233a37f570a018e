#include "Cp1251.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace {

constexpr const char* kCodecName = "windows-1251";
// The converter writes this byte for characters it cannot map.
constexpr char kSubstitute = '\x1A';
constexpr char16_t kSubstituteChar = 0x1A;

// QStringConverter objects are not thread-safe; Stateless keeps one call from leaking a pending
// surrogate into the next.
QStringEncoder& encoder() {
    thread_local QStringEncoder enc(kCodecName, QStringConverter::Flag::Stateless);
    return enc;
}

QStringDecoder& decoder() {
    thread_local QStringDecoder dec(kCodecName, QStringConverter::Flag::Stateless);
    return dec;
}

// text must not contain U+001A, so every 0x1A in the output is a substitution.
QByteArray encodeSegment(QStringView text) {
    if (text.isEmpty())
        return {};
    QByteArray out = encoder().encode(text);
    out.replace(kSubstitute, '?');
    // A high surrogate at the very end is swallowed silently by a stateless encoder.
    if (text.back().isHighSurrogate())
        out.append('?');
    return out;
}

} // namespace

bool ansiCodecAvailable() {
    return encoder().isValid() && decoder().isValid();
}

QByteArray toAnsi(const QString& text) {
    if (!text.contains(QChar(kSubstituteChar)))
        return encodeSegment(text);

    // A real U+001A must survive as 0x1A: encode the pieces between them.
    QByteArray out;
    out.reserve(text.size());
    const QStringView view(text);
    qsizetype start = 0;
    for (;;) {
        const qsizetype at = view.indexOf(QChar(kSubstituteChar), start);
        if (at < 0) {
            out += encodeSegment(view.mid(start));
            break;
        }
        out += encodeSegment(view.mid(start, at - start));
        out += kSubstitute;
        start = at + 1;
    }
    return out;
}

QString fromAnsi(const QByteArray& ansi) {
    if (ansi.isEmpty())
        return {};
    return decoder().decode(ansi);
}

QByteArray toCp1251(const QByteArray& utf8) {
    return toAnsi(QString::fromUtf8(utf8));
}

QByteArray fromCp1251(const QByteArray& ansi) {
    return fromAnsi(ansi).toUtf8();
}
