#include "host/HostLocale.h"

#include <cstdio>

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

QLocale ChooseHostLocale(const std::string& setting, const QLocale& environment, std::string* warning) {
  const QLocale chinese(QLocale::Chinese, QLocale::China);
  const QString name = QString::fromStdString(setting).trimmed();
  if (name.isEmpty()) return environment.language() == QLocale::Chinese ? environment : chinese;
  if (name.compare(QLatin1String("system"), Qt::CaseInsensitive) == 0) return environment;
  QLocale chosen(name);
  // QLocale reads any name it does not know as C; C and POSIX are names of their own.
  const bool isC = name == QLatin1String("C") || name == QLatin1String("POSIX") || name.startsWith(QLatin1String("C."));
  if (chosen.language() == QLocale::C && !isC) {
    if (warning) *warning = "[Host] Language '" + setting + "' is no locale name (such as zh_CN or en_US); using zh_CN";
    return chinese;
  }
  return chosen;
}

QTranslator* ApplyHostLanguage(QCoreApplication& app, const std::string& setting) {
  std::string warning;
  const QLocale locale = ChooseHostLocale(setting, QLocale::system(), &warning);
  if (!warning.empty()) std::fprintf(stderr, "qvhost: %s\n", warning.c_str());
  QLocale::setDefault(locale);
  if (locale.language() == QLocale::English || locale.language() == QLocale::C) return nullptr;  // Qt's own
  auto* t = new QTranslator(&app);
  if (!t->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    std::fprintf(stderr, "qvhost: Qt's translations for %s (qtbase_%s.qm, qt6-translations-l10n) are not installed; its dialogs stay in English\n",
                 locale.name().toUtf8().constData(), locale.name().toUtf8().constData());
    delete t;
    return nullptr;
  }
  app.installTranslator(t);
  return t;
}
