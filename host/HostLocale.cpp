#include "host/HostLocale.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>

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

std::string EnvironmentLocaleName() {
  for (const char* v : {"LC_ALL", "LC_TIME", "LANG"})
    if (const char* value = std::getenv(v); value && *value) return value;
  return "C";
}

THostLocaleEnvironment::THostLocaleEnvironment(const std::string& setting) {
  const QLocale environment(QString::fromStdString(EnvironmentLocaleName()));
  const QLocale chosen = ChooseHostLocale(setting, environment);
  if (chosen.name() == environment.name()) return;
  // The C library takes the environment's locale now; the application's own later attempt with
  // the chosen name then leaves it as it is when that locale is not installed.
  std::setlocale(LC_ALL, "");
  if (const char* all = std::getenv("LC_ALL")) {
    hadAll_ = true;
    formerAll_ = all;
  }
  setenv("LC_ALL", (chosen.name() + ".UTF-8").toUtf8().constData(), 1);
  set_ = true;
}

void THostLocaleEnvironment::Restore() {
  if (!set_) return;
  (void)QLocale::system();  // read while the chosen name is in place
  if (hadAll_) setenv("LC_ALL", formerAll_.c_str(), 1);
  else unsetenv("LC_ALL");
  set_ = false;
}

QTranslator* ApplyHostLanguage(QCoreApplication& app, const std::string& setting) {
  std::string warning;
  const QLocale locale = ChooseHostLocale(setting, QLocale::system(), &warning);
  if (!warning.empty()) std::fprintf(stderr, "qvhost: %s\n", warning.c_str());
  QLocale::setDefault(locale);
  if (locale.language() == QLocale::English || locale.language() == QLocale::C) return nullptr;  // Qt's own
  auto* t = new QTranslator(&app);
  if (!t->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
               QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    std::fprintf(stderr,
                 "qvhost: Qt's translations for %s (qtbase_%s.qm, qt6-translations-l10n) are not installed; its "
                 "dialogs stay in English\n",
                 locale.name().toUtf8().constData(), locale.name().toUtf8().constData());
    delete t;
    return nullptr;
  }
  app.installTranslator(t);
  return t;
}
