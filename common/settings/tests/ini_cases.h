// INI texts and the values GetPrivateProfileStringA returns for them under Wine (code
// page 936). The portable test holds IniReader to these values; the Windows test also
// holds GetPrivateProfileStringA itself to them, so the table cannot drift from it.
#pragma once
#include <optional>
#include <string>
#include <vector>

namespace ini_cases {

using namespace std::string_literals;  // texts with NUL bytes

// One question to a reader and the answer it must give. In some entries section and key differ
// from the text in case or carry blanks, so the lookup has to ignore both.
struct Lookup {
  std::string section;
  std::string key;
  std::optional<std::string> value;  // nullopt: the key is missing
};

// One INI text with the lookups made in it. The text is a std::string because some texts hold NUL
// bytes, where a plain C string would end.
struct Case {
  const char* name;
  std::string text;
  std::vector<Lookup> lookups;
};

// Marks a key that is not found, as distinct from "", a key that is there with nothing after its
// '='.
const std::nullopt_t kMissing = std::nullopt;

// ASCII text as UTF-16 with its byte-order mark.
inline std::string Utf16(const std::string& ascii, bool bigEndian) {
  std::string text = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  // Each character becomes a two-byte unit whose high byte is zero, which is right for ASCII
  // alone. "[S" in big-endian gives FE FF 00 5B 00 53.
  for (char c : ascii) {
    text += bigEndian ? '\0' : c;
    text += bigEndian ? c : '\0';
  }
  return text;
}

inline std::string LongValue(size_t size) {
  std::string value;
  // The running alphabet makes a shifted stretch show up in a comparison, where one repeated
  // letter would hide it.
  for (size_t i = 0; i < size; ++i) value += static_cast<char>('a' + i % 26);
  return value;
}

// Builds the whole table anew at each call and returns it by value. A text with an embedded NUL
// needs the s suffix to keep its full length; on one of several adjacent literals the suffix
// covers them all. A hex escape takes in every hex digit that follows it, so a byte such as \x81
// must not be followed directly by a digit or a letter a to f meant as text; split the literal
// there.
inline std::vector<Case> Cases() {
  // 70000 bytes exceed a 16-bit length, and ReadSetting would have to double its 4096-byte buffer
  // five times, to 131072, to hold the whole value.
  const std::string longValue = LongValue(70000);
  // 300 characters are more than MAX_PATH, so a name cut to such a buffer would no longer match.
  const std::string longKey(300, 'K');
  // Some rules the entries fix: the first section of a name is the one searched, so Later in a
  // second [s] is missing although it is written there. A line without '=' still claims its name,
  // which hides NoValue=later. Keys under [] are not found under the empty name, which stands for
  // the lines before the first header. A lead byte at a line end swallows the newline, so Lone
  // runs on into "a?Next=1" and Next is gone.
  return {
      {"a settings file",
       "KeyWord=0xBAD\n"  // before any section
       "; [Cipher]\n"
       "[ cipher ]\r\n"
       "  keyword =  0x01020304  \r\n"
       "KeyWord=0x2\n"
       "Quoted=\"a b\"\n"
       "Empty=\n"
       "[Other]\n"
       "Publisher=x\n",
       {{"Cipher", "KeyWord", "0x01020304"},
        {"CIPHER", "quoted", "a b"},
        {"Cipher", "Empty", ""},
        {"Cipher", "Publisher", kMissing},
        {"Other", "Publisher", "x"},
        {"Missing", "KeyWord", kMissing},
        {"", "KeyWord", "0xBAD"}}},

      {"comments are lines like any other",
       "; comment\r\n"
       "# hash=1\n"
       "[S]\n"
       "; [T]\n"
       ";KeyWord=commented\n"
       "#Hash=h\n"
       "KeyWord=1 ; after\n"
       "Other=2 # after\n"
       "[T]\n",
       {{"", "# hash", "1"},
        {"", "; comment", kMissing},
        {"S", "KeyWord", "1 ; after"},
        {"S", ";KeyWord", "commented"},
        {"S", "#Hash", "h"},
        {"S", "Hash", kMissing},
        {"S", "Other", "2 # after"},
        {"T", "KeyWord", kMissing}}},

      {"blanks",
       "  [ Spaced ]  \r\n"
       "\t key \t=\t value with  inner  blanks \t\n"
       "\n\n   \n\t\n"
       "vt=\v x \f\x1a\n"
       "empty=\n"
       "blank=   \n"
       "ideographic=\xa1\xa1x\xa1\xa1\n",
       {{"Spaced", "key", "value with  inner  blanks"},
        {" spaced ", " KEY ", "value with  inner  blanks"},
        {"Spaced", "vt", "x"},
        {"Spaced", "empty", ""},
        {"Spaced", "blank", ""},
        {"Spaced", "ideographic", "\xa1\xa1x\xa1\xa1"}}},

      {"quotes",
       "[Q]\n"
       "double=\"double\"\n"
       "single='single'\n"
       "open=\"open\n"
       "close=close\"\n"
       "mixed=\"a'\n"
       "inner=a\"b\"c\n"
       "outer=\"a\"b\"\n"
       "spaced= \"  a  \" \n"
       "emptyDouble=\"\"\n"
       "emptySingle=''\n"
       "lone=\"\n",
       {{"Q", "double", "double"},
        {"Q", "single", "single"},
        {"Q", "open", "\"open"},
        {"Q", "close", "close\""},
        {"Q", "mixed", "\"a'"},
        {"Q", "inner", "a\"b\"c"},
        {"Q", "outer", "a\"b"},
        {"Q", "spaced", "  a  "},
        {"Q", "emptyDouble", ""},
        {"Q", "emptySingle", ""},
        {"Q", "lone", "\""}}},

      {"duplicate keys and sections: the first wins",
       "[S]\n"
       "Dup=first\n"
       "DUP=second\n"
       "[T]\n"
       "k=t\n"
       "[s]\n"
       "Dup=third\n"
       "Later=x\n",
       {{"S", "Dup", "first"}, {"s", "dup", "first"}, {"S", "Later", kMissing}, {"T", "k", "t"}}},

      {"missing sections and keys, lines without '='",
       "[S]\n"
       "Present=1\n"
       "NoValue\n"
       "NoValue=later\n"
       "[X\n"
       "[Z=1\n"
       "InBrokenHeader=1\n"
       "[Y] trailing text\n"
       "y=1\n"
       "[a]b]\n"
       "k=ab\n"
       "[a=b]\n"
       "k=eq\n"
       "[Empty]\n",
       {{"Missing", "Present", kMissing},
        {"S", "Absent", kMissing},
        {"S", "NoValue", kMissing},
        {"S", "[X", kMissing},
        {"S", "[Z", "1"},
        {"S", "InBrokenHeader", "1"},
        {"X", "InBrokenHeader", kMissing},
        {"Y", "y", "1"},
        {"a]b", "k", "ab"},
        {"a", "k", kMissing},
        {"a=b", "k", "eq"},
        {"Empty", "k", kMissing}}},

      {"keys without values and extra '='",
       "[S]\n"
       "empty=\n"
       "twice = = v\n"
       "equation=a=b\n"
       "=nameless\n",
       {{"S", "empty", ""}, {"S", "twice", "= v"}, {"S", "equation", "a=b"}, {"S", "", "nameless"}}},

      {"keys before the first header, and an empty section name",
       "Top=1\n"
       "[S]\n"
       "k=2\n"
       "[]\n"
       "Hidden=3\n",
       {{"", "Top", "1"}, {"", "Hidden", kMissing}, {"S", "k", "2"}, {"S", "Hidden", kMissing}}},

      {"case differences",
       "[CiPhEr]\n"
       "kEyWoRd=0x1\n",
       {{"cipher", "KEYWORD", "0x1"}, {"CIPHER", "keyword", "0x1"}, {"Cipher", "KeyWord", "0x1"}}},

      {"line ends: LF, CR LF, CR and none at the end",
       "[S]\r\n"
       "a=1\r\n"
       "b=2\r"
       "c=3\n"
       "\r\n"
       "d=4",
       {{"S", "a", "1"}, {"S", "b", "2"}, {"S", "c", "3"}, {"S", "d", "4"}}},

      {"code page 936 text",
       "[S]\n"
       "Name=\xd6\xd0\xce\xc4\n"
       "\xd6\xd0\xce\xc4=key\n"
       "Bytes=\x80 \xff\n"
       "[\xd6\xd0]\n"
       "k=section\n"
       "[\x81\x5d]\n"  // the second byte is ']'
       "k=bracket\n"
       "[N\x81\x41me]\n"  // the second byte is 'A'
       "k=fold\n"
       "[\xa3\xc1]\n"  // fullwidth A
       "k=fullwidth\n",
       {{"S", "Name", "\xd6\xd0\xce\xc4"},
        {"S", "\xd6\xd0\xce\xc4", "key"},
        {"S", "Bytes", "\x80 \xff"},
        {"\xd6\xd0", "k", "section"},
        {"\x81\x5d", "k", "bracket"},
        {"n\x81\x41ME", "k", "fold"},
        {"N\x81\x61me", "k", kMissing},
        {"\xa3\xc1", "k", "fullwidth"},
        {"\xa3\xe1", "k", kMissing}}},

      {"broken code page 936 text",
       "[S]\n"
       "Lone=a\x81\n"  // the lead byte takes the line end with it
       "Next=1\n"
       "Bad=\x81\x7f\n"
       "AtNul=\x81\0b\n"s
       "End=\xd6",
       {{"S", "Lone", "a?Next=1"},
        {"S", "Next", kMissing},
        {"S", "Bad", "?"},
        {"S", "AtNul", "?"},
        {"S", "End", "?"}}},

      {"NUL bytes end names and values",
       "[S]\n"
       "value=a\0b\n"
       "blanks= a \0 b \n"
       "quoted=\"a\0\"\n"
       "k\0x=1\n"
       "[T\0x]\n"
       "t=1\n"s,
       {{"S", "value", "a"},
        {"S", "blanks", "a "},
        {"S", "quoted", "\"a"},
        {"S", "k", "1"},
        {"S", "kx", kMissing},
        {"T", "t", "1"}}},

      {"long values and names",
       "[S]\n"
       "long=" + longValue + "\n" + longKey + "=long key\nafter=z\n",
       {{"S", "long", longValue}, {"S", longKey, "long key"}, {"S", "after", "z"}}},

      {"UTF-8 byte-order mark",
       "\xEF\xBB\xBFTop=1\n"
       "[S]\n"
       "k=v\n",
       {{"", "Top", "1"}, {"S", "k", "v"}}},

      {"UTF-16 text", Utf16("[S]\r\nk=v\r\n", false), {{"S", "k", "v"}, {"S", "x", kMissing}}},
      {"UTF-16 big-endian text", Utf16("[S]\r\nk=v\r\n", true), {{"S", "k", "v"}}},
      {"empty file", "", {{"", "k", kMissing}, {"S", "k", kMissing}}},
  };
}

// A value readable in a failure message, byte for byte.
inline std::string Describe(const std::optional<std::string>& value) {
  // Has no quotes, so a missing key cannot be mistaken for a value that reads (missing).
  if (!value) return "(missing)";
  std::string text = "\"";
  const char* hex = "0123456789abcdef";
  for (size_t i = 0; i < value->size() && i < 200; ++i) {
    // char may be signed; without the cast a byte such as 0x81 could be negative and index the hex
    // digits before their start.
    unsigned char c = static_cast<unsigned char>((*value)[i]);
    // The backslash is escaped as well, as \x5c, so every \x in the output is an escape and not
    // text of the value.
    if (c >= 0x20 && c < 0x7f && c != '\\') {
      text += static_cast<char>(c);
    } else {
      text += "\\x";
      text += hex[c >> 4];
      text += hex[c & 15];
    }
  }
  // Two values that differ only after byte 200 look the same here unless their lengths differ.
  if (value->size() > 200) text += "... (" + std::to_string(value->size()) + " bytes)";
  return text + "\"";
}

}  // namespace ini_cases
