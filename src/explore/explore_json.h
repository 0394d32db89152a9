// The few JSON texts the explorer writes: strings escaped, numbers in their shortest exact
// form (null where JSON has no number: infinities and NaN).
#pragma once

#include <string>
#include <string_view>

std::string Json_String(std::string_view text);
std::string Json_Exact_Number(double value);
