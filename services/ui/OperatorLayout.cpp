/*
 * Keeps key and value strings for the named operator in a percent-encoded text file and builds
 * window placement on top of them. The operator's name is the only state held in memory: Value
 * parses the whole file afresh, and SetValues loads it, merges the new pairs and hands the lot to
 * Save. SetOperator has to come first, because with an empty name reads give an empty string and
 * writes report success without touching the disk. SaveWindow and RestoreWindow share two keys per
 * window, and FitToScreen works without any stored values.
 */
#include "services/ui/OperatorLayout.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QStringList>
#include <QUrl>
#include <QWidget>

#include "platform/data/SafeFile.h"

namespace layout {
namespace {

QString& CurrentOperator() {
  static QString name;
  return name;
}

using Sections = QMap<QString, QMap<QString, QString>>;

constexpr qint64 kMaxFile = 1 << 20;  // a layout file is a few kilobytes; more is not ours

// An XDG_CONFIG_HOME that is set but empty counts as unset.
QString Folder() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  QString base = xdg && *xdg ? QFile::decodeName(xdg) : QFile::decodeName(std::getenv("HOME") ? std::getenv("HOME") : "") + "/.config";
  return base + QStringLiteral("/qvZTFZRWH");
}

// Escaping "=", "[", "#", "%" and line breaks keeps names and values from breaking the line
// format; only "/" and the space are exempted. A geometry "10,20,800,600" is stored as
// "10%2C20%2C800%2C600".
QByteArray Encode(const QString& s) { return QUrl::toPercentEncoding(s, "/ "); }
QString Decode(const QByteArray& s) { return QUrl::fromPercentEncoding(s); }

// Reads our own file only: a regular file of this user, not through a link, of a sane size.
Sections Load() {
  Sections out;
  const QByteArray path = QFile::encodeName(FilePath());
  int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return out;
  struct stat st;
  // The checks use the open descriptor, not the path, so the file examined is the very one that is
  // read.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid() || st.st_size > kMaxFile) {
    ::close(fd);
    return out;
  }
  QByteArray data;
  char buf[8192];
  for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) != 0;) {
    if (n < 0) {
      // A read interrupted by a signal is simply repeated.
      if (errno == EINTR) continue;
      break;
    }
    data.append(buf, n);
  }
  ::close(fd);
  QString section;
  for (const QByteArray& raw : data.split('\n')) {
    const QByteArray line = raw.trimmed();
    if (line.isEmpty() || line.startsWith('#')) continue;
    if (line.startsWith('[') && line.endsWith(']')) {
      section = Decode(line.mid(1, line.size() - 2));
      continue;
    }
    const int eq = line.indexOf('=');
    // Skips lines with no "=" or an empty key, and pairs standing before the first section.
    // Splitting at the first "=" is enough because Encode escapes that sign inside keys.
    if (eq <= 0 || section.isEmpty()) continue;
    out[section][Decode(line.left(eq))] = Decode(line.mid(eq + 1));
  }
  return out;
}

