/*
 * Converts, compares and hashes values that carry their own type, and reads and writes the texts
 * of their numbers and dates. Integers and currency sit in i_, doubles and dates in d_, and texts,
 * decimals and arrays behind the shared pointer p_. The text parsers report bad input by returning
 * false, and the conversion methods turn that into a ConversionError. Integer and currency
 * conversions try an exact parser before going through a double. Write access to an array first
 * gives the value its own copy of the elements.
 */
#include "platform/data/Variant.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>
#include <functional>
#include <string_view>

namespace {

constexpr double kMsPerDay = 86400000.0;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// Days from 1970-01-01 for a proleptic Gregorian date (H. Hinnant's civil algorithms).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // The year is counted from March, so that a leap day comes last and doesn't shift the months
  // after it.
  y -= m <= 2;
  // Division rounds towards zero, so negative years are moved down first to land in the right
  // 400-year block.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // Day of the year from 1 March, which is 0; 1 January gives (153 * 10 + 2) / 5 = 306.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 400 years have 146097 days. For 1970-01-01 the block is 4 and the day in it 135080, so 584388
  // + 135080 - 719468 = 0.
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// The reverse of DaysFromCivil: day 0 goes back through block 4, day 135080 and year 369 of the
// block to 1970-01-01.
void CivilFromDays(int64_t z, int& y, int& m, int& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t yy = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // The month counted from March as 0; 10 and 11 are January and February, which belong to the
  // next calendar year, hence the added year below.
  const unsigned mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yy + (m <= 2));
}

constexpr int64_t kEpochOffset = 25569;  // 1899-12-30 .. 1970-01-01

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
int DaysInMonth(int y, int m) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The table is indexed without a check, so m must be 1 to 12; callers test the month before they
  // get here.
  return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

// Scaled-integer text: "-12.5" for -125000 at scale 4, without trailing zeros.
std::string ScaledToText(int64_t v, int scale) {
  bool neg = v < 0;
  // Negating in unsigned arithmetic also works for the smallest int64_t, whose positive value does
  // not fit the signed type.
  uint64_t u = neg ? uint64_t(0) - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
  uint64_t p = 1;
  for (int i = 0; i < scale; ++i) p *= 10;
  uint64_t ip = u / p, fp = u % p;
  std::string s = neg ? "-" : "";
  s += std::to_string(ip);
  if (fp) {
    std::string f = std::to_string(fp);
    // Puts back the zeros the number lost on the left: 10005 at scale 4 has the fraction 5, which
    // becomes "0005" and gives "1.0005".
    f.insert(0, static_cast<size_t>(scale) - f.size(), '0');
    while (!f.empty() && f.back() == '0') f.pop_back();
    s += '.';
    s += f;
  }
  return s;
}

// Parses a plain decimal text (sign, digits, '.', digits) into sign, integer and fraction digits.
bool SplitDecimal(std::string_view s, bool& neg, std::string& ip, std::string& fp) {
  s = Trim(s);
  neg = false;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
    neg = s[0] == '-';
    s.remove_prefix(1);
  }
  ip.clear();
  fp.clear();
  size_t i = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ip += s[i++];
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') fp += s[i++];
  }
  // "5." and ".5" pass, a lone "." does not, and an exponent is refused because it leaves
  // characters over.
  if (i != s.size() || (ip.empty() && fp.empty())) return false;
  // Zeros without meaning go, so "-007.50" yields "7" and "5". For a zero both parts end up empty,
  // which is still a success.
  size_t z = ip.find_first_not_of('0');
  ip = z == std::string::npos ? "" : ip.substr(z);
  while (!fp.empty() && fp.back() == '0') fp.pop_back();
  return true;
}

