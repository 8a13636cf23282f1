/*
 * Checks ShellQuoted against exact results, then over all 256 byte values. Printable text stays in
 * single quotes, other bytes become escapes inside $'...', and a single quote is written as \'
 * between two quoted parts.
 */
#include "dialogue/shell_quoting.h"

#include <gtest/gtest.h>

#include <string>

namespace zentharo {
namespace {

TEST(ShellQuoted, QuotesEveryTextAndEscapesWhatIsNotPrintable) {
  const struct {
    std::string text, quoted;
  } cases[] = {
      {"x", "'x'"},
      {"", "''"},
      {".", "'.'"},
      {"-x", "'-x'"},
      {"a b", "'a b'"},
      {"$HOME `ls` \"q\" \\n *?", "'$HOME `ls` \"q\" \\n *?'"},
      {"it's", "'it'\\''s'"},
      {"''", "''\\'''\\'''"},
      {"\x1b[2J", "''$'\\033''[2J'"},
      {"-\x1b", "'-'$'\\033'"},
      {"a\nb", "'a'$'\\n''b'"},
      {"\a\b\t\n\v\f\r", "''$'\\a\\b\\t\\n\\v\\f\\r'"},
      {"\x1b\x1b", "''$'\\033\\033'"},
      {"x\x7f", "'x'$'\\177'"},
      {"\x01", "''$'\\001'"},
      {"caf\xc3\xa9", "'caf'$'\\303\\251'"},
      {"\x1b'x", "''$'\\033'\\''x'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.quoted);
    EXPECT_EQ(ShellQuoted(c.text), c.quoted);
  }
}

// Whatever the bytes, the quoted text holds printable ASCII only, so it
// cannot drive a terminal.
TEST(ShellQuoted, GivesPrintableAsciiForEveryByte) {
  for (int byte = 0; byte < 256; ++byte) {
    SCOPED_TRACE(byte);
    // Doubling the byte tests it both at the start and right after its own kind.
    const std::string quoted = ShellQuoted(std::string(2, static_cast<char>(byte)));
    for (const char c : quoted) {
      // Where char is signed, bytes from 0x80 up are negative and fail the lower bound.
      EXPECT_TRUE(c >= 0x20 && c < 0x7f) << quoted;
    }
  }
}

}  // namespace
}  // namespace zentharo
