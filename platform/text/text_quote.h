// A piece of a file's text as a one-line message quotes it: every byte
// outside printable ASCII as \xNN (a NUL would end the message, a line break
// would split it, and bytes from 0x80 up are no text of their own and may
// not be valid UTF-8 where the message goes), cut with "..." after a bounded
// number of characters, so that a line of any length or content makes a
// short message.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The quoted characters a message shows of a piece at most ("..." follows
// when the piece is cut).
inline constexpr size_t kTextQuotedChars = 100;

// The quote of piece: at most maxChars characters, never half of a \xNN,
// and "..." when something was left out.
std::string text_quote(std::string_view piece, size_t maxChars = kTextQuotedChars);

// The longest run of characters without a space a one-line message keeps
// (a path, a number): longer runs are cut with "...".
inline constexpr size_t kTextLineRunChars = 200;
// The longest message text_oneLine makes, "..." included.
inline constexpr size_t kTextLineChars = 2000;

// A whole message made one bounded line, as a program prints it last:
// every byte below 0x20 and 0x7F as \xNN (a value holding a line break or
// an escape sequence would otherwise split the line or reach the terminal),
// bytes from 0x80 up kept (a path may be UTF-8), and every run of
// characters without a space cut after kTextLineRunChars with "...", the
// whole cut after kTextLineChars alike.
std::string text_oneLine(std::string_view message);
