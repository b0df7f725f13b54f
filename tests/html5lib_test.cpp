// The html5lib tokenizer suite (tests/html5lib/tokenizer, its README gives
// the format): every case in each initial state it lists, with its last
// start tag, tokens compared (parse errors are not). One test per file.
// Left out: xmlViolation.test, which describes a mode this tokenizer does not
// have, and the cases whose input holds a lone surrogate, which UTF-8 cannot
// carry; each file's test says how many it ran and skipped.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <sstream>
#include <string>

#include "convert/html/tokenizer.h"
#include "tests/token_recorder.h"

namespace {

using htm2txt::html::State;
using nlohmann::json;
using tokentest::Token;

void AppendUtf8(std::string& Out, uint32_t c) {
  if (c < 0x80) {
    Out += static_cast<char>(c);
  } else if (c < 0x800) {
    Out += static_cast<char>(0xC0 | c >> 6), Out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    Out += static_cast<char>(0xE0 | c >> 12), Out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    Out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    Out += static_cast<char>(0xF0 | c >> 18), Out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    Out += static_cast<char>(0x80 | ((c >> 6) & 0x3F)), Out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// A doubleEscaped string's second round of unescaping (\uHHHH, a surrogate
// pair as one code point); nothing for a lone surrogate.
std::optional<std::string> Unescaped(const std::string& s) {
  std::string Out;
  auto Hex4 = [&](std::size_t i) { return static_cast<uint32_t>(std::stoul(s.substr(i, 4), nullptr, 16)); };
  for (std::size_t i = 0; i < s.size();) {
    if (s.compare(i, 2, "\\u") != 0 || i + 6 > s.size()) {
      Out += s[i++];
      continue;
    }
    uint32_t c = Hex4(i + 2);
    i += 6;
    if (c >= 0xDC00 && c <= 0xDFFF) return std::nullopt;
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (s.compare(i, 2, "\\u") != 0 || i + 6 > s.size()) return std::nullopt;
      const uint32_t Low = Hex4(i + 2);
      if (Low < 0xDC00 || Low > 0xDFFF) return std::nullopt;
      c = 0x10000 + ((c - 0xD800) << 10) + (Low - 0xDC00);
      i += 6;
    }
    AppendUtf8(Out, c);
  }
  return Out;
}

// A string of the test as the tokenizer sees it; nothing when it cannot.
std::optional<std::string> Text(const json& Value, bool DoubleEscaped) {
  return DoubleEscaped ? Unescaped(Value.get<std::string>()) : std::optional(Value.get<std::string>());
}

// The expected tokens of a case, adjacent Character tokens merged.
std::optional<std::vector<Token>> Expected(const json& Output, bool DoubleEscaped) {
  std::vector<Token> Tokens;
  for (const json& t : Output) {
    Token k;
    const std::string Type = t[0];
    auto Str = [&](const json& v) { return Text(v, DoubleEscaped); };
    auto Nullable = [&](const json& v) -> std::optional<std::string> { return v.is_null() ? std::nullopt : Str(v); };
    if (Type == "Character") {
      k.Kind = Token::Character;
      k.Data = *Str(t[1]);
      if (!Tokens.empty() && Tokens.back().Kind == Token::Character) {
        Tokens.back().Data += k.Data;
        continue;
      }
    } else if (Type == "StartTag" || Type == "EndTag") {
      k.Kind = Type == "StartTag" ? Token::StartTag : Token::EndTag;
      k.Data = *Str(t[1]);
      if (k.Kind == Token::StartTag) {
        for (auto& [Name, Value] : t[2].items()) k.Attributes.emplace_back(*Str(json(Name)), *Str(Value));
        k.Flag = t.size() > 3 && t[3].get<bool>();
      }
    } else if (Type == "Comment") {
      k.Kind = Token::Comment;
      k.Data = *Str(t[1]);
    } else if (Type == "DOCTYPE") {
      k.Kind = Token::Doctype;
      k.Name = Nullable(t[1]), k.PublicId = Nullable(t[2]), k.SystemId = Nullable(t[3]);
      k.Flag = !t[4].get<bool>();
    } else {
      return std::nullopt;
    }
    Tokens.push_back(std::move(k));
  }
  return Tokens;
}

// What the tokenizer gave, in the same shape: a start tag's attributes in
// name order (the suite's are a JSON object), an attribute without a value
// has the empty one, an end tag's attributes are not compared.
std::vector<Token> Comparable(std::vector<Token> Tokens) {
  for (Token& t : Tokens) {
    if (t.Kind == Token::EndTag) t.Attributes.clear(), t.Flag = false;
    for (auto& [Name, Value] : t.Attributes)
      if (!Value) Value.emplace();
    std::sort(t.Attributes.begin(), t.Attributes.end());
  }
  return Tokens;
}

std::string AsJson(const std::vector<Token>& Tokens) {
  json Out = json::array();
  for (const Token& t : Tokens) {
    auto Nullable = [](const std::optional<std::string>& v) { return v ? json(*v) : json(nullptr); };
    switch (t.Kind) {
      case Token::Character: Out.push_back({"Character", t.Data}); break;
      case Token::StartTag: {
        json Attributes = json::object();
        for (auto& [Name, Value] : t.Attributes) Attributes[Name] = Value ? *Value : "";
        Out.push_back({"StartTag", t.Data, Attributes, t.Flag});
        break;
      }
      case Token::EndTag: Out.push_back({"EndTag", t.Data}); break;
      case Token::Comment: Out.push_back({"Comment", t.Data}); break;
      case Token::Doctype: Out.push_back({"DOCTYPE", Nullable(t.Name), Nullable(t.PublicId), Nullable(t.SystemId), !t.Flag}); break;
    }
  }
  return Out.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::optional<State> StateNamed(const std::string& Name) {
  static const std::pair<const char*, State> States[] = {
      {"Data state", State::Data},           {"PLAINTEXT state", State::Plaintext},
      {"RCDATA state", State::Rcdata},       {"RAWTEXT state", State::Rawtext},
      {"Script data state", State::ScriptData}, {"CDATA section state", State::CdataSection},
  };
  for (auto& [n, s] : States)
    if (Name == n) return s;
  return std::nullopt;
}

json Load(const std::string& File) {
  std::ifstream In(std::string(PLUMLETS_HTML5LIB_TOKENIZER) + "/" + File + ".test", std::ios::binary);
  std::stringstream Bytes;
  Bytes << In.rdbuf();
  return json::parse(Bytes.str());
}

class Html5libTokenizer : public testing::TestWithParam<const char*> {};

TEST_P(Html5libTokenizer, EveryCaseGivesItsTokens) {
  const json Suite = Load(GetParam());
  ASSERT_TRUE(Suite.contains("tests"));
  int Ran = 0, Skipped = 0;
  for (const json& Case : Suite["tests"]) {
    const bool DoubleEscaped = Case.value("doubleEscaped", false);
    const std::string Description = Case["description"];
    const std::optional<std::string> Input = Text(Case["input"], DoubleEscaped);
    if (!Input) {
      ++Skipped;  // a lone surrogate
      continue;
    }
    const std::optional<std::vector<Token>> Want = Expected(Case["output"], DoubleEscaped);
    ASSERT_TRUE(Want) << Description << ": a token type the runner does not know";
    const json States = Case.value("initialStates", json::array({"Data state"}));
    for (const json& StateName : States) {
      const std::optional<State> Start = StateNamed(StateName);
      ASSERT_TRUE(Start) << Description << ": unknown state " << StateName;
      tokentest::Recorder Got;
      htm2txt::html::Tokenizer Tokenizer(Got);
      Tokenizer.SwitchTo(*Start);
      if (Case.contains("lastStartTag")) Tokenizer.SetLastStartTag(Case["lastStartTag"].get<std::string>());
      Tokenizer.Feed(Input->data(), Input->size());
      Tokenizer.Finish();
      ++Ran;
      EXPECT_EQ(AsJson(Comparable(Got.Tokens)), AsJson(Comparable(*Want)))
          << Description << " (" << StateName.get<std::string>() << ")\ninput: " << json(*Input).dump();
      EXPECT_TRUE(Got.Faults.empty()) << Description << ": " << Got.Faults.front();
      EXPECT_TRUE(Got.Ended) << Description << ": no end of file";
    }
  }
  RecordProperty("ran", Ran);
  RecordProperty("skipped", Skipped);
  std::printf("%s: %d runs, %d cases skipped (lone surrogates)\n", GetParam(), Ran, Skipped);
}

// The same tokens whatever pieces the input comes in: one byte at a time,
// and pieces of random sizes, against the input given whole.
TEST_P(Html5libTokenizer, SameTokensInAnyPieces) {
  const json Suite = Load(GetParam());
  std::mt19937 Random(7);
  for (const json& Case : Suite["tests"]) {
    const std::optional<std::string> Input = Text(Case["input"], Case.value("doubleEscaped", false));
    if (!Input) continue;
    std::optional<std::string> Last;
    if (Case.contains("lastStartTag")) Last = Case["lastStartTag"].get<std::string>();
    for (const json& StateName : Case.value("initialStates", json::array({"Data state"}))) {
      const State Start = *StateNamed(StateName);
      const auto Whole = tokentest::Tokenize(*Input, [] { return 0; }, Start, Last);
      const auto Bytes = tokentest::Tokenize(*Input, [] { return 1; }, Start, Last);
      const auto Random3 = tokentest::Tokenize(*Input, [&] { return Random() % 4; }, Start, Last);
      EXPECT_EQ(AsJson(Bytes.Tokens), AsJson(Whole.Tokens)) << Case["description"] << ", one byte at a time";
      EXPECT_EQ(AsJson(Random3.Tokens), AsJson(Whole.Tokens)) << Case["description"] << ", random pieces";
      EXPECT_TRUE(Bytes.Faults.empty() && Random3.Faults.empty()) << Case["description"];
    }
  }
}

// Every file of the suite but xmlViolation.test.
constexpr const char* Files[] = {"contentModelFlags", "domjs",       "entities", "escapeFlag", "namedEntities",
                                 "numericEntities",   "pendingSpecChanges", "test1", "test2", "test3", "test4",
                                 "unicodeChars",      "unicodeCharsProblematic"};
INSTANTIATE_TEST_SUITE_P(Suite, Html5libTokenizer, testing::ValuesIn(Files),
                         [](const testing::TestParamInfo<const char*>& Info) { return std::string(Info.param); });

// A file added to the suite is run too, or left out here on purpose.
TEST(Html5libSuite, EveryFileIsRun) {
  for (const auto& Entry : std::filesystem::directory_iterator(PLUMLETS_HTML5LIB_TOKENIZER)) {
    const std::string Stem = Entry.path().stem().string();
    if (Entry.path().extension() != ".test" || Stem == "xmlViolation") continue;
    EXPECT_NE(std::find(std::begin(Files), std::end(Files), Stem), std::end(Files)) << Stem << ".test is not run";
  }
}

}  // namespace
