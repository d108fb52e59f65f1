#include "server/StoredTime.h"

#include <cstring>

namespace business {

// SQLite keeps changed-at times as the text NowTimestamp writes ("YYYY-MM-DD HH:MM:SS"). Reading
// that text here instead of asking strftime('%s') for every row takes a fifth off a long list.
// false for any other text (or no real moment), which then goes to SQLite's own reading.
bool ReadStoredTime(std::string_view t, int& y, int& mo, int& d, int& h, int& mi, int& sec) {
  if (t.size() != 19 || t[4] != '-' || t[7] != '-' || t[10] != ' ' || t[13] != ':' || t[16] != ':') return false;
  // Straight-line: this runs once a row of a long list.
  auto digit = [&](size_t i) { return static_cast<unsigned>(static_cast<unsigned char>(t[i])) - unsigned('0'); };
  const unsigned y0 = digit(0), y1 = digit(1), y2 = digit(2), y3 = digit(3), m0 = digit(5), m1 = digit(6),
                 d0 = digit(8), d1 = digit(9), h0 = digit(11), h1 = digit(12), n0 = digit(14), n1 = digit(15),
                 s0 = digit(17), s1 = digit(18);
  if ((y0 > 9) | (y1 > 9) | (y2 > 9) | (y3 > 9) | (m0 > 9) | (m1 > 9) | (d0 > 9) | (d1 > 9) | (h0 > 9) | (h1 > 9) |
      (n0 > 9) | (n1 > 9) | (s0 > 9) | (s1 > 9))
    return false;
  y = int(y0 * 1000 + y1 * 100 + y2 * 10 + y3);
  mo = int(m0 * 10 + m1);
  d = int(d0 * 10 + d1);
  h = int(h0 * 10 + h1);
  mi = int(n0 * 10 + n1);
  sec = int(s0 * 10 + s1);
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (mo < 1 || mo > 12 || d < 1 || h > 23 || mi > 59 || sec > 59) return false;
  return d <= kDays[mo - 1] || (mo == 2 && d == 29 && ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0));
}

bool StoredTimeSeconds(std::string_view t, int64_t& seconds) {
  int y, mo, d, h, mi, sec;
  if (!ReadStoredTime(t, y, mo, d, h, mi, sec)) return false;
  // Days from 1970-01-01 of a proleptic Gregorian date (H. Hinnant's days_from_civil).
  int yy = y - (mo <= 2);
  int era = yy / 400;
  int yoe = yy - era * 400;
  int doy = (153 * (mo + (mo > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  int64_t days = int64_t(era) * 146097 + doe - 719468;
  seconds = days * 86400 + h * 3600 + mi * 60 + sec;
  return true;
}

// Unix seconds as the answer's dateTime text, yyyy-mm-ddThh:nn:ss (H. Hinnant's
// civil_from_days): what writing the moment as a date gives, without the trip through a day
// count in floating point. false outside the years 1 to 9999.
bool IsoFromUnixSeconds(int64_t seconds, char (&iso)[19]) {
  int64_t days = seconds / 86400, time = seconds % 86400;
  if (time < 0) {
    time += 86400;
    --days;
  }
  days += 719468;
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const int64_t doe = days - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t d = doy - (153 * mp + 2) / 5 + 1, m = mp < 10 ? mp + 3 : mp - 9;
  const int64_t y = yoe + era * 400 + (m <= 2);
  if (y < 1 || y > 9999) return false;
  auto put = [&](size_t at, int64_t v, int width) {
    for (int k = width - 1; k >= 0; --k, v /= 10) iso[at + size_t(k)] = char('0' + v % 10);
  };
  put(0, y, 4);
  iso[4] = '-';
  put(5, m, 2);
  iso[7] = '-';
  put(8, d, 2);
  iso[10] = 'T';
  put(11, time / 3600, 2);
  iso[13] = ':';
  put(14, time / 60 % 60, 2);
  iso[16] = ':';
  put(17, time % 60, 2);
  return true;
}

// A stored changed-at column as the SELECT names it: SQLite's text is read here (StoredTime),
// PostgreSQL answers seconds since 1970.
std::string TimeSelect(Store& store, const char* column) {
  return store.Kind() == StoreKind::Sqlite ? std::string(column) : store.EpochSecondsOf(column);
}

double StoredTime(Store& store, const SqlRow& r, int col) {
  int64_t seconds = 0;
  if (store.Kind() != StoreKind::Sqlite) seconds = r.Int(col);
  else if (!r.IsNull(col) && !StoredTimeSeconds(r.Text(col), seconds))
    store.QueryInt("SELECT " + store.EpochSecondsOf("$1"), {std::string(r.Text(col))}, seconds);
  // The day, then the time of day: before 1899-12-30 the day counts down and the time still counts
  // forward from the day's start, so one linear count would land in the next day.
  int64_t day = seconds / 86400, time = seconds % 86400;
  if (time < 0) {
    time += 86400;
    --day;
  }
  double date = kUnixEpochDays + static_cast<double>(day), fraction = static_cast<double>(time) / 86400.0;
  return date < 0 ? date - fraction : date + fraction;
}

void AddStoredTime(RecordsetXmlWriter& out, Store& store, const SqlRow& r, int col) {
  const bool sqlite = store.Kind() == StoreKind::Sqlite;
  // A stored text of the usual form is already the answer's dateTime but for the 'T': written as
  // it stands, it skips two conversions a row (and stays right before 1899-12-30, where the
  // answer counts the time of day forward from the day's start).
  int y, mo, d, h, mi, sec;
  char iso[19];
  std::string_view stored = sqlite ? r.Text(col) : std::string_view();  // empty for a Null too
  if (!stored.empty() && ReadStoredTime(stored, y, mo, d, h, mi, sec)) {
    std::memcpy(iso, stored.data(), sizeof iso);
    iso[10] = 'T';
    out.AddText(std::string_view(iso, sizeof iso));
  } else if (!sqlite && !r.IsNull(col) && IsoFromUnixSeconds(r.Int(col), iso)) {
    // PostgreSQL hands the moment over in seconds.
    out.AddText(std::string_view(iso, sizeof iso));
  } else {
    out.AddDate(StoredTime(store, r, col));
  }
}

}  // namespace business