// Exact text to a value scaled by 10,000, rounding half away from zero beyond four decimals.
bool DecimalTextToScaled(std::string_view s, int64_t& out) {
  bool neg;
  std::string ip, fp;
  if (!SplitDecimal(s, neg, ip, fp)) return false;
  // Fifteen digits with four decimals can come near 10^19, more than int64_t holds, so the sum is
  // built in 128 bits and checked at the end.
  if (ip.size() > 15) return false;
  __int128 v = 0;
  for (char c : ip) v = v * 10 + (c - '0');
  // Short fractions are filled with zeros: "1.5" gives 15000. For "1.23456" this gives 12345, and
  // the fifth decimal, 6, then raises it to 12346.
  for (int i = 0; i < 4; ++i) v = v * 10 + (i < static_cast<int>(fp.size()) ? fp[i] - '0' : 0);
  if (fp.size() > 4 && fp[4] >= '5') ++v;
  if (neg) v = -v;
  if (v > INT64_MAX || v < INT64_MIN) return false;
  out = static_cast<int64_t>(v);
  return true;
}

// Halves move away from zero on both sides: 2.5 gives 3 and -2.5 gives -3.
int64_t RoundHalfAway(double d) {
  double r = d < 0 ? std::ceil(d - 0.5) : std::floor(d + 0.5);
  // The test is negated so that NaN, which fails each comparison, throws too. The upper bound is
  // strict because 2^63 itself doesn't fit.
  if (!(r >= -9223372036854775808.0 && r < 9223372036854775808.0))
    throw ConversionError("Value out of range for an integer");
  return static_cast<int64_t>(r);
}

