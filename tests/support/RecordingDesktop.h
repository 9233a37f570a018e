#pragma once

#include "platform/desktop/Desktop.h"

#include <QList>
#include <QUrl>

// Records every request and launches nothing. Installs itself on construction and puts back the
// previously installed implementation on destruction, so instances nest.
class RecordingDesktop : public Desktop {
public:
    explicit RecordingDesktop(bool answer = true) : m_answer(answer), m_previous(Desktop::install(this)) {}
    ~RecordingDesktop() override { Desktop::install(m_previous); }
    RecordingDesktop(const RecordingDesktop&) = delete;
    RecordingDesktop& operator=(const RecordingDesktop&) = delete;

    bool open(const QUrl& url) override {
        m_urls.append(url);
        return m_answer;
    }

    const QList<QUrl>& urls() const { return m_urls; }

private:
    bool m_answer;
    Desktop* m_previous;
    QList<QUrl> m_urls;
};
