#pragma once

class QFileDialog;

// The file dialog's dates in Brazilian Portuguese: Qt writes them as the system's locale has
// them, whatever the program's own.
void showDatesInBrazilianPortuguese(QFileDialog* dialog);