bool ParseInteger(std::string_view s, int64_t& v) {
  s = Trim(s);
  // std::from_chars takes a minus sign but no plus, so the plus is removed first. The caller may
  // use v only when the result is true, since "12x" sets it and still fails.
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  if (s.empty()) return false;
  auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

size_t HashDouble(double d) {
  if (d == 0) d = 0;  // -0 and 0 alike
  return std::hash<double>()(d);
}

// Brings a number to its real value for comparing mixed types: Currency 125000 and Decimal "12.5"
// both become 12.5.
long double NumberOf(const Variant& v, VarType t) {
  switch (t) {
    case VarType::Int32:
    case VarType::Int64: return static_cast<long double>(v.ToInt64());
    case VarType::Currency: return static_cast<long double>(v.ToCurrency()) / 10000.0L;
    case VarType::Decimal: {
      std::string s = v.ToString();
      return std::strtold(s.c_str(), nullptr);
    }
    default: return v.ToDouble();
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Construction

Variant::Variant(bool v) : type_(VarType::Bool) { i_ = 0; b_ = v; }
Variant::Variant(int v) : type_(VarType::Int32) { i_ = v; }
Variant::Variant(int64_t v) : type_(VarType::Int64) { i_ = v; }
Variant::Variant(double v) : type_(VarType::Double) { d_ = v; }
Variant::Variant(const char* v) : type_(VarType::String) {
  i_ = 0;
  // A null pointer becomes an empty text, since std::string cannot be built from null.
  p_ = std::make_shared<std::string>(v ? v : "");
}
Variant::Variant(std::string v) : type_(VarType::String) {
  i_ = 0;
  p_ = std::make_shared<std::string>(std::move(v));
}
Variant::Variant(std::vector<Variant> elements) : type_(VarType::Array) {
  i_ = 0;
  p_ = std::make_shared<std::vector<Variant>>(std::move(elements));
}

Variant Variant::Null() {
  Variant v;
  v.type_ = VarType::Null;
  v.i_ = 0;
  return v;
}

// Takes the amount already scaled: 12.5 is passed as 125000.
Variant Variant::FromCurrency(int64_t scaledBy10000) {
  Variant v;
  v.type_ = VarType::Currency;
  v.i_ = scaledBy10000;
  return v;
}

// Canonical form: no leading or trailing zeros, "-" only for a non-zero value, "0" for zero.
Variant Variant::FromDecimal(const std::string& text) {
  bool neg;
  std::string ip, fp;
  if (!SplitDecimal(text, neg, ip, fp)) throw ConversionError("'" + text + "' is not a valid decimal number");
  std::string s;
  // "-0.00" has both parts empty and so loses its sign. Equality of two decimals compares these
  // texts, which works because one number has one spelling: "007.50" and "7.5" are both stored as
  // "7.5".
  if (neg && !(ip.empty() && fp.empty())) s = "-";
  s += ip.empty() ? "0" : ip;
  if (!fp.empty()) {
    s += '.';
    s += fp;
  }
  Variant v;
  v.type_ = VarType::Decimal;
  v.i_ = 0;
  v.p_ = std::make_shared<std::string>(std::move(s));
  return v;
}

Variant Variant::FromDate(double days) {
  Variant v;
  v.type_ = VarType::Date;
  v.d_ = days;
  return v;
}

Variant Variant::MakeArray(size_t count) { return Variant(std::vector<Variant>(count)); }

// Bool and Date are left out, so equality does not match them with numbers although they convert
// to one.
bool Variant::IsNumeric() const {
  switch (type_) {
    case VarType::Int32:
    case VarType::Int64:
    case VarType::Double:
    case VarType::Currency:
    case VarType::Decimal: return true;
    default: return false;
  }
}

// ---------------------------------------------------------------------------------------------
// Conversions

std::string Variant::ToString() const {
  switch (type_) {
    case VarType::Empty:
    // Both give an empty text, so the difference between Empty and Null is lost here.
    case VarType::Null: return {};
    case VarType::Bool: return b_ ? "True" : "False";
    case VarType::Int32:
    case VarType::Int64: return std::to_string(i_);
    case VarType::Double: return FloatToText(d_);
    case VarType::Currency: return ScaledToText(i_, 4);
    case VarType::Decimal:
    case VarType::String: return Str();
    case VarType::Date: return DateTimeToText(d_);
    case VarType::Array: break;
  }
  throw ConversionError("Could not convert an array to text");
}

int64_t Variant::ToInt64() const {
  switch (type_) {
    case VarType::Empty:
    case VarType::Null: return 0;
    case VarType::Bool: return b_ ? 1 : 0;
    case VarType::Int32:
    case VarType::Int64: return i_;
    case VarType::Double:
    case VarType::Date: return RoundHalfAway(d_);
    case VarType::Currency: {
      // The remainder has the sign of the amount: -25000 gives -2 and -5000, which rounds to -3,
      // as RoundHalfAway would do with -2.5.
      int64_t q = i_ / 10000, r = i_ % 10000;
      if (r >= 5000) ++q;
      if (r <= -5000) --q;
      return q;
    }
    case VarType::Decimal:
    case VarType::String: {
      int64_t v;
      // Whole numbers are read as integers first, because a double can't hold every 64-bit value.
      // Only texts such as "2.5" or "1E3" take the way through a double.
      if (ParseInteger(Str(), v)) return v;
      double d;
      if (TextToFloat(Str(), d)) return RoundHalfAway(d);
      throw ConversionError("'" + Str() + "' is not a valid integer value");
    }
    case VarType::Array: break;
  }
  throw ConversionError("Could not convert an array to an integer");
}

int32_t Variant::ToInt() const {
  int64_t v = ToInt64();
  // Checked before the cast, which would otherwise drop the upper bits without notice.
  if (v < INT32_MIN || v > INT32_MAX) throw ConversionError(std::to_string(v) + " is out of range for a 32-bit integer");
  return static_cast<int32_t>(v);
}

double Variant::ToDouble() const {
  switch (type_) {
    case VarType::Empty:
    case VarType::Null: return 0;
    case VarType::Bool: return b_ ? 1 : 0;
    case VarType::Int32:
    case VarType::Int64: return static_cast<double>(i_);
    case VarType::Double:
    case VarType::Date: return d_;
    case VarType::Currency: return static_cast<double>(i_) / 10000.0;
    case VarType::Decimal:
    case VarType::String: {
      double d;
      if (TextToFloat(Str(), d)) return d;
      throw ConversionError("'" + Str() + "' is not a valid floating point value");
    }
    case VarType::Array: break;
  }
  throw ConversionError("Could not convert an array to a number");
}

bool Variant::ToBool() const {
  switch (type_) {
    case VarType::Empty:
    case VarType::Null: return false;
    case VarType::Bool: return b_;
    case VarType::String: {
      std::string_view s = Trim(Str());
      // Ignores ASCII case on the left side only, so b must be given in lower case.
      auto eq = [](std::string_view a, const char* b) {
        if (a.size() != std::strlen(b)) return false;
        for (size_t i = 0; i < a.size(); ++i)
          if (std::tolower(static_cast<unsigned char>(a[i])) != b[i]) return false;
        return true;
      };
      if (eq(s, "true")) return true;
      if (eq(s, "false")) return false;
      double d;
      // Other texts count by their number: "0.0" is false and "2" is true, while an empty text
      // throws.
      if (TextToFloat(Str(), d)) return d != 0;
      throw ConversionError("'" + Str() + "' is not a valid Boolean value");
    }
    case VarType::Array: throw ConversionError("Could not convert an array to a Boolean");
    default: return ToDouble() != 0;
  }
}

// A number is taken as a count of days as it stands, so 0, and with it Empty and Null, means
// 1899-12-30.
double Variant::ToDate() const {
  switch (type_) {
    case VarType::String: {
      double dt;
      if (TextToDateTime(Str(), dt)) return dt;
      throw ConversionError("'" + Str() + "' is not a valid date");
    }
    case VarType::Bool: throw ConversionError("Could not convert a Boolean to a date");
    default: return ToDouble();
  }
}

int64_t Variant::ToCurrency() const {
  switch (type_) {
    case VarType::Empty:
    case VarType::Null: return 0;
    case VarType::Bool: return b_ ? 10000 : 0;
    case VarType::Int32:
    case VarType::Int64:
      // Tested before multiplying, because signed overflow would be undefined.
      if (i_ > INT64_MAX / 10000 || i_ < INT64_MIN / 10000) throw ConversionError("Value out of range for currency");
      return i_ * 10000;
    case VarType::Currency: return i_;
    case VarType::Double:
    case VarType::Date: return RoundHalfAway(d_ * 10000.0);
    case VarType::Decimal:
    case VarType::String: {
      int64_t v;
      // Reading the digits directly keeps the decimals exact: "0.1" gives 1000 without passing
      // through a double. Exponent texts such as "1E3" fail here and are read as a double, giving
      // 10000000.
      if (DecimalTextToScaled(Str(), v)) return v;
      double d;
      if (TextToFloat(Str(), d)) return RoundHalfAway(d * 10000.0);
      throw ConversionError("'" + Str() + "' is not a valid currency value");
    }
    case VarType::Array: break;
  }
  throw ConversionError("Could not convert an array to currency");
}

// ---------------------------------------------------------------------------------------------
// Arrays

size_t Variant::ArraySize() const { return type_ == VarType::Array ? Arr().size() : 0; }

const Variant& Variant::operator[](size_t i) const {
  if (type_ != VarType::Array || i >= Arr().size()) throw std::out_of_range("Variant array index out of bounds");
  return Arr()[i];
}

Variant& Variant::operator[](size_t i) {
  if (type_ != VarType::Array || i >= Arr().size()) throw std::out_of_range("Variant array index out of bounds");
  // Must come before the reference is handed out, or a write through it would show in the other
  // values sharing the elements. The non-const operator detaches even if the caller only reads.
  DetachArray();
  return MutArr()[i];
}

const std::vector<Variant>& Variant::Elements() const {
  if (type_ != VarType::Array) throw ConversionError("The value is not an array");
  return Arr();
}

// Copies the elements only when p_ has other owners. The count rises again if the value is copied
// later, so a reference from operator[] should not be held across a copy.
void Variant::DetachArray() {
  if (p_ && p_.use_count() > 1) p_ = std::make_shared<std::vector<Variant>>(Arr());
}

// ---------------------------------------------------------------------------------------------
// Equality and hashing

bool Variant::operator==(const Variant& o) const {
  // Numbers compare by value across types, so Int32 5 equals Currency 50000. Pairs of one exact
  // type are compared directly first, since going through floating point could make two large
  // integers look alike.
  if (IsNumeric() && o.IsNumeric()) {
    bool ai = type_ == VarType::Int32 || type_ == VarType::Int64;
    bool bi = o.type_ == VarType::Int32 || o.type_ == VarType::Int64;
    if (ai && bi) return i_ == o.i_;
    if (type_ == VarType::Currency && o.type_ == VarType::Currency) return i_ == o.i_;
    if (type_ == VarType::Decimal && o.type_ == VarType::Decimal) return Str() == o.Str();
    // A double is only as exact as a double: compare at its precision.
    if (type_ == VarType::Double || o.type_ == VarType::Double) return ToDouble() == o.ToDouble();
    return NumberOf(*this, type_) == NumberOf(o, o.type_);
  }
  // Outside the numbers, different types are unequal: Empty is not Null, and the text "5" is not
  // the integer 5.
  if (type_ != o.type_) return false;
  switch (type_) {
    case VarType::Empty:
    case VarType::Null: return true;
    case VarType::Bool: return b_ == o.b_;
    case VarType::Date: return d_ == o.d_;
    case VarType::String: return p_ == o.p_ || Str() == o.Str();
    // Values sharing one array are equal without a walk through the elements.
    case VarType::Array: return p_ == o.p_ || Arr() == o.Arr();
    default: return false;
  }
}

size_t Variant::Hash() const {
  switch (type_) {
    case VarType::Empty: return 0x9e3779b1u;
    case VarType::Null: return 0x85ebca6bu;
    case VarType::Bool: return b_ ? 0xc2b2ae35u : 0x27d4eb2fu;
    case VarType::Int32:
    // Numbers are hashed as doubles whatever their type, because equal values need equal hashes:
    // Int32 2, Currency 20000 and Decimal "2" all hash as 2.0. Large integers that round to one
    // double merely collide.
    case VarType::Int64: return HashDouble(static_cast<double>(i_));
    case VarType::Currency: return HashDouble(static_cast<double>(i_) / 10000.0);
    case VarType::Double: return HashDouble(d_);
    case VarType::Decimal: return HashDouble(static_cast<double>(NumberOf(*this, type_)));
    // The extra XOR sets a date apart from the plain number with the same day count, to which it
    // is unequal.
    case VarType::Date: return HashDouble(d_) ^ 0x165667b1u;
    case VarType::String: return std::hash<std::string_view>()(Str());
    case VarType::Array: {
      size_t h = 0x27d4eb2f165667c5ull;
      // The running hash is multiplied after each element, so the order of the elements enters the
      // result.
      for (const Variant& e : Arr()) h = (h ^ e.Hash()) * 0x100000001b3ull;
      return h;
    }
  }
  return 0;
}

// ---------------------------------------------------------------------------------------------
// Dates: days since 1899-12-30, the time of day as the fraction. Before the epoch the time part
// counts forward from the day's start (the platform's convention), so -1.25 is 1899-12-29 06:00.

double EncodeDate(int year, int month, int day) {
  // The month is tested before DaysInMonth uses it as an index, so the order of these conditions
  // matters.
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month))
    throw ConversionError("Invalid date: " + std::to_string(year) + "-" + std::to_string(month) + "-" + std::to_string(day));
  return static_cast<double>(DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) + kEpochOffset);
}

