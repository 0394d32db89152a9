// The generic reader of parameter files, and the values it fills.
#include "core/layout.h"
#include "core/console.h"
#include "core/number_text.h"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cinttypes>
#include <cstdlib>
#include <memory>
#include <utility>

#include "core/alloc.h"
#include "core/phase_timing.h"

namespace {

bool Is_Own_Integer(const LayoutItem& item) {
    return item.target == Target::Own && item.kind != ValueKind::Real;
}

[[noreturn]] void Unknown_Item(std::string_view name) {
    std::fprintf(stderr, "lakelight: internal error: no layout item \"%.*s\"\n",
                 static_cast<int>(name.size()), name.data());
    std::abort();
}

const char* Expected(const LayoutItem& item) {
    return item.kind == ValueKind::Real ? "a number" : "an integer";
}

}  // namespace

int Layout::Find(std::string_view name) const {
    for (std::size_t i = 0; i < items.size(); ++i)
        if (items[i].name == name) return static_cast<int>(i);
    return -1;
}

int Layout::Find_Any(std::string_view name) const {
    const int index = Find(name);
    if (index >= 0) return index;
    for (std::size_t i = 0; i < items.size(); ++i)
        for (const std::string& former : items[i].formerNames)
            if (former == name) return static_cast<int>(i);
    return -1;
}

ParamValues::ParamValues(const Layout& layout)
    : layout_(&layout),
      reals_(layout.items.size()),
      ints_(layout.items.size()),
      origins_(layout.items.size()) {
    for (std::size_t i = 0; i < layout.items.size(); ++i) {
        const LayoutItem& item = layout.items[i];
        if (item.target != Target::Own || item.IsList()) continue;
        if (Is_Own_Integer(item))
            ints_[i].assign(static_cast<std::size_t>(item.fixedCount), 0);
        else
            reals_[i].assign(static_cast<std::size_t>(item.fixedCount), 0.0);
    }
}

int ParamValues::Index(std::string_view name) const {
    const int index = layout_->Find(name);
    if (index < 0) Unknown_Item(name);
    return index;
}

long long ParamValues::Count(int item) const {
    const LayoutItem& it = layout_->items[static_cast<std::size_t>(item)];
    switch (it.target) {
        case Target::Scene: return 1;
        case Target::Block: return bandCount;
        case Target::Own: break;
    }
    const std::size_t i = static_cast<std::size_t>(item);
    return static_cast<long long>(Is_Own_Integer(it) ? ints_[i].size() : reals_[i].size());
}

double ParamValues::Get(int item, long long entry) const {
    const LayoutItem& it = layout_->items[static_cast<std::size_t>(item)];
    const std::size_t i = static_cast<std::size_t>(item);
    const std::size_t e = static_cast<std::size_t>(entry);
    switch (it.target) {
        case Target::Scene: return scene[static_cast<std::size_t>(it.slot)];
        case Target::Block: return blocks[static_cast<std::size_t>(it.slot)][e + 1];
        case Target::Own: break;
    }
    return Is_Own_Integer(it) ? static_cast<double>(ints_[i][e]) : reals_[i][e];
}

long ParamValues::GetInt(int item, long long entry) const {
    const LayoutItem& it = layout_->items[static_cast<std::size_t>(item)];
    if (!Is_Own_Integer(it)) return static_cast<long>(Get(item, entry));
    return ints_[static_cast<std::size_t>(item)][static_cast<std::size_t>(entry)];
}

void ParamValues::Set(int item, long long entry, double value) {
    const LayoutItem& it = layout_->items[static_cast<std::size_t>(item)];
    const std::size_t i = static_cast<std::size_t>(item);
    const std::size_t e = static_cast<std::size_t>(entry);
    switch (it.target) {
        case Target::Scene: scene[static_cast<std::size_t>(it.slot)] = value; return;
        case Target::Block: blocks[static_cast<std::size_t>(it.slot)][e + 1] = value; return;
        case Target::Own: break;
    }
    if (Is_Own_Integer(it)) {
        SetInt(item, entry, static_cast<long>(value));
        return;
    }
    if (e >= reals_[i].size()) reals_[i].resize(e + 1, 0.0);
    reals_[i][e] = value;
}

