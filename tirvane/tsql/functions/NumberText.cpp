// Reading and writing numbers in text the way T-SQL conversions do.
#include "tsql/functions/NumberText.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace tirvane::tsql {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string_view trimBlanks(std::string_view s) {
  while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
  return s;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Drops leading and trailing zero digits, keeping the value.
void normalize(DecimalNumber& d) {
  int lead = 0;
  while (lead < d.count && d.digits[lead] == '0') ++lead;
  if (lead > 0) {
    std::memmove(d.digits, d.digits + lead, static_cast<size_t>(d.count - lead));
    d.count -= lead;
    d.exponent -= lead;
  }
  while (d.count > 0 && d.digits[d.count - 1] == '0') --d.count;
  if (d.count == 0) {
    d.exponent = 0;
    d.negative = false;
  }
}

// Fixes a C library exponent to SQL Server's three digits ("e+06" -> "e+006").
std::string widenExponent(const char* text) {
  std::string s(text);
  const size_t e = s.find('e');
  if (e == std::string::npos || e + 2 > s.size()) return s;
  const size_t digits = s.size() - (e + 2);
  if (digits < 3) s.insert(e + 2, 3 - digits, '0');
  return s;
}

}  // namespace

ParseResult parseInteger(std::string_view text, int64_t& out) {
  text = trimBlanks(text);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return ParseResult::Invalid;
  uint64_t v = 0;
  bool overflow = false;
  for (char c : text) {
    if (!isDigit(c)) return ParseResult::Invalid;
    if (v > (UINT64_MAX - 9) / 10) overflow = true;
    else v = v * 10 + static_cast<uint64_t>(c - '0');
  }
  const uint64_t limit = negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
  if (overflow || v > limit) return ParseResult::Overflow;
  out = negative ? static_cast<int64_t>(0 - v) : static_cast<int64_t>(v);
  return ParseResult::Ok;
}

bool parseDecimal(std::string_view text, DecimalNumber& out) {
  text = trimBlanks(text);
  out = DecimalNumber{};
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    out.negative = text.front() == '-';
    text.remove_prefix(1);
  }
  bool anyDigit = false;
  bool point = false;
  bool roundUp = false;
  bool dropped = false;
  for (char c : text) {
    if (c == '.' && !point) {
      point = true;
      continue;
    }
    if (!isDigit(c)) return false;
    anyDigit = true;
    if (out.count == 0 && c == '0') {
      if (point) --out.exponent;
      continue;
    }
    if (out.count < DecimalNumber::kMaxDigits) {
      out.digits[out.count++] = c;
      if (!point) ++out.exponent;
    } else {
      if (!dropped) roundUp = c >= '5';
      dropped = true;
      if (!point) ++out.exponent;
    }
  }
  if (!anyDigit) return false;
  if (roundUp) {
    // Too many digits for the exact form: round the last kept one.
    int i = out.count - 1;
    while (i >= 0 && out.digits[i] == '9') out.digits[i--] = '0';
    if (i >= 0) ++out.digits[i];
    else {
      std::memmove(out.digits + 1, out.digits, static_cast<size_t>(out.count - 1));
      out.digits[0] = '1';
      ++out.exponent;
    }
  }
  normalize(out);
  return true;
}

bool parseFloat(std::string_view text, double& out) {
  text = trimBlanks(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return false;
  // from_chars would also take "inf" and "nan", which T-SQL does not.
  size_t i = text.front() == '-' ? 1 : 0;
  bool digits = false;
  while (i < text.size() && isDigit(text[i])) ++i, digits = true;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && isDigit(text[i])) ++i, digits = true;
  }
  if (!digits) return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    if (i >= text.size() || !isDigit(text[i])) return false;
    while (i < text.size() && isDigit(text[i])) ++i;
  }
  if (i != text.size()) return false;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size() && std::isfinite(out);
}

