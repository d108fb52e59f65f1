/*
 * Turns console text into words and typed values, and values back into text. Splitting and quoting
 * are a pair: what QuoteValue writes, SplitConsoleLine reads back as one unchanged word. The
 * argument readers stand alone, keep no changing state and throw on input they do not know.
 */
#include "host/ConsoleSyntax.h"

#include <QHash>

// On failure, words still holds those finished before the error, so use it only after true.
bool SplitConsoleLine(const QString& line, QStringList& words, QString& error) {
  words.clear();
  int i = 0, n = line.size();
  while (i < n) {
    while (i < n && (line[i] == ' ' || line[i] == '\t')) ++i;
    // Without this, blanks at the end of a line would add an empty word.
    if (i >= n) break;
    QString word;
    // A quote groups only at the start of a word; inside a bare word, quotes and backslashes are
    // ordinary characters.
    if (line[i] == '"') {
      ++i;
      bool closed = false;
      while (i < n) {
        QChar ch = line[i++];
        if (ch == '"') {
          closed = true;
          break;
        }
        if (ch == '\\') {
          // A line ending in a backslash leaves the loop unclosed and is reported as an
          // unterminated quote.
          if (i >= n) break;
          QChar e = line[i++];
          if (e == '"' || e == '\\') word += e;
          else if (e == 't') word += '\t';
          else if (e == 'n') word += '\n';
          else if (e == 'r') word += '\r';  // QuoteValue writes it
          else {
            error = QString("unknown escape \\%1").arg(e);
            return false;
          }
        } else {
          word += ch;
        }
      }
      if (!closed) {
        error = "unterminated quote";
        return false;
      }
      if (i < n && line[i] != ' ' && line[i] != '\t') {
        error = "a quoted argument must end at a blank";
        return false;
      }
    } else {
      while (i < n && line[i] != ' ' && line[i] != '\t') word += line[i++];
    }
    // Reached for "" too, which is how an empty argument is given.
    words << word;
  }
  return true;
}

QString QuoteValue(const QString& value) {
  // An empty value needs quotes, or it would vanish when split.
  bool plain = !value.isEmpty();
  for (QChar c : value)
    if (c == ' ' || c == '\t' || c == '"' || c == '\\' || c == '\n' || c == '\r') plain = false;
  if (plain) return value;
  QString out = "\"";
  for (QChar c : value) {
    if (c == '"') out += "\\\"";
    else if (c == '\\') out += "\\\\";
    else if (c == '\t') out += "\\t";
    else if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else out += c;
  }
  return out + "\"";
}

QString BoolText(bool b) { return b ? "true" : "false"; }

// Reads decimal, or hexadecimal after 0x: "0x1F" is 31. Overflow and empty text throw.
int ParseInt(const QString& s, const char* what) {
  bool ok = false;
  int v = s.startsWith("0x", Qt::CaseInsensitive) ? s.mid(2).toInt(&ok, 16) : s.toInt(&ok);
  if (!ok) throw CommandError(QString("%1 is not a number: %2").arg(what, s));
  return v;
}

Qt::KeyboardModifiers ParseMods(const QString& s) {
  Qt::KeyboardModifiers m;
  if (s.isEmpty()) return m;
  // Empty pieces are skipped, so "ctrl,,alt" is ctrl with alt.
  for (const QString& part : s.split(',', Qt::SkipEmptyParts)) {
    QString p = part.trimmed().toLower();
    if (p == "ctrl") m |= Qt::ControlModifier;
    else if (p == "shift") m |= Qt::ShiftModifier;
    else if (p == "alt") m |= Qt::AltModifier;
    else throw CommandError("unknown modifier " + part);
  }
  return m;
}

// Tries names, then function keys, then single characters; a lone "f" is too short for the second
// and becomes the letter.
Qt::Key ParseKey(const QString& name) {
  static const QHash<QString, Qt::Key> keys = {
      {"return", Qt::Key_Return}, {"enter", Qt::Key_Return},
      {"escape", Qt::Key_Escape}, {"esc", Qt::Key_Escape},
      {"tab", Qt::Key_Tab},       {"backspace", Qt::Key_Backspace},
      {"delete", Qt::Key_Delete}, {"insert", Qt::Key_Insert},
      {"home", Qt::Key_Home},     {"end", Qt::Key_End},
      {"left", Qt::Key_Left},     {"right", Qt::Key_Right},
      {"up", Qt::Key_Up},         {"down", Qt::Key_Down},
      {"pageup", Qt::Key_PageUp}, {"pagedown", Qt::Key_PageDown},
      {"space", Qt::Key_Space},
  };
  QString n = name.toLower();
  if (auto it = keys.find(n); it != keys.end()) return *it;
  if (n.size() >= 2 && n[0] == 'f') {
    bool ok = false;
    int f = n.mid(1).toInt(&ok);
    // Function keys are consecutive: "f5" is Key_F1 + 4.
    if (ok && f >= 1 && f <= 24) return Qt::Key(Qt::Key_F1 + f - 1);
  }
  // Qt's codes for ASCII letters and digits equal the capital's character code.
  if (name.size() == 1 && name[0].isLetterOrNumber() && name[0].unicode() < 128)
    return Qt::Key(name[0].toUpper().unicode());
  throw CommandError("unknown key " + name);
}

Qt::MouseButton ParseButton(const QString& s) {
  QString b = s.toLower();
  if (b.isEmpty() || b == "left") return Qt::LeftButton;
  if (b == "right") return Qt::RightButton;
  if (b == "middle") return Qt::MiddleButton;
  throw CommandError("unknown mouse button " + s);
}
