// Arguments shown in messages, quoted so that they can be read back and
// can never drive the terminal.
#pragma once

#include <string>
#include <string_view>

namespace zentharo {

// `text` as one word that a POSIX shell with $'...' strings (bash, zsh,
// ksh) reads back as the same bytes, always in single quotes: x gives 'x',
// the empty text gives '', and a single quote becomes '\''. Every byte
// outside printable ASCII (control characters, DEL, and bytes of 128 and
// more) is written as an escape in a $'...' part: \a \b \t \n \v \f \r, or
// three octal digits, so ESC [ 2 J gives ''$'\033''[2J'. The result holds
// printable ASCII only.
std::string ShellQuoted(std::string_view text);

}  // namespace zentharo
