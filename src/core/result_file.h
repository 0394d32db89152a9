// Writing result files.
//
// A result file is written run by run as its entry in the table of result layouts
// (core/result_layout.h) lays it out: the caller hands the values of each run, the table
// gives the format every value is written with, one a line: integers with "%d\n", long
// integers with "%ld\n", reals with "%8.10le\n", the formats the callers of the engine
// read (formatted by the C library, so the text is the platform's; a value that is not a
// number is always "     nan", whatever its sign bit). A result file is either complete or
// left as it was (Write_Whole_File).
#pragma once

#include <span>
#include <string>
#include <vector>

#include "core/result_layout.h"
#include "core/whole_file.h"

// The values of one run of a result file: a single integer or real, or a run of them (a
// run of reals may come in several pieces, such as the rows of a table).
struct ResultValues {
    enum class Kind { Integer, Real, Reals, Ints, RealPieces };
    Kind kind;
    long integer = 0;
    double real = 0.0;
    std::span<const double> reals;
    std::span<const int> ints;
    std::span<const std::span<const double>> pieces;
};

inline ResultValues Result_Integer(long value) {
    return {ResultValues::Kind::Integer, value, 0.0, {}, {}, {}};
}
inline ResultValues Result_Real(double value) {
    return {ResultValues::Kind::Real, 0, value, {}, {}, {}};
}
inline ResultValues Result_Reals(std::span<const double> values) {
    return {ResultValues::Kind::Reals, 0, 0.0, values, {}, {}};
}
inline ResultValues Result_Ints(std::span<const int> values) {
    return {ResultValues::Kind::Ints, 0, 0.0, {}, values, {}};
}
inline ResultValues Result_Pieces(std::span<const std::span<const double>> pieces) {
    return {ResultValues::Kind::RealPieces, 0, 0.0, {}, {}, pieces};
}

// Writes the runs of `file` in order to its name in the current folder, `runs[i]` holding
// the values of `file.parts[i]`, formatting with up to `threads` threads, with
// Write_Whole_File. An existing result that cannot be written to counts as CannotOpen.
// Runs that do not match the parts (their number, or values of another kind than the
// part's format) are a fault of the program: it stops with a message.
WriteOutcome Write_Result_File(const ResultFileLayout& file, std::span<const ResultValues> runs,
                               int threads);

// One file of a result that is written as a whole: its layout and its runs.
struct ResultFileText {
    const ResultFileLayout& file;
    std::span<const ResultValues> runs;
};

// Writes several files as one result: every file goes to its temporary file first, and
// only when all of them are complete are they renamed over their names, in order. When
// any of them cannot be opened or written, none is replaced. `failedFile`, when given,
// receives the name of the file that could not be opened or written.
WriteOutcome Write_Result_Files(std::span<const ResultFileText> files, int threads,
                                std::string* failedFile = nullptr);

// The text of one real as the result files write it ("%8.10le\n" without the line end).
std::string Format_Real(double value);

// Writes the runs like Write_Result_File and turns the outcome into an exit status: a
// result that cannot be opened or written ends with status 0 and one line on standard
// error naming the file and the reason ("Bot_destmatrix.txt: could not write the result:
// Is a directory").
int Write_Result_Or_Report(const ResultFileLayout& file, std::span<const ResultValues> runs,
                           int threads);
