// The shaping pass: the tokenizer hands each token over as it reads it, and
// the statement's key and literals grow with it; the key is hashed when the
// statement's last token has been read.
#include "platform/jet/JetShaper.h"

#include <cctype>
#include <cstring>

#include "tirvane/Variant.h"

namespace tirvane::jet {

bool isDateText(std::string_view quoted) {
  if (quoted.size() < 3 || !std::isdigit(static_cast<unsigned char>(quoted[1]))) return false;
  const std::string_view inner = quoted.substr(1, quoted.size() - 2);
  if (inner.find(quoted.front()) != std::string_view::npos) return false;
  return vartext::parseDate(inner).has_value();
}

uint64_t keyHash(std::string_view key) {
  constexpr uint64_t kMul = 0x9E3779B97F4A7C15ull;
  auto load = [&key](size_t at) {
    uint64_t w;
    std::memcpy(&w, key.data() + at, 8);
    return w;
  };
  uint64_t h = key.size() * kMul;
  size_t at = 0;
  for (; at + 8 <= key.size(); at += 8) h = ((h ^ load(at)) * kMul) ^ (h >> 29);
  if (at < key.size()) {
    // The last bytes, read as the last eight of the key when there are that many.
    uint64_t w = 0;
    if (key.size() >= 8) w = load(key.size() - 8);
    else std::memcpy(&w, key.data() + at, key.size() - at);
    h = ((h ^ w) * kMul) ^ (h >> 29);
  }
  return h ^ (h >> 32);
}

namespace {

// The words that decide what a number or a statement is.
enum class Kw : uint8_t { None, By, Order, Group, Having, Union, Select, Where, Into, Asc, Desc };

Kw keywordOf(std::string_view w) {
  switch (w.size()) {
    case 2: return wordIs(w, "BY") ? Kw::By : Kw::None;
    case 3: return wordIs(w, "ASC") ? Kw::Asc : Kw::None;
    case 4: return wordIs(w, "INTO") ? Kw::Into : wordIs(w, "DESC") ? Kw::Desc : Kw::None;
    case 5:
      switch (w[0] | 0x20) {
        case 'o': return wordIs(w, "ORDER") ? Kw::Order : Kw::None;
        case 'g': return wordIs(w, "GROUP") ? Kw::Group : Kw::None;
        case 'u': return wordIs(w, "UNION") ? Kw::Union : Kw::None;
        case 'w': return wordIs(w, "WHERE") ? Kw::Where : Kw::None;
        default: return Kw::None;
      }
    case 6: return wordIs(w, "HAVING") ? Kw::Having : wordIs(w, "SELECT") ? Kw::Select : Kw::None;
    default: return Kw::None;
  }
}

// Takes the tokens of a text one at a time and shapes its statements.
// Literals of SELECT, INSERT, UPDATE and DELETE statements are taken out;
// definitions keep theirs (they are translated with them) and only ?
// markers are taken.
class Shaper {
 public:
  Shaper(std::string_view text, ShapedText& out) : text_(text), out_(out) {}

  void operator()(const Token& t) {
    const uint32_t index = next_++;
    if (t.kind == TokKind::Op) {
      const char c = text_[t.pos];
      if (c == '(') {
        ++splitDepth_;
      } else if (c == ')') {
        --splitDepth_;
      } else if (c == ';' && splitDepth_ <= 0) {
        if (shape_) close();
        return;
      }
    }
    if (!shape_) open(t, index, false);
    add(t, index);
  }

  // Closes the last statement and drops the storage of statements no longer used.
  void finish() {
    if (shape_) close();
    out_.statements.resize(count_);
  }

 private:
  std::string_view textOf(const Token& t) const { return text_.substr(t.pos, t.len); }

