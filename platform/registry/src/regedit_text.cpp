/*
 * Turns registry text into a tree of keys and values, and back. When reading, a section line
 * selects the current key, making it if needed, and each value line after it goes through
 * readQuoted and readData into that key; a bad line is reported by note and skipped. When writing,
 * writeKey walks the tree and valueLine picks the form of each value, such that the reader gets
 * the same type and data again.
 */
#include "regedit_text.h"

#include "text_quote.h"
#include "utf.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace reg_detail {

namespace {

// ---- reading ----

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

bool startsWithNoCase(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && equalNoCase(s.substr(0, prefix.size()), prefix);
}

// A quoted string with \\ and \" escapes at the start of s; s moves past it.
bool readQuoted(std::string_view &s, std::string &out) {
  if (s.empty() || s.front() != '"')
    return false;
  out.clear();
  for (size_t i = 1; i < s.size(); ++i) {
    // A backslash takes the next character as it is, whatever it is, so \n reads as the letter n
    // and not as a line break.
    if (s[i] == '\\' && i + 1 < s.size()) {
      out += s[++i];
    } else if (s[i] == '"') {
      s.remove_prefix(i + 1);
      return true;
    } else {
      out += s[i];
    }
  }
  return false;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

// "01,ab, 02" (spaces allowed around the commas; empty means no bytes).
bool readHexBytes(std::string_view s, std::vector<BYTE> &out) {
  out.clear();
  s = trim(s);
  while (!s.empty()) {
    size_t comma = s.find(',');
    std::string_view item = trim(s.substr(0, comma));
    // One digit is enough: "a" reads as 10, while "100" is refused.
    if (item.empty() || item.size() > 2)
      return false;
    int value = 0;
    for (char c : item) {
      int d = hexDigit(c);
      if (d < 0)
        return false;
      value = value * 16 + d;
    }
    out.push_back(static_cast<BYTE>(value));
    if (comma == std::string_view::npos)
      break;
    s = trim(s.substr(comma + 1));
    if (s.empty())
      return false; // a trailing comma
  }
  return true;
}

bool readHexNumber(std::string_view s, size_t maxDigits, DWORD &out) {
  s = trim(s);
  // The callers pass 8 digits at most, which keeps the result within 32 bits.
  if (s.empty() || s.size() > maxDigits)
    return false;
  out = 0;
  for (char c : s) {
    int d = hexDigit(c);
    if (d < 0)
      return false;
    out = out * 16 + static_cast<DWORD>(d);
  }
  return true;
}

// The data after '=': fills v's type and data.
bool readData(std::string_view data, Value &v) {
  std::string text;
  if (!data.empty() && data.front() == '"') {
    // After the closing quote only blanks may follow; other text makes the whole value unreadable.
    if (!readQuoted(data, text) || !trim(data).empty())
      return false;
    v.type = REG_SZ;
    v.strings = {text};
    return true;
  }
  if (startsWithNoCase(data, "dword:")) {
    DWORD number;
    if (!readHexNumber(data.substr(6), 8, number))
      return false;
    v.type = REG_DWORD;
    // Stored lowest byte first: dword:00000102 becomes 02 01 00 00. valueLine puts the number
    // together in the same order.
    v.bytes = {static_cast<BYTE>(number), static_cast<BYTE>(number >> 8), static_cast<BYTE>(number >> 16),
               static_cast<BYTE>(number >> 24)};
    return true;
  }
  if (!startsWithNoCase(data, "hex"))
    return false;
  data.remove_prefix(3);
  DWORD type = REG_BINARY;
  // The type in brackets is hexadecimal, so hex(7) is REG_MULTI_SZ; without brackets the type
  // stays REG_BINARY.
  if (!data.empty() && data.front() == '(') {
    size_t close = data.find(')');
    if (close == std::string_view::npos || !readHexNumber(data.substr(1, close - 1), 8, type))
      return false;
    data.remove_prefix(close + 1);
  }
  if (data.empty() || data.front() != ':')
    return false;
  std::vector<BYTE> bytes;
  if (!readHexBytes(data.substr(1), bytes))
    return false;
  v.type = type;
  setWideData(v, bytes.data(), bytes.size()); // text types are written as UTF-16LE
  return true;
}

// Splits "ROOT\a\b" into a root and its path; empty components are skipped.
bool readKeyPath(std::string_view path, Root &root, std::vector<std::string> &components) {
  // A root name alone succeeds with no components and so names the root key itself.
  components.clear();
  size_t slash = path.find('\\');
  if (!rootFromName(path.substr(0, slash), &root))
    return false;
  while (slash != std::string_view::npos) {
    path.remove_prefix(slash + 1);
    slash = path.find('\\');
    std::string_view part = path.substr(0, slash);
    if (!part.empty())
      components.emplace_back(part);
  }
  return true;
}

void note(std::string &problems, size_t lineNumber, std::string_view line, const char *why) {
  char head[64];
  std::snprintf(head, sizeof head, "registry line %zu: %s: ", lineNumber, why);
  problems += head + text_quote(line) + '\n';
}

// ---- writing ----

std::string quoted(std::string_view s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '\\' || c == '"')
      out += '\\';
    out += c;
  }
  return out + "\"";
}

