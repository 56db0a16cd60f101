/*
 * Sets Brazilian Portuguese as the default locale and installs two translators on the application:
 * Qt's qtbase catalogue, only when it loads from the given folder or Qt's own, and then a
 * translator backed by a fixed table. Qt asks the translator installed last first, so the table is
 * consulted before the catalogue, and a lookup the table does not match falls through to the
 * catalogue.
 */
#include "Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <cstring>

namespace {

// The answers of a question, which must read Sim and Não even where Qt's catalogue is not
// installed, and what that catalogue lacks and the file dialog shows.
class MissingTranslations : public QTranslator {
public:
    using QTranslator::QTranslator;

    // Matches the context and source text exactly against the table, ignoring disambiguation and
    // plural count; an empty QString means no match, so Qt goes on to the next translator.
    QString translate(const char* context, const char* sourceText, const char* = nullptr,
                      int = -1) const override {
        struct Text {
            const char* context;
            const char* source;
            const char* translation;
        };
        // Static, so the table is built once; the translations are UTF-8 in the source, hence
        // fromUtf8 below.
        static const Text texts[] = {
            {"QPlatformTheme", "&Yes", "&Sim"},
            {"QPlatformTheme", "&No", "&Não"},
            {"QAbstractFileIconProvider", "Folder", "Pasta"},
            {"QAbstractFileIconProvider", "Drive", "Unidade"},
            {"QAbstractFileIconProvider", "File", "Arquivo"},
            {"QAbstractFileIconProvider", "%1 File", "Arquivo %1"},
        };
        for (const Text& text : texts) {
            if (std::strcmp(context, text.context) == 0 &&
                std::strcmp(sourceText, text.source) == 0)
                return QString::fromUtf8(text.translation);
        }
        return QString();
    }
    // A QTranslator with no file loaded reports itself empty; this one holds translations although
    // it never loads a file.
    bool isEmpty() const override { return false; }
};

} // namespace

void installBrazilianPortuguese(QCoreApplication& application,
                                const QString& qtTranslationsFolder) {
    const QLocale brazil(QLocale::Portuguese, QLocale::Brazil);
    // From here on a default-constructed QLocale is Brazilian, whatever the system locale.
    QLocale::setDefault(brazil);
    const QString folder = qtTranslationsFolder.isEmpty()
                               ? QLibraryInfo::path(QLibraryInfo::TranslationsPath)
                               : qtTranslationsFolder;
    // Parented to the application, so it is deleted with it even when loading fails and it is
    // never installed.
    auto* translator = new QTranslator(&application);
    // Looks in the folder for a qtbase file for the locale, such as qtbase_pt_BR.qm, with "_"
    // between name and locale.
    if (translator->load(brazil, QStringLiteral("qtbase"), QStringLiteral("_"), folder))
        QCoreApplication::installTranslator(translator);
    // Installed after the catalogue so that its table is asked first.
    QCoreApplication::installTranslator(new MissingTranslations(&application));
}
