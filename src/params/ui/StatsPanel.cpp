/*
 * Builds the body of a statistics dialog from counts and label names. It makes one row per label
 * name, with the count label findable by that name, and a centred OK button that accepts the
 * dialog.
 */
#include "params/ui/StatsPanel.h"

#include "platform/text/RussianFormat.h"

#include <QDialog>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

std::vector<QLabel*> buildStatsPanel(QDialog* dialog, const std::vector<StatCount>& rows,
                                     const QStringList& labelNames) {
    auto* frame = new QFrame(dialog);
    frame->setObjectName(QStringLiteral("Bevel1"));
    frame->setFrameShape(QFrame::StyledPanel);
    auto* grid = new QGridLayout(frame);
    std::vector<QLabel*> labels;
    // Rows follow labelNames, not rows. Extra names get an empty caption and "0", and extra counts
    // are not shown. Example: three names and two counts give a third row with no caption showing
    // "0".
    for (int i = 0; i < labelNames.size(); ++i) {
        auto* caption = new QLabel(i < int(rows.size()) ? rows[i].caption : QString(), frame);
        auto* count = new QLabel(QStringLiteral("0"), frame);
        count->setObjectName(labelNames.at(i));
        count->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        count->setMinimumWidth(90);
        if (i < int(rows.size()))
            count->setText(formatCount(rows[i].count));
        grid->addWidget(caption, i, 0);
        grid->addWidget(count, i, 1);
        labels.push_back(count);
    }
    grid->setColumnStretch(1, 1);

    auto* ok = new QPushButton(QStringLiteral("OK"), dialog);
    ok->setObjectName(QStringLiteral("BitBtn1"));
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addStretch(1);

    auto* root = new QVBoxLayout(dialog);
    root->addWidget(frame);
    root->addLayout(buttons);
    dialog->setMinimumWidth(380); // the caption fits the title bar
    return labels;
}
