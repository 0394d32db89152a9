// Parameter file layouts as data, and the one reader that walks them.
//
// A parameter file is a stream of whitespace-separated numbers whose meaning is given
// only by position. Each mode's layout is a table of named items (a scalar, a 70-band
// block or a list whose length earlier values decide); the engine reads with it, and the
// scene-file tool, the picture tool and the file-format document use the very same table.
//
// Values are read with the C conversions themselves, "%lf", "%d" and "%ld", one per value,
// so the token rules are the platform's: "3.0" at an integer position reads 3 and leaves
// ".0" for the next read. A file that ends early or holds a token that is not a number of
// the expected kind is refused with a description of the value's position and line.
#pragma once

#include <climits>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/constants.h"
#include "core/result_layout.h"

enum class ValueKind { Real, Int, Long };  // read with "%lf", "%d", "%ld"
enum class Target {
    Scene,  // one real into a SceneParams slot
    Block,  // 70 reals into slots 1 ... 70 of a spectral block A0 ... A7
    Own,    // values held by the item itself: a scalar or a list
};

class ParamValues;

// The number of values of a list, decided by the values read before it; a non-empty
// problem means the earlier values cannot be laid out (a negative or overflowing count).
struct ItemCount {
    long long count = 0;
    std::string problem;
};
using CountRule = ItemCount (*)(const ParamValues&);

struct LayoutItem {
    std::string name;                  // the role, as the files' documentation names it
    ValueKind kind = ValueKind::Real;  // conversion used for every value of the item
    Target target = Target::Own;
    int slot = 0;               // Scene: SceneParams slot; Block: block number (A0 = 0)
    long long fixedCount = 1;   // values of the item when `count` is null
    CountRule count = nullptr;  // lists: the count from earlier values
    std::string countText;      // lists: the same rule in item names, for documents
    long minimum = LONG_MIN;    // integer scalars: the least value accepted
    bool used = true;           // false: read and not used by the mode
    std::string unit;
    std::string meaning;
    // Names the item had before the modes' names for one quantity agreed; scene files
    // written with them still build.
    std::vector<std::string> formerNames;
    // The name the engine's own messages give the item: the one its parameter file has
    // always been described by (the first former name), so that those lines stay as
    // callers know them; scene files use `name`.
    const std::string& Positional_Name() const {
        return formerNames.empty() ? name : formerNames.front();
    }

    bool IsList() const { return count != nullptr; }
};

struct Layout {
    char mode = 0;
    std::string paramFile;
    std::string resultFile;
    std::string title;  // one line on what the mode computes
    std::vector<LayoutItem> items;
    ResultLayout result;  // the result files the mode writes

    int Find(std::string_view name) const;  // index of the named item, -1 if absent
    // The index of the item that `name` names, by its name or one of its former names;
    // -1 if none. For what users write (scene files, the Python module).
    int Find_Any(std::string_view name) const;
};

// The layout of mode `mode` (one of the twelve letters); null for any other character.
const Layout* Layout_Of(char mode);
// All twelve layouts in the order B D E F M N U H T S P Q.
std::span<const Layout* const> All_Layouts();

// Where an item's values start in its file: the 1-based position of its first value
// among all values of the file, and the line it is on.
struct ValueOrigin {
    long long firstValue = 0;
    long line = 0;
};

// The values of one parameter file, by item. Scene items live in `scene`, block items in
// `blocks`; every other item holds its own values.
class ParamValues {
public:
    explicit ParamValues(const Layout& layout);

    const Layout& layout() const { return *layout_; }

    SceneParams scene{};
    std::array<SpectralArray, spectralBlocks> blocks{};

    // Values by item name; the name must be one of the layout's (checked, aborts if not).
    double Real(std::string_view name) const;
    long Int(std::string_view name) const;
    std::span<const double> Reals(std::string_view name) const;  // a block: bands 1 ... 70
    std::span<const long> Ints(std::string_view name) const;
    const SpectralArray& Block(std::string_view name) const;
    ValueOrigin Origin(std::string_view name) const;

    // Access by item index, for the reader and the tools.
    long long Count(int item) const;              // values the item holds now
    double Get(int item, long long entry) const;  // integers converted to double
    long GetInt(int item, long long entry) const;
    void Set(int item, long long entry, double value);  // grows a list as needed
    void SetInt(int item, long long entry, long value);
    void Resize(int item, long long count);  // lists only
    ValueOrigin& OriginOf(int item) { return origins_[static_cast<std::size_t>(item)]; }
    ValueOrigin OriginOf(int item) const { return origins_[static_cast<std::size_t>(item)]; }

    // Sets a value by name, for tests and tools.
    void SetReal(std::string_view name, double value);
    void SetInt(std::string_view name, long value);
    void SetReals(std::string_view name, std::span<const double> values);
    void SetInts(std::string_view name, std::span<const long> values);

private:
    int Index(std::string_view name) const;
    const Layout* layout_;
    std::vector<std::vector<double>> reals_;  // Own real items
    std::vector<std::vector<long>> ints_;     // Own integer items
    std::vector<ValueOrigin> origins_;
};

