// The engine's exit statuses and console conventions.
//
// One run performs one mode: it reads the mode's positional parameter file from the
// current folder, computes, writes the mode's result file and ends with status 1 when
// the result was written and 0 otherwise (the callers' convention, the reverse of the
// usual one). Standard output carries only the three console messages below.
#pragma once

#include <string>
#include <string_view>

// Exit statuses of the engine as its callers read them.
inline constexpr int exitWritten = 1;     // the result file was written
inline constexpr int exitNotWritten = 0;  // it was not; an earlier result is left as it was

// The three console messages, byte for byte (spelling included). Each is written
// without a line end and followed by a wait for one key.
inline constexpr const char* messageOpenSetMieScat =
    "Errror in opening SetMieScat_para Press any key to continue...";
inline constexpr const char* messageMieScatGive2 =
    "Errror in MieScat_Give2 Press any key to continue...";
inline constexpr const char* messagePressAnyKey = "Press any key to continue...";

// Writes the message to standard output with no line end, waits for one character on
// standard input (returning at once at end of input) and returns exitNotWritten.
int Message_And_Pause(const char* message);

// Writes one line "<file>: <what>" to standard error: the engine's report of a
// parameter set it refuses. Both parts are shown as Printable_Text shows them, so that the
// bytes of a file (an escape sequence, a NUL) neither act on the terminal nor cut or break
// the line. Returns exitNotWritten.
int Reject(std::string_view fileName, std::string_view what);

// `text` with every byte that a terminal would act on, or that is not part of valid
// UTF-8, written as \xNN: the control bytes (NUL, ESC, line ends ...), DEL, the C1
// controls U+0080 ... U+009F, stray or cut UTF-8 bytes. A backslash is written \\, so
// that a shown \x1b is always the escape of one byte, never four characters of the text.
// The rest of printable ASCII and valid UTF-8 stay as they are. Every program of lakelight
// (and the Python module's errors) shows the bytes of files and users so.
std::string Printable_Text(std::string_view text);
