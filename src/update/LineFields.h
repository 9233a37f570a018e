#pragma once

#include "StepError.h"
#include "UpdateFiles.h"
#include "UpdateLookups.h"
#include "platform/text/Rounding.h"

#include <QString>

#include <array>
#include <bitset>
#include <cmath>
#include <string>
#include <string_view>
#include <utility>

// The fields of the current line: spans of its bytes, each field's UTF-8 made when first asked for.
class LineFields {
public:
    static constexpr int kMaxFields = 12;

    void split(std::string_view line) {
        m_line = line;
        m_count = 0;
        m_decoded.reset();
        splitFieldSpans(line.data(), qsizetype(line.size()), [this](qsizetype at, qsizetype length) {
            if (m_count < kMaxFields)
                m_spans[size_t(m_count)] = {size_t(at), size_t(length)};
            ++m_count;
        });
    }

    int count() const { return m_count; }

    // Field n, counted from 1, as it stands in the file.
    std::string_view ansi(int n) const {
        require(n);
        const auto& [at, length] = m_spans[size_t(n - 1)];
        return m_line.substr(at, length);
    }

    // Field n as UTF-8; valid until the next split.
    std::string_view operator()(int n) {
        require(n);
        std::string& text = m_utf8[size_t(n - 1)];
        if (!m_decoded.test(size_t(n - 1))) {
            text.clear();
            appendAnsiAsUtf8(text, ansi(n));
            m_decoded.set(size_t(n - 1));
        }
        return text;
    }

    QString text(int n) { return QString::fromUtf8((*this)(n)); }

private:
    void require(int n) const {
        // The text of a list index error, with the 0-based index.
        if (n < 1 || n > m_count || n > kMaxFields)
            throw StepError(QStringLiteral("List index out of bounds (%1)").arg(n - 1));
    }

    std::string_view m_line;
    int m_count = 0;
    std::array<std::pair<size_t, size_t>, kMaxFields> m_spans{};
    std::array<std::string, kMaxFields> m_utf8;
    std::bitset<kMaxFields> m_decoded;
};

// roundMoney for the values of the files, which mostly have four decimals or fewer already: such a value
// is the double nearest to its decimal form and comes back unchanged, so the general rounding is needed
// only for the others.
inline double money(double x) {
    if (std::fabs(x) < 1e11 && std::round(x * 10000) / 10000 == x)
        return x;
    return roundMoney(x);
}

inline QString notANumber(const QString& text) {
    return QStringLiteral("'%1' is not a valid floating point value").arg(text);
}

// The line's first field as UTF-8 in number; false when the line has no field.
inline bool firstField(std::string_view line, std::string& number) {
    qsizetype at = -1, length = 0;
    splitFieldSpans(line.data(), qsizetype(line.size()), [&](qsizetype a, qsizetype l) {
        if (at < 0) {
            at = a;
            length = l;
        }
    });
    if (at < 0)
        return false;
    number.clear();
    appendAnsiAsUtf8(number, line.substr(size_t(at), size_t(length)));
    return true;
}

// Brings the snapshot's place for the line's first field into the cache.
inline void prefetchNumber(const ItemSnapshot& items, std::string_view line, std::string& number) {
    if (firstField(line, number))
        items.prefetch(number);
}
