#include "activex/registry_script.h"

#include <cctype>

namespace activex::regscript {
namespace {

enum class TokenKind { Open, Close, Equals, Word, Quoted, End };

struct Token {
  TokenKind kind = TokenKind::End;
  std::string text;
  int line = 0;
};

class Parser {
 public:
  Parser(const std::string& text, const Variables& variables)
      : text_(text), variables_(variables) {}

  bool Run(Script* script, std::string* error) {
    bool ok = Tokenise() && ParseHives(script);
    if (!ok && error) *error = error_;
    return ok;
  }

 private:
  bool Fail(int line, const std::string& reason) {
    error_ = "line " + std::to_string(line) + ": " + reason;
    return false;
  }

  bool Substitute(std::string* token, int line) {
    std::string out;
    for (size_t i = 0; i < token->size(); ++i) {
      char c = (*token)[i];
      if (c != '%') {
        out += c;
        continue;
      }
      size_t close = token->find('%', i + 1);
      if (close == std::string::npos) return Fail(line, "unterminated %variable%");
      std::string name = token->substr(i + 1, close - i - 1);
      if (name.empty()) {
        out += '%';
      } else {
        auto found = variables_.find(name);
        if (found == variables_.end()) return Fail(line, "unknown variable %" + name + "%");
        out += found->second;
      }
      i = close;
    }
    *token = out;
    return true;
  }

  bool Tokenise() {
    int line = 1;
    size_t i = 0;
    while (i < text_.size()) {
      char c = text_[i];
      if (c == '\n') {
        ++line;
        ++i;
      } else if (isspace(static_cast<unsigned char>(c))) {
        ++i;
      } else if (c == '{' || c == '}' || c == '=') {
        TokenKind kind = c == '{' ? TokenKind::Open : c == '}' ? TokenKind::Close : TokenKind::Equals;
        tokens_.push_back({kind, std::string(1, c), line});
        ++i;
      } else if (c == '\'') {
        int startLine = line;
        std::string value;
        ++i;
        for (;;) {
          if (i >= text_.size()) return Fail(startLine, "unterminated quoted text");
          if (text_[i] == '\'') {
            if (i + 1 < text_.size() && text_[i + 1] == '\'') {
              value += '\'';
              i += 2;
              continue;
            }
            ++i;
            break;
          }
          if (text_[i] == '\n') ++line;
          value += text_[i++];
        }
        if (!Substitute(&value, startLine)) return false;
        tokens_.push_back({TokenKind::Quoted, value, startLine});
      } else {
        std::string word;
        while (i < text_.size()) {
          char w = text_[i];
          if (isspace(static_cast<unsigned char>(w)) || w == '{' || w == '}' || w == '=' || w == '\'')
            break;
          word += w;
          ++i;
        }
        if (!Substitute(&word, line)) return false;
        tokens_.push_back({TokenKind::Word, word, line});
      }
    }
    tokens_.push_back({TokenKind::End, "", line});
    return true;
  }

  const Token& Peek() const { return tokens_[pos_]; }
  const Token& Next() { return tokens_[pos_ < tokens_.size() - 1 ? pos_++ : pos_]; }

  static bool IsName(const Token& t) { return t.kind == TokenKind::Word || t.kind == TokenKind::Quoted; }
  static bool IsKeyword(const Token& t, const char* word) {
    return t.kind == TokenKind::Word && t.text == word;
  }

  bool ParseHives(Script* script) {
    while (Peek().kind != TokenKind::End) {
      const Token& name = Next();
      if (name.kind != TokenKind::Word) return Fail(name.line, "expected a hive name");
      Key hive;
      hive.name = name.text;
      hive.mode = KeyMode::NoRemove;
      if (Peek().kind != TokenKind::Open) return Fail(Peek().line, "expected '{' after the hive");
      if (!ParseBlock(&hive)) return false;
      script->hives.push_back(std::move(hive));
    }
    return true;
  }

  bool ParseValue(Value* value) {
    const Token& type = Next();
    if (IsKeyword(type, "s")) {
      value->type = ValueType::String;
    } else if (IsKeyword(type, "d")) {
      value->type = ValueType::Dword;
    } else {
      return Fail(type.line, "expected the value type s or d");
    }
    const Token& text = Next();
    if (!IsName(text)) return Fail(text.line, "expected the value text");
    value->text = text.text;
    if (value->type == ValueType::Dword && !IsNumber(value->text))
      return Fail(text.line, "a d value must be a number");
    return true;
  }

  static bool IsNumber(const std::string& text) {
    if (text.empty()) return false;
    size_t start = 0;
    bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    if (hex) start = 2;
    for (size_t i = start; i < text.size(); ++i) {
      unsigned char c = static_cast<unsigned char>(text[i]);
      if (hex ? !isxdigit(c) : !isdigit(c)) return false;
    }
    return true;
  }

  // '{' entries '}'
  bool ParseBlock(Key* parent) {
    Next();  // '{'
    for (;;) {
      const Token& t = Peek();
      if (t.kind == TokenKind::Close) {
        Next();
        return true;
      }
      if (t.kind == TokenKind::End) return Fail(t.line, "missing '}'");
      if (IsKeyword(t, "val")) {
        Next();
        NamedValue named;
        const Token& name = Next();
        if (!IsName(name)) return Fail(name.line, "expected a value name after val");
        named.name = name.text;
        if (Next().kind != TokenKind::Equals) return Fail(name.line, "expected '=' after the value name");
        if (!ParseValue(&named.value)) return false;
        parent->values.push_back(std::move(named));
        continue;
      }
      Key key;
      if (IsKeyword(t, "NoRemove")) {
        key.mode = KeyMode::NoRemove;
        Next();
      } else if (IsKeyword(t, "ForceRemove")) {
        key.mode = KeyMode::ForceRemove;
        Next();
      } else if (IsKeyword(t, "Delete")) {
        key.mode = KeyMode::Delete;
        Next();
      }
      const Token& name = Next();
      if (!IsName(name)) return Fail(name.line, "expected a key name");
      if (name.text.empty()) return Fail(name.line, "empty key name");
      if (name.text.find('\\') != std::string::npos)
        return Fail(name.line, "a key name cannot hold a backslash");
      key.name = name.text;
      if (Peek().kind == TokenKind::Equals) {
        Next();
        key.hasDefault = true;
        if (!ParseValue(&key.defaultValue)) return false;
      }
      if (Peek().kind == TokenKind::Open && !ParseBlock(&key)) return false;
      parent->children.push_back(std::move(key));
    }
  }

  const std::string& text_;
  const Variables& variables_;
  std::vector<Token> tokens_;
  size_t pos_ = 0;
  std::string error_;
};

}  // namespace

bool Parse(const std::string& text, const Variables& variables, Script* script,
           std::string* error) {
  Script parsed;
  Parser parser(text, variables);
  if (!parser.Run(&parsed, error)) return false;
  *script = std::move(parsed);
  return true;
}

}  // namespace activex::regscript