// The folder is made 0700; an existing one must be ours and no link, and is tightened to 0700.
bool EnsureFolder(QString* error) {
  const QByteArray dir = QFile::encodeName(Folder());
  const int slash = dir.lastIndexOf('/');
  if (slash > 0) {
    // The parent (~/.config) may be missing on a fresh account.
    QByteArray parent = dir.left(slash);
    // Makes each missing level in turn: for "/home/u/.config" it tries "/home", "/home/u", then
    // the whole path. Results are ignored, since existing levels fail harmlessly and a real
    // failure shows when the folder itself is made below.
    for (int i = 1; i <= parent.size(); ++i)
      if (i == parent.size() || parent[i] == '/') ::mkdir(parent.left(i).constData(), 0700);
  }
  if (::mkdir(dir.constData(), 0700) != 0 && errno != EEXIST) {
    if (error) *error = QStringLiteral("无法创建文件夹“%1”：%2").arg(Folder(), QString::fromLocal8Bit(std::strerror(errno)));
    return false;
  }
  struct stat st;
  // lstat does not follow a link, so a link to a directory fails the S_ISDIR test.
  if (lstat(dir.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) {
    if (error) *error = QStringLiteral("文件夹“%1”不属于当前用户或不是文件夹").arg(Folder());
    return false;
  }
  if ((st.st_mode & 077) != 0) ::chmod(dir.constData(), 0700);
  return true;
}

// Writes every section, not just the current operator's, so the caller must pass the full map.
// QMap iterates in key order, which keeps the file's order stable.
bool Save(const Sections& sections, QString* error) {
  if (!EnsureFolder(error)) return false;
  QByteArray text = "# qvZTFZRWH: window layout per operator (written by the program)\n";
  for (auto s = sections.begin(); s != sections.end(); ++s) {
    text += "[" + Encode(s.key()) + "]\n";
    for (auto k = s.value().begin(); k != s.value().end(); ++k) text += Encode(k.key()) + "=" + Encode(k.value()) + "\n";
  }
  std::string why;
  const QByteArray target = QFile::encodeName(FilePath());
  // The file is private: a former one that others could read is tightened first (it is kept
  // whatever mode it has), a new one is made 0600.
  struct stat st;
  if (lstat(target.constData(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) != 0)
    ::chmod(target.constData(), 0600);
  if (!WriteFileWhole(target.toStdString(), text.toStdString(), why)) {
    if (error) *error = QStringLiteral("无法写入“%1”：%2").arg(FilePath(), QString::fromLocal8Bit(why.c_str()));
    return false;
  }
  return true;
}

// Tries the screen under the point, then the widget's, then the primary one. With no screen at all
// the rectangle is null, which callers detect with isValid().
QRect AvailableArea(const QWidget* w, QPoint near = QPoint(-1, -1)) {
  QScreen* s = near.x() >= 0 ? QGuiApplication::screenAt(near) : nullptr;
  if (!s && w) s = w->screen();
  if (!s) s = QGuiApplication::primaryScreen();
  return s ? s->availableGeometry() : QRect();
}

}  // namespace

QString FilePath() { return Folder() + QStringLiteral("/layout.ini"); }

void SetOperator(const QString& name) { CurrentOperator() = name; }
bool Enabled() { return !CurrentOperator().isEmpty(); }

QString Value(const QString& key) {
  if (!Enabled()) return QString();
  return Load().value(CurrentOperator()).value(key);
}

bool SetValues(const QMap<QString, QString>& values, QString* error) {
  if (!Enabled()) return true;
  Sections all = Load();
  // Indexing creates the section at an operator's first save.
  auto& mine = all[CurrentOperator()];
  for (auto it = values.begin(); it != values.end(); ++it) mine[it.key()] = it.value();
  return Save(all, error);
}

void SaveWindow(const QWidget* w, const QString& name) {
  if (!Enabled() || !w) return;
  const bool maximized = w->isMaximized();
  // While maximised, the normal geometry is stored, so leaving that state later gives back the
  // former size.
  const QRect r = maximized && w->normalGeometry().isValid() ? w->normalGeometry() : w->geometry();
  SetValues({{name + "/Geometry", QStringLiteral("%1,%2,%3,%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height())},
             {name + "/Maximized", maximized ? "1" : "0"}});
}

bool RestoreWindow(QWidget* w, const QString& name) {
  if (!Enabled() || !w) return false;
  const QStringList parts = Value(name + "/Geometry").split(',');
  // An absent value also ends here, as splitting an empty string never yields four parts.
  if (parts.size() != 4) return false;
  int v[4];
  for (int i = 0; i < 4; ++i) {
    bool ok = false;
    v[i] = parts[i].toInt(&ok);
    if (!ok) return false;
  }
  QRect r(v[0], v[1], v[2], v[3]);
  if (r.width() < 100 || r.height() < 100) return false;
  // A screen that went away (a second monitor): the window comes back onto one that is there.
  const QRect area = AvailableArea(w, r.center());
  if (area.isValid()) {
    // Shrinking comes before the position test so a recentred window fits: 2560x1400 on a
    // 1920x1040 area becomes 1920x1040. A window that still overlaps the area keeps its place.
    r.setSize(r.size().boundedTo(area.size()));
    if (!area.intersects(r)) r.moveCenter(area.center());
  }
  w->setGeometry(r);
  // Maximising follows setGeometry so the restored rectangle remains the window's normal one.
  if (Value(name + "/Maximized") == "1") w->setWindowState(w->windowState() | Qt::WindowMaximized);
  return true;
}

void FitToScreen(QWidget* w) {
  if (!w) return;
  const QRect area = AvailableArea(w);
  if (!area.isValid()) return;
  // Integer arithmetic: an area of 1920x1040 gives 1728x936, placed 96 and 52 pixels in from its
  // left and top edges.
  const QSize size(area.width() * 9 / 10, area.height() * 9 / 10);
  w->resize(size);
  w->move(area.x() + (area.width() - size.width()) / 2, area.y() + (area.height() - size.height()) / 2);
}

}  // namespace layout