double EncodeDateTime(int year, int month, int day, int h, int n, int s, int ms) {
  if (h < 0 || h > 23 || n < 0 || n > 59 || s < 0 || s > 59 || ms < 0 || ms > 999)
    throw ConversionError("Invalid time: " + std::to_string(h) + ":" + std::to_string(n) + ":" + std::to_string(s));
  double d = EncodeDate(year, month, day);
  // The time becomes a fraction of a day: noon is 43200000 ms, or 0.5, so 2000-01-01 12:00 is
  // 36526.5.
  double t = (((h * 60.0 + n) * 60.0 + s) * 1000.0 + ms) / kMsPerDay;
  return d < 0 ? d - t : d + t;
}

double LocalNow() {
  using namespace std::chrono;
  auto now = system_clock::now();
  std::time_t t = system_clock::to_time_t(now);
  std::tm lt{};
  localtime_r(&t, &lt);
  // Taken from the same clock reading as t, so seconds and milliseconds belong to one moment.
  int ms = static_cast<int>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
  // A leap second (zones that count them) is no valid time of day.
  return EncodeDateTime(lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday, lt.tm_hour, lt.tm_min, std::min(lt.tm_sec, 59), ms);
}

void DecodeDateTime(double dt, int& year, int& month, int& day, int& h, int& n, int& s, int& ms) {
  // Cuts towards zero, so -1.25 splits into day -1 and a fraction of 0.25 once its sign is
  // dropped, matching how EncodeDateTime subtracts the time.
  double ip = std::trunc(dt);
  int64_t days = static_cast<int64_t>(ip);
  // Rounded to whole milliseconds because most times of day have no exact double; 0.25 gives
  // 21600000, which is 06:00.
  int64_t msOfDay = static_cast<int64_t>(std::llround(std::fabs(dt - ip) * kMsPerDay));
  if (msOfDay >= 86400000) {
    msOfDay -= 86400000;
    days += dt < 0 ? -1 : 1;
  }
  CivilFromDays(days - kEpochOffset, year, month, day);
  ms = static_cast<int>(msOfDay % 1000);
  int64_t secs = msOfDay / 1000;
  s = static_cast<int>(secs % 60);
  n = static_cast<int>((secs / 60) % 60);
  h = static_cast<int>(secs / 3600);
}

