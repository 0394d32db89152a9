// Allocation with the engine's overflow rule.
//
// Sizes come from parameter files, so a byte count is computed with overflow detection
// (a negative count taken as unsigned, as the platform's size type sees it). A count whose
// byte size does not fit, or exceeds the machine's memory, fails with std::bad_alloc, the
// standard out-of-memory failure, instead of returning a short block; the driver turns that
// into status 0 and one line on standard error.
#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <vector>

// The most memory this run can have: physical memory plus swap, or less when the
// process's address space or data, or its control group, is limited.
std::size_t Memory_Limit();

// Makes memory freed during the run stay with the process for the next allocation, instead
// of going back to the system: blocks up to 32 MiB come from the heap, whose top is not
// trimmed below 512 MiB. Each block given back while the worker threads run costs every
// core a flush of its address translations, and each page taken anew a fault. Called once
// by the programs at their start; it changes no result.
void Keep_Freed_Memory();

// A byte count for messages: "7.6 GB", "12.0 MB", "640 bytes".
std::string Byte_Text(double bytes);

// The byte size of `count` elements of `elementSize` bytes; throws std::bad_alloc when the
// product overflows (a negative count included) or exceeds the machine's memory.
std::size_t Checked_Bytes(long long count, std::size_t elementSize);

// The last request that Checked_Bytes refused in this run: `count` elements of
// `elementSize` bytes, whose byte size overflows or exceeds `limit` (memory plus swap).
struct RefusedAllocation {
    long long count = 0;
    std::size_t elementSize = 0;
    bool overflows = false;
    std::size_t bytes = 0;  // when it does not overflow
    std::size_t limit = 0;
};
std::optional<RefusedAllocation> Last_Refused_Allocation();
// Clears it when a run starts.
void Forget_Refused_Allocation();

// "needs 6.4 GB in one block (800000000 values of 8 bytes), more than the 4.2 GB of memory
// and swap of this machine", or "asks for -5 values of 8 bytes, which no machine can hold".
std::string Describe_Refused_Allocation(const RefusedAllocation& refused);

struct OperatorDelete {
    void operator()(void* p) const noexcept { ::operator delete(p); }
};

// Rows start on a cache line of their own and fill whole lines, so that threads writing
// neighbouring rows never write the same line.
inline constexpr std::size_t matrixRowAlignment = 64;
struct AlignedRowDelete {
    void operator()(void* p) const noexcept {
        ::operator delete (p, std::align_val_t{matrixRowAlignment});
    }
};

// A matrix in the system's row-pointer layout: an array of row pointers, each to its own
// separately allocated row. Element (r, c) is row r, column c. The contents are not
// initialised: every user fills a matrix before reading it.
template <class T>
class Matrix {
public:
    Matrix() = default;
    Matrix(int rows, int cols) : rows_(rows), cols_(cols) {
        rowPointers_.reset(static_cast<T**>(::operator new(Checked_Bytes(rows, sizeof(T*)))));
        if (rows > 0) {
            const std::size_t rowBytes = (Checked_Bytes(cols, sizeof(T)) + matrixRowAlignment - 1) /
                                         matrixRowAlignment * matrixRowAlignment;
            rowStore_.reserve(static_cast<std::size_t>(rows));
            for (int r = 0; r < rows; ++r) {
                rowStore_.emplace_back(static_cast<T*>(
                    ::operator new (rowBytes, std::align_val_t{matrixRowAlignment})));
                rowPointers_.get()[r] = rowStore_.back().get();
            }
        }
    }
    T* operator[](int r) { return rowPointers_.get()[r]; }
    const T* operator[](int r) const { return rowPointers_.get()[r]; }
    std::span<T> Row(int r) { return {rowPointers_.get()[r], static_cast<std::size_t>(cols_)}; }
    std::span<const T> Row(int r) const {
        return {rowPointers_.get()[r], static_cast<std::size_t>(cols_)};
    }
    int Rows() const { return rows_; }
    int Cols() const { return cols_; }
    void Fill(T value) {
        for (int r = 0; r < rows_; ++r)
            for (T& v : Row(r)) v = value;
    }

private:
    int rows_ = 0;
    int cols_ = 0;
    std::unique_ptr<T*, OperatorDelete> rowPointers_;
    std::vector<std::unique_ptr<T, AlignedRowDelete>> rowStore_;
};

// Allocates a rows x cols matrix: the row-pointer array first, then rows 0 ... rows - 1 in
// order. rows = 0 gives an empty row-pointer array and allocates no rows, whatever cols.
template <class T = double>
Matrix<T> Alloc_Matrix(int rows, int cols) {
    return Matrix<T>(rows, cols);
}

// A zero-filled array of `count` elements under the same overflow rule.
template <class T>
std::vector<T> Zeroed_Array(long long count) {
    Checked_Bytes(count, sizeof(T));
    return std::vector<T>(static_cast<std::size_t>(count), T{});
}
