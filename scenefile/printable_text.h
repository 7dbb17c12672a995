#pragma once

#include <string>

// Text from the input (a scene's names, keys and values, file names) as the
// programs print it to a terminal: every byte that a terminal may take for a
// control becomes \xNN, so that the text cannot send it escape sequences.
// Those are the C0 controls and DEL, the C1 controls U+0080 to U+009F in
// UTF-8 (each of their two bytes), and the bytes 0x80 to 0x9F outside a valid
// UTF-8 sequence, which an 8-bit terminal reads as C1 controls (0x9B begins a
// control sequence as ESC [ does). All else stays as it is, UTF-8 text among
// it; the result has no such byte, also where two results are joined.
std::string printable(const std::string& text);