  void open(const Token& first, uint32_t index, bool definition) {
    if (out_.statements.size() <= count_) out_.statements.emplace_back();
    shape_ = &out_.statements[count_++];
    shape_->begin = index;
    shape_->key.clear();
    shape_->literals.clear();
    shape_->literalTokens.clear();
    markersBefore_ = markers_;
    copied_ = first.pos;
    first_ = true;
    into_ = false;
    intoDepth_ = 0;
    depth_ = 0;
    byList_ = 0;
    prevComma_ = false;
    prevKw_ = Kw::None;
    pending_ = false;
    const std::string_view w = textOf(first);
    const bool word = first.kind == TokKind::Word;
    select_ = !definition && word && wordIs(w, "SELECT");
    shape_->parameterized =
        select_ || (!definition && ((first.kind == TokKind::Op && w == "(") ||
                                    (word && (wordIs(w, "INSERT") || wordIs(w, "UPDATE") || wordIs(w, "DELETE")))));
    shape_->key += shape_->parameterized ? 'P' : 'D';
  }

  void close() {
    // A number pending at the end was a column position.
    shape_->key.append(text_.substr(copied_, lastEnd_ - copied_));
    shape_->end = endIndex_;
    if (into_) reshapeAsDefinition();
    shape_->hash = keyHash(shape_->key);
    shape_ = nullptr;
  }

  // SELECT ... INTO creates a table: a definition, translated with its
  // literals. Its INTO is seen only after its literals were taken out.
  void reshapeAsDefinition() {
    const TokenizeResult tokens = tokenize(text_);
    StatementShape* shape = shape_;
    const size_t begin = shape->begin, end = shape->end;
    --count_;
    markers_ = markersBefore_;
    open(tokens.tokens[begin], static_cast<uint32_t>(begin), true);
    for (size_t i = begin; i < end; ++i) add(tokens.tokens[i], static_cast<uint32_t>(i));
    shape->key.append(text_.substr(copied_, lastEnd_ - copied_));
    shape->end = end;
  }

  void add(const Token& t, uint32_t index) {
    const std::string_view s = textOf(t);
    const Kw kw = t.kind == TokKind::Word ? keywordOf(s) : Kw::None;
    const bool op = t.kind == TokKind::Op;
    const bool comma = op && s[0] == ',';
    const bool close = op && s[0] == ')';
    if (pending_) {
      // A number standing alone in an ORDER BY or GROUP BY list is a column position, not a value.
      const bool beforeSep =
          comma || close || kw == Kw::Asc || kw == Kw::Desc || kw == Kw::Having || kw == Kw::Union || kw == Kw::Order;
      if (!beforeSep) literal(pendingToken_, pendingIndex_, "\x01n");
      pending_ = false;
    }
    if (select_) {
      if (op && s[0] == '(') ++intoDepth_;
      else if (close) --intoDepth_;
      else if (kw == Kw::Into && intoDepth_ == 0) into_ = true;
    }
    if (t.kind == TokKind::Param) {
      // Bound wherever it stands; a definition refuses it when translated.
      literal(t, index, "\x01p", false, markers_++);
    } else if (shape_->parameterized) {
      const uint64_t here = uint64_t{1} << (depth_ % 64);
      switch (t.kind) {
        case TokKind::String: {
          const bool dateText = isDateText(s);
          literal(t, index, dateText ? "\x01t" : "\x01s", dateText);
          break;
        }
        case TokKind::Date: literal(t, index, "\x01" "d"); break;  // apart: "\x01d" reads as one hex escape
        case TokKind::Number:
          if ((byList_ & here) && !first_ && (prevComma_ || prevKw_ == Kw::By)) {
            pending_ = true;
            pendingToken_ = t;
            pendingIndex_ = index;
          } else {
            literal(t, index, "\x01n");
          }
          break;
        case TokKind::Op:
          if (s[0] == '(') {
            ++depth_;
            byList_ &= ~(uint64_t{1} << (depth_ % 64));
          } else if (close && depth_ > 0) {
            --depth_;
          }
          break;
        case TokKind::Word:
          if (kw == Kw::By && !first_ && (prevKw_ == Kw::Order || prevKw_ == Kw::Group))
            byList_ |= here;
          else if (kw == Kw::Having || kw == Kw::Union || kw == Kw::Select || kw == Kw::Where)
            byList_ &= ~here;
          break;
        default: break;
      }
    }
    prevComma_ = comma;
    prevKw_ = kw;
    first_ = false;
    lastEnd_ = t.pos + t.len;
    endIndex_ = index + 1;
  }

