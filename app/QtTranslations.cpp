#include "QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <cstring>

namespace vendrel::app {

namespace {

// Qt 6 asks for the file dialog's type words ("Folder", "Drive", ...) under QAbstractFileIconProvider,
// while Qt 6.4's Chinese catalogue (qtbase_zh_CN.qm of Debian's qt6-translations-l10n) still holds
// them under QFileDialog only, where Qt 5 asked for them: the type column said "Folder". The same
// source text is looked up there.
class MovedContexts : public QTranslator {
public:
    MovedContexts(const QTranslator& catalogue, QObject* parent)
        : QTranslator(parent), m_catalogue(catalogue) {}

    QString translate(const char* context, const char* sourceText, const char* disambiguation,
                      int n) const override {
        if (context && std::strcmp(context, "QAbstractFileIconProvider") == 0)
            return m_catalogue.translate("QFileDialog", sourceText, disambiguation, n);
        return {};
    }
    bool isEmpty() const override { return false; }

private:
    const QTranslator& m_catalogue;
};

} // namespace

bool installQtTranslations(QCoreApplication& app) {
    auto* translator = new QTranslator(&app);
    // Chinese whatever the desktop's language: every other text of the window is Chinese too.
    if (!translator->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"),
                          QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    if (!QCoreApplication::installTranslator(translator))
        return false;
    // Installed later, asked first; it answers only for the moved context.
    return QCoreApplication::installTranslator(new MovedContexts(*translator, &app));
}

} // namespace vendrel::app