void ParamValues::SetInt(int item, long long entry, long value) {
    const LayoutItem& it = layout_->items[static_cast<std::size_t>(item)];
    if (!Is_Own_Integer(it)) {
        Set(item, entry, static_cast<double>(value));
        return;
    }
    std::vector<long>& v = ints_[static_cast<std::size_t>(item)];
    const std::size_t e = static_cast<std::size_t>(entry);
    if (e >= v.size()) v.resize(e + 1, 0);
    v[e] = value;
}

void ParamValues::Resize(int item, long long count) {
    const std::size_t i = static_cast<std::size_t>(item);
    const std::size_t n = static_cast<std::size_t>(count < 0 ? 0 : count);
    if (Is_Own_Integer(layout_->items[i]))
        ints_[i].resize(n, 0);
    else
        reals_[i].resize(n, 0.0);
}

double ParamValues::Real(std::string_view name) const {
    return Get(Index(name), 0);
}

long ParamValues::Int(std::string_view name) const {
    return GetInt(Index(name), 0);
}

std::span<const double> ParamValues::Reals(std::string_view name) const {
    const int index = Index(name);
    const LayoutItem& it = layout_->items[static_cast<std::size_t>(index)];
    if (it.target == Target::Block)
        return std::span<const double>(blocks[static_cast<std::size_t>(it.slot)])
            .subspan(1, bandCount);
    if (it.target == Target::Scene)
        return std::span<const double>(&scene[static_cast<std::size_t>(it.slot)], 1);
    return reals_[static_cast<std::size_t>(index)];
}

std::span<const long> ParamValues::Ints(std::string_view name) const {
    return ints_[static_cast<std::size_t>(Index(name))];
}

const SpectralArray& ParamValues::Block(std::string_view name) const {
    const LayoutItem& it = layout_->items[static_cast<std::size_t>(Index(name))];
    if (it.target != Target::Block) Unknown_Item(name);
    return blocks[static_cast<std::size_t>(it.slot)];
}

ValueOrigin ParamValues::Origin(std::string_view name) const {
    return origins_[static_cast<std::size_t>(Index(name))];
}

void ParamValues::SetReal(std::string_view name, double value) {
    Set(Index(name), 0, value);
}

void ParamValues::SetInt(std::string_view name, long value) {
    SetInt(Index(name), 0, value);
}

void ParamValues::SetReals(std::string_view name, std::span<const double> values) {
    const int index = Index(name);
    if (layout_->items[static_cast<std::size_t>(index)].IsList())
        Resize(index, static_cast<long long>(values.size()));
    for (std::size_t e = 0; e < values.size(); ++e)
        Set(index, static_cast<long long>(e), values[e]);
}

void ParamValues::SetInts(std::string_view name, std::span<const long> values) {
    const int index = Index(name);
    if (layout_->items[static_cast<std::size_t>(index)].IsList())
        Resize(index, static_cast<long long>(values.size()));
    for (std::size_t e = 0; e < values.size(); ++e)
        SetInt(index, static_cast<long long>(e), values[e]);
}

std::string Describe(const Layout& layout, const Rejection& rejection) {
    std::string text;
    if (rejection.valueNumber > 0) text += "value " + std::to_string(rejection.valueNumber);
    if (rejection.item >= 0) {
        const LayoutItem& item = layout.items[static_cast<std::size_t>(rejection.item)];
        text += text.empty() ? "" : " ";
        text += "(" + item.Positional_Name();
        if (rejection.entry >= 0)
            text += (item.target == Target::Block ? ", band " : ", entry ") +
                    std::to_string(rejection.entry + 1);
        text += ")";
    }
    if (rejection.line > 0) text += ", line " + std::to_string(rejection.line);
    if (!text.empty()) text += ": ";
    return text + rejection.what;
}

Rejection Reject_Item(const ParamValues& values, std::string_view item, std::string what) {
    Rejection r;
    r.item = values.layout().Find(item);
    if (r.item < 0) Unknown_Item(item);
    const ValueOrigin origin = values.OriginOf(r.item);
    r.valueNumber = origin.firstValue;
    r.line = origin.line;
    r.what = std::move(what);
    return r;
}