DecimalNumber decimalOf(double x) {
  DecimalNumber d;
  if (x == 0 || !std::isfinite(x)) return d;
  char buf[40];
  // "-d.dddddddddddddde+xx"
  std::snprintf(buf, sizeof buf, "%.14e", x);
  const char* p = buf;
  if (*p == '-') d.negative = true, ++p;
  for (; *p && *p != 'e'; ++p)
    if (isDigit(*p)) d.digits[d.count++] = *p;
  d.exponent = std::atoi(p + 1) + 1;
  normalize(d);
  return d;
}

double toDouble(const DecimalNumber& d) {
  if (d.count == 0) return 0;
  char buf[64];
  int n = 0;
  if (d.negative) buf[n++] = '-';
  buf[n++] = '.';
  std::memcpy(buf + n, d.digits, static_cast<size_t>(d.count));
  n += d.count;
  n += std::snprintf(buf + n, sizeof buf - static_cast<size_t>(n), "e%d", d.exponent);
  double v = 0;
  std::from_chars(buf, buf + n, v);
  return v;
}

void roundDecimal(DecimalNumber& d, int scale, bool truncate) {
  const int keep = d.exponent + scale;  // digits that stay
  if (d.count == 0 || keep >= d.count) return;
  if (keep < 0) {
    d = DecimalNumber{};
    return;
  }
  const bool up = !truncate && d.digits[keep] >= '5';
  d.count = keep;
  if (up) {
    int i = keep - 1;
    while (i >= 0 && d.digits[i] == '9') d.digits[i--] = '0';
    if (i >= 0) ++d.digits[i];
    else {
      // 9.99 -> 10.0: a new leading digit.
      d.digits[0] = '1';
      d.count = 1;
      ++d.exponent;
    }
  }
  normalize(d);
}

std::string formatFixed(const DecimalNumber& d, int scale) {
  std::string s;
  if (d.negative && d.count > 0) s += '-';
  if (d.exponent <= 0 || d.count == 0) s += '0';
  for (int i = 0; i < d.exponent && d.count > 0; ++i) s += i < d.count ? d.digits[i] : '0';
  if (scale > 0) {
    s += '.';
    for (int k = 0; k < scale; ++k) {
      const int i = d.exponent + k;  // index of the digit worth 10^-(k+1)
      s += (i >= 0 && i < d.count) ? d.digits[i] : '0';
    }
  }
  return s;
}

double roundHalfAway(double x, int scale, bool truncate) {
  if (!std::isfinite(x)) return x;
  // Fast path: x * 10^scale in binary decides the same way as the decimal
  // digits unless it lies within their representation error of the cut.
  static constexpr double kPow10[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  if (scale >= 0 && scale <= 15) {
    const double p = kPow10[scale];
    const double a = std::fabs(x * p);
    if (a < 1e15) {
      const double whole = std::floor(a), f = a - whole, eps = a * 1e-14 + 1e-300;
      const bool safe = truncate ? (f > eps && f < 1 - eps) : std::fabs(f - 0.5) > eps;
      if (safe) {
        const double r = (truncate || f < 0.5) ? whole : whole + 1;
        return r == 0 ? 0.0 : std::copysign(r / p, x);
      }
    }
  }
  DecimalNumber d = decimalOf(x);
  roundDecimal(d, scale, truncate);
  return toDouble(d);
}

std::string formatFloat(double x, int style) {
  char buf[48];
  switch (style) {
    case 1: std::snprintf(buf, sizeof buf, "%.7e", x); break;
    case 2: std::snprintf(buf, sizeof buf, "%.15e", x); break;
    case 3: std::snprintf(buf, sizeof buf, "%.17g", x); break;
    default: std::snprintf(buf, sizeof buf, "%.6g", x); break;
  }
  return widenExponent(buf);
}

std::string formatReal(double x) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%.15g", x);
  if (std::strchr(buf, 'e') && std::fabs(x) < 1e15 && std::fabs(x) >= 1e-6) {
    const DecimalNumber d = decimalOf(x);
    return formatFixed(d, d.count > d.exponent ? d.count - d.exponent : 0);
  }
  return buf[0] == '-' && buf[1] == '0' && buf[2] == 0 ? std::string("0") : std::string(buf);
}

}  // namespace tirvane::tsql
