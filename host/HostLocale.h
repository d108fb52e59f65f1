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
// Makes the chosen locale the default and loads Qt's translations for it (none for English); a
// missing translation or a bad setting is a line on stderr.
QTranslator* ApplyHostLanguage(QCoreApplication& app, const std::string& setting);