bool Integer_Token_Fits(std::string_view token, ValueKind kind) {
    if (kind == ValueKind::Real) return true;
    if (!token.empty() && token.front() == '+') token.remove_prefix(1);
    long long value = 0;
    const std::from_chars_result end =
        std::from_chars(token.data(), token.data() + token.size(), value);
    if (end.ec == std::errc::result_out_of_range) return false;
    return kind == ValueKind::Long ? std::in_range<long>(value) : std::in_range<int>(value);
}

std::string Integer_Range_Text(std::string_view token, ValueKind kind) {
    const bool isLong = kind == ValueKind::Long;
    const std::string least = std::to_string(isLong ? LONG_MIN : INT_MIN);
    const std::string greatest = std::to_string(isLong ? LONG_MAX : INT_MAX);
    std::string found(token.substr(0, 24));
    if (token.size() > 24) found += "...";
    return "expected an integer from " + least + " to " + greatest + ", found " + found;
}

namespace {

// Per thread: each run checks and allocates its tables in the thread that started it.
thread_local std::optional<Rejection> lastMemoryCheck;

}  // namespace

std::optional<Rejection> Last_Memory_Check() {
    return lastMemoryCheck;
}

void Forget_Memory_Check() {
    lastMemoryCheck.reset();
}

std::optional<Rejection> Check_Memory(const ParamValues& values, std::string_view item,
                                      double bytes, const std::string& what) {
    const double limit = static_cast<double>(Memory_Limit());
    if (!(bytes > limit)) {
        lastMemoryCheck = Reject_Item(values, item, what + " need " + Byte_Text(bytes));
        return std::nullopt;
    }
    return Reject_Item(values, item,
                       what + " need " + Byte_Text(bytes) + ", more than the " + Byte_Text(limit) +
                           " this run can have");
}

ItemCount Item_Count(const ParamValues& values, int index) {
    const LayoutItem& item = values.layout().items[static_cast<std::size_t>(index)];
    if (item.count) return item.count(values);
    return {item.fixedCount, {}};
}

namespace {

bool Is_Space(char ch) {
    return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\v' || ch == '\f' || ch == '\r';
}
bool Is_Digit(char ch) {
    return ch >= '0' && ch <= '9';
}

// The token at `position` for a message: up to 24 characters up to the next whitespace.
std::string Token_At(std::FILE* in, long position) {
    if (position < 0 || std::fseek(in, position, SEEK_SET) != 0) return "another token";
    std::string token;
    for (int ch = std::getc(in); ch != EOF && !std::isspace(ch); ch = std::getc(in)) {
        if (token.size() == 24) {
            token += "...";
            break;
        }
        token += static_cast<char>(ch);
    }
    return "\"" + token + "\"";
}

// The text between two positions of the file: the token a conversion just took.
std::string Text_Between(std::FILE* in, long from, long to) {
    std::string text;
    if (from < 0 || to < from || std::fseek(in, from, SEEK_SET) != 0) return text;
    text.resize(static_cast<std::size_t>(to - from));
    text.resize(std::fread(text.data(), 1, text.size(), in));
    std::fseek(in, to, SEEK_SET);
    return text;
}

}  // namespace

TokenReader::TokenReader(std::FILE* in) : in_(in) {
    // The rest of the file in memory: the plain tokens are converted from there, anything
    // else by the C conversion on the file at the same place.
    const long start = std::ftell(in);
    if (start < 0) return;
    char block[1 << 16];
    for (std::size_t n; (n = std::fread(block, 1, sizeof block, in)) > 0;) text_.append(block, n);
    if (std::ferror(in) || std::fseek(in, start, SEEK_SET) != 0) {
        std::clearerr(in);
        std::fseek(in, start, SEEK_SET);
        text_.clear();
        return;
    }
    start_ = start;
    inMemory_ = true;
}

TokenReader::~TokenReader() {
    // The file left where the values read end, as the conversions leave it.
    if (inMemory_) std::fseek(in_, start_ + static_cast<long>(position_), SEEK_SET);
}

void TokenReader::Skip_Space(long& line) {
    if (inMemory_) {
        for (; position_ < text_.size() && Is_Space(text_[position_]); ++position_)
            if (text_[position_] == '\n') ++line;
        return;
    }
    for (int ch = std::getc(in_); ch != EOF; ch = std::getc(in_)) {
        if (ch == '\n') ++line;
        if (!std::isspace(ch)) {
            std::ungetc(ch, in_);
            return;
        }
    }
}