// Why a parameter file is refused. The engine prints it as one line on standard error:
// "<file>: value 213 (zBar, band 3), line 5: expected a number, found "abc"".
struct Rejection {
    int item = -1;              // the item at fault, -1 for none
    long long entry = -1;       // 0-based entry within a block or list, -1 for a scalar
    long long valueNumber = 0;  // 1-based position in the file, 0 when unknown
    long line = 0;
    std::string what;
    bool endOfFile = false;  // the file ended where the value should have been
};

// "value 213 (zBar, band 3), line 5: expected ..."
std::string Describe(const Layout& layout, const Rejection& rejection);

// A rejection of the named item's value, located where the item was read.
Rejection Reject_Item(const ParamValues& values, std::string_view item, std::string what);

// A rejection of the named item's value when `bytes`, the memory that `what` needs (the
// tables the value sizes), exceed what this run can have (Memory_Limit): "value 1
// (angleCount), line 1: the phase table and the sweep's working storage need 7.6 GB, more
// than the 4.0 GB this run can have". None when they fit.
std::optional<Rejection> Check_Memory(const ParamValues& values, std::string_view item,
                                      double bytes, const std::string& what);

// The last memory check that passed in this thread, located at its value, its text what
// the tables are and need ("the three tables of 6000 x 6000 cells need 864.0 MB"): an
// allocation of those tables that still fails is reported there. Forget_Memory_Check
// clears it when a run starts.
std::optional<Rejection> Last_Memory_Check();
void Forget_Memory_Check();

// The number of values of item `index` given the values read so far.
ItemCount Item_Count(const ParamValues& values, int index);

// One value of the given kind read from the file with its C conversion ("%lf", or "%ld" for
// both integer kinds, so that an int token out of range is not wrapped): 1 and the value, 0
// when the text there is not one, EOF at the end of the file; outOfLong when the token does
// not fit a long.
int Scan_Value(std::FILE* in, ValueKind kind, long& integer, double& real, bool& outOfLong);

// A parameter file read value by value: the file is held in memory and its plain tokens
// (a sign, decimal digits, a point and an exponent, ending at whitespace) converted
// there, giving what the C conversions give (the same value, the same characters taken);
// any other token (hexadecimal, infinities, not-a-number, a token running into other
// characters, one out of range) is read by Scan_Value on the file at the same place.
class TokenReader {
public:
    explicit TokenReader(std::FILE* in);
    ~TokenReader();
    TokenReader(const TokenReader&) = delete;
    TokenReader& operator=(const TokenReader&) = delete;
    // Skips whitespace as the conversions do, counting line ends.
    void Skip_Space(long& line);
    // The offset in the file of the next character.
    long Position() const;
    // One value as Scan_Value reads it, from the current place on.
    int Convert(ValueKind kind, long& integer, double& real, bool& outOfLong);

private:
    bool Plain_Integer(std::size_t digits, long& integer, std::size_t& end) const;
    bool Plain_Real(double& real, std::size_t& end) const;

    std::FILE* in_;
    std::string text_;  // the file from start_ on
    long start_ = 0;
    std::size_t position_ = 0;
    bool inMemory_ = false;
};

// Whether an integer token fits the type it is read as: int for "%d", long for "%ld" (a
// token outside it would be wrapped or clamped by the conversion, so the value used would
// not be the value written). `token` is the text the conversion takes: an optional sign and
// decimal digits. Real items always fit.
bool Integer_Token_Fits(std::string_view token, ValueKind kind);

// The refusal's text for such a token: "expected an integer from -2147483648 to
// 2147483647, found 4294967312".
std::string Integer_Range_Text(std::string_view token, ValueKind kind);

// Reads every item of the layout in order from `in`. Returns a rejection when the file
// ends before the layout is complete, holds a token that is not a number of the expected
// kind, an integer outside the range of its type or below its item's minimum, or values that give a
// list no usable count. Anything after the last item is ignored.
std::optional<Rejection> Read_Layout(std::FILE* in, const Layout& layout, ParamValues& values);

// The parameter file text of `values`: integers with "%d" or "%ld", reals in the shortest
// form that reads back as the same double ("0.001368", "1.5e-05"), one scalar per line and
// lists of up to ten values a line.
std::string Format_Parameter_Text(const ParamValues& values);

// How a mode's step got on with its parameter file.
enum class LoadOutcome { Loaded, Missing, Refused };

// Opens the layout's parameter file in the current folder and reads it; then applies
// `check` (the mode's own refusals) when given. Missing: the file cannot be opened
// (nothing printed). Refused: one line was written to standard error, or, when `refusal`
// is given, its text ("value 4 (rimSlope), line 2: ...") was put there instead, for a tool
// that reports it in its own line.
using ParamCheck = std::optional<Rejection> (*)(const ParamValues&);
LoadOutcome Load_Parameter_File(const Layout& layout, ParamValues& values,
                                ParamCheck check = nullptr, std::string* refusal = nullptr);

// The values of mode `mode`'s parameter file, loaded and checked by Load_Parameter_File;
// nothing when the file is missing or refused.
std::optional<ParamValues> Load_Mode_Values(char mode, ParamCheck check);
