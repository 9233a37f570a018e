/*
 * Builds the two-column grid of captions and value labels used in item-window headers. The value
 * labels start empty and are found later by their object names.
 */
#include "orders/ui/ItemHeader.h"

#include <QGridLayout>
#include <QLabel>

QLabel* selectableLabel(const QString& name, const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

QGridLayout* itemHeaderLayout(const QList<ItemHeaderLine>& lines, QWidget* parent) {
    auto* header = new QGridLayout;
    for (int row = 0; row < lines.size(); ++row) {
        const ItemHeaderLine& line = lines[row];
        QLabel* value = selectableLabel(line.valueName, {}, parent);
        if (line.bold) {
            QFont bold = value->font();
            bold.setBold(true);
            value->setFont(bold);
        }
        value->setWordWrap(line.wraps);
        // Caption names come from the 1-based row, so the third line's caption is Label3.
        header->addWidget(selectableLabel(QStringLiteral("Label%1").arg(row + 1), line.caption, parent), row,
                          0);
        header->addWidget(value, row, 1);
    }
    // Only the value column stretches, so captions keep their natural width.
    header->setColumnStretch(1, 1);
    return header;
}
