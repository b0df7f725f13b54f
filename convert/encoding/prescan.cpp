// The HTML Standard's "prescan a byte stream to determine its encoding" over
// the page's first bytes, with its "get an attribute" and "extracting a
// character encoding from a meta element"; and an XML declaration's encoding.
#include <string>
#include <vector>

#include "convert/encoding/encoding.h"

namespace htm2txt::encoding {

namespace {

bool IsSpace(uint8_t C) { return C == 0x09 || C == 0x0A || C == 0x0C || C == 0x0D || C == 0x20; }
bool IsUpper(uint8_t C) { return C >= 'A' && C <= 'Z'; }
bool IsLetter(uint8_t C) { return IsUpper(C) || (C >= 'a' && C <= 'z'); }
char ToLower(uint8_t C) { return static_cast<char>(IsUpper(C) ? C - 'A' + 'a' : C); }

// What a <meta> may name, as the prescan hands it on: UTF-16 cannot be what
// the ASCII of a <meta> was written in, and x-user-defined reads as
// windows-1252 there.
std::optional<Encoding> AsPageEncoding(std::optional<Encoding> E) {
  if (E == Encoding::Utf16Be || E == Encoding::Utf16Le) return Encoding::Utf8;
  if (E == Encoding::XUserDefined) return Encoding::Windows1252;
  return E;
}

// The encoding named by "charset=" in a content attribute's value.
std::optional<Encoding> FromContent(std::string_view S) {
  std::size_t Pos = 0;
  for (;;) {
    Pos = S.find("charset", Pos);  // the value is lower case already
    if (Pos == std::string_view::npos) return std::nullopt;
    Pos += 7;
    while (Pos < S.size() && IsSpace(static_cast<uint8_t>(S[Pos]))) ++Pos;
    if (Pos < S.size() && S[Pos] == '=') break;
  }
  ++Pos;
  while (Pos < S.size() && IsSpace(static_cast<uint8_t>(S[Pos]))) ++Pos;
  if (Pos == S.size()) return std::nullopt;
  if (S[Pos] == '"' || S[Pos] == '\'') {
    const std::size_t Close = S.find(S[Pos], Pos + 1);
    if (Close == std::string_view::npos) return std::nullopt;
    return FromLabel(S.substr(Pos + 1, Close - Pos - 1));
  }
  std::size_t End = Pos;
  while (End < S.size() && !IsSpace(static_cast<uint8_t>(S[End])) && S[End] != ';') ++End;
  return FromLabel(S.substr(Pos, End - Pos));
}

class Prescan {
 public:
  explicit Prescan(std::string_view First) : In(First) {}

  std::optional<Encoding> Run() {
    for (; Pos < In.size(); ++Pos) {
      if (At("<!--")) {
        // To the '>' of the first "-->"; its dashes may be those of "<!--".
        const std::size_t Close = In.find("-->", Pos + 2);
        if (Close == std::string_view::npos) return std::nullopt;
        Pos = Close + 2;
      } else if (AtNoCase("<meta") && Pos + 5 < In.size() &&
                 (IsSpace(Byte(Pos + 5)) || Byte(Pos + 5) == '/')) {
        Pos += 5;
        const Meta M = ReadMeta();
        if (M.RanOut) return std::nullopt;
        if (M.Charset) return AsPageEncoding(M.Charset);
      } else if (Byte(Pos) == '<' && Pos + 1 < In.size() &&
                 (IsLetter(Byte(Pos + 1)) ||
                  (Byte(Pos + 1) == '/' && Pos + 2 < In.size() && IsLetter(Byte(Pos + 2))))) {
        while (Pos < In.size() && !IsSpace(Byte(Pos)) && Byte(Pos) != '>') ++Pos;
        for (;;) {
          const Got G = GetAttribute();
          if (G == Got::EndOfInput) return std::nullopt;
          if (G == Got::Nothing) break;
        }
      } else if (At("<!") || At("</") || At("<?")) {
        const std::size_t Close = In.find('>', Pos + 1);
        if (Close == std::string_view::npos) return std::nullopt;
        Pos = Close;
      }
    }
    return std::nullopt;
  }

 private:
  enum class Got : uint8_t { Attribute, Nothing, EndOfInput };

  struct Meta {
    std::optional<Encoding> Charset;  // what the <meta> names, when it counts
    bool RanOut = false;              // the input ended inside the tag
  };

  uint8_t Byte(std::size_t At) const { return static_cast<uint8_t>(In[At]); }
  bool At(std::string_view S) const { return In.substr(Pos, S.size()) == S; }
  bool AtNoCase(std::string_view Lower) const {
    if (In.size() - Pos < Lower.size()) return false;
    for (std::size_t I = 0; I < Lower.size(); ++I)
      if (ToLower(Byte(Pos + I)) != Lower[I]) return false;
    return true;
  }