std::string DateTimeToText(double dt) {
  int y, m, d, h, n, s, ms;
  DecodeDateTime(dt, y, m, d, h, n, s, ms);
  char buf[40];
  // A value at midnight is written as a date alone: 36526 gives "2000-01-01" and 36526.5 gives
  // "2000-01-01 12:00:00".
  if (h || n || s || ms)
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", y, m, d, h, n, s);
  else
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, m, d);
  return buf;
}

namespace {

// Reads 1..maxDigits digits.
bool ReadNum(std::string_view s, size_t& i, int maxDigits, int& v) {
  size_t start = i;
  v = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9' && static_cast<int>(i - start) < maxDigits) v = v * 10 + (s[i++] - '0');
  return i > start;
}

// Needs hours and minutes; seconds, and a fraction after them, are optional. It stops at the first
// character it can't use, which TextToDateTime then tries as a zone.
bool ParseTime(std::string_view s, size_t& i, int& h, int& n, int& sec, int& ms) {
  h = n = sec = ms = 0;
  if (!ReadNum(s, i, 2, h) || i >= s.size() || s[i] != ':') return false;
  ++i;
  if (!ReadNum(s, i, 2, n)) return false;
  if (i < s.size() && s[i] == ':') {
    ++i;
    if (!ReadNum(s, i, 2, sec)) return false;
    if (i < s.size() && (s[i] == '.' || s[i] == ',')) {
      ++i;
      size_t start = i;
      int frac = 0, digits = 0;
      while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
        // Only three digits count, the rest are passed over: ".1239" gives 123 ms, and ".5" is
        // filled up below to 500.
        if (digits < 3) {
          frac = frac * 10 + (s[i] - '0');
          ++digits;
        }
        ++i;
      }
      if (i == start) return false;
      while (digits < 3) {
        frac *= 10;
        ++digits;
      }
      ms = frac;
    }
  }
  // TextToDateTime works out the day fraction itself, without EncodeDateTime, so these ranges must
  // be checked here.
  return h <= 23 && n <= 59 && sec <= 59;
}

}  // namespace