long TokenReader::Position() const {
    return inMemory_ ? start_ + static_cast<long>(position_) : std::ftell(in_);
}

// A plain integer: an optional sign and at most `digits` digits, then whitespace or the end.
bool TokenReader::Plain_Integer(std::size_t digits, long& integer, std::size_t& end) const {
    std::size_t p = position_;
    const bool negative = p < text_.size() && text_[p] == '-';
    if (p < text_.size() && (text_[p] == '-' || text_[p] == '+')) ++p;
    const std::size_t first = p;
    long value = 0;
    // Digits beyond `digits` make the token not plain; they are not added up.
    for (; p < text_.size() && Is_Digit(text_[p]); ++p)
        if (p - first < digits) value = value * 10 + (text_[p] - '0');
    if (p == first || p - first > digits || (p < text_.size() && !Is_Space(text_[p]))) return false;
    integer = negative ? -value : value;
    end = p;
    return true;
}

// A plain decimal real: sign, digits with a point among or after them (or a point and
// digits), an exponent with digits, then whitespace or the end; converted as strtod
// converts it (both round correctly), anything out of range left to the C conversion.
bool TokenReader::Plain_Real(double& real, std::size_t& end) const {
    std::size_t p = position_;
    const bool negative = p < text_.size() && text_[p] == '-';
    if (p < text_.size() && (text_[p] == '-' || text_[p] == '+')) ++p;
    const std::size_t number = p;
    std::size_t digits = 0;
    for (; p < text_.size() && Is_Digit(text_[p]); ++p) ++digits;
    if (p < text_.size() && text_[p] == '.')
        for (++p; p < text_.size() && Is_Digit(text_[p]); ++p) ++digits;
    if (digits == 0) return false;
    if (p < text_.size() && (text_[p] == 'e' || text_[p] == 'E')) {
        ++p;
        if (p < text_.size() && (text_[p] == '-' || text_[p] == '+')) ++p;
        const std::size_t exponent = p;
        for (; p < text_.size() && Is_Digit(text_[p]); ++p) {
        }
        if (p == exponent) return false;
    }
    if (p < text_.size() && !Is_Space(text_[p])) return false;
    double value = 0;
    const std::from_chars_result r =
        std::from_chars(text_.data() + number, text_.data() + p, value);
    if (r.ec != std::errc() || r.ptr != text_.data() + p) return false;
    real = negative ? -value : value;
    end = p;
    return true;
}

int TokenReader::Convert(ValueKind kind, long& integer, double& real, bool& outOfLong) {
    outOfLong = false;
    if (inMemory_) {
        if (position_ >= text_.size()) return EOF;
        std::size_t end = 0;
        const bool plain = kind == ValueKind::Real
                               ? Plain_Real(real, end)
                               : Plain_Integer(kind == ValueKind::Int ? 9 : 18, integer, end);
        if (plain) {
            position_ = end;
            return 1;
        }
        if (std::fseek(in_, start_ + static_cast<long>(position_), SEEK_SET) != 0) return 0;
    }
    const int converted = Scan_Value(in_, kind, integer, real, outOfLong);
    if (inMemory_) {
        const long after = std::ftell(in_);
        if (after >= start_) position_ = static_cast<std::size_t>(after - start_);
    }
    return converted;
}

int Scan_Value(std::FILE* in, ValueKind kind, long& integer, double& real, bool& outOfLong) {
    outOfLong = false;
    switch (kind) {
        case ValueKind::Real: return std::fscanf(in, "%lf", &real);
        case ValueKind::Int:
        case ValueKind::Long: {
            // "%d" takes the same tokens as "%ld" and narrows the long it converts; read as a
            // long, a token outside an int is seen before it is wrapped.
            errno = 0;
            const int converted = std::fscanf(in, "%ld", &integer);
            outOfLong = errno == ERANGE;
            return converted;
        }
    }
    return 0;
}

