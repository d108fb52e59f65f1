#pragma once
// The language of Qt's own dialogs and of dates and numbers: Chinese, as the program's users are
// Chinese offices, whatever the environment's locale (a server image's C.UTF-8 too), unless
// [Host] Language names another.

#include <string>

#include <QLocale>

class QCoreApplication;
class QTranslator;

// setting: empty for Chinese (the environment's own when it is a Chinese locale already),
// "system" for the environment's locale, or a locale name such as en_US. warning is set (and
// Chinese used) for a name that is no locale.
QLocale ChooseHostLocale(const std::string& setting, const QLocale& environment, std::string* warning = nullptr);
// Qt formats some dates (the file dialog's) in the system locale, which it reads from the
// environment once: made before the application object, this gives Qt the chosen locale as the
// system's while the C library keeps the environment's; Restore() (or the destructor), once the
// application exists, gives child processes the environment as it was.
class THostLocaleEnvironment {
 public:
  explicit THostLocaleEnvironment(const std::string& setting);
  ~THostLocaleEnvironment() { Restore(); }
  THostLocaleEnvironment(const THostLocaleEnvironment&) = delete;
  THostLocaleEnvironment& operator=(const THostLocaleEnvironment&) = delete;
  void Restore();

 private:
  bool set_ = false;
  bool hadAll_ = false;
  std::string formerAll_;
};
// The environment's locale name as Qt reads it (LC_ALL, LC_TIME, then LANG; C when none).
std::string EnvironmentLocaleName();
// Makes the chosen locale the default and loads Qt's translations for it (none for English); a
// missing translation or a bad setting is a line on stderr.
QTranslator* ApplyHostLanguage(QCoreApplication& app, const std::string& setting);
