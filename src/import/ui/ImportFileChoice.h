#pragma once

#include <QString>

class QWidget;

// The file and table an import works on, chosen by the user.
struct ImportChoice {
    QString file;
    QString table; // empty when the table chooser was cancelled
};

// Asks for a source file (Access, SQLite or CSV), lists its tables and runs the table chooser. A file
// that cannot be read is reported through Prompts. Returns an empty file when nothing was chosen.
ImportChoice chooseImportTable(QWidget* parent);

// Lists the tables of file and runs the table chooser; the message of an unreadable file goes through
// Prompts and the file of the result is then empty.
ImportChoice chooseTableOf(const QString& file, QWidget* parent);

// Asks for the source file of the price import (Access or SQLite); empty when none was chosen.
QString choosePriceImportFile(QWidget* parent);