// Accepts "yyyy-mm-dd" (also with '/'), optionally followed by ' ' or 'T' and "hh:nn[:ss[.fff]]"
// and a zone ("Z", "+08:00"), or a time alone. A zone is accepted and ignored: values keep the
// wall-clock time they were written with.
bool TextToDateTime(const std::string& text, double& dt) {
  std::string_view s = Trim(text);
  if (s.empty()) return false;
  size_t i = 0;
  int y = 0, m = 0, d = 0, h = 0, n = 0, sec = 0, ms = 0;
  bool hasDate = false;
  {
    // Looks ahead with its own index, so i is still 0 for whichever branch follows. Four digits
    // and a separator mean a date, while "12:30" falls through to the time.
    size_t j = 0;
    int v;
    if (ReadNum(s, j, 4, v) && j < s.size() && (s[j] == '-' || s[j] == '/') && j >= 4) hasDate = true;
  }
  if (hasDate) {
    // The look-ahead has proved that this character exists. Both separators must be the same, so
    // "2024-01/02" is refused.
    char sep = s[4];
    if (!ReadNum(s, i, 4, y) || i >= s.size() || s[i] != sep) return false;
    ++i;
    if (!ReadNum(s, i, 2, m) || i >= s.size() || s[i] != sep) return false;
    ++i;
    if (!ReadNum(s, i, 2, d)) return false;
    // Checked here so that a bad date returns false; EncodeDate would throw.
    if (m < 1 || m > 12 || y < 1 || d < 1 || d > DaysInMonth(y, m)) return false;
    if (i < s.size()) {
      if (s[i] != ' ' && s[i] != 'T') return false;
      while (i < s.size() && (s[i] == ' ' || s[i] == 'T')) ++i;
      if (!ParseTime(s, i, h, n, sec, ms)) return false;
    }
  } else {
    if (!ParseTime(s, i, h, n, sec, ms)) return false;
  }
  if (i < s.size()) {
    if (s[i] == 'Z' && i + 1 == s.size()) {
      i++;
    } else if (s[i] == '+' || s[i] == '-') {
      ++i;
      int zh, zm = 0;
      if (!ReadNum(s, i, 2, zh)) return false;
      // The colon is optional, so "+08", "+0800" and "+08:00" all pass. The numbers are checked
      // for range and then dropped.
      if (i < s.size() && s[i] == ':') ++i;
      if (i < s.size() && !ReadNum(s, i, 2, zm)) return false;
      if (zh > 14 || zm > 59) return false;
    }
    if (i != s.size()) return false;
  }
  double t = (((h * 60.0 + n) * 60.0 + sec) * 1000.0 + ms) / kMsPerDay;
  if (!hasDate) {
    // A time alone is stored as the bare fraction, so "06:00" gives 0.25.
    dt = t;
    return true;
  }
  double day = EncodeDate(y, m, d);
  // Before day 0 the time is subtracted, the form DecodeDateTime expects.
  dt = day < 0 ? day - t : day + t;
  return true;
}

