#pragma once

#include <QList>

class QAbstractButton;
class QWidget;

// Keys of a form of edit boxes: Up moves the focus to the previous control, Down and Enter to the next one,
// Ctrl+Enter clicks ok. Enter never reaches the dialog's default button from these boxes. The filter is a
// child of the first box.
void installFieldKeys(const QList<QWidget*>& boxes, QAbstractButton* ok);