  // The meta rules, from the byte after "<meta" to the tag's '>'.
  Meta ReadMeta() {
    std::vector<std::string> Seen;
    bool GotPragma = false;
    enum class Need : uint8_t { Unknown, Yes, No } NeedPragma = Need::Unknown;
    bool CharsetTried = false;  // "charset" is no longer null (it may be failure)
    std::optional<Encoding> Charset;
    for (;;) {
      const Got G = GetAttribute();
      if (G == Got::EndOfInput) return {std::nullopt, true};
      if (G == Got::Nothing) break;
      bool Again = false;
      for (const std::string& S : Seen) Again = Again || S == Name;
      if (Again) continue;
      Seen.push_back(Name);
      if (Name == "http-equiv") {
        if (Value == "content-type") GotPragma = true;
      } else if (Name == "content") {
        const std::optional<Encoding> E = FromContent(Value);
        if (E && !CharsetTried) {
          Charset = E, CharsetTried = true;
          NeedPragma = Need::Yes;
        }
      } else if (Name == "charset") {
        Charset = FromLabel(Value), CharsetTried = true;
        NeedPragma = Need::No;
      }
    }
    if (NeedPragma == Need::Unknown || (NeedPragma == Need::Yes && !GotPragma)) return {};
    return {Charset, false};
  }

  // "Get an attribute": Name and Value lower-cased, Pos after it; Nothing at
  // the tag's '>' (Pos stays on it).
  Got GetAttribute() {
    Name.clear(), Value.clear();
    while (Pos < In.size() && (IsSpace(Byte(Pos)) || Byte(Pos) == '/')) ++Pos;
    if (Pos == In.size()) return Got::EndOfInput;
    if (Byte(Pos) == '>') return Got::Nothing;
    // The name.
    for (;; ++Pos) {
      if (Pos == In.size()) return Got::EndOfInput;
      const uint8_t C = Byte(Pos);
      if (C == '=' && !Name.empty()) {
        ++Pos;
        return GetValue();
      }
      if (IsSpace(C)) break;
      if (C == '/' || C == '>') return Got::Attribute;
      Name.push_back(ToLower(C));
    }
    // Spaces, then '=' or an attribute with no value.
    while (Pos < In.size() && IsSpace(Byte(Pos))) ++Pos;
    if (Pos == In.size()) return Got::EndOfInput;
    if (Byte(Pos) != '=') return Got::Attribute;
    ++Pos;
    return GetValue();
  }

  Got GetValue() {
    while (Pos < In.size() && IsSpace(Byte(Pos))) ++Pos;
    if (Pos == In.size()) return Got::EndOfInput;
    const uint8_t First = Byte(Pos);
    if (First == '"' || First == '\'') {
      for (++Pos; Pos < In.size(); ++Pos) {
        if (Byte(Pos) == First) {
          ++Pos;
          return Got::Attribute;
        }
        Value.push_back(ToLower(Byte(Pos)));
      }
      return Got::EndOfInput;
    }
    if (First == '>') return Got::Attribute;
    Value.push_back(ToLower(First));
    for (++Pos; Pos < In.size(); ++Pos) {
      const uint8_t C = Byte(Pos);
      if (IsSpace(C) || C == '>') return Got::Attribute;
      Value.push_back(ToLower(C));
    }
    return Got::EndOfInput;
  }

  std::string_view In;
  std::size_t Pos = 0;
  std::string Name, Value;  // the attribute just read
};

}  // namespace

std::optional<Encoding> PrescanMeta(std::string_view First) { return Prescan(First).Run(); }

std::optional<Encoding> XmlDeclarationEncoding(std::string_view First) {
  if (First.substr(0, 5) != "<?xml" || First.size() < 6 || !IsSpace(static_cast<uint8_t>(First[5])))
    return std::nullopt;
  const std::size_t Close = First.find('>');
  if (Close == std::string_view::npos) return std::nullopt;
  const std::string_view Declaration = First.substr(0, Close);
  std::size_t Pos = Declaration.find("encoding");
  if (Pos == std::string_view::npos) return std::nullopt;
  Pos += 8;
  auto SkipSpaces = [&] {
    while (Pos < Declaration.size() && IsSpace(static_cast<uint8_t>(Declaration[Pos]))) ++Pos;
  };
  SkipSpaces();
  if (Pos == Declaration.size() || Declaration[Pos] != '=') return std::nullopt;
  ++Pos;
  SkipSpaces();
  if (Pos == Declaration.size() || (Declaration[Pos] != '"' && Declaration[Pos] != '\'')) return std::nullopt;
  const std::size_t End = Declaration.find(Declaration[Pos], Pos + 1);
  if (End == std::string_view::npos) return std::nullopt;
  return AsPageEncoding(FromLabel(Declaration.substr(Pos + 1, End - Pos - 1)));
}

}  // namespace htm2txt::encoding