std::optional<Rejection> Read_Layout(std::FILE* in, const Layout& layout, ParamValues& values) {
    TokenReader reader(in);
    long long valueNumber = 0;
    long line = 1;
    for (std::size_t i = 0; i < layout.items.size(); ++i) {
        const int index = static_cast<int>(i);
        const LayoutItem& item = layout.items[i];
        reader.Skip_Space(line);
        values.OriginOf(index) = {valueNumber + 1, line};
        const ItemCount count = Item_Count(values, index);
        if (!count.problem.empty()) {
            Rejection r{index, -1, valueNumber + 1, line, count.problem};
            return r;
        }
        if (item.IsList()) values.Resize(index, 0);
        for (long long entry = 0; entry < count.count; ++entry) {
            ++valueNumber;
            reader.Skip_Space(line);
            const long position = reader.Position();
            const long tokenLine = line;
            long integer = 0;
            bool outOfLong = false;
            double real = 0.0;
            const int converted = reader.Convert(item.kind, integer, real, outOfLong);
            const long long reportedEntry =
                item.target == Target::Block || item.IsList() || count.count > 1 ? entry : -1;
            if (converted != 1) {
                const bool atEnd = converted == EOF;
                const std::string found = atEnd ? "the end of the file" : Token_At(in, position);
                Rejection r{index,
                            reportedEntry,
                            valueNumber,
                            tokenLine,
                            std::string("expected ") + Expected(item) + ", found " + found,
                            atEnd};
                return r;
            }
            if (item.kind == ValueKind::Real) {
                values.Set(index, entry, real);
            } else {
                const bool outOfInt =
                    item.kind == ValueKind::Int && (integer < INT_MIN || integer > INT_MAX);
                if (outOfLong || outOfInt) {
                    const std::string token = Text_Between(in, position, reader.Position());
                    if (!Integer_Token_Fits(token, item.kind)) {
                        Rejection r{index, reportedEntry, valueNumber, tokenLine,
                                    Integer_Range_Text(token, item.kind)};
                        return r;
                    }
                }
                if (integer < item.minimum) {
                    Rejection r{index, reportedEntry, valueNumber, tokenLine,
                                "expected an integer of at least " + std::to_string(item.minimum) +
                                    ", found " + std::to_string(integer)};
                    return r;
                }
                values.SetInt(index, entry, integer);
            }
        }
    }
    return std::nullopt;
}

std::string Format_Parameter_Text(const ParamValues& values) {
    const Layout& layout = values.layout();
    std::string text;
    char buffer[64];
    for (std::size_t i = 0; i < layout.items.size(); ++i) {
        const int index = static_cast<int>(i);
        const LayoutItem& item = layout.items[i];
        const long long count = values.Count(index);
        for (long long e = 0; e < count; ++e) {
            if (item.kind == ValueKind::Real) {
                const std::string real = Shortest_Text(values.Get(index, e));
                real.copy(buffer, real.size());
                buffer[real.size()] = '\0';
            } else if (item.kind == ValueKind::Int)
                std::snprintf(buffer, sizeof buffer, "%d",
                              static_cast<int>(values.GetInt(index, e)));
            else
                std::snprintf(buffer, sizeof buffer, "%ld", values.GetInt(index, e));
            text += buffer;
            text += (e + 1 == count || (e + 1) % 10 == 0) ? '\n' : ' ';
        }
        if (count == 0 && item.IsList()) text += '\n';
    }
    return text;
}

LoadOutcome Load_Parameter_File(const Layout& layout, ParamValues& values, ParamCheck check,
                                std::string* refusal) {
    const PhaseSwitch phase(RunPhase::read);
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(std::fopen(layout.paramFile.c_str(), "r"),
                                                       std::fclose);
    if (!in) return LoadOutcome::Missing;
    std::optional<Rejection> rejection = Read_Layout(in.get(), layout, values);
    in.reset();
    if (!rejection && check) rejection = check(values);
    if (!rejection) return LoadOutcome::Loaded;
    if (refusal != nullptr)
        *refusal = Describe(layout, *rejection);
    else
        Reject(layout.paramFile, Describe(layout, *rejection));
    return LoadOutcome::Refused;
}

std::optional<ParamValues> Load_Mode_Values(char mode, ParamCheck check) {
    std::optional<ParamValues> values(std::in_place, *Layout_Of(mode));
    if (Load_Parameter_File(values->layout(), *values, check) != LoadOutcome::Loaded)
        values.reset();
    return values;
}
