/*
 * Replaces the text of the file dialog's date column with each entry's modification time in
 * Brazilian Portuguese short format, through an item delegate installed on the dialog's detail
 * view.
 */
#include "BrazilianDates.h"

#include <QFileDialog>
#include <QFileSystemModel>
#include <QLocale>
#include <QStyledItemDelegate>
#include <QTreeView>

namespace {

// This is QFileSystemModel's "Date Modified" column, after name, size and type.
constexpr int dateColumn = 3;

class BrazilianDateDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        // Only a QFileSystemModel's dates are rewritten; with any other model the default text
        // stays.
        if (const auto* files = qobject_cast<const QFileSystemModel*>(index.model()))
            option->text = QLocale(QLocale::Portuguese, QLocale::Brazil)
                               .toString(files->lastModified(index), QLocale::ShortFormat);
    }
};

} // namespace

void showDatesInBrazilianPortuguese(QFileDialog* dialog) {
    // The detail view is looked up by its object name. If it is not found, the dialog is left as
    // it is. The delegate's parent is the view, so it goes with it.
    if (auto* details = dialog->findChild<QTreeView*>(QStringLiteral("treeView")))
        details->setItemDelegateForColumn(dateColumn, new BrazilianDateDelegate(details));
}