  void literal(const Token& t, uint32_t index, std::string_view marker, bool dateText = false, uint32_t param = 0) {
    std::string& key = shape_->key;
    key.append(text_.data() + copied_, t.pos - copied_);
    key.append(marker);
    copied_ = t.pos + t.len;
    shape_->literals.push_back(BoundLiteral{t.kind, textOf(t), dateText, param});
    shape_->literalTokens.push_back(index);
  }

  std::string_view text_;
  ShapedText& out_;
  uint32_t next_ = 0;  // index of the next token
  int splitDepth_ = 0;
  size_t count_ = 0;  // statements so far
  uint32_t markers_ = 0, markersBefore_ = 0;
  // The statement being read.
  StatementShape* shape_ = nullptr;
  size_t copied_ = 0;  // text up to here is in the key
  size_t lastEnd_ = 0;
  uint32_t endIndex_ = 0;
  bool first_ = true;
  bool select_ = false, into_ = false;
  int intoDepth_ = 0;
  size_t depth_ = 0;
  uint64_t byList_ = 0;  // bit per depth (modulo 64): inside an ORDER BY or GROUP BY list
  bool prevComma_ = false;
  Kw prevKw_ = Kw::None;
  bool pending_ = false;
  Token pendingToken_{};
  uint32_t pendingIndex_ = 0;
};

}  // namespace

// The key holds the statement's text from its first token to its last, each
// literal replaced by "\x01" and its kind. The text between the literals is
// compared byte for byte, so the tokens there are the shape's own; each
// literal is read as the tokenizer reads one, so it ends where the tokenizer
// would end it. Tokens, token numbers and the shaper's decisions are then
// those of the text the shape came from.
bool matchShape(std::string_view text, StatementShape& shape) {
  using namespace scan;
  const std::string_view key = shape.key;
  if (text.size() > kMaxTextBytes || key.empty() || key[0] != 'P') return false;
  size_t i = 0;
  while (i < text.size() && is(text[i], kSpace)) ++i;
  size_t k = 1, lit = 0;
  for (;;) {
    const size_t marker = key.find('\x01', k);
    const size_t same = (marker == std::string_view::npos ? key.size() : marker) - k;
    if (text.size() - i < same || text.compare(i, same, key.substr(k, same)) != 0) return false;
    i += same;
    if (marker == std::string_view::npos) break;
    // A "\x01" inside a [name] also reads as a marker: it leaves the literals too few.
    if (marker + 1 >= key.size() || lit >= shape.literals.size()) return false;
    const char kind = key[marker + 1];
    k = marker + 2;
    size_t len = 0;
    bool dateText = false;
    if (kind == 'n') {
      if (i == text.size() || !(is(text[i], kDigit) || (text[i] == '.' && i + 1 < text.size() && is(text[i + 1], kDigit))))
        return false;
      len = numberEnd(text, i) - i;
    } else if (kind == 's' || kind == 't') {
      if (i == text.size() || (text[i] != '\'' && text[i] != '"')) return false;
      len = quotedLength(text, i, text[i]);
      if (len == 0) return false;
      dateText = isDateText(text.substr(i, len));
      if (dateText != (kind == 't')) return false;
    } else if (kind == 'd') {
      if (i == text.size() || text[i] != '#') return false;
      const size_t end = text.find('#', i + 1);
      if (end == std::string_view::npos) return false;
      len = end - i + 1;
    } else {
      return false;
    }
    BoundLiteral& l = shape.literals[lit++];
    l.text = text.substr(i, len);
    l.dateText = dateText;
    i += len;
  }
  if (lit != shape.literals.size()) return false;
  while (i < text.size() && is(text[i], kSpace)) ++i;
  return i == text.size();
}

void shapeText(std::string_view text, ShapedText& out) {
  out.error.clear();
  Shaper shaper(text, out);
  if (!scanTokens(text, out.error, shaper)) {
    out.statements.clear();
    return;
  }
  shaper.finish();
}

}  // namespace tirvane::jet
