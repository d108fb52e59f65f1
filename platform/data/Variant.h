#pragma once
// A small tagged value: the common currency of datasets, recordsets, keys and business calls.

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

enum class VarType : uint8_t {
  Empty,     // unassigned
  Null,      // a database null
  Bool,
  Int32,
  Int64,
  Double,
  Currency,  // 64-bit integer scaled by 10,000
  Decimal,   // exact decimal kept as its canonical text ("-12.50")
  String,    // UTF-8
  Date,      // days since 1899-12-30, time of day as the fraction
  Array,     // a list of Variants
};

// Raised where a conversion cannot be done (text that is no number, an array as a number, ...).
class ConversionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Variant {
 public:
  Variant() = default;  // Empty
  Variant(bool v);
  Variant(int v);
  Variant(int64_t v);
  Variant(double v);
  Variant(const char* v);
  Variant(std::string v);
  Variant(std::vector<Variant> elements);  // an array

  static Variant Null();
  static Variant FromCurrency(int64_t scaledBy10000);
  static Variant FromDecimal(const std::string& text);  // canonicalised; throws ConversionError if not a number
  static Variant FromDate(double days);
  static Variant MakeArray(size_t count);                // count Empty elements

  VarType Type() const { return type_; }
  bool IsEmpty() const { return type_ == VarType::Empty; }
  bool IsNull() const { return type_ == VarType::Null; }
  bool IsNullOrEmpty() const { return type_ == VarType::Empty || type_ == VarType::Null; }
  bool IsArray() const { return type_ == VarType::Array; }
  bool IsNumeric() const;  // Bool excluded; Int32, Int64, Double, Currency, Decimal
  bool IsString() const { return type_ == VarType::String; }

  // Conversions. Null and Empty give "" / 0 / false; failures raise ConversionError.
  // Text forms: integers plainly, doubles shortest round-trip with '.', currency and decimal without
  // trailing zeros beyond what is needed ("12.5"), Bool "True"/"False", dates "yyyy-mm-dd" or
  // "yyyy-mm-dd hh:nn:ss" when there is a time of day.
  std::string ToString() const;
  // A String's text without a copy (valid while this Variant lives and is not assigned); "" for
  // any other type. For long texts read once, such as an answer.
  std::string_view TextView() const { return type_ == VarType::String ? std::string_view(Str()) : std::string_view(); }
  int32_t ToInt() const;      // doubles round half away from zero; text parsed strictly
  int64_t ToInt64() const;
  double ToDouble() const;
  bool ToBool() const;
  double ToDate() const;      // dates, numbers, and texts in the date forms above
  int64_t ToCurrency() const; // scaled by 10,000

  // Arrays.
  size_t ArraySize() const;                  // 0 for non-arrays
  const Variant& operator[](size_t i) const; // throws std::out_of_range
  Variant& operator[](size_t i);
  const std::vector<Variant>& Elements() const;  // throws ConversionError for non-arrays

  // Equality by value: numbers compare numerically across numeric types, texts exactly, arrays
  // element by element; Null equals only Null, Empty only Empty.
  bool operator==(const Variant& other) const;
  bool operator!=(const Variant& other) const { return !(*this == other); }
  // Equal values have equal hashes (numbers hashed by their numeric value).
  size_t Hash() const;

 private:
  VarType type_ = VarType::Empty;
  union {
    bool b_;
    int64_t i_ = 0;  // Int32, Int64, Currency
    double d_;   // Double, Date
  };
  // String and Decimal: a std::string; Array: a std::vector<Variant> (copy on write). Shared, so
  // copies are cheap; one pointer for both keeps a Variant at 32 bytes.
  std::shared_ptr<void> p_;
  const std::string& Str() const { return *static_cast<const std::string*>(p_.get()); }
  const std::vector<Variant>& Arr() const { return *static_cast<const std::vector<Variant>*>(p_.get()); }
  std::vector<Variant>& MutArr() { return *static_cast<std::vector<Variant>*>(p_.get()); }
  void DetachArray();
};

struct VariantHash {
  size_t operator()(const Variant& v) const { return v.Hash(); }
};

// Date helpers shared by the platform and the services.
double EncodeDate(int year, int month, int day);                 // throws ConversionError when invalid
double EncodeDateTime(int year, int month, int day, int h, int n, int s, int ms = 0);
void DecodeDateTime(double dt, int& year, int& month, int& day, int& h, int& n, int& s, int& ms);
double LocalNow();                          // the local clock, to the millisecond
std::string DateTimeToText(double dt);      // "yyyy-mm-dd", or "yyyy-mm-dd hh:nn:ss" with a time of day
bool TextToDateTime(const std::string& text, double& dt);  // the forms above, also "yyyy-mm-ddThh:nn:ss[.fff][Z|±hh:mm]", "hh:nn:ss"
std::string FloatToText(double v);          // the platform's float-to-text: shortest round-trip, '.', no exponent for |v| in [1e-4, 1e15)
bool TextToFloat(const std::string& text, double& v);  // the platform's text-to-number: trims blanks, '.' decimal separator, optional exponent