std::string FloatToText(double v) {
  if (std::isnan(v)) return "NAN";
  if (std::isinf(v)) return v < 0 ? "-INF" : "INF";
  // Also catches negative zero, which would otherwise be written with a minus sign.
  if (v == 0) return "0";
  char buf[64];
  double a = std::fabs(v);
  if (a >= 1e-4 && a < 1e15) {
    // Without a precision, std::to_chars writes the shortest digits that read back as the same
    // double, so 0.1 stays "0.1".
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    return std::string(buf, r.ptr);
  }
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  std::string s(buf, r.ptr);
  // "1.5e+20" -> "1.5E20", "1e-05" -> "1E-5"
  size_t e = s.find('e');
  std::string mant = s.substr(0, e);
  std::string ex = s.substr(e + 1);
  bool neg = !ex.empty() && ex[0] == '-';
  if (!ex.empty() && (ex[0] == '+' || ex[0] == '-')) ex.erase(0, 1);
  size_t z = ex.find_first_not_of('0');
  ex = z == std::string::npos ? "0" : ex.substr(z);
  return mant + "E" + (neg ? "-" : "") + ex;
}

bool TextToFloat(const std::string& text, double& v) {
  std::string_view s = Trim(text);
  bool neg = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    neg = s[0] == '-';
    s.remove_prefix(1);
  }
  // std::from_chars would also accept "inf", "nan" and a second minus sign; asking for a digit or
  // a point first keeps them out. The "NAN" and "INF" that FloatToText writes are therefore not
  // read back.
  if (s.empty() || !((s[0] >= '0' && s[0] <= '9') || s[0] == '.')) return false;
  double d;
  auto r = std::from_chars(s.data(), s.data() + s.size(), d, std::chars_format::general);
  // The whole text must be used up, so "1.5x" fails, as does "1E999", which is out of range. On
  // failure v keeps its old value.
  if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return false;
  v = neg ? -d : d;
  return true;
}