// "hex(N):" followed by the bytes, wrapped at about 80 columns as the
// familiar editor does.
std::string hexData(const char *head, const std::vector<BYTE> &bytes, size_t column) {
  // column counts the characters already on the line, so that the first wrap allows for the
  // value's name.
  std::string out = head;
  column += out.size();
  for (size_t i = 0; i < bytes.size(); ++i) {
    char item[4];
    std::snprintf(item, sizeof item, "%02x", bytes[i]);
    out += item;
    column += 2;
    if (i + 1 < bytes.size()) {
      out += ',';
      ++column;
      // An item starting at column 76 or less ends, comma included, by 79, which leaves room for
      // the backslash at 80. The break comes only after a comma, so the reader can join the lines
      // without splitting a byte.
      if (column > 76) {
        out += "\\\n  ";
        column = 2;
      }
    }
  }
  return out;
}

std::string valueLine(const Value &v) {
  std::string line = v.name.empty() ? "@" : quoted(v.name);
  line += '=';
  // A line break inside quotes would end the value line when read back, so such text is written as
  // hex, as is a REG_SZ that does not hold exactly one string.
  bool oneLine = v.strings.size() == 1 && v.strings[0].find_first_of("\r\n") == std::string::npos;
  if (v.type == REG_SZ && oneLine)
    return line + quoted(v.strings[0]);
  // A REG_DWORD of another length falls through to hex(4), which keeps its bytes as they are. The
  // cast below keeps a top byte of 0x80 or more from shifting into the sign bit of an int.
  if (v.type == REG_DWORD && v.bytes.size() == 4) {
    char number[16];
    std::snprintf(number, sizeof number, "dword:%08x",
                  v.bytes[0] | v.bytes[1] << 8 | v.bytes[2] << 16 | static_cast<DWORD>(v.bytes[3]) << 24);
    return line + number;
  }
  char head[24];
  if (v.type == REG_BINARY)
    std::snprintf(head, sizeof head, "hex:");
  else
    std::snprintf(head, sizeof head, "hex(%x):", v.type);
  return line + hexData(head, wideData(v), line.size());
}

// Writes a key and then, depth first, its subkeys. An empty leaf still gets a section, or it would
// be lost at the next load; an empty root needs none, as the reader reaches roots through
// store.root.
void writeKey(const Key &key, const std::string &path, bool isRoot, std::string &out) {
  // A key with subkeys is implied by their sections; it needs its own only
  // to hold values.
  if (!key.values.empty() || (key.children.empty() && !isRoot)) {
    out += "\n[" + path + "]\n";
    for (const Value &v : key.values)
      out += valueLine(v) + "\n";
  }
  for (const Key &child : key.children)
    writeKey(child, path + "\\" + child.name, false, out);
}

} // namespace

void parseRegedit(std::string_view text, Store &store, std::string &problems) {
  std::vector<std::string_view> lines;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos)
      end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  // A UTF-8 byte order mark would keep the first line from being recognised.
  if (!lines.empty() && lines[0].substr(0, 3) == "\xEF\xBB\xBF")
    lines[0].remove_prefix(3);

  Key *current = nullptr;
  for (size_t n = 0; n < lines.size(); ++n) {
    size_t lineNumber = n + 1;
    std::string_view line = trim(lines[n]);
    if (line.empty() || line.front() == ';' || line == "REGEDIT4")
      continue;
    if (line.front() == '[') {
      // Cleared before the line is checked, so that values below a bad section are reported and
      // not added to the key before it.
      current = nullptr;
      // The last bracket closes the section, so a key name may itself contain ']'.
      size_t close = line.rfind(']');
      Root root;
      std::vector<std::string> components;
      if (close == std::string_view::npos || !readKeyPath(line.substr(1, close - 1), root, components)) {
        note(problems, lineNumber, line, "not a key of a known root");
        continue;
      }
      current = &store.root(root);
      for (const std::string &c : components)
        current = &current->makeChild(c);
      continue;
    }
    // A value line, with hex data continued over lines ending in '\'.
    std::string joined(line);
    while (!joined.empty() && joined.back() == '\\' && joined.find("=hex") != std::string::npos &&
           n + 1 < lines.size()) {
      joined.pop_back();
      joined += trim(lines[++n]);
    }
    std::string_view rest = joined;
    Value v;
    if (rest.front() == '@') {
      rest.remove_prefix(1);
    } else if (!readQuoted(rest, v.name)) {
      note(problems, lineNumber, line, "not a value line");
      continue;
    }
    rest = trim(rest);
    if (rest.empty() || rest.front() != '=' || !readData(trim(rest.substr(1)), v)) {
      note(problems, lineNumber, line, "unreadable value");
      continue;
    }
    if (!current) {
      note(problems, lineNumber, line, "value outside a key");
      continue;
    }
    current->setValue(std::move(v));
  }
}

// Roots are written in the order of kRoots; a store without keys or values gives just the header
// line.
std::string formatRegedit(const Store &store) {
  std::string out = "REGEDIT4\n";
  for (Root r : kRoots)
    writeKey(store.root(r), rootName(r), true, out);
  return out;
}

} // namespace reg_detail
